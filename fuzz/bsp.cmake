# Arbitrary bytes through structure-body and array parsing and every message decoder; and, as
# records, through every encoder.
qel_add_fuzzer(bsp SOURCES ${CMAKE_CURRENT_LIST_DIR}/bsp_fuzz.cpp LIBS sdk_messages sdk_bsp)
