# `cmake --install build`: the player with everything it reads beside it in
# <prefix>/lib/toskplayer/ (the platform and decoder libraries too, found through $ORIGIN),
# a link <prefix>/bin/TOSKPlayer, the desktop entry, the MIME type of recordings (*.h264) and
# the icons. The user's MIME and desktop databases are refreshed when their tools are installed.
include(GNUInstallDirs)
set(player_install_dir ${CMAKE_INSTALL_LIBDIR}/toskplayer)
set(player_install_libs platform platform_media platform_gdiqt platform_qt platform_qtweb
    platform_qtweb_engine QelDecoder TOSKDecoder)
set_target_properties(TOSKPlayer ${player_install_libs} PROPERTIES INSTALL_RPATH "$ORIGIN")

install(TARGETS TOSKPlayer RUNTIME DESTINATION ${player_install_dir})
install(TARGETS ${player_install_libs} LIBRARY DESTINATION ${player_install_dir})
install(DIRECTORY ${player_dir}/Skins ${player_dir}/Language ${player_dir}/Dialogs
        ${player_dir}/Map DESTINATION ${player_install_dir} OPTIONAL)
install(FILES ${player_dir}/MapData.dat ${player_dir}/TOSKPlayer.png ${player_dir}/FileType.ico
        DESTINATION ${player_install_dir})
install(FILES ${player_dir}/res/icon_128.ico DESTINATION ${player_install_dir}/res)
install(CODE "file(MAKE_DIRECTORY \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}\")
    file(CREATE_LINK ../${player_install_dir}/TOSKPlayer
         \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/TOSKPlayer\" SYMBOLIC)")

set(desktop_dir ${PROJECT_SOURCE_DIR}/resources/desktop)
install(FILES ${desktop_dir}/toskplayer.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${desktop_dir}/toskplayer-h264.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/mime/packages)
install(FILES ${player_dir}/TOSKPlayer.png DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/64x64/apps
        RENAME toskplayer.png)
install(FILES ${player_dir}/TOSKPlayer.png
        DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/64x64/mimetypes RENAME toskplayer-file.png)
install(CODE "
    set(share \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_DATADIR}\")
    find_program(update_mime update-mime-database)
    find_program(update_desktop update-desktop-database)
    if(update_mime)
        execute_process(COMMAND \${update_mime} \${share}/mime OUTPUT_QUIET ERROR_QUIET)
    endif()
    if(update_desktop)
        execute_process(COMMAND \${update_desktop} \${share}/applications OUTPUT_QUIET ERROR_QUIET)
    endif()")
