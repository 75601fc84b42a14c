# The player's start as a user meets it: a whole TOSKPlayer process from exec to pictures in its
# four panes on a private Xvfb, in alternated pairs with ffplay's start to its first picture.
# Also: the same start in a folder of 100 against one of 10,000 recordings, alternated.
if(TARGET TOSKPlayer AND TARGET recording_writer)
    qel_add_bench(player_start SOURCES ${CMAKE_CURRENT_LIST_DIR}/player_start_bench.cpp
        LIBS recording_writer)
    target_compile_definitions(player_start_bench PRIVATE QEL_PLAYER="$<TARGET_FILE:TOSKPlayer>")
    add_dependencies(player_start_bench TOSKPlayer)
endif()
