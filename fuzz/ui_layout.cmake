# Layout files: a window tree from arbitrary XML, laid out and painted on a host stand-in.
qel_add_fuzzer(ui_layout SOURCES ${CMAKE_CURRENT_LIST_DIR}/ui_layout_fuzz.cpp LIBS uicore platform)
target_include_directories(ui_layout_fuzz PRIVATE ${PROJECT_SOURCE_DIR}/tests)
if(TEST fuzz_replay.ui_layout)
    set_tests_properties(fuzz_replay.ui_layout PROPERTIES LABELS "unit;fuzz;gui")
endif()
