// Input: one byte that picks the read size, then what the proxy sent.
#include "sdk/client/ProxyReplyParsing.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1)
        return 0;
    size_t step = data[0] % 64 + 1;
    const auto* text = reinterpret_cast<const char*>(data + 1);
    size_t length = size - 1;

    // The HTTP header as it is collected piece by piece: the end found in pieces must be the end
    // found in the whole.
    std::string header;
    size_t found = 0;
    for (size_t at = 0; at < length && found == 0; at += step) {
        size_t searchFrom = header.size();
        header.append(text + at, std::min(step, length - at));
        found = HttpHeaderLength(header, searchFrom);
    }
    if (found != HttpHeaderLength(std::string_view(text, length)))
        std::abort();
    unsigned status = 0;
    if (ParseHttpStatusLine(header, status) && std::string_view(header).substr(0, 5) != "HTTP/")
        std::abort();

    // A SOCKS5 reply: the length never shrinks as bytes arrive and stays within its bounds.
    const auto* reply = data + 1;
    size_t last = 4;
    for (size_t available = 0; available <= length; ++available) {
        size_t need = Socks5ReplyLength(reply, available);
        if (need == 0)
            break;
        if (need < last || need > 4 + 1 + 255 + 2)
            std::abort();
        last = need;
        if (available >= need)
            break;
    }
    return 0;
}
