# Every test runs with a home of its own under the build tree: HOME and the XDG base folders point there, so nothing
# a test or a program it starts writes for its user (the token store's sealing key, a browser's crash reports, npm's
# logs, font caches) reaches the real home. Read when tests are registered, and by ctest for the tests GoogleTest
# discovers, whose names only ctest knows.

# orvane_test_home_environment(out homes test): makes homes/<test> and sets `out` to the ENVIRONMENT entries that
# make it the test's home.
function(orvane_test_home_environment out homes test)
    string(REPLACE "/" "_" folder "${test}")
    set(home "${homes}/${folder}")
    file(MAKE_DIRECTORY "${home}")
    set(${out} "HOME=${home}" "XDG_CONFIG_HOME=${home}/.config" "XDG_CACHE_HOME=${home}/.cache"
               "XDG_DATA_HOME=${home}/.local/share" "XDG_STATE_HOME=${home}/.local/state" PARENT_SCOPE)
endfunction()
