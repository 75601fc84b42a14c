# The tree control with 10,000 items under 100 departments: insert, expand, page, select.
qel_add_bench(treectrl SOURCES ${CMAKE_CURRENT_LIST_DIR}/treectrl_bench.cpp LIBS uicontrols platform)
target_include_directories(treectrl_bench PRIVATE ${PROJECT_SOURCE_DIR}/tests)
