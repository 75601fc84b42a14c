# Arbitrary bytes opened as a recording by both readers.
qel_add_fuzzer(recording SOURCES ${CMAKE_CURRENT_LIST_DIR}/recording_fuzz.cpp
               LIBS decoder_common foundations platform)
