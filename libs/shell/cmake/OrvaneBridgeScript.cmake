# orvane_bridge_script(TARGET target NAME function TRANSPORT file): joins the page's bridge (page/bridge.js) with one
# transport script at build time and compiles the result into `target` as a string. The target includes
# <function.hpp>, which declares `std::string_view orvane::embedded::function()`.
function(orvane_bridge_script)
    cmake_parse_arguments(ARG "" "TARGET;NAME;TRANSPORT" "" ${ARGN})
    if(NOT ARG_TARGET OR NOT ARG_NAME OR NOT ARG_TRANSPORT)
        message(FATAL_ERROR "orvane_bridge_script needs TARGET, NAME and TRANSPORT")
    endif()
    get_filename_component(transport "${ARG_TRANSPORT}" ABSOLUTE)
    set(bridge "${CMAKE_CURRENT_FUNCTION_LIST_DIR}/../page/bridge.js")
    set(writer "${CMAKE_CURRENT_FUNCTION_LIST_DIR}/write_bridge_script.cmake")
    set(out_dir "${CMAKE_CURRENT_BINARY_DIR}/embedded/${ARG_NAME}")
    add_custom_command(
        OUTPUT "${out_dir}/include/${ARG_NAME}.hpp" "${out_dir}/${ARG_NAME}.cpp"
        COMMAND "${CMAKE_COMMAND}" "-DBRIDGE=${bridge}" "-DTRANSPORT=${transport}" "-DOUT_DIR=${out_dir}"
                "-DNAME=${ARG_NAME}" -P "${writer}"
        DEPENDS "${bridge}" "${transport}" "${writer}"
        COMMENT "Joining the page's bridge with ${ARG_TRANSPORT}"
        VERBATIM)
    target_sources(${ARG_TARGET} PRIVATE "${out_dir}/${ARG_NAME}.cpp")
    target_include_directories(${ARG_TARGET} PRIVATE "${out_dir}/include")
endfunction()
