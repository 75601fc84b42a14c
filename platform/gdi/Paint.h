// Helpers shared by the drawing calls: finding the DC and resolving brushes.
#pragma once

#include "Raster.h"

namespace plat::gdi {

// The colour of a brush handle; also takes a system colour index + 1 as FillRect does. False
// for a null or unknown brush.
bool ResolveBrush(const DcObject& dc, HBRUSH brush, COLORREF* color);

// Runs f(dc, canvas) with the drawing lock held; `failed` for an unknown DC or one without a
// surface.
template <class F> BOOL Draw(HDC dc, F f) {
    Guard guard(DrawingLock());
    auto object = FindDc(dc);
    if (!object) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    Canvas canvas(*object);
    if (!canvas.Valid())
        return FALSE;
    return f(*object, canvas);
}

} // namespace plat::gdi

namespace plat::gdi {

// Strokes a polyline (device coordinates) with the DC's pen. Cosmetic pens leave out the last
// point, as LineTo does; `closed` joins the last point to the first.
void StrokePolyline(const DcObject& dc, Canvas& canvas, const std::vector<POINT>& points,
                    bool closed);

} // namespace plat::gdi

namespace plat::gdi {

// How source pixels become destination pixels when one side is monochrome.
struct SourceColors {
    bool srcMono = false;
    COLORREF srcBk = 0xFFFFFF; // colour -> mono: this colour gives white
    uint32_t monoBlack = 0;    // mono -> colour: black pixels become this
    uint32_t monoWhite = 0;    // mono -> colour: white pixels become this
};
SourceColors SourceColorsFor(const DcObject& dest, const DcObject* src, const Surface& srcSurface);

// Copies (or combines by `rop`) the source rectangle into the destination rectangle (device
// coordinates; negative sizes mirror), scaled by nearest pixel or, in HALFTONE mode, by the
// average of the source pixels each destination pixel covers.
bool StretchCore(const DcObject& dest, Canvas& canvas, RECT destRect, const Surface& src,
                 RECT srcRect, DWORD rop, const SourceColors& colors, bool halftone);

} // namespace plat::gdi
