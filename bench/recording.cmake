# Reading every frame of a 200 MB recording, against a plain sequential read of the same file.
qel_add_bench(recording SOURCES ${CMAKE_CURRENT_LIST_DIR}/recording_bench.cpp
              LIBS decoder_common foundations platform recording_writer)
