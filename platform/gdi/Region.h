// A region as a list of rectangles in bands: sorted by top, then left; the rectangles of a band
// share top and bottom, do not overlap or touch, and bands with the same spans are merged.
#pragma once

#include <platform/types.h>

#include <vector>

namespace plat::gdi {

class Region {
public:
    enum class Op { And, Or, Xor, Diff };

    Region() = default;
    explicit Region(const RECT& rect);

    const std::vector<RECT>& Rects() const { return m_rects; }
    bool Empty() const { return m_rects.empty(); }
    RECT Box() const;
    // NULLREGION, SIMPLEREGION or COMPLEXREGION.
    int Complexity() const;
    bool Contains(int x, int y) const;
    bool Intersects(const RECT& rect) const;
    void Offset(int dx, int dy);
    bool operator==(const Region& other) const;

    static Region Combine(const Region& a, const Region& b, Op op);

private:
    std::vector<RECT> m_rects;
};

bool RectEmpty(const RECT& r);
RECT RectIntersection(const RECT& a, const RECT& b);

} // namespace plat::gdi
