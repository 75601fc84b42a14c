// The drawing helpers: alpha kept where the wrappers promise it, nested saves, the scoped DC
// classes and the gradients.
#include "ui/core/resources/DxAlpha.h"
#include "ui/core/resources/DxDC.h"
#include "ui/core/resources/DxGradient.h"
#include "ui/core/resources/canvas.h"
#include "ui/core/resources/headless.h"

#include <gtest/gtest.h>

using namespace ZeDiruvu;
using testdraw::Canvas;

namespace {

// Draws through the Dx helpers into small bitmaps in memory, then reads the pixels or asks GDI
// about the handles left behind. Most tests use a Canvas whose alpha bytes start at a known value,
// so a draw that disturbs them shows up. Alpha protection is a global switch that takes no DC; one
// test turns it off and must turn it on again for those after it. The scoped DC classes are tested
// by ending their block and checking afterwards, because their work is done on destruction.
TEST(Drawing, Dib32HasItsAlphaPreset) {
    Canvas canvas(4, 3, 0xFF);
    // The loop below reads through this pointer, so a failed creation has to end the test here.
    ASSERT_NE(canvas.bits, nullptr);
    DIBSECTION dib = {};
    // GetObjectW reports the full DIBSECTION size only for a DIB section; a device-dependent
    // bitmap would fill just the BITMAP part and return less.
    ASSERT_EQ(GetObjectW(canvas.bitmap, sizeof(dib), &dib), static_cast<int>(sizeof(dib)));
    EXPECT_EQ(dib.dsBmih.biHeight, 3);
    EXPECT_EQ(dib.dsBm.bmBitsPixel, 32);
    // 0xFF000000 is alpha FF over black, so the preset must leave the three colour bytes at zero.
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 4; ++x)
            EXPECT_EQ(canvas.At(x, y), 0xFF000000u);
}

TEST(Drawing, WrappersKeepAlpha) {
    // The lambdas capture nothing, which lets them convert to plain function pointers. `inside` is
    // a pixel that the draw must turn red.
    struct Case {
        const char* name;
        void (*draw)(HDC dc);
        POINT inside;
    } cases[] = {
        {"fill solid",
         [](HDC dc) {
             DxFillSolidRect(dc, RECT{2, 2, 8, 8}, RGB(255, 0, 0));
         },
         {4, 4}},
        {"fill brush",
         [](HDC dc) {
             HBRUSH brush = CreateSolidBrush(RGB(255, 0, 0));
             DxFillRect(dc, RECT{2, 2, 8, 8}, brush);
             DeleteObject(brush);
         },
         {4, 4}},
        {"rectangle",
         [](HDC dc) {
             // The probe for this case is (2, 4), on the left edge, so it checks the outline and
             // says nothing about the interior.
             DxRectangle(dc, RECT{2, 2, 8, 8}, RGB(255, 0, 0), nullptr);
         },
         {2, 4}},
        {"line",
         [](HDC dc) {
             // A pen 3 wide reaches past the row of its end points: rows 4 to 6 are painted, so
             // protecting row 5 alone would fail the alpha check below.
             DxDrawLine(DXLINE{dc, 1, 5, 9, 5, RGB(255, 0, 0), PS_SOLID, 3});
         },
         {4, 5}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new canvas for each case, with the default alpha 0x80, keeps one draw from hiding the
        // damage of another.
        Canvas canvas(10, 10);
        c.draw(canvas.dc);
        EXPECT_EQ(canvas.Colour(c.inside.x, c.inside.y), RGB(255, 0, 0));
        // The whole canvas is scanned, not just the probe, to catch alpha lost beside the shape.
        // ASSERT stops at the first bad pixel instead of reporting up to 100.
        for (int y = 0; y < 10; ++y)
            for (int x = 0; x < 10; ++x)
                ASSERT_EQ(canvas.Alpha(x, y), 0x80) << x << "," << y;
    }
    // Without the protection the plain GDI rule shows: alpha 0 where drawn.
    DxSetAlphaProtect(FALSE);
    Canvas canvas(10, 10);
    DxFillSolidRect(canvas.dc, RECT{2, 2, 8, 8}, RGB(255, 0, 0));
    // Turned on again before the checks, since the switch would otherwise stay off for the tests
    // that follow.
    DxSetAlphaProtect(TRUE);
    EXPECT_EQ(canvas.Alpha(4, 4), 0);
    EXPECT_EQ(canvas.Alpha(0, 0), 0x80);
}

// A monochrome bitmap has no alpha bytes to save: DxSaveAlpha answers FALSE, and the fill must
// still paint.
TEST(Drawing, NonDibBitmapsAreFilledPlainly) {
    HDC dc = CreateCompatibleDC(nullptr);
    HBITMAP mono = CreateBitmap(8, 8, 1, 1, nullptr);
    HGDIOBJ old = SelectObject(dc, mono);
    CDxAlphaBackup backup;
    EXPECT_FALSE(DxSaveAlpha(dc, RECT{0, 0, 4, 4}, backup));
    EXPECT_NE(DxFillSolidRect(dc, RECT{0, 0, 4, 4}, RGB(255, 255, 255)), 0);
    // White is one of the two colours this bitmap can hold, so it reads back exactly.
    EXPECT_EQ(GetPixel(dc, 1, 1), RGB(255, 255, 255));
    // GDI does not delete a bitmap that is still selected into a DC, hence the old one goes back
    // first.
    SelectObject(dc, old);
    DeleteObject(mono);
    DeleteDC(dc);
}

TEST(Drawing, SavesNestAndClip) {
    Canvas canvas(300, 300, 0x10);
    CDxAlphaBackup outer, inner;
    // The request sticks out on all four sides and is cut to the bitmap, leaving 0, 0, 300, 300
    // and one buffer entry per pixel.
    ASSERT_TRUE(DxSaveAlpha(canvas.dc, RECT{-10, -20, 400, 400}, outer));
    EXPECT_EQ(outer.rect.left, 0);
    EXPECT_EQ(outer.rect.top, 0);
    EXPECT_EQ(outer.rect.right, 300);
    EXPECT_EQ(outer.rect.bottom, 300);
    EXPECT_EQ(outer.buffer.size(), 300u * 300u);
    // Alpha is changed between the two saves, so each backup holds its own value for (5, 5): 0x10
    // in `outer`, 0x20 in `inner`.
    canvas.At(5, 5) = 0x20000000;
    ASSERT_TRUE(DxSaveAlpha(canvas.dc, RECT{0, 0, 10, 10}, inner));
    canvas.At(5, 5) = 0x30000000;
    // Saves are undone innermost first: 0x30 goes back to 0x20 here, then to 0x10 with `outer`.
    // The other order would leave 0x20. A restore also empties the buffer.
    DxRestoreAlpha(canvas.dc, inner);
    EXPECT_EQ(canvas.Alpha(5, 5), 0x20);
    EXPECT_TRUE(inner.buffer.empty());
    DxRestoreAlpha(canvas.dc, outer);
    EXPECT_EQ(canvas.Alpha(5, 5), 0x10);
    EXPECT_TRUE(outer.buffer.empty());
    // The viewport origin moves the saved area into bitmap coordinates.
    SetViewportOrgEx(canvas.dc, 100, 50, nullptr);
    CDxAlphaBackup moved;
    ASSERT_TRUE(DxSaveAlpha(canvas.dc, RECT{0, 0, 10, 10}, moved));
    EXPECT_EQ(moved.rect.left, 100);
    EXPECT_EQ(moved.rect.top, 50);
    // At() indexes the bitmap directly and ignores the viewport origin, so logical (5, 5) is
    // addressed as (105, 55).
    canvas.At(105, 55) = 0;
    DxRestoreAlpha(canvas.dc, moved);
    EXPECT_EQ(canvas.Alpha(105, 55), 0x10);
}

TEST(Drawing, OnlyTheClippedPartIsSavedAndAFillKeepsAlphaInsideIt) {
    Canvas canvas(200, 100, 0x40);
    IntersectClipRect(canvas.dc, 20, 10, 30, 40);
    CDxAlphaBackup backup;
    ASSERT_TRUE(DxSaveAlpha(canvas.dc, RECT{0, 0, 200, 100}, backup));
    EXPECT_EQ(backup.rect.left, 20);
    EXPECT_EQ(backup.rect.bottom, 40);
    // The clip is 10 wide and 30 high, so 300 entries are saved instead of the 20000 of the whole
    // canvas.
    EXPECT_EQ(backup.buffer.size(), 10u * 30u);
    DxRestoreAlpha(canvas.dc, backup);
    DxFillSolidRect(canvas.dc, RECT{0, 0, 200, 100}, RGB(0, 0, 255));
    EXPECT_EQ(canvas.Colour(25, 20), RGB(0, 0, 255));
    EXPECT_EQ(canvas.Alpha(25, 20), 0x40);
    EXPECT_EQ(canvas.Colour(100, 50), RGB(0, 0, 0)) << "outside the clip nothing changes";
    EXPECT_EQ(canvas.Alpha(100, 50), 0x40);
}

TEST(Drawing, TopDownRowsAreRestoredInPlace) {
    HDC dc = CreateCompatibleDC(nullptr);
    BITMAPINFO info = {};
    // A negative height makes the DIB top-down: bits[0] is the top left pixel, unlike in Canvas.
    info.bmiHeader = {sizeof(BITMAPINFOHEADER), 4, -4, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
    uint32_t* bits = nullptr;
    HBITMAP bitmap =
        CreateDIBSection(dc, &info, DIB_RGB_COLORS, reinterpret_cast<void**>(&bits), nullptr, 0);
    ASSERT_NE(bits, nullptr);
    HGDIOBJ old = SelectObject(dc, bitmap);
    // Every pixel gets its own alpha, 0 to 15. The fill covers the top two rows, 0 to 7; a restore
    // that took the rows as bottom-up would mix them with 8 to 15.
    for (int i = 0; i < 16; ++i)
        bits[i] = static_cast<uint32_t>(i) << 24;
    DxFillSolidRect(dc, RECT{0, 0, 4, 2}, RGB(0, 0, 255));
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(bits[i] >> 24, static_cast<uint32_t>(i)) << i;
    // Blue is the low byte of a DIB pixel, whereas in a COLORREF it is the third.
    EXPECT_EQ(bits[0] & 0xFFFFFF, 0x0000FFu);
    SelectObject(dc, old);
    DeleteObject(bitmap);
    DeleteDC(dc);
}

TEST(Drawing, RisingDiagonal) {
    Canvas canvas(12, 12);
    DxDrawLine(DXLINE{canvas.dc, 0, 10, 10, 0, RGB(0, 255, 0), PS_SOLID, 1});
    // The line runs where x + y is 10. Its end points are left out, as GDI does not paint the last
    // point of a line.
    for (int i = 1; i < 10; ++i)
        EXPECT_EQ(canvas.Colour(i, 10 - i), RGB(0, 255, 0)) << i;
    // (0, 0) and (10, 10) are the ends of the falling diagonal, which would appear if the end
    // points were sorted into a top left and bottom right corner.
    EXPECT_NE(canvas.Colour(0, 0), RGB(0, 255, 0));
    EXPECT_NE(canvas.Colour(10, 10), RGB(0, 255, 0));
    EXPECT_EQ(canvas.Alpha(5, 5), 0x80);
}

TEST(Drawing, EmptyTextMeasuresNothing) {
    Canvas canvas(10, 10);
    // Non-zero values, so that the zeros below prove the rectangle was written and not merely left
    // alone.
    RECT rect = {3, 4, 50, 60};
    EXPECT_EQ(DxDrawText(canvas.dc, L"", -1, &rect, DT_CALCRECT), 0);
    EXPECT_EQ(rect.left, 0);
    EXPECT_EQ(rect.right, 0);
    EXPECT_EQ(rect.bottom, 0);
    RECT calc = {0, 0, 0, 0};
    EXPECT_GT(DxDrawText(canvas.dc, L"Text", -1, &calc, DT_CALCRECT | DT_SINGLELINE), 0);
    EXPECT_GT(calc.right, 0);
}

TEST(Drawing, MemDcDeletesTheBitmapItOwns) {
    Canvas canvas(4, 4);
    HBITMAP owned;
    {
        CDxMemDC memory(canvas.dc, RECT{0, 0, 8, 8});
        owned = static_cast<HBITMAP>(GetCurrentObject(memory, OBJ_BITMAP));
        EXPECT_EQ(GetObjectType(owned), static_cast<DWORD>(OBJ_BITMAP));
    }
    // GetObjectType gives 0 for a handle that no longer exists, which shows that the bitmap went
    // with the DC.
    EXPECT_EQ(GetObjectType(owned), 0u);
    // Taken out, it belongs to the caller.
    HBITMAP taken;
    {
        CDxMemDC memory(canvas.dc, RECT{0, 0, 8, 8});
        // Selecting null hands out the current bitmap and ends the DC's ownership, so the test has
        // to delete it.
        taken = memory.SelectBitmap(nullptr);
        EXPECT_NE(taken, nullptr);
    }
    EXPECT_EQ(GetObjectType(taken), static_cast<DWORD>(OBJ_BITMAP));
    DeleteObject(taken);
    // A borrowed bitmap survives.
    HBITMAP borrowed = CreateCompatibleBitmap(canvas.dc, 4, 4);
    ASSERT_NE(borrowed, nullptr);
    { CDxMemDC memory(canvas.dc, borrowed); }
    EXPECT_EQ(GetObjectType(borrowed), static_cast<DWORD>(OBJ_BITMAP));
    DeleteObject(borrowed);
}

TEST(Drawing, FontDcRestoresWhatWasThere) {
    Canvas canvas(4, 4);
    HGDIOBJ font = GetCurrentObject(canvas.dc, OBJ_FONT);
    SetTextColor(canvas.dc, RGB(1, 2, 3));
    HFONT a = static_cast<HFONT>(GetStockObject(ANSI_VAR_FONT));
    HFONT b = static_cast<HFONT>(GetStockObject(SYSTEM_FONT));
    {
        CDxFontDC scoped(canvas.dc, a, RGB(9, 9, 9));
        // Several selections in one scope: the destructor must return to the font and colour found
        // at construction, not to those before the last Select.
        scoped.Select(b, RGB(7, 7, 7));
        scoped.Select(a, RGB(8, 8, 8));
        EXPECT_EQ(GetTextColor(canvas.dc), RGB(8, 8, 8));
    }
    EXPECT_EQ(GetCurrentObject(canvas.dc, OBJ_FONT), font);
    EXPECT_EQ(GetTextColor(canvas.dc), RGB(1, 2, 3));
}

TEST(Drawing, BufferDcsCopyThemselvesOut) {
    Canvas canvas(20, 20);
    {
        CDxBufferDC buffer(canvas.dc, RECT{5, 5, 15, 15});
        // The fill is larger than the buffer, yet only 5 to 14 in each direction may reach the
        // canvas.
        DxFillSolidRect(buffer, RECT{0, 0, 20, 20}, RGB(255, 0, 0));
    }
    EXPECT_EQ(canvas.Colour(5, 5), RGB(255, 0, 0));
    EXPECT_EQ(canvas.Colour(14, 14), RGB(255, 0, 0));
    EXPECT_NE(canvas.Colour(4, 4), RGB(255, 0, 0));
    {
        CDxBufferDCEx buffer(canvas.dc, 2, 2, 4, 4);
        // The fill ends before 4, so (3, 3) turns blue and (4, 4) must not.
        DxFillSolidRect(buffer, RECT{2, 2, 4, 4}, RGB(0, 0, 255));
    }
    EXPECT_EQ(canvas.Colour(2, 2), RGB(0, 0, 255));
    EXPECT_EQ(canvas.Colour(3, 3), RGB(0, 0, 255));
    EXPECT_NE(canvas.Colour(4, 4), RGB(0, 0, 255));
}

TEST(Drawing, GradientEnds) {
    Canvas canvas(20, 20);
    DxGradientV(canvas.dc, RECT{0, 0, 20, 20}, RGB(0, 0, 0), RGB(0, 0, 250));
    // The bounds are loose because the ends may be drawn in steps; the check on rows 5 and 15
    // fixes the direction.
    EXPECT_LE(GetBValue(canvas.Colour(10, 0)), 15);
    EXPECT_GE(GetBValue(canvas.Colour(10, 19)), 230);
    EXPECT_LT(GetBValue(canvas.Colour(10, 5)), GetBValue(canvas.Colour(10, 15)));
    DxGradientH(canvas.dc, RECT{0, 0, 20, 20}, RGB(250, 0, 0), RGB(0, 0, 0));
    EXPECT_GE(GetRValue(canvas.Colour(0, 10)), 230);
    EXPECT_LE(GetRValue(canvas.Colour(19, 10)), 15);
    // Two bands: black to red over 10 pixels, then red to green.
    const DXGRADIENTSTOP stops[] = {{0, RGB(0, 0, 0)}, {10, RGB(255, 0, 0)}, {10, RGB(0, 255, 0)}};
    // Each stop counts from the one before, so the colours lie at 0, 10 and 20. Row 10 is the
    // seam, where red is at its fullest.
    DxGradientFillV(canvas.dc, RECT{0, 0, 20, 20}, stops, 3);
    EXPECT_LE(GetRValue(canvas.Colour(5, 0)), 30);
    EXPECT_GE(GetRValue(canvas.Colour(5, 10)), 220);
    EXPECT_GE(GetGValue(canvas.Colour(5, 19)), 220);
}

} // namespace
