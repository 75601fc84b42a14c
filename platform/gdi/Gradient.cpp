// GradientFill for rectangles: 16-bit vertex channels, interpolated from the first pixel (the
// first vertex's colour) towards the second vertex, alpha included.

#include "Paint.h"

#include <algorithm>

using namespace plat::gdi;

BOOL GradientFill(HDC dc, TRIVERTEX* vertices, ULONG vertexCount, void* mesh, ULONG meshCount,
                  ULONG mode) {
    if (!vertices || !mesh || (mode != GRADIENT_FILL_RECT_H && mode != GRADIENT_FILL_RECT_V))
        return FALSE;
    const auto* rects = static_cast<const GRADIENT_RECT*>(mesh);
    // Indices are checked for the whole mesh before drawing starts, so one bad rectangle refuses
    // the call with no pixel changed.
    for (ULONG i = 0; i < meshCount; ++i)
        if (rects[i].UpperLeft >= vertexCount || rects[i].LowerRight >= vertexCount)
            return FALSE;
    return Draw(dc, [&](DcObject& d, Canvas& c) {
        Surface& target = c.Target();
        for (ULONG i = 0; i < meshCount; ++i) {
            // Copies, so the swap below does not reorder the caller's vertices.
            TRIVERTEX a = vertices[rects[i].UpperLeft];
            TRIVERTEX b = vertices[rects[i].LowerRight];
            const bool horizontal = mode == GRADIENT_FILL_RECT_H;
            // Order the vertices along the gradient so that colours follow positions.
            if ((horizontal && a.x > b.x) || (!horizontal && a.y > b.y))
                std::swap(a, b);
            const RECT r = ToDevice(d, RECT{std::min(a.x, b.x), std::min(a.y, b.y),
                                            std::max(a.x, b.x), std::max(a.y, b.y)});
            // Measured on the unclipped rectangle, so clipping does not squeeze the colours. An
            // empty span is skipped because color() divides by it.
            const int span = horizontal ? r.right - r.left : r.bottom - r.top;
            if (span <= 0)
                continue;
            auto color = [&](int k) {
                auto ch = [&](COLOR16 from, COLOR16 to) {
                    // Signed 64-bit arithmetic lets a channel fall as well as rise and keeps the
                    // product from overflowing on wide spans. From 0 to 0xFF00 over 4 pixels, k =
                    // 0 to 3 gives 0, 63, 127 and 191 after the shift; the second vertex's own
                    // value is approached but not reached.
                    const int64_t v = int64_t(from) + (int64_t(to) - from) * k / span;
                    return uint32_t(v >> 8) & 0xFF;
                };
                const uint32_t p = ch(a.Blue, b.Blue) | ch(a.Green, b.Green) << 8 |
                                   ch(a.Red, b.Red) << 16 | ch(a.Alpha, b.Alpha) << 24;
                return target.Mono() ? MonoPixelOf(ColorOf(p)) : p;
            };
            for (const RECT& clip : c.Clip()) {
                // Only the visible part is painted, but k below still counts from r's edge, so
                // neighbouring clip rectangles join without a seam.
                const RECT area = RectIntersection(r, clip);
                if (RectEmpty(area))
                    continue;
                if (horizontal) {
                    for (int y = area.top; y < area.bottom; ++y) {
                        uint32_t* row = target.Row(y);
                        for (int x = area.left; x < area.right; ++x)
                            row[x] = color(x - r.left);
                    }
                } else {
                    // Colour is constant along a row here, so it is worked out once per row
                    // instead of once per pixel.
                    for (int y = area.top; y < area.bottom; ++y)
                        std::fill(target.Row(y) + area.left, target.Row(y) + area.right,
                                  color(y - r.top));
                }
            }
        }
        return TRUE;
    });
}
