# Structure bodies and message codecs: encode and decode of 1,000-entry bodies.
qel_add_bench(bsp SOURCES ${CMAKE_CURRENT_LIST_DIR}/bsp_bench.cpp LIBS sdk_messages sdk_bsp)
