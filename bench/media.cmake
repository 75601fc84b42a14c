# Decoding a 704x576 recording through the video channel (one channel; four channels on four
# threads), beside libavcodec alone and the ffmpeg command line on the same stream.
if(TARGET decoder_common AND TARGET platform_media AND TARGET recording_writer)
    qel_add_bench(media SOURCES ${CMAKE_CURRENT_LIST_DIR}/media_bench.cpp
        LIBS decoder_common recording_writer platform_media foundations platform)
endif()
