qel_add_fuzzer(text SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/text/text_fuzz.cpp LIBS platform)
