# Feeding a live network stream through QELNET_Stream_InputData: per packet against an empty and a
# full queue, and 100,000 voice packets at once.
if(TARGET QelDecoder)
    qel_add_bench(netstream SOURCES ${CMAKE_CURRENT_LIST_DIR}/netstream_bench.cpp
        LIBS QelDecoder platform_media platform)
endif()
