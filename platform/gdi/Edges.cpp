// DrawEdge: 3-D frames in the system colours.

#include "Paint.h"

using namespace plat::gdi;

namespace {

// Draws a rectangle's 3-D border as up to two rings, each one pixel thick. RingColors turns the
// edge and flag bits into two system colour indices per ring, one for the left and top sides and
// one for the right and bottom. DrawEdge paints the outer ring, shrinks its working rectangle by
// the sides drawn and repeats for the inner ring. What is left can be filled or handed back to the
// caller.
struct EdgeColors {
    int topLeft;
    int bottomRight;
};

// The colours of one ring of the frame, from its outer/inner raised/sunken bits.
bool RingColors(UINT edge, bool outer, UINT flags, EdgeColors* out) {
    const UINT raised = outer ? BDR_RAISEDOUTER : BDR_RAISEDINNER;
    const UINT sunken = outer ? BDR_SUNKENOUTER : BDR_SUNKENINNER;
    // Monochrome frames have the outer ring only, in one colour for all sides.
    if (flags & BF_MONO) {
        if (!(edge & (raised | sunken)) || !outer)
            return false;
        *out = {COLOR_WINDOWFRAME, COLOR_WINDOWFRAME};
        return true;
    }
    if (flags & BF_FLAT) {
        if (!(edge & (raised | sunken)))
            return false;
        *out = outer ? EdgeColors{COLOR_BTNSHADOW, COLOR_BTNSHADOW}
                     : EdgeColors{COLOR_BTNFACE, COLOR_BTNFACE};
        return true;
    }
    // Raised is tested first and wins if both bits of a ring are set. EDGE_ETCHED joins a sunken
    // outer with a raised inner ring, so the shadow and highlight colours swap between the two.
    if (edge & raised)
        *out = outer ? EdgeColors{COLOR_3DLIGHT, COLOR_3DDKSHADOW}
                     : EdgeColors{COLOR_BTNHIGHLIGHT, COLOR_BTNSHADOW};
    else if (edge & sunken)
        *out = outer ? EdgeColors{COLOR_BTNSHADOW, COLOR_BTNHIGHLIGHT}
                     : EdgeColors{COLOR_3DDKSHADOW, COLOR_3DLIGHT};
    else
        return false;
    return true;
}

} // namespace

BOOL DrawEdge(HDC dc, LPRECT rect, UINT edge, UINT flags) {
    if (!rect)
        return FALSE;
    return Draw(dc, [&](DcObject& d, Canvas& c) {
        RECT r = ToDevice(d, *rect);
        for (bool outer : {true, false}) {
            EdgeColors colors;
            // A ring without bits is skipped and does not shrink the rectangle.
            if (!RingColors(edge, outer, flags, &colors))
                continue;
            const uint32_t tl = DevicePixel(d, GetSysColor(colors.topLeft));
            const uint32_t br = DevicePixel(d, GetSysColor(colors.bottomRight));
            if (flags & BF_LEFT)
                c.FillRect(RECT{r.left, r.top, r.left + 1, r.bottom}, tl);
            if (flags & BF_TOP)
                c.FillRect(RECT{r.left, r.top, r.right, r.top + 1}, tl);
            // Right and bottom come after left and top, so the corners they share, top right and
            // bottom left, take the second colour.
            if (flags & BF_RIGHT)
                c.FillRect(RECT{r.right - 1, r.top, r.right, r.bottom}, br);
            if (flags & BF_BOTTOM)
                c.FillRect(RECT{r.left, r.bottom - 1, r.right, r.bottom}, br);
            // Only sides that were asked for move inwards. With BF_RECT and two rings, (0, 0, 10,
            // 10) ends as (2, 2, 8, 8).
            if (flags & BF_LEFT)
                ++r.left;
            if (flags & BF_TOP)
                ++r.top;
            if (flags & BF_RIGHT)
                --r.right;
            if (flags & BF_BOTTOM)
                --r.bottom;
        }
        if (flags & BF_MIDDLE)
            c.FillRect(r, DevicePixel(d, GetSysColor(COLOR_BTNFACE)));
        // The caller's rectangle changes only with this flag, and is converted back to logical
        // coordinates.
        if (flags & BF_ADJUST) {
            const POINT o = d.state.origin;
            *rect = RECT{r.left - o.x, r.top - o.y, r.right - o.x, r.bottom - o.y};
        }
        return TRUE;
    });
}
