# Arbitrary bytes through packet reassembly, in arbitrary splits, and the bodies through the
# structure-body parser and the zlib inflater.
qel_add_fuzzer(packet SOURCES ${CMAKE_CURRENT_LIST_DIR}/packet_fuzz.cpp LIBS sdk_client)
