include(${CMAKE_CURRENT_LIST_DIR}/TestHome.cmake)
set(ORVANE_TEST_HOMES "${CMAKE_BINARY_DIR}/test-homes")

# orvane_give_own_home(test): a home of its own for a test registered with add_test (cmake/TestHome.cmake).
function(orvane_give_own_home test)
    orvane_test_home_environment(environment "${ORVANE_TEST_HOMES}" "${test}")
    set_property(TEST ${test} APPEND PROPERTY ENVIRONMENT ${environment})
endfunction()

# How many of ctest's -j slots a test that runs several busy processes at once takes (a browser test: Chromium, the
# harness and Node.js; a window test: a program and its X server). ctest counts every test as one slot otherwise,
# so `ctest -j 8` could start eight of them together and overrun their own waits on a loaded machine.
set(ORVANE_HEAVY_TEST_SLOTS 2)

# orvane_add_tests(target source... LIBS lib...): one GoogleTest executable per library, discovered by ctest.
function(orvane_add_tests name)
    cmake_parse_arguments(ARG "" "" "LIBS;LABELS" ${ARGN})
    if(NOT ORVANE_TESTS)
        return()
    endif()
    add_executable(${name} ${ARG_UNPARSED_ARGUMENTS})
    target_link_libraries(${name} PRIVATE ${ARG_LIBS} GTest::gtest GTest::gmock GTest::gtest_main orvane::warnings)
    include(GoogleTest)
    set(labels unit)
    if(ARG_LABELS)
        set(labels ${ARG_LABELS})
    endif()
    gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 PROPERTIES LABELS "${labels}" TIMEOUT 120)
    # The discovered tests' names are known to ctest only: it gives them their homes after reading them.
    set(homes_script "${CMAKE_CURRENT_BINARY_DIR}/${name}_homes.cmake")
    file(WRITE "${homes_script}"
         "include(\"${PROJECT_SOURCE_DIR}/cmake/TestHome.cmake\")\n"
         "foreach(test IN LISTS ${name}_TESTS)\n"
         "    orvane_test_home_environment(environment \"${ORVANE_TEST_HOMES}\" \"\${test}\")\n"
         "    set_tests_properties(\"\${test}\" PROPERTIES ENVIRONMENT \"\${environment}\")\n"
         "endforeach()\n")
    set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES "${homes_script}")
endfunction()

# orvane_add_window_test(name LIMIT seconds COMMAND command...): a test on a headless X server of its own
# (tests/with_xvfb.sh), stopped after `seconds`; ctest's own limit lies beyond it, so the server is always ended.
function(orvane_add_window_test name)
    cmake_parse_arguments(ARG "" "LIMIT" "COMMAND" ${ARGN})
    find_program(ORVANE_XVFB Xvfb REQUIRED)
    add_test(NAME ${name}
             COMMAND bash "${PROJECT_SOURCE_DIR}/tests/with_xvfb.sh" "${ORVANE_XVFB}" ${ARG_LIMIT} ${ARG_COMMAND})
    math(EXPR ctest_limit "${ARG_LIMIT} + 30")
    set_tests_properties(${name} PROPERTIES LABELS gui TIMEOUT ${ctest_limit} PROCESSORS ${ORVANE_HEAVY_TEST_SLOTS})
    orvane_give_own_home(${name})
endfunction()

# orvane_browser_test_properties(name): a test driving headless Chromium against a harness, through Node.js. The
# limit only stops a hang: on a machine busy with other builds a page has taken over 100 s to connect. Playwright
# passes on what Chromium prints (pw:browser), so a page that crashes leaves the browser's own account in the output.
function(orvane_browser_test_properties name)
    set_tests_properties(${name} PROPERTIES LABELS browser TIMEOUT 600 PROCESSORS ${ORVANE_HEAVY_TEST_SLOTS}
                                            ENVIRONMENT DEBUG=pw:browser)
    orvane_give_own_home(${name})
endfunction()

# orvane_add_same_bytes_test(name REFERENCE target SOURCES file... MIN_BYTES n): builds SOURCES again with clang 14
# and checks that its output matches the reference dump program's, byte for byte (floating point that must give the
# same bits with either compiler). Not registered, with a warning, where clang 14 is missing.
function(orvane_add_same_bytes_test name)
    cmake_parse_arguments(ARG "" "REFERENCE;MIN_BYTES" "SOURCES" ${ARGN})
    find_program(ORVANE_CLANG_14 clang++-14)
    if(NOT ORVANE_CLANG_14)
        message(WARNING "clang++-14 not found: ${name} is not registered")
        return()
    endif()
    list(TRANSFORM ARG_SOURCES PREPEND "${CMAKE_CURRENT_SOURCE_DIR}/")
    string(REPLACE ";" "|" sources "${ARG_SOURCES}") # A list cannot cross -D whole.
    add_test(NAME ${name}
             COMMAND "${CMAKE_COMMAND}" -DCLANG=${ORVANE_CLANG_14} -DINCLUDE_DIR=${CMAKE_CURRENT_SOURCE_DIR}/include
                     "-DSOURCES=${sources}" -DWORK_DIR=${CMAKE_CURRENT_BINARY_DIR}/${name}
                     -DREFERENCE=$<TARGET_FILE:${ARG_REFERENCE}> -DMIN_BYTES=${ARG_MIN_BYTES}
                     -P "${PROJECT_SOURCE_DIR}/cmake/same_bytes_with_clang.cmake")
    # An uncached optimised compilation: the limit only stops a hang, and a busy machine has needed over 120 s.
    set_tests_properties(${name} PROPERTIES LABELS unit TIMEOUT 600)
    orvane_give_own_home(${name})
endfunction()
