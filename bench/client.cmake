# Client library against the fleet-server stand-in on loopback: request round trips of a
# 512-department list, and filling a full 8,192-entry device list.
qel_add_bench(client SOURCES ${CMAKE_CURRENT_LIST_DIR}/client_bench.cpp LIBS sdk_client_exports)
target_compile_definitions(client_bench PRIVATE QEL_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
