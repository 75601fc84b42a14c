// Gradient fills. Vertex colour channels are 16-bit: each colour byte shifted left by 8. The
// fills write the vertices' alpha (0) as GDI does; callers that keep alpha save it around them.
#pragma once

#include <platform/gdi.h>
#include <platform/types.h>

namespace ZeDiruvu {

// One stop of a multi-stop gradient: the colour, reached `extent` pixels after the previous stop
// (the first stop's extent is not used).
struct DXGRADIENTSTOP {
    int extent;
    COLORREF color;
};

// GradientFill; returns 1.
int DxGradientFill(HDC dc, TRIVERTEX* vertices, ULONG vertexCount, void* mesh, ULONG meshCount,
                   ULONG mode);
// Bands from the rectangle's top (V) or left (H), one per stop after the first, until the
// rectangle's far edge is passed.
void DxGradientFillV(HDC dc, const RECT& rect, const DXGRADIENTSTOP* stops, int count);
void DxGradientFillH(HDC dc, const RECT& rect, const DXGRADIENTSTOP* stops, int count);
// Two stops over the whole rectangle.
void DxGradientV(HDC dc, const RECT& rect, COLORREF top, COLORREF bottom);
void DxGradientH(HDC dc, const RECT& rect, COLORREF left, COLORREF right);

} // namespace ZeDiruvu
