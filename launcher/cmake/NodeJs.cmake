# Node.js and npm for the front end's build, its tests and the browser tests. scripts/setup.sh installs a pinned
# Node.js into .tools/node when the machine has none new enough, so that folder is looked in first. Both are
# looked up again on every configure (never kept in the cache), and a configure follows each change of
# node_modules' stamp, which names the Node.js it was installed with: a different Node.js never stays behind.
#
# ORVANE_NPM_COMMAND runs npm as the build and the front end's tests do: with the chosen Node.js first on PATH (npm
# and the tools it starts find `node` there, not the machine's own), offline, with no update check, audit or funding
# notice, and with npm's cache and logs under the build folder. The packages are scripts/setup.sh's, installed
# already: the build reaches no network and writes nothing into the user's home.
set(node_hint "${PROJECT_SOURCE_DIR}/.tools/node/bin")
unset(ORVANE_NODE CACHE)
unset(ORVANE_NPM CACHE)
find_program(ORVANE_NODE node HINTS "${node_hint}" NO_CACHE)
find_program(ORVANE_NPM npm HINTS "${node_hint}" NO_CACHE)

set(node_stamp "${PROJECT_SOURCE_DIR}/launcher/ui/node_modules/.orvane-lock")
if(EXISTS "${node_stamp}")
    set_property(DIRECTORY "${PROJECT_SOURCE_DIR}" APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${node_stamp}")
endif()

if(ORVANE_NODE)
    execute_process(COMMAND "${ORVANE_NODE}" --version OUTPUT_VARIABLE node_version
                    OUTPUT_STRIP_TRAILING_WHITESPACE RESULTS_VARIABLE node_result)
    string(REGEX REPLACE "^v" "" node_version "${node_version}")
    # What the bundler and the browser driver declare: ^20.19.0 || >=22.12.0.
    if(NOT node_result EQUAL 0
       OR node_version VERSION_LESS 20.19
       OR (node_version VERSION_GREATER_EQUAL 21 AND node_version VERSION_LESS 22.12))
        message(FATAL_ERROR "${ORVANE_NODE} (version '${node_version}') cannot run the front end's tools, which "
                            "need Node.js 20.19 or newer (22.12 or newer from 21 on); scripts/setup.sh installs one")
    endif()
    message(STATUS "Node.js ${node_version}: ${ORVANE_NODE}")
    get_filename_component(node_dir "${ORVANE_NODE}" DIRECTORY)
    set(ORVANE_NPM_COMMAND "${CMAKE_COMMAND}" -E env --modify "PATH=path_list_prepend:${node_dir}"
        "npm_config_cache=${PROJECT_BINARY_DIR}/npm-cache" npm_config_offline=true npm_config_update_notifier=false
        npm_config_audit=false npm_config_fund=false -- "${ORVANE_NPM}")
endif()
