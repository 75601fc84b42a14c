/*
 * Turns shapes, coverage masks and source images into pixels on a DC's surface. A Canvas takes the
 * surface and clip rectangles once, when built, and its drawing methods cut their work to those
 * rectangles before touching a row. FillPolygon finds runs of pixels by their centres and sends
 * them through Canvas::Span to FillRect, while RoundRectSpans only returns such runs. Composite
 * blends rows through BlendRow, which does groups of four pixels with SSE2 at full strength and
 * the rest one by one. Rectangles and runs leave out their right and bottom edges throughout.
 */
#include "Raster.h"

#include <algorithm>
#include <cmath>

#include <emmintrin.h>

namespace plat::gdi {
namespace {

// Two 8-bit channels in the even bytes of a word, times k / 255, rounded.
inline uint32_t Scale2(uint32_t lanes, uint32_t k) {
    // Each product plus 128 is at most 65153, so it fits its 16 bits and cannot spill into the
    // other lane. Adding the high byte back before the last shift divides by 255 with rounding:
    // 200 * 128 gives 25728, then 25828, then 100.
    uint32_t t = lanes * k + 0x00800080u;
    return ((t + ((t >> 8) & 0x00FF00FFu)) >> 8) & 0x00FF00FFu;
}

// Sum of two-lane words, each lane saturated at 255.
inline uint32_t AddSaturate2(uint32_t a, uint32_t b) {
    uint32_t sum = a + b;
    // Bit 8 of a lane is set when its sum passes 255. Subtracting the shifted bit turns 0x100 into
    // 0xFF, which fills the lane: 200 + 100 = 0x12C becomes 0xFF after the mask.
    const uint32_t over = sum & 0x01000100u;
    return (sum | (over - (over >> 8))) & 0x00FF00FFu;
}

// Four pixels of d = s + d * (255 - sa) / 255 with SSE2, rounded as Scale2 rounds.
inline int BlendRowSse2(uint32_t* d, const uint32_t* s, int n) {
    const __m128i zero = _mm_setzero_si128();
    const __m128i all = _mm_set1_epi32(255);
    const __m128i half = _mm_set1_epi16(128);
    int i = 0;
    // Handles whole groups of four and returns how many pixels were done; for n = 10 that is 8,
    // and BlendRow finishes the last two.
    for (; i + 4 <= n; i += 4) {
        const __m128i src = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + i));
        const __m128i dst = _mm_loadu_si128(reinterpret_cast<const __m128i*>(d + i));
        const __m128i inv32 = _mm_sub_epi32(all, _mm_srli_epi32(src, 24));
        const __m128i inv16 = _mm_packs_epi32(inv32, inv32);    // i0 i1 i2 i3 i0 i1 i2 i3
        const __m128i pairs = _mm_unpacklo_epi16(inv16, inv16); // i0 i0 i1 i1 i2 i2 i3 i3
        // Repeats each pixel's inverse alpha four times, so that it lines up with that pixel's
        // four widened channels: invLo serves pixels 0 and 1, invHi pixels 2 and 3.
        const __m128i invLo = _mm_unpacklo_epi32(pairs, pairs);
        const __m128i invHi = _mm_unpackhi_epi32(pairs, pairs);
        auto scale = [&](__m128i lanes, __m128i k) {
            // The low half of the product is enough, as 255 * 255 + 128 still fits an unsigned
            // 16-bit lane; the shifts must be logical for the same reason.
            const __m128i t = _mm_add_epi16(_mm_mullo_epi16(lanes, k), half);
            return _mm_srli_epi16(_mm_add_epi16(t, _mm_srli_epi16(t, 8)), 8);
        };
        const __m128i lo = scale(_mm_unpacklo_epi8(dst, zero), invLo);
        const __m128i hi = scale(_mm_unpackhi_epi8(dst, zero), invHi);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(d + i),
                         _mm_adds_epu8(src, _mm_packus_epi16(lo, hi)));
    }
    return i;
}

} // namespace

// d = s * ca + d * (1 - sa * ca), all four channels, s premultiplied.
void BlendRow(uint32_t* d, const uint32_t* s, int n, uint32_t ca) {
    // The SSE2 path takes no constant alpha, so it can be used only when ca is 255.
    const int done = ca == 255 ? BlendRowSse2(d, s, n) : 0;
    for (int i = done; i < n; ++i) {
        // Blue and red go in one word, green and alpha in the other, which leaves a free byte
        // above each channel for the arithmetic. Alpha ends up in the upper lane of ag.
        uint32_t rb = s[i] & 0x00FF00FFu;
        uint32_t ag = (s[i] >> 8) & 0x00FF00FFu;
        if (ca != 255) {
            rb = Scale2(rb, ca);
            ag = Scale2(ag, ca);
        }
        const uint32_t inv = 255 - (ag >> 16);
        // An opaque source replaces the pixel outright. Otherwise the destination is scaled by inv
        // and added: red 128 at alpha 128 over red 200 gives 128 + 100 = 228.
        if (inv == 0) {
            d[i] = rb | (ag << 8);
            continue;
        }
        // Only a source pixel that is zero in all channels is skipped; one with zero alpha but
        // some colour still adds to the destination.
        if (inv == 255 && (rb | ag) == 0)
            continue;
        const uint32_t q = d[i];
        rb = AddSaturate2(rb, Scale2(q & 0x00FF00FFu, inv));
        ag = AddSaturate2(ag, Scale2((q >> 8) & 0x00FF00FFu, inv));
        d[i] = rb | (ag << 8);
    }
}

Canvas::Canvas(const DcObject& dc) : m_surface(dc.Target()), m_clip(dc.ClipRects()) {
    if (!m_surface)
        return;
    if (!m_clip.empty()) {
        // Starts from a real clip rectangle, since starting from a zero one would stretch the box
        // to the origin.
        m_box = m_clip.front();
        for (const RECT& c : m_clip) {
            m_box.left = std::min(m_box.left, c.left);
            m_box.top = std::min(m_box.top, c.top);
            m_box.right = std::max(m_box.right, c.right);
            m_box.bottom = std::max(m_box.bottom, c.bottom);
        }
    }
}

void Canvas::IntersectClip(const RECT& r) {
    std::vector<RECT> clip;
    for (const RECT& c : m_clip)
        if (const RECT a = RectIntersection(c, r); !RectEmpty(a))
            clip.push_back(a);
    m_clip = std::move(clip);
    // The box may now be larger than the rectangles that are left, which costs only time, because
    // drawing is still cut to m_clip.
    m_box = RectIntersection(m_box, r);
}

void Canvas::FillRect(const RECT& r, uint32_t pixel) {
    for (const RECT& c : m_clip) {
        const RECT a = RectIntersection(r, c);
        if (RectEmpty(a))
            continue;
        for (int y = a.top; y < a.bottom; ++y)
            std::fill_n(m_surface->Row(y) + a.left, a.right - a.left, pixel);
    }
}

void Canvas::XorRect(const RECT& r, uint32_t mask) {
    // Relies on the clip rectangles not overlapping: a pixel inverted twice would return to its
    // old value.
    for (const RECT& c : m_clip) {
        const RECT a = RectIntersection(r, c);
        if (RectEmpty(a))
            continue;
        for (int y = a.top; y < a.bottom; ++y) {
            uint32_t* row = m_surface->Row(y);
            for (int x = a.left; x < a.right; ++x)
                row[x] ^= mask;
        }
    }
}

void Canvas::Span(int y, int x0, int x1, uint32_t pixel) {
    // Rejects rows outside the clip box without walking the clip list, which can be long.
    if (y < m_box.top || y >= m_box.bottom)
        return;
    FillRect(RECT{x0, y, x1, y + 1}, pixel);
}

void Canvas::Pixel(int x, int y, uint32_t pixel) {
    for (const RECT& c : m_clip)
        if (x >= c.left && x < c.right && y >= c.top && y < c.bottom) {
            m_surface->Row(y)[x] = pixel;
            return;
        }
}

void Canvas::XorPixel(int x, int y, uint32_t mask) {
    for (const RECT& c : m_clip)
        if (x >= c.left && x < c.right && y >= c.top && y < c.bottom) {
            m_surface->Row(y)[x] ^= mask;
            // Leaves after the first match so that the pixel is inverted once.
            return;
        }
}

void Canvas::BlendCoverage(int x, int y, const uint8_t* coverage, int w, int h, int stride,
                           uint32_t pixel) {
    const uint32_t sb = pixel & 0xFF, sg = (pixel >> 8) & 0xFF, sr = (pixel >> 16) & 0xFF;
    const bool mono = Mono();
    for (const RECT& c : m_clip) {
        const RECT a = RectIntersection(RECT{x, y, x + w, y + h}, c);
        if (RectEmpty(a))
            continue;
        for (int yy = a.top; yy < a.bottom; ++yy) {
            // Shifted back by x so that the loop can index coverage by surface column: with x =
            // 10, column 12 reads the third value of the row.
            const uint8_t* cov = coverage + size_t(yy - y) * size_t(stride) - x;
            uint32_t* row = m_surface->Row(yy);
            for (int xx = a.left; xx < a.right; ++xx) {
                const uint32_t k = cov[xx];
                if (!k)
                    continue;
                // A monochrome surface cannot hold a blend, so coverage of half or more sets the
                // pixel and less leaves it alone.
                if (mono) {
                    if (k >= 128)
                        row[xx] = pixel & 0x00FFFFFF;
                    continue;
                }
                const uint32_t d = row[xx];
                const uint32_t inv = 255 - k;
                const uint32_t b = Mul255(sb, k) + Mul255(d & 0xFF, inv);
                const uint32_t g = Mul255(sg, k) + Mul255((d >> 8) & 0xFF, inv);
                const uint32_t r = Mul255(sr, k) + Mul255((d >> 16) & 0xFF, inv);
                // The top byte is written as zero, so the destination's alpha is not kept where
                // coverage is above zero.
                row[xx] = b | (g << 8) | (r << 16);
            }
        }
    }
}

void Canvas::Composite(int x, int y, const uint32_t* src, int w, int h, int stride, uint8_t alpha) {
    // The stride is in bytes but src advances in pixels. The offset in the loop skips the rows and
    // columns that the clip cuts off at the top and left.
    const int words = stride / 4;
    for (const RECT& c : m_clip) {
        const RECT a = RectIntersection(RECT{x, y, x + w, y + h}, c);
        if (RectEmpty(a))
            continue;
        for (int yy = a.top; yy < a.bottom; ++yy)
            BlendRow(m_surface->Row(yy) + a.left,
                     src + size_t(yy - y) * size_t(words) + (a.left - x), a.right - a.left, alpha);
    }
}

// Returns one span per row from t to b - 1, in order, even where a row is empty, so a span's index
// gives its row.
std::vector<RowSpan> RoundRectSpans(int l, int t, int r, int b, int ew, int eh) {
    std::vector<RowSpan> spans;
    if (r <= l || b <= t)
        return spans;
    // Keeps the corner ellipse within the rectangle, so opposite corners can meet but not overlap.
    ew = std::clamp(ew, 0, r - l);
    eh = std::clamp(eh, 0, b - t);
    const double rx = ew / 2.0, ry = eh / 2.0;
    spans.reserve(size_t(b - t));
    for (int y = t; y < b; ++y) {
        const double cy = y + 0.5;
        double dy = 0;
        if (cy < t + ry)
            dy = t + ry - cy;
        else if (cy > b - ry)
            dy = cy - (b - ry);
        double inset = 0;
        if (dy > 0 && ry > 0) {
            // Ellipse equation solved for the inset at this row's centre. For a rectangle from 0
            // to 10 with a 4 by 4 ellipse, the top row has dy = 1.5 and an inset of about 0.68, so
            // it covers columns 1 to 8.
            const double f = std::max(0.0, 1.0 - (dy / ry) * (dy / ry));
            inset = rx - rx * std::sqrt(f);
        }
        // Pixels whose centres lie inside.
        const int x0 = int(std::ceil(l + inset - 0.5));
        const int x1 = int(std::floor(r - inset - 0.5)) + 1;
        spans.push_back(RowSpan{x0, std::max(x0, x1)});
    }
    return spans;
}

void FillPolygon(Canvas& canvas, const std::vector<PointF>& points, uint32_t pixel) {
    if (points.size() < 3)
        return;
    double top = points[0].y, bottom = points[0].y;
    for (const PointF& p : points) {
        top = std::min(top, p.y);
        bottom = std::max(bottom, p.y);
    }
    const RECT box = canvas.ClipBox();
    // Takes the rows whose centres lie from top up to but not including bottom, cut to the clip
    // box so that a huge polygon costs no more than the visible rows.
    const int y0 = std::max(int(std::ceil(top - 0.5)), int(box.top));
    const int y1 = std::min(int(std::ceil(bottom - 0.5)), int(box.bottom));
    std::vector<double> xs;
    for (int y = y0; y < y1; ++y) {
        const double cy = y + 0.5;
        xs.clear();
        for (size_t i = 0; i < points.size(); ++i) {
            const PointF& a = points[i];
            const PointF& c = points[(i + 1) % points.size()];
            // Each edge includes its upper end and leaves out its lower one, so a vertex exactly
            // on a row centre is not counted twice where the outline passes through. A horizontal
            // edge never qualifies, which also keeps the division away from zero.
            if ((a.y <= cy && c.y > cy) || (c.y <= cy && a.y > cy))
                xs.push_back(a.x + (cy - a.y) * (c.x - a.x) / (c.y - a.y));
        }
        std::sort(xs.begin(), xs.end());
        // Crossings are taken in pairs after sorting, so the inside is decided by the even-odd
        // rule.
        for (size_t i = 0; i + 1 < xs.size(); i += 2) {
            // A centre on the left crossing is painted and one on the right is not, so polygons
            // sharing an edge do not both paint it: crossings at 0.5 and 3.5 fill columns 0 to 2.
            const int x0 = int(std::ceil(xs[i] - 0.5));
            const int x1 = int(std::ceil(xs[i + 1] - 0.5));
            if (x1 > x0)
                canvas.Span(y, x0, x1, pixel);
        }
    }
}

} // namespace plat::gdi
