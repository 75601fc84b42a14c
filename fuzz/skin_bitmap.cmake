# Arbitrary bytes read as a skin's BMP file (the GDI bitmap image kind), then drawn.
if(TARGET ui_resources)
    qel_add_fuzzer(skin_bitmap SOURCES ${CMAKE_CURRENT_LIST_DIR}/skin_bitmap_fuzz.cpp
                   LIBS ui_resources platform)
endif()
