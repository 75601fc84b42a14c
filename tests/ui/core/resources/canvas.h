// A memory DC over a 32-bpp bottom-up DIB section, with pixel access, for the drawing tests.
#pragma once

#include "ui/core/resources/DxAlpha.h"

#include <platform/gdi.h>

#include <cstdint>

namespace testdraw {

// A memory DC with a 32-bpp bottom-up DIB of w x h, every alpha byte `alpha`.
struct Canvas {
    Canvas(const Canvas&) = delete;
    Canvas& operator=(const Canvas&) = delete;
    Canvas(int w, int h, BYTE alpha = 0x80) : width(w), height(h) {
        dc = CreateCompatibleDC(nullptr);
        bitmap = ZeDiruvu::DxCreateDib32(dc, w, h, reinterpret_cast<void**>(&bits), alpha);
        old = SelectObject(dc, bitmap);
    }
    ~Canvas() {
        SelectObject(dc, old);
        DeleteObject(bitmap);
        DeleteDC(dc);
    }
    uint32_t& At(int x, int y) { return bits[(height - 1 - y) * width + x]; }
    BYTE Alpha(int x, int y) { return static_cast<BYTE>(At(x, y) >> 24); }
    COLORREF Colour(int x, int y) {
        uint32_t p = At(x, y);
        return RGB((p >> 16) & 0xFF, (p >> 8) & 0xFF, p & 0xFF);
    }
    int width, height;
    HDC dc;
    HBITMAP bitmap;
    HGDIOBJ old;
    uint32_t* bits = nullptr;
};

} // namespace testdraw
