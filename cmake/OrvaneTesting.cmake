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
endfunction()

# orvane_add_window_test(name LIMIT seconds COMMAND command...): a test on a headless X server of its own
# (tests/with_xvfb.sh), stopped after `seconds`; ctest's own limit lies beyond it, so the server is always ended.
function(orvane_add_window_test name)
    cmake_parse_arguments(ARG "" "LIMIT" "COMMAND" ${ARGN})
    find_program(ORVANE_XVFB Xvfb REQUIRED)
    add_test(NAME ${name}
             COMMAND bash "${PROJECT_SOURCE_DIR}/tests/with_xvfb.sh" "${ORVANE_XVFB}" ${ARG_LIMIT} ${ARG_COMMAND})
    math(EXPR ctest_limit "${ARG_LIMIT} + 30")
    set_tests_properties(${name} PROPERTIES LABELS gui TIMEOUT ${ctest_limit})
endfunction()
