// The paint pass into a 32-bpp back buffer: backgrounds by state, borders, clipping, the update
// region, the redraw lock, drawing outside the pass and the show/hide animation.

#include "ui/core/test_host.h"

#include <ui/core/DxPanel.h>

#include <gtest/gtest.h>

#include <map>

using namespace ZeDiruvu;
using dxtest::ColorSkin;
using dxtest::RootScope;

namespace {

// Counts the painting messages it receives.
class Recorder : public CDxPanel {
public:
    // The tag under which the XML of these tests creates the class, once SetUp has registered its
    // factory.
    static LPCSTR GetTagName() { return "recorder"; }
    LPCSTR GetClassName() const override { return GetTagName(); }
    // Counts first and then hands the message on, so the panel still paints as usual and its
    // result is unchanged.
    BOOL ProcessMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) override {
        ++counts[message];
        return CDxPanel::ProcessMessage(message, wParam, lParam, result);
    }
    // Reading a message that never came adds an entry of 0, so tests can compare with 0 directly.
    // They clear the map first to forget what building the tree sent.
    std::map<UINT, int> counts;
};

class Painting : public ::testing::Test {
protected:
    void SetUp() override {
        // Has to happen before a tree with a "recorder" tag is built. Clearing the host then gives
        // unpainted pixels a known colour.
        managers.factories->RegisterFactory(CTplDxWindowFactory<Recorder>(), FALSE);
        host.Clear();
    }
    // Declared before the host, so the managers exist when the host is built and are destroyed
    // after it.
    dxtest::Managers managers;
    dxtest::TestHost host{200, 100};
};

// The state is kept as text because it is pasted into the "state" attribute; "expected" is the
// index of the image the skin must be asked for.
struct SkinCase {
    const char* name;
    int states;
    const char* state;
    UINT expected;
};

class SkinState : public Painting, public ::testing::WithParamInterface<SkinCase> {};

// Checks the choice twice: by the index the skin recorded last and by the colour that reached the
// buffer, since a right index drawn in the wrong place would pass the first check alone.
TEST_P(SkinState, DrawsTheImageOfTheState) {
    const auto& c = GetParam();
    auto* skin = new ColorSkin(c.states);
    managers.AddSkin("face", skin);
    std::string xml =
        std::string(R"(<div id="1" skin="face" pos="0,0,10,10" state=")") + c.state + R"("/>)";
    RootScope root(dxtest::BuildTree(host, xml.c_str()));
    host.Render(root.get());
    // Calling back() on an empty list is undefined, so the test stops here if nothing was drawn.
    ASSERT_FALSE(skin->drawn.empty());
    EXPECT_EQ(skin->drawn.back(), c.expected);
    EXPECT_EQ(host.Pixel(5, 5), ColorSkin::ColorOf(c.expected));
    // Gives up the reference that came with new, after the last look at skin->drawn.
    skin->Release();
}

// With four images, pushed and checked share image 2, hover takes 1, and disabled with checked
// (0x14) takes 3. A skin with fewer images falls back to image 0: the same 0x14 with two images,
// or hover with one.
INSTANTIATE_TEST_SUITE_P(
    Table, SkinState,
    ::testing::Values(SkinCase{"DisabledCheckedFour", 4, "0x14", 3},
                      SkinCase{"DisabledCheckedTwo", 2, "0x14", 0}, SkinCase{"Checked", 4, "4", 2},
                      SkinCase{"Pushed", 4, "2", 2}, SkinCase{"Hover", 4, "1", 1},
                      SkinCase{"HoverSingle", 1, "1", 0}, SkinCase{"Normal", 4, "0", 0}),
    [](const auto& info) { return std::string(info.param.name); });

// Both windows are put into the hover state. The first has a hover colour and turns green; the
// second has none and must keep its blue background instead of losing it.
TEST_F(Painting, HoverBackgroundFallsBackToTheBackground) {
    RootScope root(dxtest::BuildTree(host, R"(
        <div id="1" pos="0,0,10,10" crbg="ff0000" crbghover="00ff00"/>
        <div id="2" pos="20,0,30,10" crbg="0000ff"/>)"));
    root->FindChildById(1)->ModifyState(DXSTATE_HOVER, 0, FALSE);
    root->FindChildById(2)->ModifyState(DXSTATE_HOVER, 0, FALSE);
    host.Render(root.get());
    EXPECT_EQ(host.Pixel(5, 5), RGB(0, 255, 0));
    EXPECT_EQ(host.Pixel(25, 5), RGB(0, 0, 255));
}

// Right and bottom of "pos" are exclusive, so a 10 by 10 window owns pixels 0 to 9. Red in rows
// and columns 0 and 9 but not in 10 shows that the border stays inside, and the clean pixels (1,1)
// and (8,8) show that it is one pixel thick.
TEST_F(Painting, BorderCoversExactlyTheOutermostRing) {
    RootScope root(dxtest::BuildTree(host, R"(<div id="1" pos="0,0,10,10" crborder="ff0000"/>)"));
    host.Render(root.get());
    const COLORREF red = RGB(255, 0, 0);
    for (int i = 0; i < 10; ++i) {
        EXPECT_EQ(host.Pixel(i, 0), red) << i;
        EXPECT_EQ(host.Pixel(i, 9), red) << i;
        EXPECT_EQ(host.Pixel(0, i), red) << i;
        EXPECT_EQ(host.Pixel(9, i), red) << i;
        EXPECT_NE(host.Pixel(i, 10), red) << i;
        EXPECT_NE(host.Pixel(10, i), red) << i;
    }
    EXPECT_NE(host.Pixel(1, 1), red);
    EXPECT_NE(host.Pixel(8, 8), red);
}

// With a margin of 5 the first window's client area runs from 5 to 35, while its child asks for 60
// by 60. Pixel 37 is therefore inside the window but outside the client area. The second window
// lies 50 to the right, so its pixel 87 is the same spot.
TEST_F(Painting, ClipClientCutsTheChildren) {
    RootScope root(dxtest::BuildTree(host, R"(
        <div id="1" pos="0,0,40,40" margin="5" clipclient="1">
            <div pos="0,0,60,60" crbg="ff0000"/></div>
        <div id="2" pos="50,0,90,40" margin="5">
            <div pos="0,0,60,60" crbg="ff0000"/></div>)"));
    host.Render(root.get());
    EXPECT_EQ(host.Pixel(20, 20), RGB(255, 0, 0));
    EXPECT_NE(host.Pixel(37, 37), RGB(255, 0, 0)); // in the margin: cut
    EXPECT_EQ(host.Pixel(87, 37), RGB(255, 0, 0)); // the same without "clipclient"
}

TEST_F(Painting, ARegionOnTheMarginOnlyGetsTheNonClientPart) {
    RootScope root(dxtest::BuildTree(host, R"(<recorder id="1" pos="0,0,40,40" margin="5"/>)"));
    auto* w = static_cast<Recorder*>(root->FindChildById(1));
    w->counts.clear();
    // Three rows high, while the client area only starts at row 5: the region touches the window
    // but not its client part, so neither the background nor the content is asked for.
    RECT margin{0, 0, 40, 3};
    host.Render(root.get(), &margin);
    EXPECT_EQ(w->counts[WM_NCPAINT], 1);
    EXPECT_EQ(w->counts[WM_PAINT], 0);
    EXPECT_EQ(w->counts[WM_ERASEBKGND], 0);
}

TEST_F(Painting, OnlyWindowsInTheRegionArePainted) {
    RootScope root(dxtest::BuildTree(host, R"(
        <recorder id="1" pos="0,0,40,40"/><recorder id="2" pos="50,0,90,40"/>)"));
    auto* a = static_cast<Recorder*>(root->FindChildById(1));
    auto* b = static_cast<Recorder*>(root->FindChildById(2));
    // Lies within the second window (50 to 90) and clear of the first, which ends at 40.
    RECT only{55, 5, 60, 10};
    host.Render(root.get(), &only);
    EXPECT_EQ(a->counts[WM_PAINT], 0);
    EXPECT_EQ(b->counts[WM_PAINT], 1);
}

TEST_F(Painting, TheRedrawLockOfAnAncestorDropsRequests) {
    RootScope root(dxtest::BuildTree(host, R"(<div id="1" pos="0,0,40,40"><div id="2"/></div>)"));
    CDxWindow* parent = root->FindChildById(1);
    // Building the tree may already have asked for repaints; only the requests made from here on
    // matter.
    host.invalidated.clear();
    parent->LockRedraw();
    root->FindChildById(2)->Invalidate();
    EXPECT_TRUE(host.invalidated.empty());
    // The child's request was dropped, not postponed, so unlocking brings nothing back. Code that
    // changes windows under the lock has to call Invalidate itself afterwards.
    parent->UnlockRedraw();
    EXPECT_TRUE(host.invalidated.empty());
    parent->Invalidate();
    ASSERT_EQ(host.invalidated.size(), 1u);
    EXPECT_EQ(host.invalidated[0], (RECT{0, 0, 40, 40}));
}

// The cases run in order on one window, each compared with the text the previous one left, so
// their order matters. Clearing the text is a change too and must repaint, or the old text would
// stay on screen.
TEST_F(Painting, OnlyAChangedTextIsRepainted) {
    RootScope root(dxtest::BuildTree(host, R"(<div id="1" pos="0,0,40,20"/>)"));
    CDxWindow* w = root->FindChildById(1);
    const struct {
        const wchar_t* text;
        bool repainted;
    } cases[] = {{L"0:00:01", true},
                 {L"0:00:01", false},
                 {L"0:00:02", true},
                 {L"0:00:02", false},
                 {L"", true}};
    for (const auto& c : cases) {
        host.invalidated.clear();
        w->SetText(c.text);
        EXPECT_EQ(w->GetText(), CStringW(c.text));
        EXPECT_EQ(!host.invalidated.empty(), c.repainted) << std::wstring(c.text);
    }
}

TEST_F(Painting, ReleasingADcTwiceDrawsNothingMore) {
    RootScope root(dxtest::BuildTree(host, R"(
        <div id="1" pos="0,0,40,40"/><recorder id="2" pos="10,10,30,30"/>)"));
    CDxWindow* w = root->FindChildById(1);
    auto* above = static_cast<Recorder*>(root->FindChildById(2));
    // The recorder comes later in the tree and covers 10 to 30 of this window, so it lies above
    // it. With DXDC_OVERLAP, giving the DC back has to repaint what lies above.
    HDC dc = w->GetDC(nullptr, DXDC_OVERLAP, FALSE);
    ASSERT_NE(dc, nullptr);
    above->counts.clear();
    w->ReleaseDC(dc);
    EXPECT_EQ(above->counts[WM_PAINT], 1);
    // Flags of -1 mean that no DC is out. The second ReleaseDC must leave things as they are: no
    // further paint of the recorder, and a count of open DCs that is still 0.
    EXPECT_EQ(w->GetDCFlags(), static_cast<DWORD>(-1));
    w->ReleaseDC(dc);
    EXPECT_EQ(above->counts[WM_PAINT], 1);
    EXPECT_EQ(host.dcOut, 0);
}

TEST_F(Painting, DrawingOutsideThePassRestoresWhatLiesBelow) {
    RootScope root(dxtest::BuildTree(host, R"(
        <div id="1" pos="0,0,100,100" crbg="0000ff"><div id="2" pos="10,10,30,30"/></div>)"));
    // The tree is never rendered here. Filling the buffer with a colour of its own shows exactly
    // which pixels GetDC and ReleaseDC touch.
    host.Clear(RGB(9, 9, 9));
    CDxWindow* w = root->FindChildById(2);
    HDC dc = w->GetDC(nullptr, DXDC_OVERLAP, FALSE);
    w->ReleaseDC(dc);
    EXPECT_EQ(host.Pixel(15, 15), RGB(0, 0, 255)); // the parent's background under the child
    EXPECT_EQ(host.Pixel(50, 50), RGB(9, 9, 9));   // nothing outside the child's rectangle
}

// "result" is what AnimateWindow returns and "frames" the number of DCs it asks for with
// DXDC_WINDOW. The two go together: where no frame is drawn, the answer is FALSE.
struct AnimateCase {
    const char* name;
    DWORD duration;
    DWORD flags;
    bool startVisible;
    BOOL result;
    size_t frames;
    bool visibleAfter;
};

class Animation : public Painting, public ::testing::WithParamInterface<AnimateCase> {
protected:
    // Lets the animation run on the manual clock. As a member of the derived class it is set up
    // after the managers and the host and taken down before them.
    usertest::ManualClockScope time;
};

// The expected number of frames is the duration divided by 10, rounded down, plus the last one:
// 200 ms gives 21, 50 ms gives 6, and both 9 ms and 0 ms give 1.
TEST_P(Animation, DrawsOneFramePerTenMillisecondsAndTheLast) {
    const auto& c = GetParam();
    std::string xml = std::string(R"(<div id="1" pos="10,10,60,40" crbg="00ff00" show=")") +
                      (c.startVisible ? "1" : "0") + R"("/>)";
    RootScope root(dxtest::BuildTree(host, xml.c_str()));
    CDxWindow* w = root->FindChildById(1);
    // Forgets the requests made while the tree was built, which would otherwise be counted as
    // frames.
    host.dcRequests.clear();
    EXPECT_EQ(w->AnimateWindow(c.duration, c.flags), c.result);
    size_t frames = 0;
    // Only requests with exactly DXDC_WINDOW count as frames; a DC asked for with other flags is
    // left out.
    for (const auto& r : host.dcRequests)
        frames += (r.flags == DXDC_WINDOW);
    EXPECT_EQ(frames, c.frames);
    // Each DC taken for a frame must have been given back, also when the window ends up hidden.
    EXPECT_EQ(host.dcOut, 0);
    EXPECT_EQ(w->IsVisible() != FALSE, c.visibleAfter);
}

// "AlreadyShown" asks to show a window that is visible: nothing is left to animate, so it answers
// FALSE without a frame and the window stays shown.
INSTANTIATE_TEST_SUITE_P(
    Table, Animation,
    ::testing::Values(AnimateCase{"Blend200", 200, AW_BLEND, false, TRUE, 21, true},
                      AnimateCase{"SlideHide", 100, AW_SLIDE | AW_HOR_POSITIVE | AW_HIDE, true,
                                  TRUE, 11, false},
                      AnimateCase{"CenterShow", 50, AW_CENTER, false, TRUE, 6, true},
                      AnimateCase{"UnderTenMs", 9, AW_BLEND, false, TRUE, 1, true},
                      AnimateCase{"ZeroMs", 0, AW_SLIDE | AW_VER_NEGATIVE, false, TRUE, 1, true},
                      AnimateCase{"AlreadyShown", 100, AW_BLEND, true, FALSE, 0, true},
                      // Without an effect the visibility still switches; no frame, FALSE.
                      AnimateCase{"NoEffect", 100, AW_HOR_POSITIVE, false, FALSE, 0, true},
                      AnimateCase{"NoEffectHide", 100, AW_HIDE, true, FALSE, 0, false}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
