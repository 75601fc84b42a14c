# Random key and message sequences into a multi-line edit control.
if(TARGET uicontrols)
    qel_add_fuzzer(richedit SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/richedit/richedit_fuzz.cpp
                   LIBS uicontrols platform)
    target_include_directories(richedit_fuzz PRIVATE ${PROJECT_SOURCE_DIR}/tests)
    if(QEL_TESTS AND NOT QEL_FUZZ)
        set_tests_properties(fuzz_replay.richedit PROPERTIES LABELS "unit;fuzz;gui")
    endif()
endif()
