# The XML reader parses server replies and language files: parse, write back, parse again, free.
qel_add_fuzzer(xml SOURCES ${CMAKE_CURRENT_LIST_DIR}/xml_fuzz.cpp LIBS foundations platform)
