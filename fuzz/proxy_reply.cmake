# Arbitrary proxy answers through the HTTP status and header readers and the SOCKS5 reply
# length, fed in arbitrary pieces.
qel_add_fuzzer(proxy_reply SOURCES ${CMAKE_CURRENT_LIST_DIR}/proxy_reply_fuzz.cpp LIBS sdk_client)
