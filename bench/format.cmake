qel_add_bench(format SOURCES ${CMAKE_CURRENT_LIST_DIR}/format_bench.cpp LIBS player_format)
