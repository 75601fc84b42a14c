qel_add_bench(user SOURCES ${CMAKE_CURRENT_LIST_DIR}/user_bench.cpp LIBS platform)
