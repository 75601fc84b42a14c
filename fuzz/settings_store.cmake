qel_add_fuzzer(settings_store
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/settings_store_fuzz.cpp
    LIBS platform)
target_include_directories(settings_store_fuzz PRIVATE ${PROJECT_SOURCE_DIR}/platform/core)
