# The folder scan against find(1) on the same tree, and grouping recordings.
qel_add_bench(recordings SOURCES ${CMAKE_CURRENT_LIST_DIR}/recordings_bench.cpp
              LIBS player_recordings platform)
target_include_directories(recordings_bench PRIVATE ${PROJECT_SOURCE_DIR}/tests)
