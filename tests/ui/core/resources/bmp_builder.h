// Writes 32-bpp BMP files in memory, every pixel from a function of (x, y), for the skin tests.
#pragma once

#include <platform/types.h>

#include <functional>
#include <vector>

namespace testbmp {

// `colour(x, y)` gives a COLORREF; the pixels are opaque.
inline std::vector<BYTE> Build(int width, int height,
                               const std::function<COLORREF(int, int)>& colour) {
    std::vector<BYTE> out;
    auto put16 = [&](unsigned v) {
        out.push_back(static_cast<BYTE>(v));
        out.push_back(static_cast<BYTE>(v >> 8));
    };
    auto put32 = [&](unsigned v) {
        put16(v & 0xFFFF);
        put16(v >> 16);
    };
    const unsigned pixels = static_cast<unsigned>(width * height * 4);
    out.push_back('B');
    out.push_back('M');
    put32(54 + pixels);
    put32(0);
    put32(54);
    put32(40);
    put32(static_cast<unsigned>(width));
    put32(static_cast<unsigned>(height));
    put16(1);
    put16(32);
    put32(0);
    put32(pixels);
    put32(2835);
    put32(2835);
    put32(0);
    put32(0);
    for (int y = height - 1; y >= 0; --y)
        for (int x = 0; x < width; ++x) {
            COLORREF c = colour(x, y);
            out.push_back(static_cast<BYTE>(c >> 16));
            out.push_back(static_cast<BYTE>(c >> 8));
            out.push_back(static_cast<BYTE>(c));
            out.push_back(0xFF);
        }
    return out;
}

} // namespace testbmp
