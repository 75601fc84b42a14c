// Stretching, gradients, monochrome conversions and bitmap records.

#include "gdi_test_support.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <unistd.h>

namespace {

// A 4x1 source: red, green, blue, white (alpha ff).
void FillRamp(DibDc& src) {
    // Pixels are 0xAARRGGBB. Four distinct colours let a test tell from one pixel which source
    // column it came from.
    const uint32_t colours[4] = {0xFFFF0000u, 0xFF00FF00u, 0xFF0000FFu, 0xFFFFFFFFu};
    for (int x = 0; x < 4; ++x)
        src.at(x, 0) = colours[x];
}

// One way to stretch the four-pixel ramp: the destination width and the stretch mode. The name
// becomes the suffix of the test's name.
struct StretchCase {
    std::string name;
    int width;
    int mode;
};

class StretchTest : public ::testing::TestWithParam<StretchCase> {};

TEST_P(StretchTest, EndPixelsAreTheSourceEnds) {
    const StretchCase& c = GetParam();
    DibDc src(4, 1), dest(c.width, 1, 0);
    FillRamp(src);
    SetStretchBltMode(dest.dc(), c.mode);
    ASSERT_TRUE(StretchBlt(dest.dc(), 0, 0, c.width, 1, src.dc(), 0, 0, 4, 1, SRCCOPY));
    // At the same width or wider, each end must be an exact copy of the source end. When
    // shrinking, the end pixels may be blends, so just the alpha is checked; every source alpha is
    // ff, so copying and averaging both keep it.
    if (c.width >= 4) {
        EXPECT_EQ(dest.at(0, 0), 0xFFFF0000u);
        EXPECT_EQ(dest.at(c.width - 1, 0), 0xFFFFFFFFu);
    } else {
        EXPECT_EQ(dest.at(0, 0) >> 24, 0xFFu); // alpha survives averaging
    }
}

// 13 is not a multiple of 4, so source pixels get unequal shares of the destination (3.25 on
// average), which exercises the rounding at the ends.
INSTANTIATE_TEST_SUITE_P(Gdi, StretchTest,
                         ::testing::Values(StretchCase{"Up", 13, COLORONCOLOR},
                                           StretchCase{"UpHalftone", 13, HALFTONE},
                                           StretchCase{"Same", 4, HALFTONE},
                                           StretchCase{"Down", 2, COLORONCOLOR},
                                           StretchCase{"DownHalftone", 2, HALFTONE}),
                         [](const auto& info) { return info.param.name; });

TEST(Stretch, HalftoneAveragesAndMirroringReverses) {
    DibDc src(4, 1), dest(2, 1, 0);
    FillRamp(src);
    SetStretchBltMode(dest.dc(), HALFTONE);
    StretchBlt(dest.dc(), 0, 0, 2, 1, src.dc(), 0, 0, 4, 1, SRCCOPY);
    // Each destination pixel covers two source pixels. Red averages (255 + 0) / 2 = 127.5, rounded
    // up to 0x80, and green the same; blue is 0 in both.
    EXPECT_EQ(dest.at(0, 0), 0xFF808000u); // red and green averaged
    SetStretchBltMode(dest.dc(), COLORONCOLOR);
    DibDc mirror(4, 1, 0);
    // A negative width draws leftwards from x = 3 over columns 3 to 0, so the red source start
    // lands in column 3 and the white end in column 0.
    StretchBlt(mirror.dc(), 3, 0, -4, 1, src.dc(), 0, 0, 4, 1, SRCCOPY);
    EXPECT_EQ(mirror.at(0, 0), 0xFFFFFFFFu);
    EXPECT_EQ(mirror.at(3, 0), 0xFFFF0000u);
}

// A fill direction, the pixel to probe and the value expected there.
struct GradientCase {
    std::string name;
    ULONG mode;
    int x, y;
    uint32_t expected;
};

class GradientTest : public ::testing::TestWithParam<GradientCase> {};

TEST_P(GradientTest, EndPixels) {
    const GradientCase& c = GetParam();
    DibDc dib(256, 256, 0);
    // Vertex channels are 16 bits wide with the visible value in the high byte, so 0xFF00 is full
    // intensity. The second vertex lies at 256, one past the last pixel, so full white is never
    // reached.
    TRIVERTEX v[2] = {{0, 0, 0, 0, 0, 0xFF00}, {256, 256, 0xFF00, 0xFF00, 0xFF00, 0xFF00}};
    // Indices into v, not coordinates: the upper left and lower right vertices.
    GRADIENT_RECT g{0, 1};
    ASSERT_TRUE(GradientFill(dib.dc(), v, 2, &g, 1, c.mode));
    EXPECT_EQ(dib.at(c.x, c.y), c.expected) << std::hex << dib.at(c.x, c.y);
}

// A channel at position p is 0xFF00 * p / 256, cut to its high byte. For p = 255 that is 65025 =
// 0xFE01, giving FE; for p = 128 it is 32640 = 0x7F80, giving 7F.
INSTANTIATE_TEST_SUITE_P(
    Gdi, GradientTest,
    ::testing::Values(GradientCase{"HFirst", GRADIENT_FILL_RECT_H, 0, 100, 0xFF000000u},
                      GradientCase{"HLast", GRADIENT_FILL_RECT_H, 255, 100, 0xFFFEFEFEu},
                      GradientCase{"HMiddle", GRADIENT_FILL_RECT_H, 128, 0, 0xFF7F7F7Fu},
                      GradientCase{"VFirst", GRADIENT_FILL_RECT_V, 100, 0, 0xFF000000u},
                      GradientCase{"VLast", GRADIENT_FILL_RECT_V, 100, 255, 0xFFFEFEFEu}),
    [](const auto& info) { return info.param.name; });

TEST(Gradient, BadMeshIndexFails) {
    DibDc dib(4, 4);
    TRIVERTEX v[2] = {};
    // The mesh names vertex 5 while there are two, so the call must fail and not read past the
    // array.
    GRADIENT_RECT g{0, 5};
    EXPECT_FALSE(GradientFill(dib.dc(), v, 2, &g, 1, GRADIENT_FILL_RECT_H));
}

TEST(Monochrome, ColourToMonoByBackgroundAndBack) {
    DibDc colour(4, 1, 0);
    colour.at(0, 0) = 0x00FF00FFu; // magenta: the key
    colour.at(1, 0) = 0x00000000u;
    colour.at(2, 0) = 0x00FFFFFFu;
    HDC monoDc = CreateCompatibleDC(nullptr);
    HBITMAP mono = CreateBitmap(4, 1, 1, 1, nullptr);
    HGDIOBJ old = SelectObject(monoDc, mono);
    BITMAP bm{};
    // GetObjectW returns the number of bytes it stored, so this also confirms that a full BITMAP
    // was filled in.
    ASSERT_EQ(GetObjectW(mono, sizeof bm, &bm), int(sizeof bm));
    EXPECT_EQ(bm.bmBitsPixel, 1);
    // Rows of such a bitmap are padded to 16 bits: four pixels need one byte, rounded up to two.
    EXPECT_EQ(bm.bmWidthBytes, 2);

    // Colour -> mono: the source DC's background colour becomes 1, anything else 0.
    SetBkColor(colour.dc(), RGB(255, 0, 255));
    BitBlt(monoDc, 0, 0, 4, 1, colour.dc(), 0, 0, SRCCOPY);
    BYTE bits[2] = {};
    ASSERT_EQ(GetBitmapBits(mono, 2, bits), 2);
    // The leftmost pixel is the highest bit of the byte, so a mask of 1, 0, 0, 0 reads as 0x80.
    EXPECT_EQ(bits[0], 0x80); // only the magenta pixel

    // Mono -> colour: 0 takes the text colour, 1 the background colour of the destination.
    DibDc out(4, 1, 0);
    SetTextColor(out.dc(), RGB(0, 0, 255));
    SetBkColor(out.dc(), RGB(0, 255, 0));
    BitBlt(out.dc(), 0, 0, 4, 1, monoDc, 0, 0, SRCCOPY);
    // Pixel 0 is a 1 in the mask and takes the green background; pixel 1 is a 0 and takes the blue
    // text colour.
    EXPECT_EQ(out.at(0, 0), 0x0000FF00u);
    EXPECT_EQ(out.at(1, 0), 0x000000FFu);

    // A memory DC with its default bitmap makes monochrome compatible bitmaps (GDI's rule).
    HDC fresh = CreateCompatibleDC(nullptr);
    HBITMAP compatible = CreateCompatibleBitmap(fresh, 8, 8);
    GetObjectW(compatible, sizeof bm, &bm);
    EXPECT_EQ(bm.bmBitsPixel, 1);
    DeleteObject(compatible);
    DeleteDC(fresh);

    EXPECT_FALSE(DeleteObject(mono)); // still selected
    // Selecting the old bitmap again frees mono from the DC, after which the same deletion
    // succeeds.
    SelectObject(monoDc, old);
    EXPECT_TRUE(DeleteObject(mono));
    DeleteDC(monoDc);
}

TEST(Bitmaps, DibSectionIsBottomUpForPositiveHeight) {
    BITMAPINFO info{};
    info.bmiHeader = {sizeof(BITMAPINFOHEADER), 3, 2, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
    uint32_t* bits = nullptr;
    HBITMAP bmp = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, reinterpret_cast<void**>(&bits),
                                   nullptr, 0);
    ASSERT_NE(bmp, nullptr);
    HDC dc = CreateCompatibleDC(nullptr);
    SelectObject(dc, bmp);
    SetPixel(dc, 0, 0, RGB(255, 0, 0)); // top left
    // Rows are three pixels wide and the bottom one comes first, so the top left pixel has index 1
    // * 3 + 0 = 3.
    EXPECT_EQ(bits[3], 0x00FF0000u);    // first pixel of the second row in memory
    // A buffer of DIBSECTION size makes GetObjectW return the section's header and pixel pointer
    // as well as the plain BITMAP part.
    DIBSECTION ds{};
    EXPECT_EQ(GetObjectW(bmp, sizeof ds, &ds), int(sizeof ds));
    EXPECT_EQ(ds.dsBm.bmBits, bits);
    EXPECT_EQ(ds.dsBmih.biHeight, 2);
    EXPECT_EQ(GetObjectType(bmp), DWORD(OBJ_BITMAP));
    EXPECT_EQ(GetObjectType(dc), DWORD(OBJ_MEMDC));
    // The bitmap is still selected here, so the DC goes first; a selected bitmap cannot be
    // deleted.
    DeleteDC(dc);
    DeleteObject(bmp);

    info.bmiHeader.biBitCount = 24; // only 32-bpp sections are made
    EXPECT_EQ(CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, nullptr, nullptr, 0), nullptr);
}

TEST(Bitmaps, CreateDIBitmapConvertsPalettedRows) {
    // Places two palette entries directly behind the header, the layout that the cast to
    // BITMAPINFO below relies on.
    struct {
        BITMAPINFOHEADER h;
        RGBQUAD colors[2];
    } info{{sizeof(BITMAPINFOHEADER), 8, 2, 1, 1, BI_RGB, 0, 0, 0, 2, 0},
           {{0, 0, 255, 0}, {255, 0, 0, 0}}};
    // Eight 1-bit pixels fill one byte and the row is padded to four. 0xF0 means index 1 on the
    // left half and index 0 on the right. RGBQUAD stores blue first, so index 0 is red and index 1
    // is blue.
    const BYTE rows[8] = {0xF0, 0, 0, 0, 0x0F, 0, 0, 0}; // bottom row first
    DibDc screen(1, 1);
    HBITMAP bmp = CreateDIBitmap(screen.dc(), &info.h, CBM_INIT, rows,
                                 reinterpret_cast<BITMAPINFO*>(&info), DIB_RGB_COLORS);
    ASSERT_NE(bmp, nullptr);
    HDC dc = CreateCompatibleDC(nullptr);
    SelectObject(dc, bmp);
    EXPECT_EQ(GetPixel(dc, 0, 0), RGB(255, 0, 0)); // top row = second in memory, index 0
    EXPECT_EQ(GetPixel(dc, 7, 0), RGB(0, 0, 255));
    // The bottom row is 0xF0, so its first pixel has index 1, which is blue.
    EXPECT_EQ(GetPixel(dc, 0, 1), RGB(0, 0, 255));
    DeleteDC(dc);
    DeleteObject(bmp);
}

TEST(Objects, StockObjectsSurviveDeletionAndSelectionReturnsThePrevious) {
    HGDIOBJ white = GetStockObject(WHITE_BRUSH);
    // Deleting a stock object reports success but leaves the object alive, as the type query after
    // it shows.
    EXPECT_TRUE(DeleteObject(white));
    EXPECT_EQ(GetObjectType(white), DWORD(OBJ_BRUSH));
    DibDc dib(2, 2);
    HBRUSH red = CreateSolidBrush(RGB(255, 0, 0));
    // A new DC starts with the white stock brush, so that handle is what the first selection
    // returns.
    EXPECT_EQ(SelectObject(dib.dc(), red), white);
    LOGBRUSH lb{};
    GetObjectW(red, sizeof lb, &lb);
    EXPECT_EQ(lb.lbColor, RGB(255, 0, 0));
    // Takes the red brush out of the DC before it is deleted.
    SelectObject(dib.dc(), white);
    DeleteObject(red);
    EXPECT_EQ(GetSysColor(COLOR_WINDOW), RGB(255, 255, 255));
    EXPECT_EQ(GetSysColor(COLOR_BTNTEXT), RGB(0, 0, 0));
    // MulDiv rounds to the nearest integer: 960 / 72 = 13.33 gives 13. A half goes away from zero,
    // so -1.5 gives -2, and a zero divisor gives -1.
    EXPECT_EQ(MulDiv(10, 96, 72), 13);
    EXPECT_EQ(MulDiv(-3, 1, 2), -2);
    EXPECT_EQ(MulDiv(1, 1, 0), -1);
}

} // namespace

namespace {

TEST(Blit, WithinOneSurfaceScrollsWithoutSmearing) {
    DibDc dib(1, 4, 0);
    for (int y = 0; y < 4; ++y)
        dib.at(0, y) = uint32_t(y + 1);
    // Source rows 0 to 2 overlap destination rows 1 to 3. A plain copy from the top would read row
    // 1 after overwriting it and spread the value 1 over every row below.
    ASSERT_TRUE(BitBlt(dib.dc(), 0, 1, 1, 3, dib.dc(), 0, 0, SRCCOPY)); // down by one row
    EXPECT_EQ(dib.at(0, 1), 1u);
    EXPECT_EQ(dib.at(0, 2), 2u);
    EXPECT_EQ(dib.at(0, 3), 3u);
}

} // namespace

namespace {

// The skins' transparent copy of a bitmap with a key colour, done with a monochrome mask as
// GDI code does it: key pixels leave the destination as it was.
TEST(Monochrome, MaskedCopyLeavesKeyPixelsTransparent) {
    constexpr COLORREF kKey = RGB(255, 0, 255);
    DibDc src(2, 1), dest(2, 1, 0x00123456u);
    src.at(0, 0) = 0x00FF00FFu; // key
    src.at(1, 0) = 0x00ABCDEFu;

    HDC colourDc = CreateCompatibleDC(dest.dc());
    HDC maskDc = CreateCompatibleDC(dest.dc());
    HBITMAP colour = CreateCompatibleBitmap(dest.dc(), 2, 1);
    HBITMAP mask = CreateBitmap(2, 1, 1, 1, nullptr);
    HGDIOBJ oldColour = SelectObject(colourDc, colour);
    HGDIOBJ oldMask = SelectObject(maskDc, mask);
    // Works on a copy, because the key pixels are blackened further down and src should keep its
    // own.
    BitBlt(colourDc, 0, 0, 2, 1, src.dc(), 0, 0, SRCCOPY);
    // Pixels equal to the background colour become 1 in the mask, so the mask here is 1, 0.
    SetBkColor(colourDc, kKey);
    BitBlt(maskDc, 0, 0, 2, 1, colourDc, 0, 0, SRCCOPY);
    // The mask now expands to black for 1 and white for 0. ANDed with the copy, that turns the key
    // pixel into 0 and leaves 0x00ABCDEF as it is.
    SetBkColor(colourDc, RGB(0, 0, 0));
    SetTextColor(colourDc, RGB(255, 255, 255));
    BitBlt(colourDc, 0, 0, 2, 1, maskDc, 0, 0, SRCAND);
    // The opposite colours for the destination: 1 gives white and 0 black. The AND keeps
    // 0x00123456 under the key pixel and clears the second pixel to make room.
    SetBkColor(dest.dc(), RGB(255, 255, 255));
    SetTextColor(dest.dc(), RGB(0, 0, 0));
    BitBlt(dest.dc(), 0, 0, 2, 1, maskDc, 0, 0, SRCAND);
    // Each pixel is now black on one of the two sides, so the OR joins them without mixing:
    // 0x00123456 | 0 and 0 | 0x00ABCDEF.
    BitBlt(dest.dc(), 0, 0, 2, 1, colourDc, 0, 0, SRCPAINT);

    EXPECT_EQ(dest.at(0, 0) & 0x00FFFFFF, 0x00123456u);
    EXPECT_EQ(dest.at(1, 0) & 0x00FFFFFF, 0x00ABCDEFu);
    // Both bitmaps must leave their DCs before they can be deleted.
    SelectObject(colourDc, oldColour);
    SelectObject(maskDc, oldMask);
    DeleteObject(colour);
    DeleteObject(mask);
    DeleteDC(colourDc);
    DeleteDC(maskDc);
}

// Resident memory of the process in bytes (/proc/self/statm).
size_t ResidentBytes() {
    std::ifstream statm("/proc/self/statm");
    // The first two fields of statm are the total and the resident size, both in pages; the first
    // is read just to reach the second. If the file cannot be read the result is 0.
    size_t pages = 0, resident = 0;
    statm >> pages >> resident;
    return resident * size_t(sysconf(_SC_PAGESIZE));
}

// A new DIB section is zeros, and a large one (a window's back buffer) takes its memory only as
// it is drawn: making it writes nothing.
TEST(DibSection, ALargeOneIsZeroAndUntouchedUntilDrawn) {
    constexpr int kSide = 4096; // 64 MB of pixels
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info.bmiHeader.biWidth = kSide;
    info.bmiHeader.biHeight = kSide;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    const size_t before = ResidentBytes();
    void* bits = nullptr;
    HBITMAP bitmap = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    ASSERT_TRUE(bitmap);
    ASSERT_TRUE(bits);
    // The limit is 8 MB against 64 MB of pixels, so clearing the section by writing to it would
    // exceed it, while small unrelated growth does not.
    EXPECT_LT(ResidentBytes() - before, size_t(8) << 20);
    const auto* pixels = static_cast<const uint32_t*>(bits);
    // Looks at the first, middle and last pixel. This comes after the measurement, since touching
    // the pages could itself raise the resident size.
    for (size_t i : {size_t(0), size_t(kSide) * kSide / 2, size_t(kSide) * kSide - 1})
        EXPECT_EQ(pixels[i], 0u) << i;
    static_cast<uint32_t*>(bits)[0] = 0xFF102030u;
    EXPECT_EQ(pixels[0], 0xFF102030u);
    DeleteObject(bitmap);
}

} // namespace
