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
endif()

# orvane_add_fuzzer(name source... LIBS lib...): a libFuzzer binary, built only with ORVANE_FUZZ.
function(orvane_add_fuzzer name)
    cmake_parse_arguments(ARG "" "" "LIBS" ${ARGN})
    if(NOT ORVANE_FUZZ)
        return()
    endif()
    add_executable(${name} ${ARG_UNPARSED_ARGUMENTS})
    target_link_libraries(${name} PRIVATE ${ARG_LIBS} orvane::warnings)
    # fuzz_scratch.hpp: the temporary folder of the archive-reading targets.
    target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/libs/core/fuzz)
    target_link_options(${name} PRIVATE -fsanitize=fuzzer)
endfunction()
