# Exporting a four-channel recording to AVI (real-time playback in TOSKDecoder, the mosaic, the
# MPEG-4 encoder) beside ffmpeg making the same mosaic from the same streams with the same encoder
# settings, in CPU time.
if(TARGET player_avi AND TARGET recording_writer)
    qel_add_bench(avi_export SOURCES ${CMAKE_CURRENT_LIST_DIR}/avi_export_bench.cpp
        LIBS player_avi recording_writer TOSKDecoder platform_media platform)
endif()
