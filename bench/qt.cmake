# Presenting a 704x576 picture to a video pane on screen (offscreen Qt), against the decoders'
# need of 25 pictures a second in each of four panes.
if(TARGET platform_qt)
    find_package(Qt6 REQUIRED COMPONENTS Gui)
    qel_add_bench(qt SOURCES ${CMAKE_CURRENT_LIST_DIR}/qt_bench.cpp
        LIBS platform_qt platform_media platform Qt6::Gui)
endif()
