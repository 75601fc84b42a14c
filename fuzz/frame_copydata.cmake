# A second instance's hand-off to the player's main window: the WM_COPYDATA block read within its
# size, and the command line split into arguments.
qel_add_fuzzer(frame_copydata SOURCES ${CMAKE_CURRENT_LIST_DIR}/frame_copydata_fuzz.cpp
               LIBS playerframe platform)
