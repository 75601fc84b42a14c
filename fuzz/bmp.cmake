# Bitmap files through the bounds-checked reader, and the same bytes as a DIB section's source.
qel_add_fuzzer(bmp SOURCES ${CMAKE_CURRENT_LIST_DIR}/bmp_fuzz.cpp LIBS platform)
