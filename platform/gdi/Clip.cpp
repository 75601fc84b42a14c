// Regions and the clip region of DCs.

#include "Objects.h"

using namespace plat::gdi;

namespace {

// Implements region objects and the clip a DC carries. Region calls look up handles under the
// drawing lock and change the Region value inside the object. Clip calls go through WithDc, edit
// the DC's own optional clip and answer with the complexity of the area that can really be drawn.
// That area is the target's bounds cut by the system clip and by the DC's clip; the last two are
// kept apart, so editing one leaves the other as it was. Clip regions are in device coordinates,
// while the rectangle calls take logical ones and convert first.
Region::Op OpOf(int mode) {
    switch (mode) {
    case RGN_AND:
        return Region::Op::And;
    case RGN_XOR:
        return Region::Op::Xor;
    case RGN_DIFF:
        return Region::Op::Diff;
    default:
        return Region::Op::Or;
    }
}

// The clip as it stands, or the whole surface when the DC has none.
Region CurrentClip(const DcObject& d) {
    // The system clip is left out on purpose: the result is stored back as the DC's clip, and
    // mixing the two would make a passing system clip permanent.
    if (d.state.clip)
        return *d.state.clip;
    const Surface* s = d.Target();
    return Region(s ? s->Bounds() : RECT{});
}

// Measures the visible area rather than the clip alone, so a clip lying wholly outside the surface
// counts as empty. A DC without a target starts from an empty rectangle.
int ClipComplexity(const DcObject& d) {
    Region area(d.Target() ? d.Target()->Bounds() : RECT{});
    if (d.systemClip)
        area = Region::Combine(area, *d.systemClip, Region::Op::And);
    if (d.state.clip)
        area = Region::Combine(area, *d.state.clip, Region::Op::And);
    return area.Complexity();
}

// Holds the lock for the whole callback, since the callback reads and writes DC state. An unknown
// DC sets the last error and gives ERROR.
template <class F> int WithDc(HDC dc, F f) {
    Guard guard(DrawingLock());
    auto d = FindDc(dc);
    if (!d) {
        SetLastError(ERROR_INVALID_HANDLE);
        return ERROR;
    }
    return f(*d);
}

} // namespace

// Corners may come in either order: (10, 20, 5, 0) is stored as left 5, top 0, right 10, bottom
// 20.
HRGN CreateRectRgn(int left, int top, int right, int bottom) {
    auto r = std::make_shared<RegionObject>();
    r->region = Region(RECT{std::min(left, right), std::min(top, bottom), std::max(left, right),
                            std::max(top, bottom)});
    return static_cast<HRGN>(Insert(r));
}

HRGN CreateRectRgnIndirect(const RECT* rect) {
    if (!rect)
        return nullptr;
    return CreateRectRgn(rect->left, rect->top, rect->right, rect->bottom);
}

BOOL SetRectRgn(HRGN rgn, int left, int top, int right, int bottom) {
    Guard guard(DrawingLock());
    auto r = FindRegion(rgn);
    if (!r)
        return FALSE;
    r->region = Region(RECT{std::min(left, right), std::min(top, bottom), std::max(left, right),
                            std::max(top, bottom)});
    return TRUE;
}

int CombineRgn(HRGN dest, HRGN src1, HRGN src2, int mode) {
    Guard guard(DrawingLock());
    auto d = FindRegion(dest);
    auto a = FindRegion(src1);
    if (!d || !a || mode < RGN_AND || mode > RGN_COPY)
        return ERROR;
    // A copy is handled before src2 is looked up, so that handle may be null here. OpOf has no
    // case for RGN_COPY and would turn it into a union.
    if (mode == RGN_COPY) {
        d->region = a->region;
        return d->region.Complexity();
    }
    auto b = FindRegion(src2);
    if (!b)
        return ERROR;
    // The result is computed in full before it is assigned, so dest may be the same region as
    // either source.
    d->region = Region::Combine(a->region, b->region, OpOf(mode));
    return d->region.Complexity();
}

int OffsetRgn(HRGN rgn, int dx, int dy) {
    Guard guard(DrawingLock());
    auto r = FindRegion(rgn);
    if (!r)
        return ERROR;
    r->region.Offset(dx, dy);
    return r->region.Complexity();
}

int GetRgnBox(HRGN rgn, LPRECT rect) {
    Guard guard(DrawingLock());
    auto r = FindRegion(rgn);
    if (!r || !rect)
        return ERROR;
    *rect = r->region.Box();
    return r->region.Complexity();
}

BOOL RectInRegion(HRGN rgn, const RECT* rect) {
    Guard guard(DrawingLock());
    auto r = FindRegion(rgn);
    if (!r || !rect)
        return FALSE;
    // Sorts the corners as CreateRectRgn does, so a reversed rectangle tests the same area.
    const RECT n{std::min(rect->left, rect->right), std::min(rect->top, rect->bottom),
                 std::max(rect->left, rect->right), std::max(rect->top, rect->bottom)};
    return r->region.Intersects(n) ? TRUE : FALSE;
}

BOOL PtInRegion(HRGN rgn, int x, int y) {
    Guard guard(DrawingLock());
    auto r = FindRegion(rgn);
    return r && r->region.Contains(x, y) ? TRUE : FALSE;
}

BOOL EqualRgn(HRGN a, HRGN b) {
    Guard guard(DrawingLock());
    auto ra = FindRegion(a);
    auto rb = FindRegion(b);
    if (!ra || !rb)
        return ERROR;
    return ra->region == rb->region ? TRUE : FALSE;
}

int SelectClipRgn(HDC dc, HRGN rgn) {
    return ExtSelectClipRgn(dc, rgn, RGN_COPY);
}

int ExtSelectClipRgn(HDC dc, HRGN rgn, int mode) {
    return WithDc(dc, [&](DcObject& d) {
        auto r = FindRegion(rgn);
        if (!r) {
            // A null region with RGN_COPY removes the clip, which opens the whole surface again.
            // With another mode, or with a handle that is not a region, the call fails and the
            // clip stays as it was.
            if (mode != RGN_COPY || rgn)
                return ERROR;
            d.state.clip.reset();
            return ClipComplexity(d);
        }
        // The clip receives a copy, so the caller may change or delete the region afterwards.
        if (mode == RGN_COPY)
            d.state.clip = r->region;
        else if (mode >= RGN_AND && mode <= RGN_DIFF)
            d.state.clip = Region::Combine(CurrentClip(d), r->region, OpOf(mode));
        else
            return ERROR;
        return ClipComplexity(d);
    });
}

int IntersectClipRect(HDC dc, int left, int top, int right, int bottom) {
    return WithDc(dc, [&](DcObject& d) {
        const RECT r = ToDevice(d, RECT{left, top, right, bottom});
        // With no clip set, the intersection starts from the whole surface, so the first call
        // already yields a real clip.
        d.state.clip = Region::Combine(CurrentClip(d), Region(r), Region::Op::And);
        return ClipComplexity(d);
    });
}

int ExcludeClipRect(HDC dc, int left, int top, int right, int bottom) {
    return WithDc(dc, [&](DcObject& d) {
        const RECT r = ToDevice(d, RECT{left, top, right, bottom});
        d.state.clip = Region::Combine(CurrentClip(d), Region(r), Region::Op::Diff);
        return ClipComplexity(d);
    });
}

int OffsetClipRgn(HDC dc, int dx, int dy) {
    return WithDc(dc, [&](DcObject& d) {
        // Without a clip there is nothing to move; the whole surface does not shift.
        if (d.state.clip)
            d.state.clip->Offset(dx, dy);
        return ClipComplexity(d);
    });
}

// Returns 1 and copies the clip into the region, 0 when the DC has none (the region is then left
// untouched), or -1 for a bad handle.
int GetClipRgn(HDC dc, HRGN rgn) {
    Guard guard(DrawingLock());
    auto d = FindDc(dc);
    auto r = FindRegion(rgn);
    if (!d || !r)
        return -1;
    if (!d->state.clip)
        return 0;
    r->region = *d->state.clip;
    return 1;
}

int GetClipBox(HDC dc, LPRECT rect) {
    return WithDc(dc, [&](DcObject& d) {
        if (!rect)
            return ERROR;
        Region area(d.Target() ? d.Target()->Bounds() : RECT{});
        if (d.systemClip)
            area = Region::Combine(area, *d.systemClip, Region::Op::And);
        if (d.state.clip)
            area = Region::Combine(area, *d.state.clip, Region::Op::And);
        RECT box = area.Box();
        // The area is in device coordinates; taking off the viewport origin gives the caller
        // logical ones. With origin (10, 5), a box starting at (10, 5) is reported as starting at
        // (0, 0).
        const POINT o = d.state.origin;
        *rect = RECT{box.left - o.x, box.top - o.y, box.right - o.x, box.bottom - o.y};
        return area.Complexity();
    });
}
