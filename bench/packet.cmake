# Packet reassembly throughput: from memory, and over a socket pair.
qel_add_bench(packet SOURCES ${CMAKE_CURRENT_LIST_DIR}/packet_bench.cpp LIBS sdk_client)
