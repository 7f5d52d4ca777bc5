# ASan+UBSan for the whole build, and the libFuzzer switch for fuzz targets.
if(ORVANE_SANITIZE)
    add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
    add_link_options(-fsanitize=address,undefined)
endif()

if(ORVANE_FUZZ)
    if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
        message(FATAL_ERROR "ORVANE_FUZZ needs clang (configure with CXX=clang++-14)")
    endif()
    add_compile_options(-fsanitize=fuzzer-no-link)
    # Builds the fuzz targets and nothing else (scripts/fuzz.sh); each target is also a ctest test.
    add_custom_target(orvane_fuzzers)
    enable_testing()
endif()
set(ORVANE_FUZZ_SEED_RUNS 500 CACHE STRING "Mutated inputs each fuzz target runs after its seeds as a ctest test")
# The mutations a test run tries are the same on every run, so a red run shows again on any machine; longer fuzzing
# (the README's Development section) draws new ones.
set(ORVANE_FUZZ_SEED 1 CACHE STRING "libFuzzer's random seed for the mutations of the ctest fuzz tests")

# orvane_add_fuzzer(name source... LIBS lib... [OPTIONS flag...]): a libFuzzer binary, built only with ORVANE_FUZZ;
# OPTIONS are libFuzzer's flags for its test run (-max_len=N where a target's faults need long inputs).
function(orvane_add_fuzzer name)
    cmake_parse_arguments(ARG "" "" "LIBS;OPTIONS" ${ARGN})
    if(NOT ORVANE_FUZZ)
        return()
    endif()
    add_executable(${name} ${ARG_UNPARSED_ARGUMENTS})
    target_link_libraries(${name} PRIVATE ${ARG_LIBS} orvane::warnings)
    # fuzz_scratch.hpp: the temporary folder of the archive-reading targets.
    target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/libs/core/fuzz)
    target_link_options(${name} PRIVATE -fsanitize=fuzzer)
    add_dependencies(orvane_fuzzers ${name})

    # The target over its seeds (libs/<lib>/fuzz/corpus/<target>/, when there are any) and a short run of mutations;
    # new inputs, crash files and the targets' temporary folders stay in the build folder. The new inputs are cleared
    # before each run: a fixed seed over the same inputs mutates the same way, so a run that fails fails again.
    set(scratch "${CMAKE_CURRENT_BINARY_DIR}/fuzz-scratch/${name}")
    file(MAKE_DIRECTORY "${scratch}/tmp")
    set(seeds "${CMAKE_CURRENT_SOURCE_DIR}/fuzz/corpus/${name}")
    if(NOT EXISTS "${seeds}")
        set(seeds "")
    endif()
    add_test(NAME ${name}_clear_new COMMAND ${CMAKE_COMMAND} -E rm -rf "${scratch}/new")
    set_tests_properties(${name}_clear_new PROPERTIES FIXTURES_SETUP ${name}_new)
    add_test(NAME ${name}_seeds
             COMMAND ${name} ${ARG_OPTIONS} -runs=${ORVANE_FUZZ_SEED_RUNS} -seed=${ORVANE_FUZZ_SEED} -artifact_prefix=${scratch}/
                     -create_missing_dirs=1 "${scratch}/new" ${seeds})
    set_tests_properties(${name}_seeds PROPERTIES ENVIRONMENT "TMPDIR=${scratch}/tmp" FIXTURES_REQUIRED ${name}_new)
endfunction()
