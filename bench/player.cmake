# The player program: start-up to the first pictures in the four panes with a sample recording,
# and the process's CPU while four D1 channels play at normal speed, against the decoders alone
# drawing into four hidden panes; and the program as a user starts it beside mpv playing the same
# streams as a mosaic (mpv from scripts/deps.sh). The program sits beside the player's resources
# (build/player/).
if(TARGET player_app AND TARGET recording_writer)
    find_package(Qt6 REQUIRED COMPONENTS Gui Widgets)
    qel_add_bench(player SOURCES ${CMAKE_CURRENT_LIST_DIR}/player_bench.cpp
        LIBS player_app recording_writer Qt6::Gui Qt6::Widgets)
    qel_add_string_table(player_bench ${PROJECT_SOURCE_DIR}/resources/strings/player.txt)
    set_target_properties(player_bench PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/player)
    add_dependencies(player_bench TOSKPlayer)
endif()
