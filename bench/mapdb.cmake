# The map database through the page codec against the same database plain, in the same run.
qel_add_bench(mapdb SOURCES ${CMAKE_CURRENT_LIST_DIR}/mapdb_bench.cpp
    LIBS mapdata_builder_lib player_map player_db foundations platform)
