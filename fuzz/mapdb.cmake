# Arbitrary bytes as an enciphered map database (with a hot journal or WAL) through the codec.
qel_add_fuzzer(mapdb SOURCES ${CMAKE_CURRENT_LIST_DIR}/mapdb_fuzz.cpp LIBS player_db)
