# A list control of 10,000 rows and 6 columns: fill, one page of scrolling, a selection change.
qel_add_bench(listctrl SOURCES ${CMAKE_CURRENT_LIST_DIR}/listctrl_bench.cpp LIBS uicontrols uicore platform)
target_include_directories(listctrl_bench PRIVATE ${PROJECT_SOURCE_DIR}/tests)
