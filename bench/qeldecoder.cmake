# Four D1 channel files in one sync group, key-frames-only at the fastest level and every frame
# at normal speed, with the pacing clock driven as fast as the decoders drain; ffmpeg decodes the
# same four streams in the same run as the reference.
if(TARGET qeldecoder_engine AND TARGET recording_writer)
    qel_add_bench(qeldecoder SOURCES ${CMAKE_CURRENT_LIST_DIR}/qeldecoder_bench.cpp
        LIBS qeldecoder_engine decoder_common recording_writer platform_media foundations platform)
endif()
