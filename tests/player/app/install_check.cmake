# Installs the build into a fresh prefix and checks what the desktop needs: the program and its
# libraries (found through $ORIGIN; the web engine only as the module loaded for the map), its resources, the desktop entry (desktop-file-validate),
# the MIME type of recordings (xmllint, its glob) and the icons.
#   cmake -DBUILD=<build dir> -DPREFIX=<prefix> -P install_check.cmake
file(REMOVE_RECURSE ${PREFIX})
execute_process(COMMAND ${CMAKE_COMMAND} --install ${BUILD} --prefix ${PREFIX}
                RESULT_VARIABLE rc OUTPUT_QUIET)
if(NOT rc EQUAL 0)
    message(FATAL_ERROR "cmake --install failed: ${rc}")
endif()
include(GNUInstallDirs)
set(app ${PREFIX}/${CMAKE_INSTALL_LIBDIR}/toskplayer)
foreach(f ${app}/TOSKPlayer ${app}/Skins/skin.zip ${app}/Language/eng.lng ${app}/Dialogs/130.dlg
          ${app}/Dialogs/166.dlg ${app}/Map/Web/map.html ${app}/MapData.dat ${app}/TOSKPlayer.png
          ${app}/FileType.ico ${app}/res/icon_128.ico ${PREFIX}/bin/TOSKPlayer
          ${PREFIX}/share/applications/toskplayer.desktop
          ${PREFIX}/share/mime/packages/toskplayer-h264.xml
          ${PREFIX}/share/icons/hicolor/64x64/apps/toskplayer.png)
    if(NOT EXISTS ${f})
        message(FATAL_ERROR "not installed: ${f}")
    endif()
endforeach()
execute_process(COMMAND ldd ${app}/TOSKPlayer OUTPUT_VARIABLE libs)
if(libs MATCHES "not found")
    message(FATAL_ERROR "unresolved libraries:\n${libs}")
endif()
# The web engine is loaded when the map is first shown, not at every start.
if(libs MATCHES "WebEngine")
    message(FATAL_ERROR "the program needs the web engine at start:\n${libs}")
endif()
if(NOT EXISTS ${app}/libplatform_qtweb_engine.so)
    message(FATAL_ERROR "not installed: ${app}/libplatform_qtweb_engine.so")
endif()
execute_process(COMMAND ldd ${app}/libplatform_qtweb_engine.so OUTPUT_VARIABLE engine_libs)
if(engine_libs MATCHES "not found")
    message(FATAL_ERROR "unresolved libraries of the web engine module:\n${engine_libs}")
endif()
string(FIND "${libs}" "${app}/libplatform.so" local)
if(local EQUAL -1)
    message(FATAL_ERROR "the installed program does not use its own libraries:\n${libs}")
endif()
execute_process(COMMAND desktop-file-validate ${PREFIX}/share/applications/toskplayer.desktop
                RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE out)
if(NOT rc EQUAL 0 OR out MATCHES "error")
    message(FATAL_ERROR "desktop-file-validate: ${out}")
endif()
execute_process(COMMAND xmllint --noout ${PREFIX}/share/mime/packages/toskplayer-h264.xml
                RESULT_VARIABLE rc ERROR_VARIABLE out)
if(NOT rc EQUAL 0)
    message(FATAL_ERROR "xmllint: ${out}")
endif()
file(READ ${PREFIX}/share/mime/packages/toskplayer-h264.xml mime)
if(NOT mime MATCHES "application/x-toskfile" OR NOT mime MATCHES "\\*\\.h264")
    message(FATAL_ERROR "the MIME type of recordings is missing")
endif()
message(STATUS "installed and checked in ${PREFIX}")
