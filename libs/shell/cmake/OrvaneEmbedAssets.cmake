# orvane_embed_assets(TARGET target DIR folder NAME function): compresses every file under `folder` with Brotli at
# build time and compiles a table of them into `target`. The target includes <function.hpp>, which declares
# `orvane::shell::AssetTable orvane::embedded::function()`. Files are served as "/<path under folder>".
find_program(ORVANE_BROTLI_PROGRAM brotli REQUIRED)

function(orvane_embed_assets)
    cmake_parse_arguments(ARG "" "TARGET;DIR;NAME" "" ${ARGN})
    if(NOT ARG_TARGET OR NOT ARG_DIR OR NOT ARG_NAME)
        message(FATAL_ERROR "orvane_embed_assets needs TARGET, DIR and NAME")
    endif()
    get_filename_component(source_dir "${ARG_DIR}" ABSOLUTE)
    file(GLOB_RECURSE files RELATIVE "${source_dir}" CONFIGURE_DEPENDS "${source_dir}/*")
    list(SORT files)

    set(out_dir "${CMAKE_CURRENT_BINARY_DIR}/embedded/${ARG_NAME}")
    set(compressed)
    foreach(file IN LISTS files)
        set(output "${out_dir}/br/${file}.br")
        get_filename_component(output_dir "${output}" DIRECTORY)
        # --no-copy-stat: brotli would give the output its source's time cut to whole seconds, older than the
        # source itself, and every build would compress it again.
        add_custom_command(
            OUTPUT "${output}"
            COMMAND "${CMAKE_COMMAND}" -E make_directory "${output_dir}"
            COMMAND "${ORVANE_BROTLI_PROGRAM}" --quality=11 --force --no-copy-stat "--output=${output}"
                    "${source_dir}/${file}"
            DEPENDS "${source_dir}/${file}"
            COMMENT "Compressing ${file}"
            VERBATIM)
        list(APPEND compressed "${output}")
    endforeach()

    add_custom_command(
        OUTPUT "${out_dir}/include/${ARG_NAME}.hpp" "${out_dir}/${ARG_NAME}.cpp"
        COMMAND "${CMAKE_COMMAND}" -E make_directory "${out_dir}/include"
        COMMAND orvane_embed_gen "${out_dir}/${ARG_NAME}.cpp" "${out_dir}/include/${ARG_NAME}.hpp" "${ARG_NAME}"
                "${out_dir}/br" ${files}
        DEPENDS orvane_embed_gen ${compressed}
        COMMENT "Embedding ${ARG_NAME}"
        VERBATIM)
    target_sources(${ARG_TARGET} PRIVATE "${out_dir}/${ARG_NAME}.cpp")
    target_include_directories(${ARG_TARGET} PRIVATE "${out_dir}/include")
    target_link_libraries(${ARG_TARGET} PRIVATE orvane::shell)
endfunction()
