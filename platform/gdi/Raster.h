// The raster loops: spans, rectangles, coverage masks and blends on a DC's surface, clipped to
// the DC's clip rectangles. Coordinates here are device coordinates.
#pragma once

#include "Objects.h"

#include <cstdint>
#include <vector>

namespace plat::gdi {

// (x * y) / 255, rounded.
constexpr uint32_t Mul255(uint32_t x, uint32_t y) {
    const uint32_t t = x * y + 128;
    return (t + (t >> 8)) >> 8;
}

// A DC's surface with its clip, for one drawing call. Holds no lock itself; callers hold
// DrawingLock().
class Canvas {
public:
    explicit Canvas(const DcObject& dc);

    bool Valid() const { return m_surface != nullptr; }
    Surface& Target() const { return *m_surface; }
    bool Mono() const { return m_surface->Mono(); }
    const std::vector<RECT>& Clip() const { return m_clip; }
    // The clip rectangles' bounds.
    const RECT& ClipBox() const { return m_box; }

    // Narrows the clip to a rectangle (for text clipped to its box).
    void IntersectClip(const RECT& r);

    void FillRect(const RECT& r, uint32_t pixel);
    // XOR of every pixel of the rectangle with `mask`.
    void XorRect(const RECT& r, uint32_t mask);
    void Span(int y, int x0, int x1, uint32_t pixel); // [x0, x1)
    void Pixel(int x, int y, uint32_t pixel);
    void XorPixel(int x, int y, uint32_t mask);
    // Blends `color` into a w x h area at (x, y) by an 8-bit coverage mask (rows from the top);
    // the alpha byte becomes 0, as for any GDI primitive.
    void BlendCoverage(int x, int y, const uint8_t* coverage, int w, int h, int stride,
                       uint32_t pixel);
    // Composites premultiplied BGRA pixels (rows from the top, `stride` bytes apart) at (x, y)
    // with a constant alpha: d = s * a + d * (1 - sa * a), all four channels.
    void Composite(int x, int y, const uint32_t* src, int w, int h, int stride, uint8_t alpha);

private:
    Surface* m_surface = nullptr;
    std::vector<RECT> m_clip;
    RECT m_box{};
};

// d = s * ca + d * (1 - sa * ca) over n pixels, all four channels, s premultiplied, each channel
// saturated at 255 (SSE2 for four pixels at a time when ca is 255).
void BlendRow(uint32_t* d, const uint32_t* s, int n, uint32_t ca);

// The spans of an ellipse-cornered rectangle [l, r) x [t, b) with corner ellipse ew x eh, one
// [x0, x1) per row from t to b.
struct RowSpan {
    int x0 = 0;
    int x1 = 0;
};
std::vector<RowSpan> RoundRectSpans(int l, int t, int r, int b, int ew, int eh);

// Fills a polygon (ALTERNATE rule, pixel centres) given in device coordinates.
struct PointF {
    double x;
    double y;
};
void FillPolygon(Canvas& canvas, const std::vector<PointF>& points, uint32_t pixel);

} // namespace plat::gdi
