/*
 * Parses proxy replies held in memory: an HTTP status line, the end of an HTTP header, and the
 * length of a SOCKS5 reply.
 */
#include "sdk/client/ProxyReplyParsing.h"

#include <charconv>

bool ParseHttpStatusLine(std::string_view header, unsigned& status) {
    const char* p = header.data();
    const char* end = p + header.size();
    auto digits = [&]() {
        const char* start = p;
        while (p < end && *p >= '0' && *p <= '9')
            ++p;
        return p > start;
    };
    if (header.substr(0, 5) != "HTTP/")
        return false;
    p += 5;
    if (!digits() || p >= end || *p != '.')
        return false;
    ++p;
    if (!digits())
        return false;
    while (p < end && (*p == ' ' || *p == '\t'))
        ++p;
    const char* start = p;
    // Nine digits at most keep the value within 32 bits, so the conversion cannot overflow.
    if (!digits() || p - start > 9)
        return false;
    unsigned value = 0;
    std::from_chars(start, p, value);
    status = value;
    return true;
}

size_t HttpHeaderLength(std::string_view data, size_t searchFrom) {
    // Steps back three bytes to catch a terminator that began before searchFrom.
    searchFrom = searchFrom > 3 ? searchFrom - 3 : 0;
    size_t end = data.find("\r\n\r\n", searchFrom);
    return end == std::string_view::npos ? 0 : end + 4;
}

// With too few bytes, returns how many are needed to decide; 0 means an unknown address type. A
// domain of 11 characters gives 5 + 11 + 2 = 18.
size_t Socks5ReplyLength(const unsigned char* reply, size_t available) {
    if (available < 4)
        return 4;
    switch (reply[3]) {
    case 1: // IPv4
        return 4 + 4 + 2;
    case 3: // domain name with its length byte
        return available < 5 ? 5 : 5 + reply[4] + 2;
    case 4: // IPv6
        return 4 + 16 + 2;
    default:
        return 0;
    }
}
