# The drawing layer: blits and blends of a 1280x800 back buffer next to memcpy of the same bytes,
# a typical window repaint, and a decoded picture copied into a DC.
if(TARGET platform_gdiqt)
    qel_add_bench(gdi SOURCES ${CMAKE_CURRENT_LIST_DIR}/gdi_bench.cpp LIBS platform_gdiqt platform)
endif()
