// Progress and slider bars in a host made from a layout: the filled part and the percentage for
// ranges and positions (degenerate and huge ranges included), the slider's thumb position, clicks
// into the groove and thumb drags injected through the Qt window with the positions they report,
// the hover image of the thumb, and the colours of groove and fill.

#include "controls_support.h"

#include <ui/controls/DxProgress.h>
#include <ui/controls/DxSliderBar.h>

#include <climits>
#include <cstdlib>

namespace {

using namespace ZeDiruvu;
using namespace ctltest;

constexpr COLORREF kBg = RGB(10, 20, 30);
constexpr COLORREF kPos = RGB(200, 40, 40);
constexpr COLORREF kGroove = RGB(0, 149, 255);
constexpr COLORREF kFill = RGB(228, 113, 0);

class BarsTest : public ::testing::Test {
protected:
    BarsTest() {
        m_framework.AddSolidSkin("Bg", kBg, 1, 10, 6);
        m_framework.AddSolidSkin("Pos", kPos, 1, 10, 6);
        m_framework.AddSkin("Thumb", 3, 16, 16);
    }
    void TearDown() override { qttest::PumpPending(); }

    std::vector<int> SliderPositions(NoteHost& host) {
        std::vector<int> out;
        for (const Record& r : host.notes) {
            if (r.code == DXN_SLIDER) {
                EXPECT_EQ(r.subCode, 2u);
                out.push_back(r.pos);
            }
        }
        return out;
    }

    Framework m_framework;
};

const char kLayout[] = R"(<window width="320" height="240"><body crbg="202020">
    <progress id="1" pos="10,10,210,30" bgskin="Bg" posskin="Pos" max="200" value="50"
              showpercent="1" crtext="ffffff"/>
    <progress id="2" pos="250,10,270,110" bgskin="Bg" posskin="Pos" vertical="1" value="25"
              showpercent="1"/>
    <sliderbar id="3" pos="10,60,218,76" bgskin="Bg" thumbskin="Thumb" min="10" max="20"
               value="15"/>
    <sliderbar id="4" pos="10,100,218,116" bgskin="Bg" thumbskin="Thumb" value="0"/>
    <sliderbar id="5" pos="10,140,218,156" bgskin="Bg" thumbskin="Thumb" min="5" max="5"
               value="5"/>
    <sliderbar id="6" pos="10,180,22,196" bgskin="Bg" thumbskin="Thumb"/>
  </body></window>)";

TEST_F(BarsTest, ProgressPositionsAndRanges) {
    CDxProgress bar;
    struct SetPosCase {
        int pos;
        BOOL result;
        int kept;
    };
    const SetPosCase positions[] = {
        {100, TRUE, 100}, {101, FALSE, 100}, {-1, FALSE, 100}, {0, TRUE, 0}};
    for (const SetPosCase& c : positions) {
        EXPECT_EQ(bar.SetPos(c.pos), c.result) << c.pos;
        EXPECT_EQ(bar.GetPos(), c.kept) << c.pos;
    }
    struct RangeCase {
        int before, min, max, after;
    };
    const RangeCase ranges[] = {{5, 10, 20, 10},
                                {30, 10, 20, 20},
                                {15, 10, 20, 15},
                                {15, 20, 10, 20}}; // inverted: to at most max, then at least min
    for (const RangeCase& c : ranges) {
        bar.SetRange(INT_MIN, INT_MAX);
        bar.SetPos(c.before);
        bar.SetRange(c.min, c.max);
        EXPECT_EQ(bar.GetPos(), c.after) << c.before << " in " << c.min << ".." << c.max;
    }
    int min = 0, max = 0;
    bar.GetRange(&min, nullptr);
    bar.GetRange(nullptr, &max);
    EXPECT_EQ(min, 20);
    EXPECT_EQ(max, 10);
}

// Records the areas its controls ask to have repainted.
class RepaintHost : public NoteHost {
public:
    void InvalidateRect(const RECT* rect) override {
        if (rect)
            asked.push_back(*rect);
        NoteHost::InvalidateRect(rect);
    }
    std::vector<RECT> asked;
};

TEST_F(BarsTest, OnlyAChangedPositionIsRepainted) {
    RepaintHost host;
    Open(host, kLayout);
    struct Case {
        UINT id;
        int pos;
        bool repainted;
    };
    // In order: the layout sets the progress to 50 and the slider to 15.
    const Case cases[] = {{1, 50, false}, {1, 60, true}, {1, 60, false}, {1, 300, false},
                          {3, 15, false}, {3, 16, true}, {3, 16, false}, {3, 21, false}};
    for (const Case& c : cases) {
        auto* bar = Find<CDxProgress>(host, c.id);
        ASSERT_TRUE(bar);
        host.asked.clear();
        bar->SetPos(c.pos);
        EXPECT_EQ(!host.asked.empty(), c.repainted) << c.id << " to " << c.pos;
    }
}

TEST_F(BarsTest, FilledPartAndPercentTable) {
    struct Case {
        const char* min;
        const char* max;
        const char* value;
        int right; // of the filled part of a 0..200 wide rectangle
        int percent;
    };
    const Case cases[] = {
        {"0", "200", "50", 50, 25},
        {"0", "100", "100", 200, 100},
        {"0", "100", "0", 0, 0},
        {"0", "100", "150", 200, 100},               // stored beyond the range: drawn at the end
        {"0", "100", "-20", 0, 0},                   // and before it
        {"5", "5", "5", 0, -1},                      // no range: nothing filled, no text
        {"10", "5", "7", 0, -1},                     // inverted
        {"-2147483648", "2147483647", "0", 100, 50}, // 64-bit intermediates
        {"0", "2147483647", "2147483647", 200, 100},
    };
    for (const Case& c : cases) {
        CDxProgress bar;
        bar.SetAttribute("min", c.min, TRUE);
        bar.SetAttribute("max", c.max, TRUE);
        bar.SetAttribute("value", c.value, TRUE);
        RECT f = bar.GetFilledRect(RECT{0, 0, 200, 10});
        EXPECT_EQ(f.right, c.right) << c.min << ".." << c.max << " @" << c.value;
        EXPECT_EQ(bar.GetPercent(), c.percent) << c.min << ".." << c.max << " @" << c.value;
    }
    CDxProgress vertical;
    vertical.SetAttribute("vertical", "1", TRUE);
    vertical.SetPos(25);
    RECT f = vertical.GetFilledRect(RECT{0, 0, 20, 100});
    EXPECT_EQ(f, (RECT{0, 0, 20, 25})); // from the top edge down
}

TEST_F(BarsTest, ProgressDrawsFilledPartAndText) {
    NoteHost host;
    Open(host, kLayout);
    // Horizontal, 0..200 at 50: a quarter of 200 pixels filled.
    EXPECT_EQ(BackPixel(host, 12, 12), kPos);
    EXPECT_EQ(BackPixel(host, 58, 12), kPos);
    EXPECT_EQ(BackPixel(host, 61, 12), kBg);
    // Some text pixels in the middle of the bar ("25%"), none in the vertical bar.
    int ink = 0;
    for (int x = 90; x < 130; ++x)
        for (int y = 10; y < 30; ++y)
            ink += BackPixel(host, x, y) != kBg && BackPixel(host, x, y) != kPos;
    EXPECT_GT(ink, 10);
    EXPECT_EQ(BackPixel(host, 260, 30), kPos);
    EXPECT_EQ(BackPixel(host, 260, 40), kBg);
    ink = 0;
    for (int x = 250; x < 270; ++x)
        for (int y = 10; y < 110; ++y)
            ink += BackPixel(host, x, y) != kBg && BackPixel(host, x, y) != kPos;
    EXPECT_EQ(ink, 0);
}

TEST_F(BarsTest, ThumbPositionTable) {
    struct Case {
        int width; // of the client rectangle, with a 16-pixel thumb
        const char* min;
        const char* max;
        const char* value;
        int thumbLeft; // from the client's left edge
        int grooveRight;
    };
    const Case cases[] = {
        {208, "0", "100", "0", 0, 200},
        {208, "0", "100", "1", 1, 200},
        {208, "0", "100", "50", 96, 200},
        {208, "0", "100", "99", 190, 200},
        {208, "0", "100", "100", 192, 200},
        {208, "0", "100", "250", 192, 200}, // stored beyond the range: at the end
        {208, "7", "7", "7", 0, 200},       // no range
        {208, "9", "3", "5", 0, 200},       // inverted
        {208, "-2147483648", "2147483647", "0", 96, 200},
        {208, "0", "3", "1", 64, 200},
        {100, "0", "100", "50", 42, 92},
        {16, "0", "100", "50", 0, 8}, // as long as the thumb: no travel
        {10, "0", "100", "50", 0, 2}, // shorter than the thumb
        {0, "0", "100", "50", 0, -8}, // no groove at all
    };
    for (const Case& c : cases) {
        CDxSliderBar slider;
        slider.SetAttribute("bgskin", "Bg", TRUE);
        slider.SetAttribute("thumbskin", "Thumb", TRUE);
        slider.SetAttribute("min", c.min, TRUE);
        slider.SetAttribute("max", c.max, TRUE);
        slider.SetAttribute("value", c.value, TRUE);
        slider.MoveWindow(RECT{0, 0, c.width, 16});
        std::string what = std::to_string(c.width) + " " + c.min + ".." + c.max + " @" + c.value;
        RECT thumb = slider.GetPartRect(CDxSliderBar::PART_THUMB);
        EXPECT_EQ(thumb.left, c.thumbLeft) << what;
        EXPECT_EQ(thumb.right - thumb.left, 16) << what;
        RECT groove = slider.GetPartRect(CDxSliderBar::PART_GROOVE);
        // 6 thick and centred; inset along by half the thumb.
        EXPECT_EQ(groove, (RECT{8, 5, c.grooveRight, 11})) << what;
    }
    // Vertical: along y, the groove as thick as the skin is wide.
    CDxSliderBar vertical;
    vertical.SetAttribute("bgskin", "Bg", TRUE);
    vertical.SetAttribute("thumbskin", "Thumb", TRUE);
    vertical.SetAttribute("vertical", "1", TRUE);
    vertical.SetAttribute("value", "50", TRUE);
    vertical.MoveWindow(RECT{0, 0, 20, 116});
    EXPECT_EQ(vertical.GetPartRect(CDxSliderBar::PART_THUMB), (RECT{2, 50, 18, 66}));
    EXPECT_EQ(vertical.GetPartRect(CDxSliderBar::PART_GROOVE), (RECT{5, 8, 15, 108}));
}

TEST_F(BarsTest, GrooveClicksSetAndReportPositions) {
    NoteHost host;
    Open(host, kLayout);
    auto* slider = Find<CDxSliderBar>(host, 3);
    ASSERT_TRUE(slider);
    // The groove runs from x 18 to 210 (192 pixels); 10..20 are 11 values.
    struct Case {
        int x;
        int pos;
    };
    const Case clicks[] = {{18 + 48, 12}, {18, 10}, {209, 20}, {18 + 96, 15}};
    for (const Case& c : clicks) {
        host.notes.clear();
        Click(host, c.x, 68);
        EXPECT_EQ(slider->GetPos(), c.pos) << c.x;
        EXPECT_EQ(SliderPositions(host), std::vector<int>{c.pos}) << c.x;
        EXPECT_EQ(host.notes[0].id, 3u);
        EXPECT_FALSE(host.notes[0].vertical);
    }
    // No range, or a slider shorter than its thumb: clicks report nothing.
    host.notes.clear();
    Click(host, 150, 148);
    Click(host, 16, 188);
    EXPECT_TRUE(host.notes.empty());
    EXPECT_EQ(Find<CDxSliderBar>(host, 5)->GetPos(), 5);
}

TEST_F(BarsTest, ThumbDragStopsAtTheEndsAndReportsEachChange) {
    NoteHost host;
    Open(host, kLayout);
    auto* slider = Find<CDxSliderBar>(host, 4); // 0..100 at 0: thumb 10..26
    ASSERT_TRUE(slider);
    Drag(host, 18, 108, 18 + 96, 108, 4);
    EXPECT_EQ(slider->GetPos(), 50); // 101 values over 192 pixels
    std::vector<int> seen = SliderPositions(host);
    EXPECT_EQ(seen, (std::vector<int>{12, 25, 37, 50}));
    EXPECT_FALSE(slider->IsDragging());

    host.notes.clear();
    Drag(host, 18 + 96, 108, 400, 108, 3);
    EXPECT_EQ(slider->GetPos(), 100);
    EXPECT_EQ(SliderPositions(host).back(), 100);
    host.notes.clear();
    Drag(host, 210, 108, -300, 108, 3);
    EXPECT_EQ(slider->GetPos(), 0);
    EXPECT_EQ(SliderPositions(host).back(), 0);

    // A drag that moves along nothing reports nothing.
    host.notes.clear();
    Drag(host, 18, 108, 18, 115, 2);
    EXPECT_TRUE(host.notes.empty());
}

// A press into the groove brings the thumb there and, with the button held, drags it on from
// there: a thumb that moved away (a playing recording's position) is caught all the same.
TEST_F(BarsTest, AGroovePressDragsTheThumbOnFromThere) {
    NoteHost host;
    Open(host, kLayout);
    auto* slider = Find<CDxSliderBar>(host, 4); // 0..100 at 0: thumb 10..26, groove 18..210
    ASSERT_TRUE(slider);
    Press(host, 18 + 96, 108);
    EXPECT_TRUE(slider->IsDragging());
    QWindow* qt = QtOf(host);
    for (const QPoint p : {QPoint(18 + 120, 108), QPoint(18 + 144, 108)}) {
        QMouseEvent move(QEvent::MouseMove, p, qt->mapToGlobal(p), Qt::NoButton, Qt::LeftButton,
                         Qt::NoModifier);
        QCoreApplication::sendEvent(qt, &move);
        qttest::PumpPending();
    }
    Release(host, 18 + 144, 108);
    EXPECT_EQ(SliderPositions(host), (std::vector<int>{50, 62, 75}));
    EXPECT_FALSE(slider->IsDragging());
    const RECT thumb = slider->GetPartRect(CDxSliderBar::PART_THUMB);
    EXPECT_LE(std::abs((thumb.left + thumb.right) / 2 - (18 + 144)), 2);
}

// A held thumb let go by the program (the player's position bar when another recording starts, or
// when the bar is disabled under the drag) moves nothing more: neither the moves of the button
// still held nor its release, which lands on no other control either. A new press drags again.
TEST_F(BarsTest, AThumbLetGoUnderTheDragMovesNothingUntilANewPress) {
    struct Case {
        const char* name;
        void (*letGo)(CDxSliderBar*);
    };
    const Case cases[] = {
        {"EndDrag", [](CDxSliderBar* s) { s->EndDrag(); }},
        {"disabled and enabled again",
         [](CDxSliderBar* s) {
             s->EnableWindow(FALSE, TRUE);
             s->EnableWindow(TRUE, TRUE);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        NoteHost host;
        Open(host, kLayout);
        auto* slider = Find<CDxSliderBar>(host, 4); // 0..100 at 0: thumb 10..26, groove 18..210
        ASSERT_TRUE(slider);
        QWindow* qt = QtOf(host);
        const auto moveHeld = [&](int x, int y) {
            const QPoint p(x, y);
            QMouseEvent move(QEvent::MouseMove, p, qt->mapToGlobal(p), Qt::NoButton, Qt::LeftButton,
                             Qt::NoModifier);
            QCoreApplication::sendEvent(qt, &move);
            qttest::PumpPending();
        };
        Press(host, 18, 108);
        moveHeld(18 + 96, 108);
        EXPECT_EQ(SliderPositions(host), std::vector<int>{50});

        c.letGo(slider);
        slider->SetPos(0);
        EXPECT_FALSE(slider->IsDragging());
        host.notes.clear();
        for (int x : {18 + 144, 400, 401, 18 + 48})
            moveHeld(x, 108);
        Release(host, 260, 108); // over progress bar 2
        EXPECT_TRUE(host.notes.empty());
        EXPECT_EQ(slider->GetPos(), 0);

        Drag(host, 18, 108, 18 + 48, 108, 2);
        EXPECT_EQ(SliderPositions(host), (std::vector<int>{12, 25}));
    }
}

TEST_F(BarsTest, GrooveFillAndThumbImages) {
    NoteHost host;
    Open(host, kLayout);
    // Slider 3 at 15 of 10..20: filled to x 18 + 96.
    EXPECT_EQ(BackPixel(host, 60, 68), kFill);
    EXPECT_EQ(BackPixel(host, 150, 68), kGroove);
    EXPECT_EQ(BackPixel(host, 150, 65), RGB(0x20, 0x20, 0x20)); // inset from the groove edge
    EXPECT_EQ(BackPixel(host, 106 + 10, 62), ColorSkin::ColorOf(0));
    // Pointer over the thumb: image 1 at once; a full repaint shows image 2; leaving: 0.
    Move(host, 116, 68);
    EXPECT_EQ(BackPixel(host, 116, 62), ColorSkin::ColorOf(1));
    EXPECT_EQ(hosttest::ShownPixel(host.m_hWnd, 116, 62), ColorSkin::ColorOf(1));
    host.Invalidate();
    Paint(host);
    EXPECT_EQ(BackPixel(host, 116, 62), ColorSkin::ColorOf(2));
    Move(host, 150, 68);
    EXPECT_EQ(BackPixel(host, 116, 62), ColorSkin::ColorOf(0));
    // Nothing filled for a position at the minimum.
    EXPECT_EQ(BackPixel(host, 40, 108), kGroove);
    SaveBack(host, "bars.png");
}

// A thumb skin that keeps the opacity of each image it draws.
class FadingSkin : public ColorSkin {
public:
    using ColorSkin::ColorSkin;
    void Draw(HDC dc, const RECT& rect, UINT state, BYTE opacity) override {
        opacities.push_back(opacity);
        ColorSkin::Draw(dc, rect, state, opacity);
    }
    std::vector<BYTE> opacities;
};

// A disabled slider (the player's position bar while paused) takes no input and looks it: grey
// groove and fill, and the thumb's disabled image (image 3), or its normal image faded when the
// skin has none; hovering changes nothing. Enabled again, it looks as before.
TEST_F(BarsTest, ADisabledSliderIsDrawnDisabled) {
    constexpr COLORREF kGreyGroove = RGB(0x50, 0x50, 0x50);
    constexpr COLORREF kGreyFill = RGB(0x90, 0x90, 0x90);
    struct Case {
        int thumbImages;
        UINT shownImage;
        bool faded;
    };
    for (const Case& c : {Case{4, 3, false}, Case{3, 0, true}}) {
        SCOPED_TRACE(c.thumbImages);
        auto* thumb = new FadingSkin(c.thumbImages);
        thumb->size = SIZE{16, 16};
        m_framework.managers.AddSkin(c.thumbImages == 4 ? "Thumb4" : "Thumb3", thumb);
        thumb->Release();
        const std::string layout =
            std::string(R"(<window width="240" height="100"><body crbg="202020">
                <sliderbar id="3" pos="10,60,218,76" bgskin="Bg" thumbskin=")") +
            (c.thumbImages == 4 ? "Thumb4" : "Thumb3") +
            R"(" min="10" max="20" value="15"/></body></window>)";
        NoteHost host;
        Open(host, layout.c_str());
        auto* slider = Find<CDxSliderBar>(host, 3);
        ASSERT_TRUE(slider);
        slider->EnableWindow(FALSE, TRUE);
        Paint(host);
        EXPECT_EQ(BackPixel(host, 60, 68), kGreyFill);
        EXPECT_EQ(BackPixel(host, 150, 68), kGreyGroove);
        EXPECT_EQ(thumb->drawn.back(), c.shownImage);
        EXPECT_EQ(thumb->opacities.back() < 255, c.faded);
        if (!c.faded) {
            EXPECT_EQ(BackPixel(host, 116, 62), ColorSkin::ColorOf(3));
        }
        // The pointer over the thumb and a click into the groove: nothing changes.
        host.notes.clear();
        Move(host, 116, 68);
        Click(host, 150, 68);
        Paint(host);
        EXPECT_TRUE(host.notes.empty());
        EXPECT_EQ(slider->GetPos(), 15);
        EXPECT_EQ(thumb->drawn.back(), c.shownImage);
        SaveBack(host, "slider-disabled-" + std::to_string(c.thumbImages) + ".png");

        slider->EnableWindow(TRUE, TRUE);
        Move(host, 150, 30);
        Paint(host);
        EXPECT_EQ(BackPixel(host, 60, 68), kFill);
        EXPECT_EQ(BackPixel(host, 150, 68), kGroove);
        EXPECT_EQ(thumb->drawn.back(), 0u);
        EXPECT_EQ(thumb->opacities.back(), 255);
    }
}

} // namespace
