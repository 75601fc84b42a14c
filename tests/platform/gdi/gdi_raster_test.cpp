// What each primitive and blit leaves in a pixel, alpha byte included: plain primitives write
// alpha 0, blits copy all four bytes, AlphaBlend blends premultiplied pixels.

#include "gdi_test_support.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace {

// Draws one thing per case into a fresh 20x20 bitmap and compares one probed pixel, as a whole
// 32-bit word, with the expected value. A second bitmap filled with kSource feeds the blits, and
// the other cases ignore it. Many probes sit right at an edge, so a shape that is one pixel too
// large or too small is noticed. The background is opaque, which makes a write of alpha 0 visible
// in the result.
constexpr uint32_t kBackground = 0xFF112233u;
// Red is larger than alpha, so as a premultiplied pixel it overflows when blended, which makes the
// blend case exercise saturation.
constexpr uint32_t kSource = 0x80FF0000u; // a source pixel with its own alpha

struct PixelCase {
    std::string name;
    std::function<void(HDC dest, HDC src)> draw;
    int x, y;
    uint32_t expected;
};

// GoogleTest finds this overload by argument-dependent lookup and uses it to show the parameter by
// name instead of as raw bytes.
void PrintTo(const PixelCase& c, std::ostream* os) {
    *os << c.name;
}

class PixelAfterDrawing : public ::testing::TestWithParam<PixelCase> {};

TEST_P(PixelAfterDrawing, HasTheExpectedBgraWord) {
    const PixelCase& c = GetParam();
    // Both bitmaps are made anew for each case, so pens, brushes and modes a case selects do not
    // carry over to the next.
    DibDc dest(20, 20, kBackground);
    DibDc src(20, 20, kSource);
    c.draw(dest.dc(), src.dc());
    EXPECT_EQ(dest.at(c.x, c.y), c.expected) << std::hex << dest.at(c.x, c.y);
}

HBRUSH Red() {
    // Created on the first call and shared by all later ones, so a case must not delete it.
    static HBRUSH brush = CreateSolidBrush(RGB(255, 0, 0));
    return brush;
}

const PixelCase kCases[] = {
    {"FillRect",
     [](HDC d, HDC) {
         RECT r{2, 2, 10, 10};
         FillRect(d, &r, Red());
     },
     5, 5, 0x00FF0000u},
    {"FillRectSystemColourIndex",
     [](HDC d, HDC) {
         RECT r{2, 2, 10, 10};
         // FillRect also accepts a system colour index plus one in place of a brush handle; the
         // one is added so that index 0 does not look like a null handle.
         FillRect(d, &r, reinterpret_cast<HBRUSH>(COLOR_INFOBK + 1));
     },
     5, 5, 0x00FFFFE1u},
    {"FillRectLeavesRightEdge",
     [](HDC d, HDC) {
         RECT r{2, 2, 10, 10};
         // The right edge is exclusive: columns 2 to 9 are filled and the probe at 10 keeps the
         // background.
         FillRect(d, &r, Red());
     },
     10, 5, kBackground},
    {"RectangleBorderIsPen",
     [](HDC d, HDC) {
         SelectObject(d, Red());
         // No pen is selected, so the border comes from the black pen a new DC starts with. The
         // probe at x = 2 is on the left border.
         Rectangle(d, 2, 2, 10, 10);
     },
     2, 5, 0x00000000u},
    {"RectangleInsideIsBrush",
     [](HDC d, HDC) {
         SelectObject(d, Red());
         Rectangle(d, 2, 2, 10, 10);
     },
     5, 5, 0x00FF0000u},
    {"RectangleExcludesRightEdge", [](HDC d, HDC) { Rectangle(d, 2, 2, 10, 10); }, 10, 5,
     kBackground},
    {"RectangleNullPenFillsOneLess",
     [](HDC d, HDC) {
         SelectObject(d, GetStockObject(NULL_PEN));
         SelectObject(d, Red());
         // Without a pen the shape loses its last column and row: the fill covers 2 to 8, and
         // column 9, where the border would be, stays untouched.
         Rectangle(d, 2, 2, 10, 10);
     },
     9, 5, kBackground},
    {"RectangleNullBrushKeepsInside",
     [](HDC d, HDC) {
         SelectObject(d, GetStockObject(NULL_BRUSH));
         Rectangle(d, 2, 2, 10, 10);
     },
     5, 5, kBackground},
    {"RoundRectInside",
     [](HDC d, HDC) {
         SelectObject(d, Red());
         RoundRect(d, 2, 2, 18, 18, 6, 6);
     },
     10, 10, 0x00FF0000u},
    {"RoundRectCornerUntouched",
     [](HDC d, HDC) {
         SelectObject(d, Red());
         // The 8x8 corner ellipse cuts the corner off, so the pixel at (2, 2) belongs to neither
         // border nor fill.
         RoundRect(d, 2, 2, 18, 18, 8, 8);
     },
     2, 2, kBackground},
    {"EllipseCentre",
     [](HDC d, HDC) {
         SelectObject(d, Red());
         Ellipse(d, 0, 0, 20, 20);
     },
     10, 10, 0x00FF0000u},
    {"PolygonInside",
     [](HDC d, HDC) {
         SelectObject(d, Red());
         // Polygon joins the last point to the first. At the probed row, y = 6, the triangle
         // reaches from about x = 4 to x = 16, so x = 10 is well inside.
         POINT p[] = {{2, 2}, {18, 2}, {10, 18}};
         Polygon(d, p, 3);
     },
     10, 6, 0x00FF0000u},
    {"LineToPixel",
     [](HDC d, HDC) {
         MoveToEx(d, 0, 4, nullptr);
         LineTo(d, 10, 4);
     },
     5, 4, 0x00000000u},
    {"LineToLeavesLastPixel",
     [](HDC d, HDC) {
         MoveToEx(d, 0, 4, nullptr);
         // LineTo stops short of its end point: columns 0 to 9 are drawn and column 10 is not.
         LineTo(d, 10, 4);
     },
     10, 4, kBackground},
    {"DotPenGapWithTransparentBackground",
     [](HDC d, HDC) {
         SelectObject(d, CreatePen(PS_DOT, 1, RGB(255, 0, 0)));
         // In transparent mode the gaps between dots are left alone; x = 4 falls in such a gap.
         SetBkMode(d, TRANSPARENT);
         MoveToEx(d, 0, 4, nullptr);
         LineTo(d, 12, 4);
     },
     4, 4, kBackground},
    {"DotPenGapWithOpaqueBackground",
     [](HDC d, HDC) {
         SelectObject(d, CreatePen(PS_DOT, 1, RGB(255, 0, 0)));
         // The background mode is not changed here, and a new DC starts as OPAQUE, so the gaps are
         // painted in this colour.
         SetBkColor(d, RGB(0, 0, 255));
         MoveToEx(d, 0, 4, nullptr);
         LineTo(d, 12, 4);
     },
     4, 4, 0x000000FFu},
    {"DotPenDot",
     [](HDC d, HDC) {
         SelectObject(d, CreatePen(PS_DOT, 1, RGB(255, 0, 0)));
         MoveToEx(d, 0, 4, nullptr);
         LineTo(d, 12, 4);
     },
     7, 4, 0x00FF0000u},
    {"GeometricFlatCapWidth",
     [](HDC d, HDC) {
         LOGBRUSH lb{BS_SOLID, RGB(255, 0, 0), 0};
         SelectObject(d,
                      ExtCreatePen(PS_GEOMETRIC | PS_ENDCAP_FLAT | PS_SOLID, 4, &lb, 0, nullptr));
         MoveToEx(d, 4, 10, nullptr);
         // The 4-pixel width is centred on y = 10 and covers rows 8 to 11, so the probe at y = 8
         // tests the topmost row.
         LineTo(d, 16, 10);
     },
     10, 8, 0x00FF0000u},
    {"GeometricFlatCapNoOverhang",
     [](HDC d, HDC) {
         LOGBRUSH lb{BS_SOLID, RGB(255, 0, 0), 0};
         SelectObject(d,
                      ExtCreatePen(PS_GEOMETRIC | PS_ENDCAP_FLAT | PS_SOLID, 4, &lb, 0, nullptr));
         MoveToEx(d, 4, 10, nullptr);
         // A flat cap ends exactly at the start point, x = 4. A round or square cap would reach
         // back about half the width and colour x = 3.
         LineTo(d, 16, 10);
     },
     3, 10, kBackground},
    {"PatBltPatCopy",
     [](HDC d, HDC) {
         SelectObject(d, Red());
         PatBlt(d, 0, 0, 5, 5, PATCOPY);
     },
     1, 1, 0x00FF0000u},
    {"DrawFocusRectXorsKeepingAlpha",
     [](HDC d, HDC) {
         RECT r{2, 2, 10, 10};
         // The dots are XORed with white, in the colour bytes only: 0x112233 becomes 0xEEDDCC
         // while alpha stays 0xFF. Drawing the same rectangle a second time would therefore erase
         // it.
         DrawFocusRect(d, &r);
     },
     2, 2, 0xFFEEDDCCu},
    {"DrawFocusRectSkipsOddPixels",
     [](HDC d, HDC) {
         RECT r{2, 2, 10, 10};
         // The dots alternate from pixel to pixel: (2, 2) is inverted in the case above, and its
         // neighbour (3, 2) is skipped.
         DrawFocusRect(d, &r);
     },
     3, 2, kBackground},
    {"DrawEdgeRaisedOuterTopLeft",
     [](HDC d, HDC) {
         RECT r{2, 2, 12, 12};
         DrawEdge(d, &r, EDGE_RAISED, BF_RECT | BF_MIDDLE);
     },
     2, 5, 0x00E3E3E3u},
    {"DrawEdgeSunkenInnerBottomRight",
     [](HDC d, HDC) {
         RECT r{2, 2, 12, 12};
         // The right edge 12 is exclusive, so the outer ring is at x = 11 and the probe at x = 10
         // reads the inner one.
         DrawEdge(d, &r, EDGE_SUNKEN, BF_RECT);
     },
     10, 5, 0x00E3E3E3u},
    {"DrawEdgeMiddleIsButtonFace",
     [](HDC d, HDC) {
         RECT r{2, 2, 12, 12};
         // BF_MIDDLE is what fills the inside; the two edge rings alone would not reach (6, 6).
         DrawEdge(d, &r, EDGE_RAISED, BF_RECT | BF_MIDDLE);
     },
     6, 6, 0x00F0F0F0u},
    {"SetPixel", [](HDC d, HDC) { SetPixel(d, 3, 3, RGB(1, 2, 3)); }, 3, 3, 0x00010203u},
    {"BitBltCopiesAlpha", [](HDC d, HDC s) { BitBlt(d, 0, 0, 10, 10, s, 0, 0, SRCCOPY); }, 5, 5,
     kSource},
    {"StretchBltCopiesAlpha",
     [](HDC d, HDC s) { StretchBlt(d, 0, 0, 20, 20, s, 0, 0, 5, 5, SRCCOPY); }, 15, 15, kSource},
    {"BitBltSrcAnd", [](HDC d, HDC s) { BitBlt(d, 0, 0, 10, 10, s, 0, 0, SRCAND); }, 5, 5,
     kBackground& kSource},
    {"BitBltSrcPaint", [](HDC d, HDC s) { BitBlt(d, 0, 0, 10, 10, s, 0, 0, SRCPAINT); }, 5, 5,
     kBackground | kSource},
    {"BitBltDstInvert", [](HDC d, HDC s) { BitBlt(d, 0, 0, 10, 10, s, 0, 0, DSTINVERT); }, 5, 5,
     ~kBackground},
    {"TransparentBltSkipsKey",
     [](HDC d, HDC s) { TransparentBlt(d, 0, 0, 10, 10, s, 0, 0, 10, 10, RGB(255, 0, 0)); }, 5, 5,
     kBackground},
    {"TransparentBltCopiesOthers",
     [](HDC d, HDC s) { TransparentBlt(d, 0, 0, 10, 10, s, 0, 0, 10, 10, RGB(0, 0, 1)); }, 5, 5,
     kSource},
    {"AlphaBlendPremultiplied",
     [](HDC d, HDC s) {
         // Green, for example, is 0 + 34 * 127 / 255, about 17 or 0x11, and alpha is 128 + 127 =
         // 255. Red would be 255 + 8 and is held at 255.
         BLENDFUNCTION bf{AC_SRC_OVER, 0, 255, AC_SRC_ALPHA};
         AlphaBlend(d, 0, 0, 10, 10, s, 0, 0, 10, 10, bf);
     },
     // source + destination * (255 - 128) / 255 per channel, red saturating
     5, 5, 0xFFFF1119u},
    {"AlphaBlendConstantAlphaOnly",
     [](HDC d, HDC s) {
         // Without AC_SRC_ALPHA the source's own alpha of 0x80 is ignored. The constant 255 then
         // replaces the destination completely, and the result comes out with alpha 0xFF.
         BLENDFUNCTION bf{AC_SRC_OVER, 0, 255, 0};
         AlphaBlend(d, 0, 0, 10, 10, s, 0, 0, 10, 10, bf);
     },
     5, 5, 0xFFFF0000u},
    {"AlphaBlendOutsideSourceFails",
     [](HDC d, HDC s) {
         BLENDFUNCTION bf{AC_SRC_OVER, 0, 255, 0};
         // The source rectangle would reach 15 + 10 = 25 in a bitmap 20 wide. The call must refuse
         // as a whole rather than copy the part that exists, so the probe expects the background.
         EXPECT_FALSE(AlphaBlend(d, 0, 0, 10, 10, s, 15, 15, 10, 10, bf));
     },
     5, 5, kBackground},
    {"GradientWritesVertexAlpha",
     [](HDC d, HDC) {
         // Vertex channels are 16 bits wide and the high byte ends up in the pixel: 0xFF00 gives
         // 0xFF and 0x8000 gives 0x80. Both ends have the same colour, so the probe does not
         // depend on interpolation.
         TRIVERTEX v[2] = {{0, 0, 0xFF00, 0, 0, 0x8000}, {20, 20, 0xFF00, 0, 0, 0x8000}};
         GRADIENT_RECT g{0, 1};
         GradientFill(d, v, 2, &g, 1, GRADIENT_FILL_RECT_H);
     },
     5, 5, 0x80FF0000u},
};

INSTANTIATE_TEST_SUITE_P(Gdi, PixelAfterDrawing, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return info.param.name; });

} // namespace
