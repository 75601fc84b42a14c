# Arbitrary bytes opened as a skin archive, every entry extracted.
if(TARGET ui_resources)
    qel_add_fuzzer(skin_archive SOURCES ${CMAKE_CURRENT_LIST_DIR}/skin_archive_fuzz.cpp
                   LIBS ui_resources platform)
endif()
