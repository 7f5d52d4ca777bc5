# Builds a dump program's SOURCES with clang (-ffp-contract=off, as the libraries are built) and compares its output
# with the reference build's, byte for byte. Arguments: CLANG, INCLUDE_DIR, SOURCES (joined by "|"), WORK_DIR, REFERENCE,
# MIN_BYTES (a shorter reference dump means it wrote nothing worth comparing).
string(REPLACE "|" ";" SOURCES "${SOURCES}")
file(MAKE_DIRECTORY "${WORK_DIR}")
execute_process(
    COMMAND "${CLANG}" -std=c++20 -O2 -ffp-contract=off -I "${INCLUDE_DIR}" ${SOURCES} -o "${WORK_DIR}/dump_clang"
    RESULT_VARIABLE built ERROR_VARIABLE build_errors)
if(NOT built EQUAL 0)
    message(FATAL_ERROR "clang could not build the dump:\n${build_errors}")
endif()
execute_process(COMMAND "${REFERENCE}" OUTPUT_FILE "${WORK_DIR}/reference.bin" RESULT_VARIABLE reference_ran)
execute_process(COMMAND "${WORK_DIR}/dump_clang" OUTPUT_FILE "${WORK_DIR}/clang.bin" RESULT_VARIABLE clang_ran)
if(NOT reference_ran EQUAL 0 OR NOT clang_ran EQUAL 0)
    message(FATAL_ERROR "a dump failed: reference ${reference_ran}, clang ${clang_ran}")
endif()
file(SIZE "${WORK_DIR}/reference.bin" reference_size)
if(reference_size LESS MIN_BYTES)
    message(FATAL_ERROR "the reference dump is too short: ${reference_size} bytes")
endif()
file(SHA256 "${WORK_DIR}/reference.bin" reference_digest)
file(SHA256 "${WORK_DIR}/clang.bin" clang_digest)
if(NOT reference_digest STREQUAL clang_digest)
    message(FATAL_ERROR "clang's output differs from the reference build's")
endif()
message(STATUS "${reference_size} bytes, identical")
