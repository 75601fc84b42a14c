# The management client's start against the fleet-server stand-in seeded with 512 departments,
# 1,638 devices with 4 cameras each (a full device list) and 1,000 users: login, the four lists,
# the main window with both trees filled and its first paint; each phase as a counter (see the
# source for 8,192).
qel_add_skin(client_frame_bench_skin SOURCE ${PROJECT_SOURCE_DIR}/resources/skins/client
             OUTPUT ${CMAKE_CURRENT_BINARY_DIR}/client_frame_skin/zormanager.zip)
qel_add_bench(client_frame SOURCES ${CMAKE_CURRENT_LIST_DIR}/client_frame_bench.cpp
              LIBS manager_frame manager_pages manager_core manager_strings ZORClientSDK
                   platform_textservices platform_qt platform)
target_include_directories(client_frame_bench PRIVATE ${PROJECT_SOURCE_DIR}/tests)
target_compile_definitions(client_frame_bench PRIVATE QEL_SOURCE_DIR="${PROJECT_SOURCE_DIR}"
    QEL_CLIENT_SKIN="${CMAKE_CURRENT_BINARY_DIR}/client_frame_skin/zormanager.zip")
add_dependencies(client_frame_bench client_frame_bench_skin)
