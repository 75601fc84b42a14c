# Random key, mouse, message and input-method sequences into a multi-line edit engine.
if(TARGET platform_textservices)
    qel_add_fuzzer(textservices SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/textservices/textservices_fuzz.cpp
                   LIBS platform_textservices platform_gdiqt platform)
    if(QEL_TESTS AND NOT QEL_FUZZ)
        set_tests_properties(fuzz_replay.textservices PROPERTIES LABELS "unit;fuzz;gui")
    endif()
endif()
