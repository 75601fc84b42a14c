// BitBlt, StretchBlt, TransparentBlt and AlphaBlend.

#include "Paint.h"

#include <algorithm>
#include <cstring>

using namespace plat::gdi;

namespace {

// Copies pixels between device contexts, with raster operations, scaling, mirroring, a transparent
// colour or alpha blending. Calls that take a source share a helper that holds DrawingLock,
// resolves both DCs and runs the drawing callback. Plain and stretched copies then go through
// StretchCore, which finds the source pixel or box for each clipped destination pixel, converts
// between colour and monochrome, and applies the raster operation. Operations whose result does
// not depend on the source are recognised from their truth table and sent to PatBlt, so they need
// no source DC.
bool NeedsSource(DWORD rop) {
    return ((rop >> 2) ^ rop) & 0x00330000;
}

// The result of a raster operation on destination d, source s and pattern p.
uint32_t ApplyRop(DWORD rop, uint32_t d, uint32_t s, uint32_t p) {
    // The named cases are shortcuts for common codes; they give the same bits as the table lookup
    // in the default branch.
    switch (rop) {
    case SRCCOPY:
        return s;
    case SRCPAINT:
        return d | s;
    case SRCAND:
        return d & s;
    case SRCINVERT:
        return d ^ s;
    case SRCERASE:
        return s & ~d;
    case NOTSRCCOPY:
        return ~s;
    case NOTSRCERASE:
        return ~(d | s);
    case MERGECOPY:
        return s & p;
    case MERGEPAINT:
        return ~s | d;
    case PATCOPY:
        return p;
    case PATINVERT:
        return d ^ p;
    case DSTINVERT:
        return ~d;
    case BLACKNESS:
        return 0;
    case WHITENESS:
        return 0xFFFFFFFF;
    default: {
        // Any other ternary operation, bit by bit from its truth table.
        const uint32_t code = (rop >> 16) & 0xFF;
        uint32_t out = 0;
        for (int bit = 0; bit < 32; ++bit) {
            // The pattern is the high bit of the index and the destination the low one. For code
            // 0xB8, p = 1, s = 0, d = 0 gives index 4, and bit 4 of 0xB8 is 1.
            const unsigned index = ((p >> bit) & 1) << 2 | ((s >> bit) & 1) << 1 | ((d >> bit) & 1);
            out |= ((code >> index) & 1) << bit;
        }
        return out;
    }
    }
}

// Changes a source pixel only when source and destination differ in kind. Monochrome to colour
// uses the two prepared colours; colour to monochrome turns the source's background colour white
// and every other colour black.
uint32_t Convert(uint32_t s, const SourceColors& colors, bool destMono) {
    if (colors.srcMono && !destMono)
        return (s & 0x00FFFFFF) ? colors.monoWhite : colors.monoBlack;
    if (!colors.srcMono && destMono)
        return ColorOf(s) == (colors.srcBk & 0x00FFFFFF) ? 0x00FFFFFFu : 0u;
    return s;
}

// Source index of destination index i of n, for a source of m starting at s0 (mirrored when
// `flip`): the pixel whose centre maps nearest.
inline int MapNearest(int i, int n, int m, int s0, bool flip) {
    // Doubling both sides keeps the half-pixel centre in whole numbers. Shrinking 4 to 2 picks
    // pixels 1 and 3; enlarging 2 to 4 picks 0, 0, 1, 1, or 1, 1, 0, 0 when flipped. The 64-bit
    // product avoids overflow with large extents.
    int k = int((int64_t(2 * i + 1) * m) / (2 * int64_t(n)));
    if (flip)
        k = m - 1 - k;
    return s0 + k;
}

// Averages the four bytes of each pixel separately over x0..x1 and y0..y1, ends excluded. The box
// must not be empty, since its pixel count is the divisor, and must lie inside src, since nothing
// is checked here.
uint32_t AverageBox(const Surface& src, int x0, int x1, int y0, int y1) {
    uint32_t sum[4] = {0, 0, 0, 0};
    for (int y = y0; y < y1; ++y) {
        const uint32_t* row = src.Row(y);
        for (int x = x0; x < x1; ++x)
            for (int c = 0; c < 4; ++c)
                sum[c] += (row[x] >> (8 * c)) & 0xFF;
    }
    const uint32_t n = uint32_t((x1 - x0) * (y1 - y0));
    uint32_t out = 0;
    for (int c = 0; c < 4; ++c)
        out |= ((sum[c] + n / 2) / n) << (8 * c);
    return out;
}

// Runs f with the lock held and both DCs kept alive by their shared pointers. A null src is passed
// on as a null pointer for f to deal with, while a src handle that is unknown or has no target
// fails here.
template <class F> BOOL TwoDcs(HDC dest, HDC src, F f) {
    Guard guard(DrawingLock());
    auto d = FindDc(dest);
    if (!d) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    Canvas canvas(*d);
    // A canvas that cannot be drawn on fails without setting an error code here.
    if (!canvas.Valid())
        return FALSE;
    std::shared_ptr<DcObject> s = src ? FindDc(src) : nullptr;
    if (src && (!s || !s->Target())) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    return f(*d, canvas, s.get());
}

} // namespace

namespace plat::gdi {

// A monochrome source is drawn in the destination's text and background colours, while a colour
// source going to monochrome is compared with the source DC's background. Without a source DC that
// background is white.
SourceColors SourceColorsFor(const DcObject& dest, const DcObject* src, const Surface& srcSurface) {
    SourceColors colors;
    colors.srcMono = srcSurface.Mono();
    colors.srcBk = src ? src->state.bkColor : 0xFFFFFF;
    colors.monoBlack = PixelOf(dest.state.textColor);
    colors.monoWhite = PixelOf(dest.state.bkColor);
    return colors;
}

// Draws s of src into d on the canvas, both in pixel coordinates. Reversed edges mean mirroring.
// Destination pixels whose source lies outside src are left untouched. When src is the canvas's
// own surface the caller must pass a copy, because rows are written while others are still to be
// read.
bool StretchCore(const DcObject& dest, Canvas& canvas, RECT d, const Surface& src, RECT s,
                 DWORD rop, const SourceColors& colors, bool halftone) {
    // Two reversed extents cancel out, so only one reversed side mirrors. This must be worked out
    // before the edges are put in order below, which loses the direction.
    const bool flipX = (d.right < d.left) != (s.right < s.left);
    const bool flipY = (d.bottom < d.top) != (s.bottom < s.top);
    // A negative extent runs from its start pixel backwards: x = 9, width = -10 covers 0..9.
    auto normalise = [](LONG& from, LONG& to) {
        if (to < from) {
            std::swap(from, to);
            ++from;
            ++to;
        }
    };
    normalise(d.left, d.right);
    normalise(d.top, d.bottom);
    normalise(s.left, s.right);
    normalise(s.top, s.bottom);
    const int dw = d.right - d.left, dh = d.bottom - d.top;
    const int sw = s.right - s.left, sh = s.bottom - s.top;
    // An empty side is a success with nothing drawn, and leaving here keeps the divisions by dw
    // and dh below from dividing by zero.
    if (dw == 0 || dh == 0 || sw == 0 || sh == 0)
        return true;
    COLORREF brushColor = 0;
    const bool brush = BrushColor(dest, dest.state.brush.get(), &brushColor);
    // Without a brush colour the pattern is 0, so pattern operations act as with a black brush.
    const uint32_t pattern = brush ? DevicePixel(dest, brushColor) : 0;
    Surface& target = canvas.Target();
    const bool destMono = target.Mono();
    const bool converting = colors.srcMono != destMono;
    // With equal sizes and no mirroring, source positions are plain offsets, and a row may be
    // copied whole.
    const bool same = dw == sw && dh == sh && !flipX && !flipY;
    const RECT bounds = src.Bounds();

    for (const RECT& c : canvas.Clip()) {
        const RECT a = RectIntersection(d, c);
        if (RectEmpty(a))
            continue;
        for (int y = a.top; y < a.bottom; ++y) {
            // Positions are measured from d.top rather than from the clipped a.top, so the image
            // does not shift or rescale when it is split over several clip rectangles.
            const int sy = same ? s.top + (y - d.top) : MapNearest(y - d.top, dh, sh, s.top, flipY);
            if (sy < bounds.top || sy >= bounds.bottom)
                continue;
            uint32_t* out = target.Row(y);
            const uint32_t* in = src.Row(sy);
            if (same && rop == SRCCOPY && !converting) {
                // The common case: a straight copy of the part inside the source.
                const int x0 = std::max<int>(a.left, bounds.left - s.left + d.left);
                // Both ends are limited to the source's width, moved to destination coordinates.
                // With s.left = -3 and d.left = 10, copying starts at x = 13, which reads source
                // column 0.
                const int x1 = std::min<int>(a.right, bounds.right - s.left + d.left);
                if (x1 > x0)
                    std::memmove(out + x0, in + s.left + (x0 - d.left), size_t(x1 - x0) * 4);
                continue;
            }
            int hy0 = 0, hy1 = 0;
            if (halftone) {
                // Source rows covered by this destination row. Shrinking 5 rows to 2 gives 0..2
                // and 2..5, which meet without a gap or overlap.
                hy0 = s.top + int(int64_t(y - d.top) * sh / dh);
                // At least one row is kept, since enlarging would otherwise give empty boxes: from
                // 2 rows to 4, row 0 would cover 0..0.
                hy1 = std::max(hy0 + 1, s.top + int(int64_t(y - d.top + 1) * sh / dh));
                if (flipY) {
                    // Mirrors the box within the source range: 0..2 of 0..5 becomes 3..5.
                    const int t0 = s.top + s.bottom - hy1, t1 = s.top + s.bottom - hy0;
                    hy0 = t0;
                    hy1 = t1;
                }
                // Cut to the surface so that averaging reads and counts only pixels that exist.
                hy0 = std::max<int>(hy0, bounds.top);
                hy1 = std::min<int>(hy1, bounds.bottom);
            }
            for (int x = a.left; x < a.right; ++x) {
                uint32_t sp;
                if (halftone && hy1 > hy0) {
                    int x0 = s.left + int(int64_t(x - d.left) * sw / dw);
                    int x1 = std::max(x0 + 1, s.left + int(int64_t(x - d.left + 1) * sw / dw));
                    if (flipX) {
                        const int t0 = s.left + s.right - x1, t1 = s.left + s.right - x0;
                        x0 = t0;
                        x1 = t1;
                    }
                    x0 = std::max<int>(x0, bounds.left);
                    x1 = std::min<int>(x1, bounds.right);
                    // The box lies wholly beside the source, so this destination pixel keeps its
                    // value.
                    if (x1 <= x0)
                        continue;
                    sp = AverageBox(src, x0, x1, hy0, hy1);
                } else {
                    const int sx = same ? s.left + (x - d.left)
                                        : MapNearest(x - d.left, dw, sw, s.left, flipX);
                    if (sx < bounds.left || sx >= bounds.right)
                        continue;
                    sp = in[sx];
                }
                // The conversion comes before the raster operation, so both operands are already
                // in the destination's kind of pixel.
                uint32_t result = ApplyRop(rop, out[x], Convert(sp, colors, destMono), pattern);
                // Inverting operations also set the top byte. Masking it keeps monochrome white at
                // 0x00FFFFFF, as in NOTSRCCOPY of black, which yields 0xFFFFFFFF.
                out[x] = destMono ? (result & 0x00FFFFFF) : result;
            }
        }
    }
    return true;
}

} // namespace plat::gdi

BOOL StretchBlt(HDC dest, int x, int y, int width, int height, HDC src, int xSrc, int ySrc,
                int srcWidth, int srcHeight, DWORD rop) {
    // Takes this path before any DC lookup, so src may be null and the source rectangle is not
    // looked at.
    if (!NeedsSource(rop))
        return PatBlt(dest, x, y, width, height, rop);
    return TwoDcs(dest, src, [&](DcObject& d, Canvas& c, DcObject* s) {
        if (!s)
            return FALSE;
        const Surface& from = *s->Target();
        const POINT so = s->state.origin;
        // The source is only shifted by its DC's origin. Negative extents give reversed edges,
        // which StretchCore reads as mirroring.
        const RECT sr{xSrc + so.x, ySrc + so.y, xSrc + so.x + srcWidth, ySrc + so.y + srcHeight};
        const bool halftone =
            d.state.stretchMode == HALFTONE && (width != srcWidth || height != srcHeight);
        if (&from == &c.Target()) {
            // Within one surface (scrolling, scaling): read from a copy, so that no row is
            // overwritten before it is read.
            Surface copy(from.Width(), from.Height(), false, from.Mono());
            for (int row = 0; row < from.Height(); ++row)
                std::memcpy(copy.Row(row), from.Row(row), size_t(from.Width()) * 4);
            return StretchCore(d, c, ToDevice(d, RECT{x, y, x + width, y + height}), copy, sr, rop,
                               SourceColorsFor(d, s, copy), halftone)
                       ? TRUE
                       : FALSE;
        }
        return StretchCore(d, c, ToDevice(d, RECT{x, y, x + width, y + height}), from, sr, rop,
                           SourceColorsFor(d, s, from), halftone)
                   ? TRUE
                   : FALSE;
    });
}

// Equal extents on both sides make this the unscaled case of StretchBlt, so the HALFTONE mode has
// no effect.
BOOL BitBlt(HDC dest, int x, int y, int width, int height, HDC src, int xSrc, int ySrc, DWORD rop) {
    return StretchBlt(dest, x, y, width, height, src, xSrc, ySrc, width, height, rop);
}

BOOL TransparentBlt(HDC dest, int x, int y, int width, int height, HDC src, int xSrc, int ySrc,
                    int srcWidth, int srcHeight, UINT transparent) {
    // Unlike StretchBlt, there is no mirroring here: zero and negative extents are refused.
    if (width <= 0 || height <= 0 || srcWidth <= 0 || srcHeight <= 0)
        return FALSE;
    return TwoDcs(dest, src, [&](DcObject& d, Canvas& c, DcObject* s) {
        if (!s)
            return FALSE;
        const Surface& from = *s->Target();
        const POINT so = s->state.origin;
        const RECT sr{xSrc + so.x, ySrc + so.y, xSrc + so.x + srcWidth, ySrc + so.y + srcHeight};
        // The whole source rectangle must lie on the surface. The loops below index rows and
        // pixels without further checks and depend on this.
        if (!RectEmpty(sr) &&
            (sr.left < 0 || sr.top < 0 || sr.right > from.Width() || sr.bottom > from.Height()))
            return FALSE;
        const RECT dr = ToDevice(d, RECT{x, y, x + width, y + height});
        const SourceColors colors = SourceColorsFor(d, s, from);
        Surface& target = c.Target();
        // The high byte is dropped so that only the three colour bytes take part in the
        // comparison.
        const COLORREF key = transparent & 0x00FFFFFF;
        for (const RECT& clip : c.Clip()) {
            const RECT a = RectIntersection(dr, clip);
            for (int yy = a.top; yy < a.bottom; ++yy) {
                const uint32_t* in =
                    from.Row(MapNearest(yy - dr.top, height, srcHeight, sr.top, false));
                uint32_t* out = target.Row(yy);
                for (int xx = a.left; xx < a.right; ++xx) {
                    const uint32_t p =
                        in[MapNearest(xx - dr.left, width, srcWidth, sr.left, false)];
                    // The key is compared with the source pixel before conversion, so for a
                    // monochrome source it means black or white, not the destination's text or
                    // background colour.
                    if (ColorOf(p) == key)
                        continue;
                    out[xx] = Convert(p, colors, target.Mono());
                }
            }
        }
        return TRUE;
    });
}

// Blends the source over the destination with a constant alpha, and with the source's own alpha
// when AC_SRC_ALPHA is set. Scaling takes the nearest pixel, whatever the stretch mode is.
BOOL AlphaBlend(HDC dest, int x, int y, int width, int height, HDC src, int xSrc, int ySrc,
                int srcWidth, int srcHeight, BLENDFUNCTION blend) {
    if (width < 0 || height < 0 || srcWidth < 0 || srcHeight < 0 || blend.BlendOp != AC_SRC_OVER)
        return FALSE;
    return TwoDcs(dest, src, [&](DcObject& d, Canvas& c, DcObject* s) {
        if (!s)
            return FALSE;
        const Surface& from = *s->Target();
        const POINT so = s->state.origin;
        const RECT sr{xSrc + so.x, ySrc + so.y, xSrc + so.x + srcWidth, ySrc + so.y + srcHeight};
        // As GDI: a source rectangle outside the source fails.
        if (sr.left < 0 || sr.top < 0 || sr.right > from.Width() || sr.bottom > from.Height())
            return FALSE;
        // Checked after the bounds, so an empty source rectangle lying off the surface still
        // fails. Past this point the extents are nonzero, as MapNearest needs for its division.
        if (width == 0 || height == 0 || srcWidth == 0 || srcHeight == 0)
            return TRUE;
        const RECT dr = ToDevice(d, RECT{x, y, x + width, y + height});
        const uint32_t ca = blend.SourceConstantAlpha;
        const bool perPixel = blend.AlphaFormat & AC_SRC_ALPHA;
        const bool same = width == srcWidth && height == srcHeight;
        Surface& target = c.Target();
        for (const RECT& clip : c.Clip()) {
            const RECT a = RectIntersection(dr, clip);
            for (int yy = a.top; yy < a.bottom; ++yy) {
                const int sy = same ? sr.top + (yy - dr.top)
                                    : MapNearest(yy - dr.top, height, srcHeight, sr.top, false);
                const uint32_t* in = from.Row(sy);
                uint32_t* out = target.Row(yy);
                // Unscaled source pixels lie side by side, so a whole clipped run can be blended
                // in one call. The scaled case has to pass them one at a time.
                if (same && perPixel) {
                    BlendRow(out + a.left, in + sr.left + (a.left - dr.left), a.right - a.left, ca);
                    continue;
                }
                for (int xx = a.left; xx < a.right; ++xx) {
                    const int sx = same ? sr.left + (xx - dr.left)
                                        : MapNearest(xx - dr.left, width, srcWidth, sr.left, false);
                    uint32_t p = in[sx];
                    if (perPixel) {
                        BlendRow(out + xx, &p, 1, ca);
                        continue;
                    }
                    // Without per-pixel alpha the constant alpha is the source's alpha.
                    p = (p & 0x00FFFFFF) | 0xFF000000u;
                    BlendRow(out + xx, &p, 1, ca);
                }
            }
        }
        return TRUE;
    });
}
