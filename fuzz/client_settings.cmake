if(TARGET manager_core)
    qel_add_fuzzer(client_settings
        SOURCES ${CMAKE_CURRENT_LIST_DIR}/client_settings_fuzz.cpp
        LIBS manager_core)
endif()
