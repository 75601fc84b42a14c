# The multi-line edit control: typing at the end of a 100,000-character text and repainting
# after it, and loading 1 MB of text.
if(TARGET uicontrols)
    qel_add_bench(richedit SOURCES ${CMAKE_CURRENT_LIST_DIR}/richedit_bench.cpp
                  LIBS uicontrols platform)
    target_include_directories(richedit_bench PRIVATE ${PROJECT_SOURCE_DIR}/tests)
endif()
