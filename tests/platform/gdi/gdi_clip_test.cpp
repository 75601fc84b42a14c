// Clipping by regions and rectangles, with viewport origins, SaveDC/RestoreDC.

#include "gdi_test_support.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

// Checks clipping by painting. A table case puts a clip, and in some cases a viewport origin, on a
// fresh 40x40 bitmap; the shared test body then fills far beyond the surface, and the pixels
// listed in the case show where paint got through. A separate test reads the clip back through the
// query functions, which answer in different units: GetClipBox in logical ones, GetClipRgn in
// device ones.
constexpr uint32_t kPaper = 0xFF000000u;
// White with alpha 0, because FillRect clears the alpha byte; comparing with 0xFFFFFFFF would
// fail.
constexpr uint32_t kInk = 0x00FFFFFFu;

struct ClipCase {
    std::string name;
    std::function<void(HDC)> setUp; // clip and origin
    std::vector<POINT> inked;       // device pixels a full fill must reach
    std::vector<POINT> untouched;   // and must not
};

class ClipTest : public ::testing::TestWithParam<ClipCase> {};

TEST_P(ClipTest, FillReachesOnlyTheClip) {
    const ClipCase& c = GetParam();
    DibDc dib(40, 40, kPaper);
    c.setUp(dib.dc());
    // Logical coordinates, wide enough to cover the bitmap under any origin the cases leave set:
    // with origin 5 it still spans -95 to 105 on the device.
    RECT everything{-100, -100, 100, 100};
    FillRect(dib.dc(), &everything, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
    for (POINT p : c.inked)
        EXPECT_EQ(dib.at(p.x, p.y), kInk) << p.x << "," << p.y;
    for (POINT p : c.untouched)
        EXPECT_EQ(dib.at(p.x, p.y), kPaper) << p.x << "," << p.y;
}

const ClipCase kClipCases[] = {
    {"NoClip", [](HDC) {}, {{0, 0}, {39, 39}}, {}},
    {"IntersectClipRect",
     [](HDC dc) { IntersectClipRect(dc, 10, 10, 20, 20); },
     {{10, 10}, {19, 19}},
     {{9, 10}, {20, 19}, {10, 20}}},
    {"ExcludeClipRectCutsAHole",
     [](HDC dc) { ExcludeClipRect(dc, 10, 10, 20, 20); },
     {{9, 9}, {20, 20}, {0, 0}},
     {{10, 10}, {19, 19}}},
    {"SelectClipRgnIsInDeviceUnits",
     [](HDC dc) {
         // The origin is there to be ignored: were the region logical, it would cover 5 to 14 and
         // leave pixel (0, 0) black.
         SetViewportOrgEx(dc, 5, 5, nullptr);
         HRGN r = CreateRectRgn(0, 0, 10, 10);
         SelectClipRgn(dc, r);
         DeleteObject(r); // the DC keeps its own copy
     },
     {{0, 0}, {9, 9}},
     {{10, 10}, {14, 14}}},
    {"IntersectClipRectIsLogical",
     [](HDC dc) {
         SetViewportOrgEx(dc, 5, 5, nullptr);
         // Logical 0 to 10 moves by the origin to device 5 to 15, with the right and bottom edges
         // left out, so 14 is inked and 15 is not.
         IntersectClipRect(dc, 0, 0, 10, 10);
     },
     {{5, 5}, {14, 14}},
     {{4, 4}, {15, 15}}},
    {"ExtSelectClipRgnAnd",
     [](HDC dc) {
         IntersectClipRect(dc, 0, 0, 20, 20);
         HRGN r = CreateRectRgn(10, 10, 30, 30);
         ExtSelectClipRgn(dc, r, RGN_AND);
         DeleteObject(r);
     },
     {{10, 10}, {19, 19}},
     {{5, 5}, {25, 25}}},
    {"TwoRectangleRegion",
     [](HDC dc) {
         HRGN a = CreateRectRgn(0, 0, 5, 5), b = CreateRectRgn(30, 30, 35, 35);
         // The first region is both a source and the result. Pixel (10, 10) lies within the
         // bounding box of the union but in neither rectangle, so clipping to the box alone would
         // fail the case.
         CombineRgn(a, a, b, RGN_OR);
         SelectClipRgn(dc, a);
         DeleteObject(a);
         DeleteObject(b);
     },
     {{0, 0}, {34, 34}},
     {{10, 10}, {5, 5}}},
    {"NullRegionRemovesTheClip",
     [](HDC dc) {
         IntersectClipRect(dc, 0, 0, 5, 5);
         SelectClipRgn(dc, nullptr);
     },
     {{0, 0}, {39, 39}},
     {}},
    {"RestoreDCRestoresClipAndOrigin",
     [](HDC dc) {
         const int saved = SaveDC(dc);
         SetViewportOrgEx(dc, 20, 20, nullptr);
         IntersectClipRect(dc, 0, 0, 1, 1);
         // Must undo both settings. A surviving 1x1 clip at (20, 20) would leave the next
         // intersection empty, and a surviving origin would shift it away from (0, 0).
         RestoreDC(dc, saved);
         IntersectClipRect(dc, 0, 0, 3, 3);
     },
     {{0, 0}, {2, 2}},
     {{20, 20}, {3, 3}}},
    {"NestedSaves",
     [](HDC dc) {
         SaveDC(dc);
         IntersectClipRect(dc, 0, 0, 10, 10);
         SaveDC(dc);
         IntersectClipRect(dc, 0, 0, 2, 2);
         // -1 means the most recent save, so the 2x2 clip goes and the 10x10 one stays: (9, 9) is
         // inked, (10, 10) is not.
         RestoreDC(dc, -1);
     },
     {{9, 9}},
     {{10, 10}}},
};

INSTANTIATE_TEST_SUITE_P(Gdi, ClipTest, ::testing::ValuesIn(kClipCases),
                         [](const auto& info) { return info.param.name; });

TEST(ClipQueries, ClipBoxAndGetClipRgnFollowTheOrigin) {
    DibDc dib(40, 40);
    HRGN out = CreateRectRgn(0, 0, 0, 0);
    EXPECT_EQ(GetClipRgn(dib.dc(), out), 0); // no clip region yet
    RECT box{};
    EXPECT_EQ(GetClipBox(dib.dc(), &box), SIMPLEREGION);
    EXPECT_EQ(box.right, 40);
    SetViewportOrgEx(dib.dc(), 10, 0, nullptr);
    // Device columns 10 to 15, since the origin is already at x = 10. GetClipBox turns them back
    // into logical 0 to 5.
    IntersectClipRect(dib.dc(), 0, 0, 5, 5);
    EXPECT_EQ(GetClipBox(dib.dc(), &box), SIMPLEREGION);
    EXPECT_EQ(box.left, 0);
    EXPECT_EQ(box.right, 5);
    EXPECT_EQ(GetClipRgn(dib.dc(), out), 1);
    RECT device{};
    GetRgnBox(out, &device);
    EXPECT_EQ(device.left, 10); // GetClipRgn gives device units
    POINT origin{};
    GetViewportOrgEx(dib.dc(), &origin);
    EXPECT_EQ(origin.x, 10);
    DeleteObject(out);
}

} // namespace
