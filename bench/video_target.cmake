# Drawing a presented picture scaled into a window's image (what the display does for each
# picture shown in a pane).
if(TARGET platform_media)
    qel_add_bench(video_target SOURCES ${CMAKE_CURRENT_LIST_DIR}/video_target_bench.cpp
        LIBS platform_media platform)
endif()
