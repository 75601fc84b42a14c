# The player's window from its map to its first painted picture on a private Xvfb, read from the
# screen's file, on a quiet machine and beside one busy loop per core.
if(TARGET TOSKPlayer)
    find_package(PkgConfig REQUIRED)
    pkg_check_modules(XCB REQUIRED IMPORTED_TARGET xcb)
    qel_add_bench(player_first_paint SOURCES ${CMAKE_CURRENT_LIST_DIR}/player_first_paint_bench.cpp
        LIBS PkgConfig::XCB)
    # The sound tests' busy loops.
    target_include_directories(player_first_paint_bench PRIVATE ${PROJECT_SOURCE_DIR}/tests)
    target_compile_definitions(player_first_paint_bench PRIVATE
                               QEL_PLAYER="$<TARGET_FILE:TOSKPlayer>")
    add_dependencies(player_first_paint_bench TOSKPlayer)
endif()
