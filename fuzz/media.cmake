# Audio and video payloads of recordings through the voice decoder (every mode) and the H.264
# decoder interface.
if(TARGET platform_media)
    qel_add_fuzzer(media SOURCES ${CMAKE_CURRENT_LIST_DIR}/media_fuzz.cpp LIBS platform_media platform)
endif()
