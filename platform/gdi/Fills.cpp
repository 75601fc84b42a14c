// Rectangle fills, inversions, pattern blits, region fills and single pixels.

#include "Paint.h"

using namespace plat::gdi;

namespace plat::gdi {

// Fills and inverts rectangles, regions and single pixels through the Canvas that Draw hands to
// each callback. Coordinates are first moved to device space with ToDevice, and colours become
// pixel values with DevicePixel. Brush arguments pass through this function, which also accepts a
// system colour index plus one in place of a handle: the value 6, COLOR_WINDOW + 1, gives entry 5,
// white. PatBlt differs in using the brush selected in the DC.
bool ResolveBrush(const DcObject& dc, HBRUSH brush, COLORREF* color) {
    const auto value = reinterpret_cast<uintptr_t>(brush);
    if (value >= 1 && value <= COLOR_MENUBAR + 1) {
        *color = GetSysColor(int(value - 1));
        return true;
    }
    auto object = FindBrush(brush);
    return object && BrushColor(dc, object.get(), color);
}

} // namespace plat::gdi

int FillRect(HDC dc, const RECT* rect, HBRUSH brush) {
    if (!rect)
        return FALSE;
    return Draw(dc, [&](DcObject& d, Canvas& c) {
        COLORREF color;
        if (!ResolveBrush(d, brush, &color))
            return FALSE;
        c.FillRect(ToDevice(d, *rect), DevicePixel(d, color));
        return TRUE;
    });
}

int FrameRect(HDC dc, const RECT* rect, HBRUSH brush) {
    if (!rect)
        return FALSE;
    return Draw(dc, [&](DcObject& d, Canvas& c) {
        COLORREF color;
        if (!ResolveBrush(d, brush, &color))
            return FALSE;
        const RECT r = ToDevice(d, *rect);
        // An empty rectangle succeeds without drawing. The side strips below would otherwise still
        // be a pixel wide and land outside it.
        if (RectEmpty(r))
            return TRUE;
        const uint32_t p = DevicePixel(d, color);
        c.FillRect(RECT{r.left, r.top, r.right, r.top + 1}, p);
        c.FillRect(RECT{r.left, r.bottom - 1, r.right, r.bottom}, p);
        // The sides leave out the first and last rows, already covered by the strips above. A
        // frame on (0, 0, 4, 3) fills rows 0 and 2 and only the end pixels of row 1.
        c.FillRect(RECT{r.left, r.top + 1, r.left + 1, r.bottom - 1}, p);
        c.FillRect(RECT{r.right - 1, r.top + 1, r.right, r.bottom - 1}, p);
        return TRUE;
    });
}

BOOL InvertRect(HDC dc, const RECT* rect) {
    if (!rect)
        return FALSE;
    return Draw(dc, [&](DcObject& d, Canvas& c) {
        // Flips the three colour bytes and leaves the top byte alone; a second call restores the
        // pixels.
        c.XorRect(ToDevice(d, *rect), 0x00FFFFFF);
        return TRUE;
    });
}

BOOL PatBlt(HDC dc, int x, int y, int width, int height, DWORD rop) {
    return Draw(dc, [&](DcObject& d, Canvas& c) {
        RECT r = ToDevice(d, RECT{x, y, x + width, y + height});
        // Negative sizes extend to the left or upwards: x 10 with width -4 gives 10 to 6, swapped
        // to 6 to 10.
        if (r.right < r.left)
            std::swap(r.left, r.right);
        if (r.bottom < r.top)
            std::swap(r.top, r.bottom);
        COLORREF color = 0;
        // Having no brush colour is not an error: the two pattern operations then draw nothing and
        // still return TRUE, and the others do not need it.
        const bool brush = BrushColor(d, d.state.brush.get(), &color);
        switch (rop) {
        case PATCOPY:
            if (brush)
                c.FillRect(r, DevicePixel(d, color));
            return TRUE;
        case PATINVERT:
            if (brush)
                c.XorRect(r, DevicePixel(d, color));
            return TRUE;
        case DSTINVERT:
            // Unlike InvertRect, this flips the top byte of colour pixels too.
            c.XorRect(r, c.Mono() ? 0x00FFFFFF : 0xFFFFFFFF);
            return TRUE;
        case BLACKNESS:
            c.FillRect(r, 0);
            return TRUE;
        case WHITENESS:
            c.FillRect(r, c.Mono() ? 0x00FFFFFF : 0xFFFFFFFF);
            return TRUE;
        default:
            SetLastError(ERROR_INVALID_PARAMETER);
            return FALSE;
        }
    });
}

BOOL FillRgn(HDC dc, HRGN rgn, HBRUSH brush) {
    return Draw(dc, [&](DcObject& d, Canvas& c) {
        auto region = FindRegion(rgn);
        COLORREF color;
        if (!region || !ResolveBrush(d, brush, &color))
            return FALSE;
        const uint32_t p = DevicePixel(d, color);
        // The region's rectangles are taken as logical coordinates here, so the viewport origin
        // moves them, unlike a region selected as a clip.
        for (const RECT& r : region->region.Rects())
            c.FillRect(ToDevice(d, r), p);
        return TRUE;
    });
}

BOOL PaintRgn(HDC dc, HRGN rgn) {
    HBRUSH brush = static_cast<HBRUSH>(GetCurrentObject(dc, OBJ_BRUSH));
    return FillRgn(dc, rgn, brush);
}

COLORREF SetPixel(HDC dc, int x, int y, COLORREF color) {
    // Stays CLR_INVALID if Draw never runs the callback, for which there is no other sign.
    COLORREF result = CLR_INVALID;
    Draw(dc, [&](DcObject& d, Canvas& c) {
        const POINT p = ToDevice(d, x, y);
        const uint32_t pixel = DevicePixel(d, color);
        c.Pixel(p.x, p.y, pixel);
        // Reports the colour of the converted pixel, which is what the surface can hold, rather
        // than the argument.
        result = ColorOf(pixel);
        return TRUE;
    });
    return result;
}

COLORREF GetPixel(HDC dc, int x, int y) {
    COLORREF result = CLR_INVALID;
    Draw(dc, [&](DcObject& d, Canvas& c) {
        const POINT p = ToDevice(d, x, y);
        Surface& s = c.Target();
        // Row is indexed directly, so the point must lie on the surface; outside it the result
        // stays CLR_INVALID.
        if (p.x >= 0 && p.y >= 0 && p.x < s.Width() && p.y < s.Height())
            result = ColorOf(s.Row(p.y)[p.x]);
        return TRUE;
    });
    return result;
}
