# Build-time half of orvane_build_front_end: compresses every file of DIST_DIR into OUT_DIR/br and generates the
# table OUT_DIR/NAME.cpp and OUT_DIR/include/NAME.hpp with GENERATOR.
foreach(variable DIST_DIR OUT_DIR NAME BROTLI GENERATOR)
    if(NOT DEFINED ${variable})
        message(FATAL_ERROR "embed_built_front_end.cmake needs ${variable}")
    endif()
endforeach()

file(GLOB_RECURSE files RELATIVE "${DIST_DIR}" "${DIST_DIR}/*")
if(NOT files)
    message(FATAL_ERROR "the front end's build wrote nothing to ${DIST_DIR}")
endif()
list(SORT files)

# Files of an earlier build with other hashes must not linger in the table.
file(REMOVE_RECURSE "${OUT_DIR}/br")
foreach(file IN LISTS files)
    get_filename_component(folder "${OUT_DIR}/br/${file}" DIRECTORY)
    file(MAKE_DIRECTORY "${folder}")
    execute_process(COMMAND "${BROTLI}" --quality=11 --force "--output=${OUT_DIR}/br/${file}.br" "${DIST_DIR}/${file}"
                    RESULT_VARIABLE status)
    if(NOT status EQUAL 0)
        message(FATAL_ERROR "brotli could not compress ${file}")
    endif()
endforeach()

file(MAKE_DIRECTORY "${OUT_DIR}/include")
execute_process(COMMAND "${GENERATOR}" "${OUT_DIR}/${NAME}.cpp" "${OUT_DIR}/include/${NAME}.hpp" "${NAME}" "${OUT_DIR}/br"
                        ${files}
                RESULT_VARIABLE status)
if(NOT status EQUAL 0)
    message(FATAL_ERROR "could not generate the embedded table ${NAME}")
endif()
