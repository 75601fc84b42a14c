# Recording file names and titles from cards (the scan's name checks, tokens, start key and the
# search filter), and mount tables (the removable volumes).
qel_add_fuzzer(recording_name SOURCES ${CMAKE_CURRENT_LIST_DIR}/recording_name_fuzz.cpp
               LIBS player_recordings platform)
