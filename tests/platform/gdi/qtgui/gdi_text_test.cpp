// Text measuring and drawing with a pinned font: relations that hold whatever the exact glyphs.

#include "offscreen_env.h"
#include "platform/gdi/gdi_test_support.h"

#include <gtest/gtest.h>

#include <cwchar>
#include <string>
#include <thread>
#include <vector>

namespace {

// Measures and draws text, then compares results with each other instead of with stored pictures,
// so the tests do not depend on exact glyph shapes. The fixture selects a known font into a
// canvas, and tests look for ink as pixels that differ from kPaper. Paper has alpha 0xFF while GDI
// writes alpha 0, so even white drawing counts as ink. Later tests compare whole bitmaps, to see
// whether a deleted font or a parallel thread influences what is drawn.
constexpr uint32_t kPaper = 0xFFFFFFFFu;

class TextTest : public ::testing::Test {
protected:
    void SetUp() override {
        LOGFONTW lf{};
        // A negative height asks for the size of the characters without internal leading; a
        // positive one would mean the whole cell.
        lf.lfHeight = -14;
        lf.lfWeight = FW_NORMAL;
        std::wcscpy(lf.lfFaceName, L"DejaVu Sans");
        font = CreateFontIndirectW(&lf);
        old = SelectObject(canvas.dc(), font);
        // Otherwise each text call would also paint its background box, and Inked() would measure
        // that box instead of the glyphs.
        SetBkMode(canvas.dc(), TRANSPARENT);
    }
    void TearDown() override {
        // The font has to leave the DC before it is deleted; the canvas itself is destroyed later,
        // with the fixture.
        SelectObject(canvas.dc(), old);
        DeleteObject(font);
    }
    SIZE Extent(const wchar_t* text) {
        SIZE s{};
        EXPECT_TRUE(GetTextExtentPoint32W(canvas.dc(), text, int(std::wcslen(text)), &s));
        return s;
    }
    // The box around every pixel that is no longer paper; empty when nothing was drawn.
    RECT Inked() {
        // Starts inside out, so the first ink pixel sets all four sides. If there is none, left
        // stays at the canvas width and right at 0, which is why callers test left < right.
        RECT box{canvas.width(), canvas.height(), 0, 0};
        for (int y = 0; y < canvas.height(); ++y)
            for (int x = 0; x < canvas.width(); ++x)
                if (canvas.at(x, y) != kPaper) {
                    box.left = std::min<LONG>(box.left, x);
                    box.top = std::min<LONG>(box.top, y);
                    // One past the pixel, so right and bottom are exclusive as in other RECTs.
                    box.right = std::max<LONG>(box.right, x + 1);
                    box.bottom = std::max<LONG>(box.bottom, y + 1);
                }
        return box;
    }

    DibDc canvas{300, 120, kPaper};
    HFONT font = nullptr;
    HGDIOBJ old = nullptr;
};

TEST_F(TextTest, LongerTextIsWiderAndHeightIsTheCellHeight) {
    const SIZE a = Extent(L"Hello");
    const SIZE b = Extent(L"Hello, world");
    EXPECT_GT(a.cx, 0);
    EXPECT_GT(b.cx, a.cx);
    TEXTMETRICW tm{};
    ASSERT_TRUE(GetTextMetricsW(canvas.dc(), &tm));
    EXPECT_EQ(a.cy, tm.tmHeight);
    EXPECT_EQ(tm.tmHeight, tm.tmAscent + tm.tmDescent);
    // The cell holds the 14 pixel characters plus any internal leading, so it cannot be smaller.
    EXPECT_GE(tm.tmHeight, 14);
    EXPECT_EQ(tm.tmWeight, FW_NORMAL);
    // Extents add up (no kerning), as GDI's do.
    EXPECT_EQ(Extent(L"AV").cx, Extent(L"A").cx + Extent(L"V").cx);
}

TEST_F(TextTest, BoldIsAtLeastAsWideAndTheFontReadsBack) {
    LOGFONTW lf{};
    ASSERT_EQ(GetObjectW(font, sizeof lf, &lf), int(sizeof lf));
    EXPECT_EQ(lf.lfHeight, -14);
    EXPECT_STREQ(lf.lfFaceName, L"DejaVu Sans");
    const SIZE normal = Extent(L"Caption");
    // Changes the description that was read back, so the two fonts differ in weight alone.
    lf.lfWeight = FW_BOLD;
    HFONT bold = CreateFontIndirectW(&lf);
    SelectObject(canvas.dc(), bold);
    EXPECT_GE(Extent(L"Caption").cx, normal.cx);
    EXPECT_EQ(GetCurrentObject(canvas.dc(), OBJ_FONT), bold);
    SelectObject(canvas.dc(), font);
    DeleteObject(bold);
}

TEST_F(TextTest, MissingAndSystemFacesFallBackToAFont) {
    // None of these faces has to be installed. Whatever font is substituted must still measure
    // Latin and Chinese text and report a face name.
    for (const wchar_t* face : {L"Tahoma", L"宋体", L"No Such Face 123"}) {
        LOGFONTW lf{};
        lf.lfHeight = -12;
        std::wcscpy(lf.lfFaceName, face);
        HFONT f = CreateFontIndirectW(&lf);
        SelectObject(canvas.dc(), f);
        EXPECT_GT(Extent(L"中文 text").cx, 0) << face;
        wchar_t real[LF_FACESIZE] = {};
        EXPECT_GT(GetTextFaceW(canvas.dc(), LF_FACESIZE, real), 0) << face;
        SelectObject(canvas.dc(), font);
        DeleteObject(f);
    }
}

TEST_F(TextTest, CalcRectThenDrawingStaysInside) {
    const wchar_t* text = L"A caption that wraps over a few lines of text";
    // Wrapping uses the width of 100; the height starts at zero because DT_CALCRECT works out the
    // bottom itself.
    RECT r{10, 10, 110, 10};
    const int height = DrawTextW(canvas.dc(), text, -1, &r, DT_CALCRECT | DT_WORDBREAK);
    EXPECT_GT(height, Extent(L"A").cy); // more than one line
    EXPECT_EQ(r.bottom - r.top, height);
    EXPECT_LE(r.right - r.left, 100);
    // DT_NOCLIP matters here: with clipping on, text that overran the measured rectangle would be
    // cut off and the checks below could not notice.
    DrawTextW(canvas.dc(), text, -1, &r, DT_WORDBREAK | DT_NOCLIP);
    const RECT ink = Inked();
    ASSERT_LT(ink.left, ink.right);
    // One pixel of slack on the sides, as a glyph may reach slightly beyond its advance width.
    EXPECT_GE(ink.left, r.left - 1);
    EXPECT_LE(ink.right, r.right + 1);
    EXPECT_GE(ink.top, r.top);
    EXPECT_LE(ink.bottom, r.bottom);
}

TEST_F(TextTest, EmptyTextMeasuresNothing) {
    RECT r{5, 5, 50, 50};
    // With nothing to measure, the rectangle shrinks to its top left corner, so right and bottom
    // become 5.
    EXPECT_EQ(DrawTextW(canvas.dc(), L"", -1, &r, DT_CALCRECT | DT_SINGLELINE), 0);
    EXPECT_EQ(r.right, 5);
    EXPECT_EQ(r.bottom, 5);
}

struct EllipsisCase {
    const char* name;
    UINT format;
    int width;
};

// TextTest already derives from testing::Test, so the parameter comes from WithParamInterface;
// TestWithParam would bring in a second Test base.
class EllipsisTest : public TextTest, public ::testing::WithParamInterface<EllipsisCase> {};

TEST_P(EllipsisTest, NeverDrawsPastTheRectangle) {
    const EllipsisCase& c = GetParam();
    RECT r{20, 20, 20 + c.width, 60};
    DrawTextW(canvas.dc(), L"A rather long caption that cannot fit", -1, &r, c.format);
    const RECT ink = Inked();
    // Drawing nothing is acceptable, for instance when the rectangle is only 4 pixels wide and may
    // have no room for the dots.
    if (ink.left < ink.right) {
        EXPECT_GE(ink.left, r.left);
        EXPECT_LE(ink.right, r.right);
    }
}

// Most cases pass DT_NOCLIP, so staying inside has to come from shortening the text and not from
// the clip.
INSTANTIATE_TEST_SUITE_P(
    Widths, EllipsisTest,
    ::testing::Values(
        EllipsisCase{"Clipped", DT_SINGLELINE | DT_END_ELLIPSIS, 80},
        EllipsisCase{"NoClip", DT_SINGLELINE | DT_END_ELLIPSIS | DT_NOCLIP, 80},
        EllipsisCase{"Centred", DT_SINGLELINE | DT_CENTER | DT_END_ELLIPSIS | DT_NOCLIP, 60},
        EllipsisCase{"Right", DT_SINGLELINE | DT_RIGHT | DT_END_ELLIPSIS | DT_NOCLIP, 60},
        EllipsisCase{"NarrowerThanDots", DT_SINGLELINE | DT_END_ELLIPSIS | DT_NOCLIP, 4}),
    [](const auto& info) { return std::string(info.param.name); });

struct AlignCase {
    const char* name;
    UINT format;
    bool right;  // ink hugs the right edge
    bool bottom; // ink in the lower half
};

class AlignTest : public TextTest, public ::testing::WithParamInterface<AlignCase> {};

TEST_P(AlignTest, PlacesTheLine) {
    const AlignCase& c = GetParam();
    // The rectangle is the whole canvas, so 150 and 60 are its midlines and one short word falls
    // clearly on one side of each.
    RECT r{0, 0, 300, 120};
    DrawTextW(canvas.dc(), L"Hi", -1, &r, c.format);
    const RECT ink = Inked();
    ASSERT_LT(ink.left, ink.right);
    EXPECT_EQ(ink.left > 150, c.right);
    EXPECT_EQ(ink.top > 60, c.bottom);
}

INSTANTIATE_TEST_SUITE_P(
    Flags, AlignTest,
    ::testing::Values(AlignCase{"TopLeft", DT_SINGLELINE, false, false},
                      AlignCase{"Right", DT_SINGLELINE | DT_RIGHT, true, false},
                      AlignCase{"Bottom", DT_SINGLELINE | DT_BOTTOM, false, true},
                      AlignCase{"BottomRight", DT_SINGLELINE | DT_BOTTOM | DT_RIGHT, true, true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(TextTest, VCenterReturnsOffsetPlusHeight) {
    RECT r{0, 0, 200, 100};
    const int lineHeight = Extent(L"A").cy;
    EXPECT_EQ(DrawTextW(canvas.dc(), L"Mid", -1, &r, DT_SINGLELINE | DT_VCENTER),
              (100 - lineHeight) / 2 + lineHeight);
}

TEST_F(TextTest, PrefixIsRemovedUnlessNoPrefix) {
    RECT a{0, 0, 0, 0}, b{0, 0, 0, 0};
    // By default the ampersand marks the next letter as a shortcut and takes no width itself;
    // DT_NOPREFIX makes it an ordinary character.
    DrawTextW(canvas.dc(), L"&File", -1, &a, DT_CALCRECT | DT_SINGLELINE);
    DrawTextW(canvas.dc(), L"&File", -1, &b, DT_CALCRECT | DT_SINGLELINE | DT_NOPREFIX);
    EXPECT_EQ(a.right, Extent(L"File").cx);
    EXPECT_EQ(b.right, Extent(L"&File").cx);
}

TEST_F(TextTest, TextWritesAlphaZeroAndOpaqueFillsTheRectangle) {
    SetTextColor(canvas.dc(), RGB(0, 0, 0));
    TextOutW(canvas.dc(), 10, 10, L"Mm", 2);
    bool blackSeen = false;
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 60; ++x)
            if (canvas.at(x, y) == 0x00000000u)
                blackSeen = true;
    EXPECT_TRUE(blackSeen);

    SetBkColor(canvas.dc(), RGB(0, 0, 255));
    RECT r{100, 50, 200, 80};
    // With no characters to draw, ETO_OPAQUE still fills the rectangle with the background colour,
    // its right edge at 200 left out.
    ExtTextOutW(canvas.dc(), 100, 50, ETO_OPAQUE, &r, L"", 0, nullptr);
    EXPECT_EQ(canvas.at(150, 70), 0x000000FFu);
    EXPECT_EQ(canvas.at(200, 70), kPaper);
}

// What a font draws: the extent and the pixels of one line.
struct Drawn {
    SIZE extent{};
    std::vector<uint32_t> pixels;
    bool operator==(const Drawn& o) const {
        // SIZE has no comparison of its own, so its two fields are compared one by one.
        return extent.cx == o.extent.cx && extent.cy == o.extent.cy && pixels == o.pixels;
    }
};

Drawn DrawWith(HFONT font) {
    // Uses a DC of its own each time, so the result depends on the font alone and two results can
    // be compared pixel by pixel.
    DibDc dib(160, 40, kPaper);
    HGDIOBJ old = SelectObject(dib.dc(), font);
    SetBkMode(dib.dc(), TRANSPARENT);
    Drawn d;
    GetTextExtentPoint32W(dib.dc(), L"Cache 123", 9, &d.extent);
    TextOutW(dib.dc(), 2, 2, L"Cache 123", 9);
    for (int y = 0; y < dib.height(); ++y)
        for (int x = 0; x < dib.width(); ++x)
            d.pixels.push_back(dib.at(x, y));
    // Takes the font out again, because callers delete it right afterwards.
    SelectObject(dib.dc(), old);
    return d;
}

// The caller owns the font and has to delete it.
HFONT MakeFont(int height, int weight) {
    LOGFONTW lf{};
    lf.lfHeight = height;
    lf.lfWeight = weight;
    std::wcscpy(lf.lfFaceName, L"DejaVu Sans");
    return CreateFontIndirectW(&lf);
}

struct RecreateCase {
    const char* name;
    int firstHeight, firstWeight;
    int secondHeight, secondWeight;
};

class FontRecreateTest : public ::testing::TestWithParam<RecreateCase> {};

// A font is deleted and another made in its place (the freed object's memory may be reused):
// the new font draws and measures as a font made with its LOGFONT, never as the deleted one.
TEST_P(FontRecreateTest, NewFontDrawsAsItsOwnLogFont) {
    const RecreateCase& c = GetParam();
    HFONT reference = MakeFont(c.secondHeight, c.secondWeight);
    // Recorded before any font of the first kind exists in this test, so it cannot be influenced
    // by one.
    const Drawn expected = DrawWith(reference);
    DeleteObject(reference);
    // Whether a new font gets the memory or handle of the deleted one is up to the allocator;
    // repeating gives that many chances to happen.
    for (int i = 0; i < 20; ++i) {
        HFONT first = MakeFont(c.firstHeight, c.firstWeight);
        // The drawing is discarded. It makes sure the first font has really been used, so that
        // anything remembered for it exists when it is deleted.
        DrawWith(first);
        DeleteObject(first);
        HFONT second = MakeFont(c.secondHeight, c.secondWeight);
        EXPECT_TRUE(DrawWith(second) == expected) << "round " << i;
        DeleteObject(second);
    }
}

// "Larger" would show a stale size and "Bold" a stale weight; "Same" checks that recreating an
// identical font changes nothing.
INSTANTIATE_TEST_SUITE_P(Fonts, FontRecreateTest,
                         ::testing::Values(RecreateCase{"Larger", -14, FW_NORMAL, -24, FW_NORMAL},
                                           RecreateCase{"Bold", -14, FW_NORMAL, -14, FW_BOLD},
                                           RecreateCase{"Same", -14, FW_NORMAL, -14, FW_NORMAL}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(TextFontCache, DeletedFontStillSelectedKeepsDrawing) {
    // A DC keeps a deleted font it has selected; it goes on drawing with it.
    HFONT font = MakeFont(-18, FW_NORMAL);
    // Measured while the font is certainly valid, since it is deleted before the comparison.
    const Drawn expected = DrawWith(font);
    DibDc dib(160, 40, kPaper);
    SelectObject(dib.dc(), font);
    // Deleted on purpose while the DC still has it selected.
    DeleteObject(font);
    SIZE s{};
    EXPECT_TRUE(GetTextExtentPoint32W(dib.dc(), L"Cache 123", 9, &s));
    EXPECT_EQ(s.cx, expected.extent.cx);
    EXPECT_EQ(s.cy, expected.extent.cy);
}

TEST(TextScreenDc, MeasuresAt96Dpi) {
    HDC screen = GetDC(nullptr);
    ASSERT_NE(screen, nullptr);
    EXPECT_EQ(GetDeviceCaps(screen, LOGPIXELSX), 96);
    EXPECT_EQ(GetDeviceCaps(screen, LOGPIXELSY), 96);
    SelectObject(screen, GetStockObject(DEFAULT_GUI_FONT));
    SIZE s{};
    EXPECT_TRUE(GetTextExtentPoint32W(screen, L"A", 1, &s));
    EXPECT_GT(s.cx, 0);
    EXPECT_GT(s.cy, 0);
    // ReleaseDC returns 1 when the DC was released.
    EXPECT_EQ(ReleaseDC(nullptr, screen), 1);
}

} // namespace

namespace {

// Drawing from several threads at once, each into its own DC (a decoder thread's DrawToDC
// beside the GUI thread's paint): every thread gets the same pixels as a lone run.
TEST(TextThreads, DrawingFromManyThreadsGivesTheSamePixels) {
    // Touches only its own bitmap, DC and rectangles, so threads share nothing but what the GDI
    // layer shares internally.
    auto render = [] {
        DibDc dib(120, 30, 0xFFFFFFFFu);
        SetBkMode(dib.dc(), TRANSPARENT);
        RECT r{0, 0, 120, 30};
        for (int i = 0; i < 20; ++i) {
            RECT fill{0, 0, 120, 30};
            // Wipes the previous round, so the returned pixels show the last round alone; the
            // repetition keeps the threads drawing at the same time for longer.
            FillRect(dib.dc(), &fill, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
            DrawTextW(dib.dc(), L"Channel 1 中文", -1, &r, DT_SINGLELINE | DT_VCENTER);
        }
        std::vector<uint32_t> pixels;
        for (int y = 0; y < 30; ++y)
            for (int x = 0; x < 120; ++x)
                pixels.push_back(dib.at(x, y));
        return pixels;
    };
    // The lone run, finished before any thread starts.
    const std::vector<uint32_t> expected = render();
    // Sized in advance: each thread keeps a reference to its own element, which would dangle if
    // the vector grew, and no two threads write to the same one.
    std::vector<std::vector<uint32_t>> results(4);
    std::vector<std::thread> threads;
    for (auto& result : results)
        threads.emplace_back([&result, &render] { result = render(); });
    // All threads must have ended before their results are read.
    for (auto& t : threads)
        t.join();
    for (const auto& result : results)
        EXPECT_EQ(result, expected);
}

} // namespace
