#include "Raster.h"

#include <algorithm>
#include <cmath>

namespace plat::gdi {

Canvas::Canvas(const DcObject& dc) : m_surface(dc.Target()), m_clip(dc.ClipRects()) {
    if (!m_surface)
        return;
    if (!m_clip.empty()) {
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
            const uint8_t* cov = coverage + size_t(yy - y) * size_t(stride) - x;
            uint32_t* row = m_surface->Row(yy);
            for (int xx = a.left; xx < a.right; ++xx) {
                const uint32_t k = cov[xx];
                if (!k)
                    continue;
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
                row[xx] = b | (g << 8) | (r << 16);
            }
        }
    }
}

void Canvas::Composite(int x, int y, const uint32_t* src, int w, int h, int stride, uint8_t alpha) {
    const int words = stride / 4;
    for (const RECT& c : m_clip) {
        const RECT a = RectIntersection(RECT{x, y, x + w, y + h}, c);
        if (RectEmpty(a))
            continue;
        for (int yy = a.top; yy < a.bottom; ++yy) {
            const uint32_t* s = src + size_t(yy - y) * size_t(words) - x;
            uint32_t* d = m_surface->Row(yy);
            for (int xx = a.left; xx < a.right; ++xx) {
                uint32_t p = s[xx];
                if (alpha != 255) {
                    p = Mul255(p & 0xFF, alpha) | (Mul255((p >> 8) & 0xFF, alpha) << 8) |
                        (Mul255((p >> 16) & 0xFF, alpha) << 16) | (Mul255(p >> 24, alpha) << 24);
                }
                const uint32_t inv = 255 - (p >> 24);
                if (inv == 0) {
                    d[xx] = p;
                    continue;
                }
                if (inv == 255)
                    continue;
                const uint32_t q = d[xx];
                d[xx] = (((p & 0xFF) + Mul255(q & 0xFF, inv)) & 0xFF) |
                        ((((p >> 8) & 0xFF) + Mul255((q >> 8) & 0xFF, inv)) & 0xFF) << 8 |
                        ((((p >> 16) & 0xFF) + Mul255((q >> 16) & 0xFF, inv)) & 0xFF) << 16 |
                        (((p >> 24) + Mul255(q >> 24, inv)) & 0xFF) << 24;
            }
        }
    }
}

std::vector<RowSpan> RoundRectSpans(int l, int t, int r, int b, int ew, int eh) {
    std::vector<RowSpan> spans;
    if (r <= l || b <= t)
        return spans;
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
    const int y0 = std::max(int(std::ceil(top - 0.5)), int(box.top));
    const int y1 = std::min(int(std::ceil(bottom - 0.5)), int(box.bottom));
    std::vector<double> xs;
    for (int y = y0; y < y1; ++y) {
        const double cy = y + 0.5;
        xs.clear();
        for (size_t i = 0; i < points.size(); ++i) {
            const PointF& a = points[i];
            const PointF& c = points[(i + 1) % points.size()];
            if ((a.y <= cy && c.y > cy) || (c.y <= cy && a.y > cy))
                xs.push_back(a.x + (cy - a.y) * (c.x - a.x) / (c.y - a.y));
        }
        std::sort(xs.begin(), xs.end());
        for (size_t i = 0; i + 1 < xs.size(); i += 2) {
            const int x0 = int(std::ceil(xs[i] - 0.5));
            const int x1 = int(std::ceil(xs[i + 1] - 0.5));
            if (x1 > x0)
                canvas.Span(y, x0, x1, pixel);
        }
    }
}

} // namespace plat::gdi
