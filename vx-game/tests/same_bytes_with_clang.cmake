# Builds the terrain dump with clang (-ffp-contract=off, as the library is built) and compares its bytes with
# the reference build's. Arguments: CLANG, SOURCE_DIR, WORK_DIR, REFERENCE.
file(MAKE_DIRECTORY "${WORK_DIR}")
execute_process(
    COMMAND "${CLANG}" -std=c++20 -O2 -ffp-contract=off -I "${SOURCE_DIR}/include"
            "${SOURCE_DIR}/src/terrain.cpp" "${SOURCE_DIR}/tests/terrain_dump.cpp" -o "${WORK_DIR}/terrain_dump_clang"
    RESULT_VARIABLE built ERROR_VARIABLE build_errors)
if(NOT built EQUAL 0)
    message(FATAL_ERROR "clang could not build the terrain dump:\n${build_errors}")
endif()
execute_process(COMMAND "${REFERENCE}" OUTPUT_FILE "${WORK_DIR}/reference.bin" RESULT_VARIABLE reference_ran)
execute_process(COMMAND "${WORK_DIR}/terrain_dump_clang" OUTPUT_FILE "${WORK_DIR}/clang.bin" RESULT_VARIABLE clang_ran)
if(NOT reference_ran EQUAL 0 OR NOT clang_ran EQUAL 0)
    message(FATAL_ERROR "a terrain dump failed: reference ${reference_ran}, clang ${clang_ran}")
endif()
file(SIZE "${WORK_DIR}/reference.bin" reference_size)
if(reference_size LESS 400000)
    message(FATAL_ERROR "the reference dump is too short: ${reference_size} bytes")
endif()
file(SHA256 "${WORK_DIR}/reference.bin" reference_digest)
file(SHA256 "${WORK_DIR}/clang.bin" clang_digest)
if(NOT reference_digest STREQUAL clang_digest)
    message(FATAL_ERROR "clang's chunks differ from the reference build's")
endif()
message(STATUS "${reference_size} bytes, identical")
