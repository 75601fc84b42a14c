# The sound path into a private sound server: CPU per second of sound beside paplay of the same
# PCM, and the latency from a write to the server's play position.
if(TARGET platform_media)
    qel_add_bench(sound_server SOURCES ${CMAKE_CURRENT_LIST_DIR}/sound_server_bench.cpp
        LIBS platform_media platform)
    target_include_directories(sound_server_bench PRIVATE ${PROJECT_SOURCE_DIR}/tests)
endif()
