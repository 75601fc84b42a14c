// The pixels a DC draws into: 32-bit BGRA words, rows of `width` pixels. Monochrome bitmaps are
// kept in the same form with only black (0x00000000) and white (0x00FFFFFF) pixels, so that the
// raster code has one pixel format; they are packed to 1 bpp only when their bits are read.
#pragma once

#include <platform/types.h>

#include <cstdint>
#include <cstdlib>
#include <memory>

namespace plat::gdi {

// Frees pixel memory: mapped pages (`mapped` bytes) or the heap's.
struct FreeDeleter {
    size_t mapped = 0;
    void operator()(uint32_t* p) const;
};

class Surface {
public:
    Surface(int width, int height, bool bottomUp, bool mono);
    Surface(const Surface&) = delete;
    Surface& operator=(const Surface&) = delete;

    int Width() const { return m_width; }
    int Height() const { return m_height; }
    bool Mono() const { return m_mono; }
    bool BottomUp() const { return m_bottomUp; }
    // Bytes per row (always width * 4).
    int Stride() const { return m_width * 4; }
    // The first row in memory: the bottom row of a bottom-up surface.
    uint32_t* Bits() { return m_bits.get(); }
    const uint32_t* Bits() const { return m_bits.get(); }
    // Row y counted from the top.
    uint32_t* Row(int y) {
        return m_bits.get() + size_t(m_bottomUp ? m_height - 1 - y : y) * size_t(m_width);
    }
    const uint32_t* Row(int y) const {
        return m_bits.get() + size_t(m_bottomUp ? m_height - 1 - y : y) * size_t(m_width);
    }
    RECT Bounds() const { return RECT{0, 0, m_width, m_height}; }
    // Changes the size, keeping the pixels that still fit at the same place from the top left;
    // new pixels are zero. False (unchanged) when the memory cannot be had.
    bool Resize(int width, int height);

private:
    int m_width = 0;
    int m_height = 0;
    bool m_bottomUp = true;
    bool m_mono = false;
    std::unique_ptr<uint32_t[], FreeDeleter> m_bits;
};

// BGRA word of a COLORREF with alpha 0, as GDI writes it.
constexpr uint32_t PixelOf(COLORREF c) {
    return ((c & 0xFFu) << 16) | (c & 0xFF00u) | ((c >> 16) & 0xFFu);
}
// COLORREF of a BGRA word (alpha dropped).
constexpr COLORREF ColorOf(uint32_t p) {
    return ((p >> 16) & 0xFFu) | (p & 0xFF00u) | ((p & 0xFFu) << 16);
}
// Black or white for a monochrome surface: white when the colour is light.
constexpr uint32_t MonoPixelOf(COLORREF c) {
    const unsigned luma =
        299u * (c & 0xFFu) + 587u * ((c >> 8) & 0xFFu) + 114u * ((c >> 16) & 0xFFu);
    return luma >= 128u * 1000u ? 0x00FFFFFFu : 0u;
}

} // namespace plat::gdi
