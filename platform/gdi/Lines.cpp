// Pens: cosmetic lines (Bresenham, last pixel left out, styles with the background colour in
// the gaps when the background mode is opaque) and geometric lines (filled quadrilaterals with
// flat, square or round-as-square caps, styles scaled by the width).

#include "Paint.h"

#include <cmath>

using namespace plat::gdi;

namespace {

// Alternating on and off lengths, starting with on; only the first count entries are used. A count
// of 1 marks a solid line, which the segment functions test for.
struct Dashes {
    int count;
    int lengths[6];
};

// On, off, on, off ... for PS_DASH, PS_DOT, PS_DASHDOT, PS_DASHDOTDOT.
constexpr Dashes kCosmetic[] = {
    {2, {18, 6}}, {2, {3, 3}}, {4, {9, 6, 3, 6}}, {6, {9, 3, 3, 3, 3, 3}}};
// Here the lengths are multiples of the pen width: PS_DASH at width 4 is 12 on and 4 off.
constexpr Dashes kGeometric[] = {
    {2, {3, 1}}, {2, {1, 1}}, {4, {3, 1, 1, 1}}, {6, {3, 1, 1, 1, 1, 1}}};
constexpr Dashes kAlternate = {2, {1, 1}};
constexpr Dashes kSolid = {1, {1}};

// Both tables are indexed by style - 1, so their order must follow the PS_ constants from PS_DASH
// to PS_DASHDOTDOT. A style not handled here is drawn solid.
const Dashes& DashesOf(int style, bool geometric) {
    if (style >= PS_DASH && style <= PS_DASHDOTDOT)
        return geometric ? kGeometric[style - 1] : kCosmetic[style - 1];
    if (style == PS_ALTERNATE)
        return kAlternate;
    return kSolid;
}

// Whether position `n` along a styled line is in a dash.
bool DashOn(const Dashes& d, int scale, long n) {
    long period = 0;
    for (int i = 0; i < d.count; ++i)
        period += d.lengths[i] * scale;
    // Finds the entry that holds n by subtracting lengths until the rest goes negative; even
    // entries are dashes. For lengths 18 and 6, n = 20 leaves 2 after the first and -4 after the
    // second, so it is in the gap.
    long at = n % period;
    for (int i = 0; i < d.count; ++i) {
        at -= d.lengths[i] * scale;
        if (at < 0)
            return i % 2 == 0;
    }
    return true;
}

// Draws from a up to but not including b, so a joint between segments is painted once and a
// zero-length segment paints nothing. The phase advances for each step, even a clipped one, so the
// pattern does not depend on the clip.
void CosmeticSegment(const DcObject& dc, Canvas& c, POINT a, POINT b, const PenObject& pen,
                     long& phase) {
    const COLORREF color = pen.dcPen ? dc.state.dcPenColor : pen.color;
    const uint32_t on = DevicePixel(dc, color);
    const uint32_t off = DevicePixel(dc, dc.state.bkColor);
    const bool opaque = dc.state.bkMode == OPAQUE;
    const Dashes& dashes = DashesOf(pen.Style(), false);
    const bool solid = dashes.count == 1;
    int x = a.x, y = a.y;
    const int dx = std::abs(b.x - a.x), dy = -std::abs(b.y - a.y);
    const int sx = a.x < b.x ? 1 : -1, sy = a.y < b.y ? 1 : -1;
    // With dy negative, one error term serves every direction. Both tests use the same e2, so a
    // step can move in x and y at once. From (0,0) to (3,1) err starts at 2 and the pixels are
    // (0,0), (1,0) and (2,1).
    int err = dx + dy;
    while (x != b.x || y != b.y) {
        if (solid || DashOn(dashes, 1, phase))
            c.Pixel(x, y, on);
        else if (opaque)
            c.Pixel(x, y, off);
        ++phase;
        const int e2 = 2 * err;
        if (e2 >= dy) {
            err += dy;
            x += sx;
        }
        if (e2 <= dx) {
            err += dx;
            y += sy;
        }
    }
}

void GeometricSegment(const DcObject& dc, Canvas& c, POINT a, POINT b, const PenObject& pen,
                      double& phase) {
    // Pixel centres are at +0.5 in the continuous plane.
    const double ax = a.x + 0.5, ay = a.y + 0.5, bx = b.x + 0.5, by = b.y + 0.5;
    const double length = std::hypot(bx - ax, by - ay);
    const double w = pen.width;
    const DWORD cap = pen.extended ? (pen.style & PS_ENDCAP_MASK) : PS_ENDCAP_ROUND;
    const double extend = cap == PS_ENDCAP_FLAT ? 0.0 : w / 2;
    const COLORREF color = pen.dcPen ? dc.state.dcPenColor : pen.color;
    const uint32_t pixel = DevicePixel(dc, color);
    // This direction stands in when both ends coincide: a solid pen with extending caps then
    // paints a square as wide as the pen, while flat caps leave nothing to draw.
    double ux = 1, uy = 0;
    if (length > 0) {
        ux = (bx - ax) / length;
        uy = (by - ay) / length;
    } else if (extend == 0) {
        return;
    }
    // Half the pen width at right angles to the line; adding and subtracting it gives the two long
    // sides of each quadrilateral.
    const double nx = -uy * w / 2, ny = ux * w / 2;
    // Takes distances along the line from a. The caps are added here, so each dash gets them, not
    // just the ends of the line.
    auto piece = [&](double s0, double s1) {
        s0 -= extend;
        s1 += extend;
        const PointF p0{ax + ux * s0, ay + uy * s0}, p1{ax + ux * s1, ay + uy * s1};
        FillPolygon(c,
                    {{p0.x + nx, p0.y + ny},
                     {p1.x + nx, p1.y + ny},
                     {p1.x - nx, p1.y - ny},
                     {p0.x - nx, p0.y - ny}},
                    pixel);
    };
    const Dashes& dashes = DashesOf(pen.Style(), true);
    if (dashes.count == 1) {
        piece(0, length);
        return;
    }
    // Walk the dash pattern from the running phase.
    double period = 0;
    for (int i = 0; i < dashes.count; ++i)
        period += dashes.lengths[i] * w;
    double s = 0;
    // Finds the pattern entry where this segment starts and how far into it. At width 2, PS_DASH
    // is 6 on and 2 off; a phase of 15 gives 7, which is 1 into the gap, so the next dash starts
    // after 1 more.
    double at = std::fmod(phase, period);
    int index = 0;
    while (at >= dashes.lengths[index] * w) {
        at -= dashes.lengths[index] * w;
        index = (index + 1) % dashes.count;
    }
    while (s < length) {
        const double left = dashes.lengths[index] * w - at;
        const double end = std::min(length, s + left);
        if (index % 2 == 0)
            piece(s, end);
        s = end;
        at = 0;
        index = (index + 1) % dashes.count;
    }
    // Carries the pattern round the corner into the next segment. Gaps are left unpainted here,
    // whatever the background mode.
    phase += length;
}

} // namespace

namespace plat::gdi {

void StrokePolyline(const DcObject& dc, Canvas& canvas, const std::vector<POINT>& points,
                    bool closed) {
    // With nothing to stroke this returns quietly, so LineTo with a null pen still moves the
    // position and succeeds.
    const PenObject* pen = dc.state.pen.get();
    if (!pen || pen->Style() == PS_NULL || points.size() < 2)
        return;
    const bool geometric =
        pen->width > 1 || (pen->extended && (pen->style & PS_TYPE_MASK) == PS_GEOMETRIC);
    // Both phases live outside the loop so that dashes run on across the points instead of
    // restarting at each one.
    long phase = 0;
    double geometricPhase = 0;
    const size_t n = points.size();
    // A closed line has one more segment, and the modulo below takes it back to the first point.
    const size_t segments = closed ? n : n - 1;
    for (size_t i = 0; i < segments; ++i) {
        const POINT a = points[i], b = points[(i + 1) % n];
        if (geometric)
            GeometricSegment(dc, canvas, a, b, *pen, geometricPhase);
        else
            CosmeticSegment(dc, canvas, a, b, *pen, phase);
    }
}

} // namespace plat::gdi

BOOL MoveToEx(HDC dc, int x, int y, LPPOINT previous) {
    // Takes the lock itself instead of going through Draw, which would refuse a DC that has no
    // surface; moving the position needs none.
    Guard guard(DrawingLock());
    auto d = FindDc(dc);
    if (!d)
        return FALSE;
    if (previous)
        *previous = d->state.position;
    d->state.position = POINT{x, y};
    return TRUE;
}

BOOL LineTo(HDC dc, int x, int y) {
    return Draw(dc, [&](DcObject& d, Canvas& c) {
        const POINT from = d.state.position;
        StrokePolyline(d, c, {ToDevice(d, from.x, from.y), ToDevice(d, x, y)}, false);
        // The position is kept in logical coordinates and converted when used, so a later change
        // of origin also shifts the start of the next line.
        d.state.position = POINT{x, y};
        return TRUE;
    });
}

BOOL Polyline(HDC dc, const POINT* points, int count) {
    if (!points || count < 2)
        return FALSE;
    return Draw(dc, [&](DcObject& d, Canvas& c) {
        std::vector<POINT> device;
        for (int i = 0; i < count; ++i)
            device.push_back(ToDevice(d, points[i].x, points[i].y));
        StrokePolyline(d, c, device, false);
        return TRUE;
    });
}
