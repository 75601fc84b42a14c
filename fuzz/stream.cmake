# Network packets of arbitrary shape fed to a stream's frame reassembly.
if(TARGET qeldecoder_engine)
    qel_add_fuzzer(stream SOURCES ${CMAKE_CURRENT_LIST_DIR}/stream_fuzz.cpp
                   LIBS qeldecoder_engine decoder_common foundations platform)
endif()
