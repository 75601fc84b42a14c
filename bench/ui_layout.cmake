# Layout and paint of a 2,000-window tree; repaint of one window's rectangle.
qel_add_bench(ui_layout SOURCES ${CMAKE_CURRENT_LIST_DIR}/ui_layout_bench.cpp LIBS uicore platform)
target_include_directories(ui_layout_bench PRIVATE ${PROJECT_SOURCE_DIR}/tests)
