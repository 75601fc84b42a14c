// Filled and outlined shapes: rectangles, round rectangles, ellipses, polygons, focus frames.

#include "Paint.h"

#include <algorithm>

using namespace plat::gdi;

namespace {

// Accepts corners in any order, so the drawing code can rely on left <= right and top <= bottom.
RECT Normalised(int l, int t, int r, int b) {
    return RECT{std::min(l, r), std::min(t, b), std::max(l, r), std::max(t, b)};
}

// Also the null check for the pen: PenPixel and the width reads in SpanShape dereference it
// without another test.
bool PenVisible(const DcObject& d) {
    return d.state.pen && d.state.pen->Style() != PS_NULL;
}

uint32_t PenPixel(const DcObject& d) {
    const PenObject& pen = *d.state.pen;
    return DevicePixel(d, pen.dcPen ? d.state.dcPenColor : pen.color);
}

// Shapes given by row spans: the outline is what the pen's width erodes away, the inside gets
// the brush.
void SpanShape(DcObject& d, Canvas& c, const RECT& r, int ew, int eh) {
    const bool pen = PenVisible(d);
    // Width 0 without a pen makes the inside equal to the outer span, so one loop serves both
    // cases.
    const int w = pen ? std::max(1, d.state.pen->width) : 0;
    RECT outer = r;
    if (!pen) {
        // Without an outline the shape loses its last column and row.
        --outer.right;
        --outer.bottom;
    } else if (w > 1 && d.state.pen->Style() != PS_INSIDEFRAME) {
        // Centres a wide pen on the edge pixels. Width 3 gives half 1 and grows the box by 1 on
        // each side; width 4 gives half 2 and grows it by 2 at left and top, 1 at right and
        // bottom. PS_INSIDEFRAME skips this and keeps the stroke within r.
        const int half = w / 2;
        outer =
            RECT{r.left - half, r.top - half, r.right + (w - 1 - half), r.bottom + (w - 1 - half)};
    }
    const auto spans = RoundRectSpans(outer.left, outer.top, outer.right, outer.bottom, ew, eh);
    COLORREF brushColor = 0;
    const bool brush = BrushColor(d, d.state.brush.get(), &brushColor);
    const uint32_t fill = DevicePixel(d, brushColor);
    const uint32_t stroke = pen ? PenPixel(d) : 0;
    const int rows = int(spans.size());
    for (int i = 0; i < rows; ++i) {
        const int y = outer.top + i;
        // The inside: rows i-w..i+w all cover it, w pixels in from their ends.
        int x0 = spans[size_t(i)].x0, x1 = spans[size_t(i)].x1;
        int in0 = x0 + w, in1 = x1 - w;
        // A pixel is inside only if the rows up to w above and below cover it too, which gives
        // curved edges their stroke thickness. For a 10 x 10 rectangle and w 1, row 0 looks at row
        // -1, has no inside and is stroked whole; row 5 has its inside at 1..9, counted from the
        // left edge.
        for (int k = i - w; k <= i + w; ++k) {
            if (k < 0 || k >= rows) {
                in1 = in0;
                break;
            }
            in0 = std::max(in0, spans[size_t(k)].x0 + w);
            in1 = std::min(in1, spans[size_t(k)].x1 - w);
        }
        // Narrow rows can push the two limits past each other; clamping turns that into an empty
        // inside.
        if (in1 < in0)
            in1 = in0;
        if (brush && in1 > in0)
            c.Span(y, in0, in1, fill);
        if (pen) {
            // With an inside, only the two ends are stroked, so the stroke does not paint over the
            // brush.
            if (in1 > in0) {
                c.Span(y, x0, in0, stroke);
                c.Span(y, in1, x1, stroke);
            } else {
                c.Span(y, x0, x1, stroke);
            }
        }
    }
}

} // namespace

// Thin pens with a line pattern are drawn as a polyline, because SpanShape strokes solid runs and
// knows no pattern. Solid, null, inside-frame and wide pens, or no pen at all, go through
// SpanShape with square corners.
BOOL Rectangle(HDC dc, int left, int top, int right, int bottom) {
    return Draw(dc, [&](DcObject& d, Canvas& c) {
        const RECT r = ToDevice(d, Normalised(left, top, right, bottom));
        if (RectEmpty(r))
            return TRUE;
        const PenObject* pen = d.state.pen.get();
        const bool styled = pen && pen->width <= 1 && pen->Style() != PS_SOLID &&
                            pen->Style() != PS_NULL && pen->Style() != PS_INSIDEFRAME;
        if (!styled) {
            SpanShape(d, c, r, 0, 0);
            return TRUE;
        }
        COLORREF brushColor;
        // The fill stays one pixel inside the box, so the brush does not touch the frame pixels
        // that the patterned line runs on.
        if (BrushColor(d, d.state.brush.get(), &brushColor))
            c.FillRect(RECT{r.left + 1, r.top + 1, r.right - 1, r.bottom - 1},
                       DevicePixel(d, brushColor));
        StrokePolyline(d, c,
                       {{r.left, r.top},
                        {r.right - 1, r.top},
                        {r.right - 1, r.bottom - 1},
                        {r.left, r.bottom - 1}},
                       true);
        return TRUE;
    });
}

BOOL RoundRect(HDC dc, int left, int top, int right, int bottom, int width, int height) {
    return Draw(dc, [&](DcObject& d, Canvas& c) {
        SpanShape(d, c, ToDevice(d, Normalised(left, top, right, bottom)), width, height);
        return TRUE;
    });
}

// The corner ellipse is as large as the box itself, so the four corners meet and no straight side
// remains.
BOOL Ellipse(HDC dc, int left, int top, int right, int bottom) {
    return Draw(dc, [&](DcObject& d, Canvas& c) {
        const RECT r = ToDevice(d, Normalised(left, top, right, bottom));
        SpanShape(d, c, r, r.right - r.left, r.bottom - r.top);
        return TRUE;
    });
}

// Two points enclose no area but are still accepted, since the outline is drawn as well. The brush
// goes first so that the outline lies on top of it.
BOOL Polygon(HDC dc, const POINT* points, int count) {
    if (!points || count < 2)
        return FALSE;
    return Draw(dc, [&](DcObject& d, Canvas& c) {
        std::vector<POINT> device;
        std::vector<PointF> shape;
        for (int i = 0; i < count; ++i) {
            device.push_back(ToDevice(d, points[i].x, points[i].y));
            shape.push_back(PointF{double(device.back().x), double(device.back().y)});
        }
        COLORREF brushColor;
        if (BrushColor(d, d.state.brush.get(), &brushColor))
            FillPolygon(c, shape, DevicePixel(d, brushColor));
        StrokePolyline(d, c, device, true);
        return TRUE;
    });
}

// Uses neither pen nor brush. Because the dots are XORed, drawing the same rectangle a second time
// restores the pixels, which is how a focus frame is removed.
BOOL DrawFocusRect(HDC dc, const RECT* rect) {
    if (!rect)
        return FALSE;
    return Draw(dc, [&](DcObject& d, Canvas& c) {
        const RECT r = ToDevice(d, *rect);
        if (RectEmpty(r))
            return TRUE;
        // Every other pixel of the frame, on the checkerboard of device coordinates.
        auto dot = [&](int x, int y) {
            if (((x + y) & 1) == 0)
                c.XorPixel(x, y, 0x00FFFFFF);
        };
        // This pass owns the corners. In a rectangle one pixel high the bottom row is the top row,
        // and a second XOR would erase the dots just drawn.
        for (int x = r.left; x < r.right; ++x) {
            dot(x, r.top);
            if (r.bottom - 1 > r.top)
                dot(x, r.bottom - 1);
        }
        // Leaves out the first and last rows, already done above, so that no corner is XORed
        // twice. The width test does the same for a one-pixel-wide frame.
        for (int y = r.top + 1; y < r.bottom - 1; ++y) {
            dot(r.left, y);
            if (r.right - 1 > r.left)
                dot(r.right - 1, y);
        }
        return TRUE;
    });
}
