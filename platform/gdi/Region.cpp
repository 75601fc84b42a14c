/*
 * Does set arithmetic on pixel areas stored as lists of rectangles in horizontal bands. Combining
 * two areas cuts the plane at every top and bottom edge of either one, so that within a strip each
 * input is just a list of horizontal spans. The spans are merged by the chosen operation, and
 * strips with equal spans are joined again. The early exit in the span lookup and the
 * rectangle-by-rectangle equality test both depend on this sorted, merged form, so code that edits
 * the list must keep it.
 */
#include "Region.h"

#include <platform/gdi.h>

#include <algorithm>

namespace plat::gdi {
namespace {

using Spans = std::vector<std::pair<LONG, LONG>>; // [left, right) in order, disjoint

// The spans of a region in the band [top, bottom), which lies inside one of its bands or none.
Spans SpansIn(const std::vector<RECT>& rects, LONG top, LONG bottom) {
    Spans spans;
    for (const RECT& r : rects) {
        // The list is sorted by top, so no later rectangle can reach this band.
        if (r.top >= bottom)
            break;
        // The caller cuts at every edge, so a rectangle either covers the whole band or misses it;
        // partial cover needs no handling.
        if (r.top <= top && r.bottom >= bottom)
            spans.emplace_back(r.left, r.right);
    }
    return spans;
}

bool Inside(const Spans& spans, LONG x) {
    for (const auto& s : spans)
        if (x >= s.first && x < s.second)
            return true;
    return false;
}

// Cuts the line at every span end of both inputs. No end lies inside a resulting piece, so testing
// its left edge decides for the whole piece. For a = 0..10, b = 5..15 and Xor, the cuts are 0, 5,
// 10, 15; the first and last pieces stay, giving 0..5 and 10..15.
Spans CombineSpans(const Spans& a, const Spans& b, Region::Op op) {
    std::vector<LONG> xs;
    for (const auto& s : a) {
        xs.push_back(s.first);
        xs.push_back(s.second);
    }
    for (const auto& s : b) {
        xs.push_back(s.first);
        xs.push_back(s.second);
    }
    std::sort(xs.begin(), xs.end());
    xs.erase(std::unique(xs.begin(), xs.end()), xs.end());
    Spans out;
    for (size_t i = 0; i + 1 < xs.size(); ++i) {
        const bool inA = Inside(a, xs[i]);
        const bool inB = Inside(b, xs[i]);
        bool in = false;
        switch (op) {
        case Region::Op::And:
            in = inA && inB;
            break;
        case Region::Op::Or:
            in = inA || inB;
            break;
        case Region::Op::Xor:
            in = inA != inB;
            break;
        case Region::Op::Diff:
            in = inA && !inB;
            break;
        }
        if (!in)
            continue;
        // Pieces that touch are joined, because the spans of a band must not touch and equal areas
        // must give equal lists.
        if (!out.empty() && out.back().second == xs[i])
            out.back().second = xs[i + 1];
        else
            out.emplace_back(xs[i], xs[i + 1]);
    }
    return out;
}

} // namespace

bool RectEmpty(const RECT& r) {
    return r.right <= r.left || r.bottom <= r.top;
}

// Any empty overlap is returned as all zeros, so inverted coordinates never leave this function.
RECT RectIntersection(const RECT& a, const RECT& b) {
    RECT r{std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right),
           std::min(a.bottom, b.bottom)};
    if (RectEmpty(r))
        r = RECT{0, 0, 0, 0};
    return r;
}

// An empty rectangle adds nothing, which keeps "no rectangles" as the only form of an empty
// region.
Region::Region(const RECT& rect) {
    if (!RectEmpty(rect))
        m_rects.push_back(rect);
}

// Only the first band's top and the last band's bottom are known from the order; left and right
// can be extreme in any band, so the whole list is scanned.
RECT Region::Box() const {
    if (m_rects.empty())
        return RECT{0, 0, 0, 0};
    RECT box = m_rects.front();
    for (const RECT& r : m_rects) {
        box.left = std::min(box.left, r.left);
        box.top = std::min(box.top, r.top);
        box.right = std::max(box.right, r.right);
        box.bottom = std::max(box.bottom, r.bottom);
    }
    return box;
}

int Region::Complexity() const {
    return m_rects.empty() ? NULLREGION : m_rects.size() == 1 ? SIMPLEREGION : COMPLEXREGION;
}

bool Region::Contains(int x, int y) const {
    for (const RECT& r : m_rects)
        if (x >= r.left && x < r.right && y >= r.top && y < r.bottom)
            return true;
    return false;
}

bool Region::Intersects(const RECT& rect) const {
    for (const RECT& r : m_rects)
        if (!RectEmpty(RectIntersection(r, rect)))
            return true;
    return false;
}

// Moving every rectangle by the same amount keeps the order and the gaps, so the bands need no
// rebuilding.
void Region::Offset(int dx, int dy) {
    for (RECT& r : m_rects) {
        r.left += dx;
        r.right += dx;
        r.top += dy;
        r.bottom += dy;
    }
}

// Comparing lists in order is enough because the banded form is unique for an area.
bool Region::operator==(const Region& other) const {
    if (m_rects.size() != other.m_rects.size())
        return false;
    for (size_t i = 0; i < m_rects.size(); ++i) {
        const RECT& a = m_rects[i];
        const RECT& b = other.m_rects[i];
        if (a.left != b.left || a.top != b.top || a.right != b.right || a.bottom != b.bottom)
            return false;
    }
    return true;
}

// Walks the strips between neighbouring edges from top to bottom, so the output comes out already
// sorted. Two rectangles 0..10 wide, at rows 0..5 and 5..8, give strips with the same span under
// Or, and the result is the single rectangle 0..10 by 0..8.
Region Region::Combine(const Region& a, const Region& b, Op op) {
    std::vector<LONG> ys;
    for (const RECT& r : a.m_rects) {
        ys.push_back(r.top);
        ys.push_back(r.bottom);
    }
    for (const RECT& r : b.m_rects) {
        ys.push_back(r.top);
        ys.push_back(r.bottom);
    }
    std::sort(ys.begin(), ys.end());
    ys.erase(std::unique(ys.begin(), ys.end()), ys.end());

    Region out;
    Spans previous;
    LONG previousBottom = 0;
    size_t previousStart = 0;
    for (size_t i = 0; i + 1 < ys.size(); ++i) {
        const LONG top = ys[i];
        const LONG bottom = ys[i + 1];
        Spans spans =
            CombineSpans(SpansIn(a.m_rects, top, bottom), SpansIn(b.m_rects, top, bottom), op);
        if (spans.empty()) {
            // An empty strip is a gap; forgetting the spans stops the next band from being joined
            // across it.
            previous.clear();
            continue;
        }
        if (!previous.empty() && previousBottom == top && spans == previous) {
            // Same spans as the band above: grow that band.
            for (size_t k = previousStart; k < out.m_rects.size(); ++k)
                out.m_rects[k].bottom = bottom;
        } else {
            // Marks where this band starts in the output, so that a following equal strip can
            // lengthen all its rectangles and no earlier ones.
            previousStart = out.m_rects.size();
            for (const auto& s : spans)
                out.m_rects.push_back(RECT{s.first, top, s.second, bottom});
            previous = std::move(spans);
        }
        previousBottom = bottom;
    }
    return out;
}

} // namespace plat::gdi
