# The launcher program is built in layers, each a static library that links only the layers below it:
# bridge (commands' plumbing: dispatcher, errors, events, arguments, records) -> state -> operations (install,
# assistant, the changes several callers share) -> commands (one body per command) -> app, harness, tools.
# A layer's include path holds only its own folders and those of the layers it links, so a header of a higher
# layer cannot be found from a lower one: a wrong-way include fails to compile.
function(orvane_launcher_layer target)
    cmake_parse_arguments(PARSE_ARGV 1 layer "" "" "FOLDERS;SOURCES;LINKS;PRIVATE_LINKS")
    set(root "${CMAKE_CURRENT_BINARY_DIR}/layers/${target}")
    file(MAKE_DIRECTORY "${root}")
    foreach(folder IN LISTS layer_FOLDERS)
        file(CREATE_LINK "${CMAKE_CURRENT_SOURCE_DIR}/${folder}" "${root}/${folder}" SYMBOLIC)
    endforeach()
    add_library(${target} STATIC ${layer_SOURCES})
    string(REPLACE "orvane_" "orvane::" alias "${target}")
    add_library(${alias} ALIAS ${target})
    target_include_directories(${target} PUBLIC "${root}")
    target_link_libraries(${target} PUBLIC ${layer_LINKS} PRIVATE ${layer_PRIVATE_LINKS} fmt::fmt orvane::warnings)
endfunction()
