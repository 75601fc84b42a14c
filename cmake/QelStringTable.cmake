# qel_add_string_table(<target> <resource.txt>)
# Compiles a string-table resource file into <target>: the table becomes the program's string
# table (CLanguageMgr::LoadResString, CString::LoadString), and <name>_strings.h, on the target's
# include path, names the ids.
function(qel_add_string_table target resource)
    get_filename_component(resource "${resource}" ABSOLUTE)
    get_filename_component(name "${resource}" NAME_WE)
    set(dir "${CMAKE_CURRENT_BINARY_DIR}/strings/${target}")
    set(cpp "${dir}/${name}_strings.cpp")
    set(h "${dir}/${name}_strings.h")
    add_custom_command(
        OUTPUT "${cpp}" "${h}"
        COMMAND ${CMAKE_COMMAND} -E make_directory "${dir}"
        COMMAND ${CMAKE_COMMAND} -DINPUT=${resource} -DOUTPUT_CPP=${cpp} -DOUTPUT_H=${h}
                -P "${PROJECT_SOURCE_DIR}/cmake/GenerateStringTable.cmake"
        DEPENDS "${resource}" "${PROJECT_SOURCE_DIR}/cmake/GenerateStringTable.cmake"
        COMMENT "Generating the string table from ${name}.txt"
        VERBATIM)
    target_sources(${target} PRIVATE "${cpp}" "${h}")
    target_include_directories(${target} PRIVATE "${dir}")
endfunction()
