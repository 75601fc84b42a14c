// Panels, scroll bars and scroll views: bar decisions, limits (also with a minimum other than 0),
// thumb geometry, the wheel, auto-repeat on the manual clock, dragging, a missing bar skin.

#include "ui/core/test_host.h"

#include <ui/core/DxPanel.h>
#include <ui/core/DxPanelEx.h>
#include <ui/core/DxScrollView.h>

#include <gtest/gtest.h>

using namespace ZeDiruvu;
using dxtest::ColorSkin;
using dxtest::RootScope;

namespace {

// Gives each test a scroll bar skin of known size, so that bar widths and part rectangles can be
// worked out by hand.
class Panels : public ::testing::Test {
protected:
    void SetUp() override {
        // Emptied before and after each test, so that timer or input messages left by one test do
        // not reach the windows of the next.
        usertest::DrainQueue();
        skin = new ColorSkin(4);
        // 153 is 9 times 17 and 68 is 4 times 17. The 17 is the bar width and arrow size that the
        // geometry in the tests below builds on.
        skin->size = SIZE{153, 68};
        // The panels look the skin up by this name. Without it they fall back to a default width
        // and draw no bars, as PanelsWithoutSkin shows.
        managers.AddSkin("ScrollBar", skin);
    }
    void TearDown() override {
        skin->Release();
        usertest::DrainQueue();
    }
    // The cast is not checked: T has to match the tag used in the XML, and the id has to exist in
    // the tree.
    template <typename T> T* Child(RootScope& root, UINT id) {
        return static_cast<T*>(root->FindChildById(id));
    }

    // Created in SetUp and released in TearDown; tests read its "drawn" list to see which images
    // were asked for.
    ColorSkin* skin = nullptr;
    dxtest::Managers managers;
    dxtest::TestHost host{400, 400};
};

// Without attributes both sizes are 17, from the skin width of 153. "sbwidth" and "sbarrowsize"
// each replace their own value, so a bar 12 wide can have arrows of 9.
TEST_F(Panels, BarSizesComeFromTheSkinWidth) {
    RootScope root(dxtest::BuildTree(host, R"(<divex id="1" pos="0,0,100,100"/>
        <divex id="2" pos="0,0,100,100" sbwidth="12" sbarrowsize="9"/>)"));
    EXPECT_EQ(Child<CDxPanelEx>(root, 1)->GetArrowSize(), 17);
    EXPECT_EQ(Child<CDxPanelEx>(root, 1)->GetBarWidth(), 17);
    EXPECT_EQ(Child<CDxPanelEx>(root, 2)->GetArrowSize(), 9);
    EXPECT_EQ(Child<CDxPanelEx>(root, 2)->GetBarWidth(), 12);
}

// "shown" holds the expected bars as DXSB_ bits; pages and maxima are given for both directions,
// including the one without a bar.
struct ViewCase {
    const char* name;
    int width, height;
    DWORD shown;
    UINT vertPage, horzPage;
    int vertMax, horzMax;
};

class ViewSize : public Panels, public ::testing::WithParamInterface<ViewCase> {};

// The window is 200 by 300, and a direction gets a bar only when the view is larger than the
// window. With both bars each page loses the 17 of the other bar: 300 - 17 = 283 and 200 - 17 =
// 183. With one bar the pages stay 300 and 200. The maximum is the larger of view and window, less
// 1, so a view 150 wide still gives 199.
TEST_P(ViewSize, DecidesTheBars) {
    const auto& c = GetParam();
    RootScope root(dxtest::BuildTree(host, R"(<scrollview id="1" pos="0,0,200,300"/>)"));
    auto* view = Child<CDxScrollView>(root, 1);
    for (int round = 0; round < 2; ++round) { // the same answer when asked again
        view->SetViewSize(c.width, c.height);
        EXPECT_EQ(view->HasScrollBar(TRUE), (c.shown & DXSB_VERT) != 0) << round;
        EXPECT_EQ(view->HasScrollBar(FALSE), (c.shown & DXSB_HORZ) != 0) << round;
        EXPECT_EQ(view->GetScrollInfo(TRUE).nPage, c.vertPage) << round;
        EXPECT_EQ(view->GetScrollInfo(FALSE).nPage, c.horzPage) << round;
        EXPECT_EQ(view->GetScrollInfo(TRUE).nMax, c.vertMax) << round;
        EXPECT_EQ(view->GetScrollInfo(FALSE).nMax, c.horzMax) << round;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Table, ViewSize,
    ::testing::Values(ViewCase{"Wide", 300, 200, DXSB_HORZ, 300, 200, 299, 299},
                      ViewCase{"Both", 300, 400, DXSB_HORZ | DXSB_VERT, 283, 183, 399, 299},
                      ViewCase{"Exact", 200, 300, 0, 300, 200, 299, 199},
                      ViewCase{"TallOnly", 150, 400, DXSB_VERT, 300, 200, 399, 199}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(Panels, TheViewMovesItsChildrenWithTheOrigin) {
    RootScope root(dxtest::BuildTree(host, R"(
        <scrollview id="1" pos="0,0,200,300"><div id="2" pos="0,0" width="10" height="10"/></scrollview>)"));
    auto* view = Child<CDxScrollView>(root, 1);
    view->SetViewSize(100, 1000);
    // Scrolling changes the children's rectangles themselves, not just where they are drawn: a
    // child placed at 0 is at -100 once the origin is at 100.
    view->SetScrollPos(TRUE, 100, TRUE);
    EXPECT_EQ(view->GetOrigin().y, 100);
    EXPECT_EQ(root->FindChildById(2)->GetRect().top, -100);
    view->SetScrollPos(TRUE, 5000, TRUE);
    EXPECT_EQ(view->GetScrollPos(TRUE), 999 - 300 + 1); // max - page + 1
    EXPECT_EQ(view->GetOrigin().y, 700);
}

// "code" is the scroll command to send after the limits are set, or -1 to test the clamping of
// SetScrollInfo alone.
struct LimitCase {
    const char* name;
    int min, max;
    UINT page;
    int start;
    int code;
    int expected;
};

class Limits : public Panels, public ::testing::WithParamInterface<LimitCase> {};

// The last position is max - page + 1, here 109 - 20 + 1 = 90, so that the last page ends exactly
// at the maximum. The lower limit is the minimum of 10, not 0.
TEST_P(Limits, KeepThePositionInRange) {
    const auto& c = GetParam();
    RootScope root(dxtest::BuildTree(host, R"(<divex id="1" pos="0,0,100,200"/>)"));
    auto* panel = Child<CDxPanelEx>(root, 1);
    panel->ShowScrollBar(DXSB_VERT, TRUE);
    SCROLLINFO info{
        sizeof(SCROLLINFO), SIF_RANGE | SIF_PAGE | SIF_POS, c.min, c.max, c.page, c.start, 0};
    panel->SetScrollInfo(info, TRUE);
    // SB_LINEUP is 0, so only a negative value can stand for "no command".
    if (c.code >= 0)
        panel->OnScroll(TRUE, c.code, 0);
    EXPECT_EQ(panel->GetScrollPos(TRUE), c.expected);
}

// A line is 10 units. Page up from 15 and page down from 85 would both overshoot and stop at 10
// and 90. A page of 0 sends the position back to the minimum. A page of 100 over 0 to 99 leaves 0
// as the only position, so a line down does nothing.
INSTANTIATE_TEST_SUITE_P(
    Table, Limits,
    ::testing::Values(LimitCase{"StartClampedLow", 10, 109, 20, 0, -1, 10},
                      LimitCase{"StartClampedHigh", 10, 109, 20, 500, -1, 90},
                      LimitCase{"Top", 10, 109, 20, 50, SB_TOP, 10},
                      LimitCase{"PageUpStopsAtMin", 10, 109, 20, 15, SB_PAGEUP, 10},
                      LimitCase{"PageDownStopsAtEnd", 10, 109, 20, 85, SB_PAGEDOWN, 90},
                      LimitCase{"LineDown", 10, 109, 20, 10, SB_LINEDOWN, 20},
                      LimitCase{"PageZeroGivesMin", 10, 109, 0, 50, SB_LINEDOWN, 10},
                      LimitCase{"ThumbFillsNoMove", 0, 99, 100, 0, SB_LINEDOWN, 0}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(Panels, ThumbOffsetsCountFromTheMinimum) {
    RootScope root(dxtest::BuildTree(host, R"(<divex id="1" pos="0,0,100,217"/>)"));
    auto* panel = Child<CDxPanelEx>(root, 1);
    panel->ShowScrollBar(DXSB_VERT, TRUE);
    // track = 217 - 34 = 183, thumb = 20 * 183 / 100 = 36
    SCROLLINFO info{sizeof(SCROLLINFO), SIF_RANGE | SIF_PAGE | SIF_POS, 10, 109, 20, 10, 0};
    panel->SetScrollInfo(info, TRUE);
    // At the minimum of 10 the thumb touches the upper arrow, which ends at 17. An offset counted
    // from 0 instead of from the minimum would put it lower.
    EXPECT_EQ(panel->GetPartRect(TRUE, DXSB_PART_THUMB).top, 17);
    panel->SetScrollPos(TRUE, 90, FALSE);
    // At the last position the thumb has used up its travel of 183 - 36 = 147: its top is at 17 +
    // 147 = 164 and its bottom at 200, where the lower arrow begins.
    EXPECT_EQ(panel->GetPartRect(TRUE, DXSB_PART_THUMB).bottom, 200);
    EXPECT_EQ(panel->GetPartRect(TRUE, 1), (RECT{83, 200, 100, 217}));
}

// A page of 100 covers the whole range of 0 to 99, so the thumb takes all the space between the
// arrows: from 17 to 200 - 17 = 183.
TEST_F(Panels, TheThumbFillsTheTrackWhenThePageCoversTheRange) {
    RootScope root(dxtest::BuildTree(host, R"(<divex id="1" pos="0,0,100,200"/>)"));
    auto* panel = Child<CDxPanelEx>(root, 1);
    panel->ShowScrollBar(DXSB_VERT, TRUE);
    SCROLLINFO info{sizeof(SCROLLINFO), SIF_RANGE | SIF_PAGE, 0, 99, 100, 0, 0};
    panel->SetScrollInfo(info, TRUE);
    EXPECT_EQ(panel->GetPartRect(TRUE, DXSB_PART_THUMB), (RECT{83, 17, 100, 183}));
}

TEST_F(Panels, WheelScrollsLinesAndStopsThere) {
    RootScope root(dxtest::BuildTree(host, R"(<divex id="1" pos="0,0,100,200"/>)"));
    auto* panel = Child<CDxPanelEx>(root, 1);
    SCROLLINFO info{sizeof(SCROLLINFO), SIF_RANGE | SIF_PAGE, 0, 999, 100, 0, 0};
    panel->SetScrollInfo(info, TRUE);
    // The wheel delta is a signed value in the high word, hence the cast. -240 is two notches of
    // 120 towards the user, and at 10 units a notch the position becomes 20; one notch back gives
    // 10.
    WPARAM down = MAKEWPARAM(0, static_cast<WORD>(-240));
    EXPECT_EQ(panel->SendMessage(WM_MOUSEWHEEL, down, MAKELPARAM(10, 10)), 0);
    EXPECT_EQ(panel->GetScrollPos(TRUE), 20);
    panel->SendMessage(WM_MOUSEWHEEL, MAKEWPARAM(0, 120), MAKELPARAM(10, 10));
    EXPECT_EQ(panel->GetScrollPos(TRUE), 10);
}

TEST_F(Panels, HoldingAnArrowRepeatsAfter500ThenEvery50Ms) {
    usertest::ManualClockScope time;
    RootScope root(dxtest::BuildTree(host, R"(<divex id="1" pos="0,0,100,200"/>)"));
    auto* panel = Child<CDxPanelEx>(root, 1);
    panel->ShowScrollBar(DXSB_VERT, TRUE);
    SCROLLINFO info{sizeof(SCROLLINFO), SIF_RANGE | SIF_PAGE, 0, 9999, 100, 0, 0};
    panel->SetScrollInfo(info, TRUE);
    // Moves the clock and then empties the queue, so that the timer messages now due are handled
    // before the position is read.
    auto advance = [&](int ms) {
        time.clock.AdvanceMs(ms);
        usertest::DrainQueue();
        return panel->GetScrollPos(TRUE);
    };
    // The point (90,190) is on the lower arrow, which covers 83 to 100 across and 183 to 200 down.
    // The press scrolls one line at once, before any timer runs.
    panel->SendMessage(WM_NCLBUTTONDOWN, 0, MAKELPARAM(90, 190));
    EXPECT_EQ(panel->GetScrollPos(TRUE), 10);
    // One millisecond short of each delay nothing may move, which pins the first wait to 500 ms
    // and the following ones to 50 ms.
    EXPECT_EQ(advance(499), 10);
    EXPECT_EQ(advance(1), 20);
    EXPECT_EQ(advance(49), 20);
    EXPECT_EQ(advance(1), 30);
    EXPECT_EQ(advance(50), 40);
    // Letting go has to stop the repeating; the following 500 ms would otherwise bring further
    // lines.
    panel->SendMessage(WM_NCLBUTTONUP, 0, MAKELPARAM(90, 190));
    EXPECT_EQ(advance(500), 40);
}

TEST_F(Panels, DraggingPastTheEndStopsAtTheEnd) {
    RootScope root(dxtest::BuildTree(host, R"(<divex id="1" pos="0,0,100,217"/>)"));
    auto* panel = Child<CDxPanelEx>(root, 1);
    panel->ShowScrollBar(DXSB_VERT, TRUE);
    SCROLLINFO info{sizeof(SCROLLINFO), SIF_RANGE | SIF_PAGE | SIF_POS, 10, 109, 20, 10, 0};
    panel->SetScrollInfo(info, TRUE);
    RECT thumb = panel->GetPartRect(TRUE, DXSB_PART_THUMB);
    // Grabs the thumb 5 pixels below its top edge, well inside its height of 36.
    int y = thumb.top + 5;
    panel->SendMessage(WM_NCLBUTTONDOWN, 0, MAKELPARAM(90, y));
    EXPECT_TRUE(panel->IsDragging());
    // The panel needs the capture to keep receiving moves once the mouse leaves it, as the moves
    // by 1000 pixels do.
    EXPECT_EQ(host.capture, panel->GetHandle());
    panel->SendMessage(WM_NCMOUSEMOVE, 0, MAKELPARAM(90, y + 1000));
    // While dragging, the place of the thumb is read from nTrackPos. It obeys the same limits as
    // the position, 90 at the end and 10 at the start.
    EXPECT_EQ(panel->GetScrollInfo(TRUE).nTrackPos, 90);
    panel->SendMessage(WM_NCMOUSEMOVE, 0, MAKELPARAM(90, y - 1000));
    EXPECT_EQ(panel->GetScrollInfo(TRUE).nTrackPos, 10);
    // Back to the far end before letting go, so that the final position of 90 comes from this drag
    // and differs from the starting 10.
    panel->SendMessage(WM_NCMOUSEMOVE, 0, MAKELPARAM(90, y + 1000));
    panel->SendMessage(WM_NCLBUTTONUP, 0, MAKELPARAM(90, y + 1000));
    EXPECT_FALSE(panel->IsDragging());
    EXPECT_EQ(panel->GetScrollPos(TRUE), 90);
    // -1 marks that no drag is going on. The release also takes over the tracked position, frees
    // the capture and leaves no DC open.
    EXPECT_EQ(panel->GetScrollInfo(TRUE).nTrackPos, -1);
    EXPECT_EQ(host.capture, 0);
    EXPECT_EQ(host.dcOut, 0);
}

TEST_F(Panels, PaintsBarPartsWithPackedSkinIndexes) {
    RootScope root(dxtest::BuildTree(host, R"(<divex id="1" pos="0,0,100,100"/>)"));
    auto* panel = Child<CDxPanelEx>(root, 1);
    panel->ShowScrollBar(DXSB_VERT | DXSB_HORZ, TRUE);
    // Disables the horizontal bar only, so the two bars must ask for different states of the same
    // parts.
    panel->EnableScrollBar(DXSB_HORZ, FALSE);
    skin->drawn.clear();
    host.Render(root.get());
    // An index packs the part into the low bits and the state into the high word: the disabled
    // horizontal bar uses state 3, the vertical one state 0 plus DXSB_VERTICAL. The shift binds
    // tighter than the "or", so "2 | 3 << 16" is part 2 in state 3. The plain 10 is the corner
    // between the bars.
    const std::vector<UINT> expected = {0 | DXSB_VERTICAL,
                                        2 | DXSB_VERTICAL,
                                        5 | DXSB_VERTICAL,
                                        3 | DXSB_VERTICAL,
                                        1 | DXSB_VERTICAL,
                                        0 | 3 << 16,
                                        2 | 3 << 16,
                                        5 | 3 << 16,
                                        3 | 3 << 16,
                                        1 | 3 << 16,
                                        10};
    std::vector<UINT> drawn;
    for (UINT index : skin->drawn) // empty parts are not drawn; keep the order of the rest
        drawn.push_back(index);
    // Only checks that nothing unexpected was drawn; an expected part that is missing does not
    // fail here.
    for (UINT index : drawn)
        EXPECT_NE(std::find(expected.begin(), expected.end(), index), expected.end()) << index;
    // The corner comes last. Both bars are 17 wide, so it covers 83 to 100 each way, and (90,90)
    // shows its colour.
    EXPECT_EQ(drawn.back(), 10u);
    EXPECT_EQ(host.Pixel(90, 90), ColorSkin::ColorOf(10));
}

// Deliberately not derived from Panels, whose SetUp would add the skin that has to be absent here.
class PanelsWithoutSkin : public ::testing::Test {
protected:
    dxtest::Managers managers;
    dxtest::TestHost host{400, 400};
};

TEST_F(PanelsWithoutSkin, TheBarsKeepADefaultWidthAndDrawNothing) {
    RootScope root(dxtest::BuildTree(host, R"(<scrollview id="1" pos="0,0,200,300"/>)"));
    auto* view = static_cast<CDxScrollView*>(root->FindChildById(1));
    EXPECT_EQ(view->GetBarWidth(), DXSB_DEFAULT_WIDTH);
    view->SetViewSize(300, 400);
    // Both bars are needed for 300 by 400, and 283 is 300 - 17: the layout keeps room for the bars
    // even though they cannot be drawn.
    EXPECT_EQ(view->GetScrollInfo(TRUE).nPage, 283u);
    host.Clear(RGB(1, 2, 3));
    host.Render(root.get());
    // This point is inside the vertical bar's strip, 183 to 200, and must still have the colour
    // the buffer was cleared to.
    EXPECT_EQ(host.Pixel(195, 10), RGB(1, 2, 3));
    // Clicks where the two bars meet. There is nothing to compare afterwards; the press and
    // release only have to get through without a skin.
    view->SendMessage(WM_NCLBUTTONDOWN, 0, MAKELPARAM(195, 295));
    view->SendMessage(WM_NCLBUTTONUP, 0, MAKELPARAM(195, 295));
}

// The point (15,15) lies over child 2, yet the window with "onlydrawchild" answers with its own
// handle. Window 3 without it answers with child 4, which is at 110 to 120 because its "pos"
// counts from the parent. A point outside the window gives 0.
TEST_F(Panels, OnlyDrawChildSwallowsTheClicks) {
    RootScope root(dxtest::BuildTree(host, R"(
        <div id="1" pos="0,0,100,100" onlydrawchild="1"><div id="2" pos="10,10,20,20"/></div>
        <div id="3" pos="100,0,200,100"><div id="4" pos="10,10,20,20"/></div>)"));
    auto* swallowing = Child<CDxPanel>(root, 1);
    auto* plain = Child<CDxPanel>(root, 3);
    EXPECT_EQ(swallowing->WindowFromPoint(15, 15, 0), swallowing->GetHandle());
    EXPECT_EQ(plain->WindowFromPoint(115, 15, 0), root->FindChildById(4)->GetHandle());
    EXPECT_EQ(plain->WindowFromPoint(5, 5, 0), 0);
}

} // namespace
