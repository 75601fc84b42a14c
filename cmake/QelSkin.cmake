# qel_add_skin(<target> SOURCE <dir> OUTPUT <archive.zip>)
#
# Builds a skin archive at build time with tools/skin_painter: every file under <dir> at its
# relative path, plus the images listed in <dir>/images.txt, drawn by the painter. The archive is
# remade when a source or the painter changes; <target> builds it with `all`.
function(qel_add_skin target)
    cmake_parse_arguments(SKIN "" "SOURCE;OUTPUT" "" ${ARGN})
    if(NOT SKIN_SOURCE OR NOT SKIN_OUTPUT)
        message(FATAL_ERROR "qel_add_skin: SOURCE and OUTPUT are required")
    endif()
    file(GLOB_RECURSE sources CONFIGURE_DEPENDS ${SKIN_SOURCE}/*)
    add_custom_command(OUTPUT ${SKIN_OUTPUT}
        COMMAND skin_painter --source ${SKIN_SOURCE} --out ${SKIN_OUTPUT}
        DEPENDS skin_painter ${sources}
        COMMENT "Building skin archive ${SKIN_OUTPUT}"
        VERBATIM)
    add_custom_target(${target} ALL DEPENDS ${SKIN_OUTPUT})
endfunction()
