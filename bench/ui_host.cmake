# Host repaint of a 1280x800 layout with 300 windows: after a hover change, and in full.
find_package(Qt6 REQUIRED COMPONENTS Gui)
qel_add_bench(ui_host SOURCES ${CMAKE_CURRENT_LIST_DIR}/ui_host_bench.cpp
              LIBS uihost uicore platform_qt platform Qt6::Gui)
target_include_directories(ui_host_bench PRIVATE ${PROJECT_SOURCE_DIR}/tests)
