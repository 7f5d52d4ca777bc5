# orvane_build_front_end(TARGET target UI_DIR folder NAME function): builds the Vue front end with
# `npm run build` into the build tree and embeds every file it wrote into `target`, Brotli-compressed, through the
# shell's table generator. The target includes <function.hpp>, which declares
# `orvane::shell::AssetTable orvane::embedded::function()`, and so do the targets linking it.
#
# The bundle's file names carry content hashes, so the file list is only known after the front end is built:
# the listing, compressing and generating happen at build time (embed_built_front_end.cmake), not when
# configuring. The build reruns when a source of the front end changes, appears or goes away. `npm ci` is scripts/setup.sh's job.
find_program(ORVANE_BROTLI_PROGRAM brotli REQUIRED)

function(orvane_build_front_end)
    cmake_parse_arguments(ARG "" "TARGET;UI_DIR;NAME" "" ${ARGN})
    if(NOT ORVANE_NODE OR NOT ORVANE_NPM)
        message(FATAL_ERROR "Node.js and npm are needed to build the launcher's front end "
                            "(scripts/setup.sh installs them)")
    endif()
    get_filename_component(ui_dir "${ARG_UI_DIR}" ABSOLUTE)
    file(GLOB_RECURSE sources CONFIGURE_DEPENDS "${ui_dir}/src/*")
    list(FILTER sources EXCLUDE REGEX "\\.test\\.ts$")
    list(APPEND sources "${ui_dir}/index.html" "${ui_dir}/package.json" "${ui_dir}/package-lock.json"
         "${ui_dir}/vite.config.ts" "${ui_dir}/tsconfig.json")

    set(dist_dir "${CMAKE_CURRENT_BINARY_DIR}/${ARG_NAME}-dist")
    set(out_dir "${CMAKE_CURRENT_BINARY_DIR}/embedded/${ARG_NAME}")
    # A deleted source leaves every remaining one older than the bundle, so nothing would look stale: the list
    # itself is a dependency. file(CONFIGURE) rewrites it only when the glob found a different set of files.
    set(source_list "${CMAKE_CURRENT_BINARY_DIR}/${ARG_NAME}-sources.txt")
    string(REPLACE ";" "\n" source_lines "${sources}")
    file(CONFIGURE OUTPUT "${source_list}" CONTENT "${source_lines}\n" @ONLY)
    # The bundle's folder follows: `--outDir folder`.
    set(build_step ${ORVANE_NPM_COMMAND} run --silent build -- --emptyOutDir --logLevel warn)
    add_custom_command(
        OUTPUT "${out_dir}/include/${ARG_NAME}.hpp" "${out_dir}/${ARG_NAME}.cpp"
        COMMAND ${build_step} --outDir "${dist_dir}"
        COMMAND "${CMAKE_COMMAND}" "-DDIST_DIR=${dist_dir}" "-DOUT_DIR=${out_dir}" "-DNAME=${ARG_NAME}"
                "-DBROTLI=${ORVANE_BROTLI_PROGRAM}" "-DGENERATOR=$<TARGET_FILE:orvane_embed_gen>"
                -P "${PROJECT_SOURCE_DIR}/launcher/cmake/embed_built_front_end.cmake"
        WORKING_DIRECTORY "${ui_dir}"
        DEPENDS ${sources} "${source_list}" orvane_embed_gen "${PROJECT_SOURCE_DIR}/launcher/cmake/embed_built_front_end.cmake"
        COMMENT "Building and embedding the front end"
        VERBATIM)
    if(ORVANE_TESTS)
        # The same step with a home of its own, which must stay empty, and no way out to the network.
        set(check_dir "${CMAKE_CURRENT_BINARY_DIR}/${ARG_NAME}-build-check")
        add_test(NAME ${ARG_NAME}_build_stays_offline_and_out_of_home
                 COMMAND sh "${PROJECT_SOURCE_DIR}/launcher/cmake/check_front_end_build.sh" "${check_dir}"
                         ${build_step} --outDir "${check_dir}/dist"
                 WORKING_DIRECTORY "${ui_dir}")
        # vue-tsc and vite's bundling, as the build runs them: under a minute unless the machine is very busy.
        set_tests_properties(${ARG_NAME}_build_stays_offline_and_out_of_home
                             PROPERTIES LABELS ui TIMEOUT 600 PROCESSORS 2)
    endif()
    target_sources(${ARG_TARGET} PRIVATE "${out_dir}/${ARG_NAME}.cpp")
    target_include_directories(${ARG_TARGET} PUBLIC "${out_dir}/include")
    target_link_libraries(${ARG_TARGET} PUBLIC orvane::shell)
endfunction()
