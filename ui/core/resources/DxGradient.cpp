/*
 * Paints linear gradients by turning a list of colour stops into vertex pairs and handing them to
 * GDI in a single call. The two-colour functions build a two-stop list and go through the
 * multi-stop ones, which differ only in the axis they pass to GradientBands. That function lays
 * the bands end to end and submits them through DxGradientFill.
 */
#include "ui/core/resources/DxGradient.h"

#include <vector>

namespace ZeDiruvu {

namespace {

TRIVERTEX Vertex(LONG x, LONG y, COLORREF color) {
    return TRIVERTEX{x,
                     y,
                     static_cast<COLOR16>(GetRValue(color) << 8),
                     static_cast<COLOR16>(GetGValue(color) << 8),
                     static_cast<COLOR16>(GetBValue(color) << 8),
                     0};
}

// One mechanism for both directions: `vertical` picks the axis the bands run along.
void GradientBands(HDC dc, const RECT& rect, const DXGRADIENTSTOP* stops, int count,
                   bool vertical) {
    // A band needs a colour at both ends, so fewer than two stops draw nothing.
    if (!stops || count < 2)
        return;
    std::vector<TRIVERTEX> vertices;
    std::vector<GRADIENT_RECT> meshes;
    const LONG end = vertical ? rect.bottom : rect.right;
    LONG position = vertical ? rect.top : rect.left;
    // The edge is tested against a band's start, and the band keeps its full extent. With a range
    // of 0 to 10 and extents of 6, the bands are 0-6 and 6-12, and a third is not added.
    for (int i = 1; i < count && end > position; ++i) {
        LONG next = position + stops[i].extent;
        ULONG first = static_cast<ULONG>(vertices.size());
        if (vertical) {
            // Each band has its own upper-left and lower-right vertex. Its first colour is the
            // previous stop's, so neighbouring bands meet in the same colour.
            vertices.push_back(Vertex(rect.left, position, stops[i - 1].color));
            vertices.push_back(Vertex(rect.right, next, stops[i].color));
        } else {
            vertices.push_back(Vertex(position, rect.top, stops[i - 1].color));
            vertices.push_back(Vertex(next, rect.bottom, stops[i].color));
        }
        meshes.push_back(GRADIENT_RECT{first, first + 1});
        position = next;
    }
    if (!meshes.empty())
        DxGradientFill(dc, vertices.data(), static_cast<ULONG>(vertices.size()), meshes.data(),
                       static_cast<ULONG>(meshes.size()),
                       vertical ? GRADIENT_FILL_RECT_V : GRADIENT_FILL_RECT_H);
}

} // namespace

int DxGradientFill(HDC dc, TRIVERTEX* vertices, ULONG vertexCount, void* mesh, ULONG meshCount,
                   ULONG mode) {
    GradientFill(dc, vertices, vertexCount, mesh, meshCount, mode);
    return 1;
}

void DxGradientFillV(HDC dc, const RECT& rect, const DXGRADIENTSTOP* stops, int count) {
    GradientBands(dc, rect, stops, count, true);
}

void DxGradientFillH(HDC dc, const RECT& rect, const DXGRADIENTSTOP* stops, int count) {
    GradientBands(dc, rect, stops, count, false);
}

void DxGradientV(HDC dc, const RECT& rect, COLORREF top, COLORREF bottom) {
    // The second extent is the full height, so the one band ends exactly at the bottom: 10 to 30
    // gives 20. An empty rectangle yields no band.
    const DXGRADIENTSTOP stops[] = {{0, top}, {rect.bottom - rect.top, bottom}};
    DxGradientFillV(dc, rect, stops, 2);
}

void DxGradientH(HDC dc, const RECT& rect, COLORREF left, COLORREF right) {
    const DXGRADIENTSTOP stops[] = {{0, left}, {rect.right - rect.left, right}};
    DxGradientFillH(dc, rect, stops, 2);
}

} // namespace ZeDiruvu
