# The text engine: typing at the end of a 100,000-character text, repainting after it, and
# loading 1 MB of text.
if(TARGET platform_textservices)
    qel_add_bench(textservices SOURCES ${CMAKE_CURRENT_LIST_DIR}/textservices_bench.cpp
                  LIBS platform_textservices platform_gdiqt platform)
endif()
