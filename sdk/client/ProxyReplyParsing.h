// Reading what a proxy answers: the HTTP status line, the end of the HTTP header and the length
// of a SOCKS5 reply.
#pragma once

#include <cstddef>
#include <string_view>

// The status of a header that begins "HTTP/<digits>.<digits> <status>". False when the header
// does not begin so or the status is not a number of at most 9 digits.
bool ParseHttpStatusLine(std::string_view header, unsigned& status);

// The length of the header at the start of `data` up to and including its empty line (CR LF
// CR LF), or 0 when the empty line is not there yet. The search starts at `searchFrom`, less 3
// bytes, so that an empty line split between two reads is found.
size_t HttpHeaderLength(std::string_view data, size_t searchFrom = 0);

// The whole length of a SOCKS5 reply (version, reply, reserved, address type, bound address,
// port) as far as its first `available` bytes tell: 4 while the address type is not known, 5
// while the length of a domain name is not known; 0 for an unknown address type.
size_t Socks5ReplyLength(const unsigned char* reply, size_t available);
