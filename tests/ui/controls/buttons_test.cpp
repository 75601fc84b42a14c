// The buttons in a host made from a layout, with clicks and keys injected through the Qt window:
// the push button's images by state, its keyboard and accelerator clicks, its caption aligned as
// its style says; the check box's mark, which changes only on a release inside it; the radio
// group; the toggle's halves; the image button's layout and fade.

#include "controls_support.h"

#include <ui/controls/DxButton.h>
#include <ui/controls/DxCheckBox.h>
#include <ui/controls/DxImageBtnWnd.h>
#include <ui/controls/DxToggle.h>

namespace {

using namespace ZeDiruvu;
using namespace ctltest;

// Tests that open a host read the result in two ways: from the painted pixels, where
// ColorSkin::ColorOf(n) is the colour of a skin's image n, and from host.notes, the records of
// what the controls reported. The constructor registers the skins first, so they exist by the time
// a test opens its layout.
class ButtonsTest : public ::testing::Test {
protected:
    ButtonsTest() {
        m_framework.AddSkin("Push", 4);
        // The layout gives the check and radio boxes no skin attribute, so these two names must
        // match what the controls look up by themselves. Images 0 to 3 are the unchecked states
        // and 4 to 7 the checked ones.
        m_framework.AddSkin("CheckBox_Normal", 8, 12, 12);
        m_framework.AddSkin("RadioBox_Normal", 8, 12, 12);
        // Three images for each half: 0 to 2 while not toggled, 3 to 5 while toggled.
        m_framework.AddSkin("Toggle", 6, 16, 16);
        m_framework.AddSkin("Image", 4, 32, 32);
    }
    // The hosts are locals of the test bodies and are gone by now, while m_framework still lives:
    // what is left in the event queue runs before the skins and managers go.
    void TearDown() override { qttest::PumpPending(); }

    // Counts from the last time the notes were cleared, so expected values within a test are
    // running totals unless it clears them.
    size_t Clicks(NoteHost& host, UINT id) {
        size_t n = 0;
        for (const Record& r : host.notes)
            n += r.code == DXN_CLICK && r.id == id;
        return n;
    }

    Framework m_framework;
};

// Positions inside the div count from its corner at 10,90: radio box 22 at 120,0 appears at 130,90
// in the window. The toggle gives only its left and top, so its size has to come from its skin.
// The "data" value 41 comes back as the param of the first button's clicks.
const char kLayout[] = R"(<window width="320" height="240"><body crbg="202020">
    <button id="1" pos="10,10,90,40" skin="Push" data="41">OK</button>
    <button id="0" pos="100,10,180,40" skin="Push">Zero</button>
    <checkbox id="3" pos="10,60,150,80" crtext="ffffff">Remember</checkbox>
    <div id="20" pos="10,90,300,130">
      <radiobox id="21" pos="0,0,100,20" crtext="ffffff">One</radiobox>
      <radiobox id="22" pos="120,0,220,20" crtext="ffffff">Two</radiobox>
    </div>
    <togglectrl id="4" pos="200,60" skin="Toggle" toggled="1"/>
    <imagebutton id="5" pos="240,140,300,200" skin="Image" textlayout="1" margin="4"
                 animate="1">Go</imagebutton>
  </body></window>)";

TEST_F(ButtonsTest, PushButtonImageFollowsItsState) {
    NoteHost host;
    Open(host, kLayout);
    auto* button = Find<CDxButton>(host, 1);
    ASSERT_TRUE(button);
    EXPECT_EQ(BackPixel(host, 50, 25), ColorSkin::ColorOf(0));
    Move(host, 50, 25);
    Paint(host);
    EXPECT_EQ(BackPixel(host, 50, 12), ColorSkin::ColorOf(1));
    Press(host, 50, 25);
    Paint(host);
    EXPECT_EQ(BackPixel(host, 50, 12), ColorSkin::ColorOf(2));
    EXPECT_EQ(host.GetFocus(), button->GetHandle());
    Release(host, 50, 25);
    EXPECT_EQ(Clicks(host, 1), 1u);
    EXPECT_EQ(host.notes.back().param, 41);
    // The pointer is still over the button, so this also shows that disabled wins over hover.
    button->EnableWindow(FALSE);
    Paint(host);
    EXPECT_EQ(BackPixel(host, 50, 12), ColorSkin::ColorOf(3));
}

TEST_F(ButtonsTest, SpaceEnterAndAcceleratorClick) {
    NoteHost host;
    Open(host, kLayout);
    auto* button = Find<CDxButton>(host, 1);
    button->SetFocus();
    Key(host, Qt::Key_Space);
    Key(host, Qt::Key_Return);
    ASSERT_EQ(Clicks(host, 1), 2u);
    for (const Record& r : host.notes)
        EXPECT_EQ(r.param, 41);

    // Id 0: Enter sends nothing, Space still sends a record with id 0.
    CDxWindow* idZero = nullptr;
    // Looks at the root's direct children only, and checks the kind as well as the id, so that a
    // child of another kind with id 0 is not taken for the button.
    for (CDxWindow* c = host.GetRoot()->GetWindow(DXGW_FIRSTCHILD); c; c = c->GetWindow(DXGW_NEXT))
        if (c->IsKindOf("button") && c->GetID() == 0)
            idZero = c;
    ASSERT_TRUE(idZero);
    host.notes.clear();
    idZero->SetFocus();
    Key(host, Qt::Key_Return);
    EXPECT_TRUE(host.notes.empty());
    Key(host, Qt::Key_Space);
    ASSERT_EQ(host.notes.size(), 1u);
    EXPECT_EQ(host.notes[0].id, 0u);

    host.notes.clear();
    // Calls the handler directly instead of injecting a key. Its result tells whether the button
    // took the accelerator; once disabled it refuses, and the count stays at 1.
    EXPECT_TRUE(button->OnAccelerator(CDxAccelerator('O', FALSE, TRUE, FALSE)));
    EXPECT_EQ(Clicks(host, 1), 1u);
    button->EnableWindow(FALSE);
    EXPECT_FALSE(button->OnAccelerator(CDxAccelerator('O', FALSE, TRUE, FALSE)));
    EXPECT_EQ(Clicks(host, 1), 1u);
}

TEST_F(ButtonsTest, CheckBoxFlipsOnlyOnAReleaseInside) {
    NoteHost host;
    Open(host, kLayout);
    auto* box = Find<CDxCheckBox>(host, 3);
    ASSERT_TRUE(box);
    RECT check;
    box->GetCheckRect(&check);
    // The 12-pixel mark sits at the left edge, centred in the box's height of 60 to 80: 60 + (20 -
    // 12) / 2 = 64. The pixel at 15,70 read below is therefore inside the mark.
    EXPECT_EQ(check, (RECT{10, 64, 22, 76}));
    EXPECT_EQ(BackPixel(host, 15, 70), ColorSkin::ColorOf(0));

    // The steps run in order on the same box, so checked and clicks hold what has built up so far,
    // not the effect of one step.
    struct Step {
        int pressX, pressY, releaseX, releaseY;
        bool checked;
        size_t clicks;
    };
    const Step steps[] = {
        {40, 70, 40, 70, true, 1},   // a click
        {40, 70, 250, 20, true, 1},  // dragged out and released elsewhere: nothing changes
        {40, 70, 120, 75, false, 2}, // moved but released inside
        {40, 70, 40, 200, false, 2}, // out again
    };
    for (const Step& s : steps) {
        Drag(host, s.pressX, s.pressY, s.releaseX, s.releaseY);
        EXPECT_EQ(box->IsChecked() != FALSE, s.checked) << s.releaseX << "," << s.releaseY;
        EXPECT_EQ(Clicks(host, 3), s.clicks) << s.releaseX << "," << s.releaseY;
    }
    // Space flips it and clicks.
    box->SetFocus();
    Key(host, Qt::Key_Space);
    EXPECT_TRUE(box->IsChecked());
    EXPECT_EQ(Clicks(host, 3), 3u);
    // Takes the pointer off the box first: over it the checked mark would be drawn with image 5,
    // not 4.
    Move(host, 300, 230);
    Paint(host);
    EXPECT_EQ(BackPixel(host, 15, 70), ColorSkin::ColorOf(4));
    Move(host, 40, 70);
    Paint(host);
    EXPECT_EQ(BackPixel(host, 15, 70), ColorSkin::ColorOf(5));
    box->EnableWindow(FALSE);
    Paint(host);
    EXPECT_EQ(BackPixel(host, 15, 70), ColorSkin::ColorOf(7));
}

TEST_F(ButtonsTest, StateImageTable) {
    CDxCheckBox box;
    struct Case {
        DWORD state;
        int image;
    };
    const Case cases[] = {{0, 0},
                          {DXSTATE_HOVER, 1},
                          {DXSTATE_HOVER | DXSTATE_PUSHED, 2},
                          {DXSTATE_DISABLED | DXSTATE_HOVER, 3},
                          {DXSTATE_CHECKED, 4},
                          {DXSTATE_CHECKED | DXSTATE_HOVER, 5},
                          {DXSTATE_CHECKED | DXSTATE_PUSHED, 6},
                          {DXSTATE_CHECKED | DXSTATE_DISABLED | DXSTATE_PUSHED, 7}};
    for (const Case& c : cases) {
        // Sets the wanted bits and removes all others, so nothing is left over from the row
        // before. Disabled goes before pushed and pushed before hover, and checked adds 4:
        // checked, disabled and pushed gives 3 + 4 = 7.
        box.ModifyState(c.state, ~c.state, FALSE);
        EXPECT_EQ(box.GetStateImage(), c.image) << c.state;
    }
    CDxToggle toggle;
    const Case toggles[] = {{0, 0}, {DXSTATE_CHECKED, 1}, {DXSTATE_HOVER | DXSTATE_CHECKED, 2}};
    for (const Case& c : toggles) {
        toggle.ModifyState(c.state, ~c.state, FALSE);
        // Being toggled is kept apart from the checked bit, which here only selects an image
        // within the half. Hover goes before checked, and toggled adds 3: hover with checked is
        // image 2, or 5 when toggled.
        toggle.SetToggled(FALSE, FALSE);
        EXPECT_EQ(toggle.GetImage(), c.image) << c.state;
        toggle.SetToggled(TRUE, FALSE);
        EXPECT_EQ(toggle.GetImage(), c.image + 3) << c.state;
    }
}

TEST_F(ButtonsTest, RadioBoxesOfOneParentFormAGroup) {
    NoteHost host;
    Open(host, kLayout);
    auto* one = Find<CDxRadioBox>(host, 21);
    auto* two = Find<CDxRadioBox>(host, 22);
    ASSERT_TRUE(one && two);
    Click(host, 40, 100);
    EXPECT_TRUE(one->IsChecked());
    EXPECT_FALSE(two->IsChecked());
    Click(host, 160, 100);
    EXPECT_FALSE(one->IsChecked());
    EXPECT_TRUE(two->IsChecked());
    EXPECT_EQ(Clicks(host, 22), 1u);
    // Focus alone moves the mark, without any click.
    one->SetFocus(); // from code
    EXPECT_TRUE(one->IsChecked());
    EXPECT_FALSE(two->IsChecked());
    // With the pointer away from both boxes, the marks show their plain images, 0 unchecked and 4
    // checked.
    Move(host, 300, 230);
    Paint(host);
    EXPECT_EQ(BackPixel(host, 135, 100), ColorSkin::ColorOf(0));
    EXPECT_EQ(BackPixel(host, 15, 100), ColorSkin::ColorOf(4));
}

TEST_F(ButtonsTest, ToggleShowsItsHalfAndFlipsOnReleaseInside) {
    NoteHost host;
    Open(host, kLayout);
    auto* toggle = Find<CDxToggle>(host, 4);
    ASSERT_TRUE(toggle);
    EXPECT_EQ(toggle->GetRect().right - toggle->GetRect().left, 16);
    EXPECT_EQ(BackPixel(host, 205, 65), ColorSkin::ColorOf(3));
    Move(host, 205, 65);
    Paint(host);
    EXPECT_EQ(BackPixel(host, 208, 68), ColorSkin::ColorOf(5));
    Click(host, 205, 65);
    EXPECT_FALSE(toggle->IsToggled());
    EXPECT_EQ(Clicks(host, 4), 1u);
    // Pressed on the toggle but released far outside: neither the half nor the click count
    // changes.
    Drag(host, 205, 65, 300, 230);
    EXPECT_FALSE(toggle->IsToggled());
    EXPECT_EQ(Clicks(host, 4), 1u);
}

TEST_F(ButtonsTest, ImageButtonLayoutAndFade) {
    NoteHost host;
    Open(host, kLayout);
    auto* button = Find<CDxImageBtnWnd>(host, 5);
    ASSERT_TRUE(button);
    RECT image, text;
    ASSERT_TRUE(button->GetLayout(&image, &text));
    // The 32-pixel image is centred in the 60-pixel width, 240 + (60 - 32) / 2 = 254, and starts
    // the margin of 4 below the top. The text takes the full width below it, from 176 + 4 = 180 to
    // 200 - 4 = 196.
    EXPECT_EQ(image, (RECT{254, 144, 286, 176}));
    EXPECT_EQ(text, (RECT{240, 180, 300, 196}));
    EXPECT_FALSE(button->IsMsgTransparent());

    // Entering starts the fade at 5; each timer step adds 25 up to 255, where it stops.
    Move(host, 270, 160);
    EXPECT_TRUE(button->GetState() & DXSTATE_HOVER);
    EXPECT_EQ(button->GetAlpha(), 5);
    std::vector<int> seen{button->GetAlpha()};
    // Steps the fade by hand instead of waiting for the timer. The size limit ends the loop if the
    // value never reaches 255.
    while (button->GetAlpha() != 255 && seen.size() < 20) {
        button->SendMessage(WM_TIMER, 1);
        seen.push_back(button->GetAlpha());
    }
    const std::vector<int> want{5, 30, 55, 80, 105, 130, 155, 180, 205, 230, 255};
    EXPECT_EQ(seen, want);

    // Leaving fades the normal image in, by the real timer.
    Move(host, 10, 230);
    EXPECT_EQ(button->GetAlpha(), 5);
    EXPECT_TRUE(qttest::PumpUntil([&] { return button->GetAlpha() == 255; }, 3000));

    // While the button holds the capture no fade starts.
    Press(host, 270, 160);
    // Without the capture, leaving would start again at 5, as it did above.
    Move(host, 10, 230);
    EXPECT_EQ(button->GetAlpha(), 255);
    Release(host, 10, 230);
    EXPECT_EQ(Clicks(host, 5), 0u);
    Click(host, 270, 160);
    EXPECT_EQ(Clicks(host, 5), 1u);
    Paint(host);
    SaveBack(host, "buttons.png");
}

// The caption is placed as the button's style says: left by default (the default text mode), as
// a class's or the element's "align" asks, and as an explicit "textmode" says whatever "align"
// says. "0x25" is no hexadecimal text mode (0): the flags are then built, centred by default.
TEST_F(ButtonsTest, CaptionIsAlignedAsTheStyleSays) {
    pugi::xml_document sheet;
    ASSERT_TRUE(sheet.load_string(R"(<style>
        <class name="centred" align="center" crtext="ffffff"/>
        <class name="right" align="right" crtext="ffffff"/>
        <class name="explicit" textmode="24" align="center" crtext="ffffff"/>
        <class name="prefixed" textmode="0x25" crtext="ffffff"/>
      </style>)"));
    // The classes are loaded before the host is opened, because the layout's buttons refer to them
    // by name.
    ASSERT_TRUE(m_framework.managers.styles->LoadFromNode(sheet.first_child()));
    // Button 7 has both a centring class and its own "align": the element's value wins.
    const char layout[] = R"(<window width="320" height="300"><body crbg="202020">
        <button id="1" pos="10,10,170,40" crbg="000080" crtext="ffffff">Save</button>
        <button id="2" pos="10,50,170,80" class="centred" crbg="000080">Save</button>
        <button id="3" pos="10,90,170,120" class="right" crbg="000080">Save</button>
        <button id="4" pos="10,130,170,160" class="explicit" crbg="000080">Save</button>
        <button id="5" pos="10,170,170,200" class="prefixed" crbg="000080">Save</button>
        <button id="6" pos="10,210,170,240" crbg="000080" crtext="ffffff" align="center">Save</button>
        <button id="7" pos="10,250,170,280" class="centred" crbg="000080" align="left">Save</button>
      </body></window>)";
    enum Where { kLeft, kCentre, kRight };
    const struct {
        UINT id;
        Where where;
    } cases[] = {{1, kLeft},   {2, kCentre}, {3, kRight}, {4, kLeft},
                 {5, kCentre}, {6, kCentre}, {7, kLeft}};
    NoteHost host;
    Open(host, layout);
    Paint(host);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.id);
        auto* button = Find<CDxButton>(host, c.id);
        ASSERT_TRUE(button);
        const RECT r = button->GetRect();
        // The caption's ink: every pixel of the button that is not its background.
        int first = r.right, last = r.left - 1;
        for (int x = r.left; x < r.right; ++x)
            for (int y = r.top; y < r.bottom; ++y)
                if (BackPixel(host, x, y) != RGB(0, 0, 128)) {
                    // With no ink at all, first stays at the right edge and last one before the
                    // left (170 and 9 for a button from 10 to 170), which the assertion below
                    // catches.
                    first = std::min(first, x);
                    last = std::max(last, x);
                }
        ASSERT_LT(first, last) << "no caption drawn";
        // Blank columns on each side; right is exclusive, hence the 1. Ink from 75 to 104 in a
        // button from 10 to 170 leaves 65 before and 169 - 104 = 65 after.
        const int before = first - r.left, after = r.right - 1 - last;
        switch (c.where) {
        case kLeft:
            EXPECT_LE(before, 2) << before << " " << after;
            break;
        case kCentre:
            // Exact equality would be too strict: an odd remainder cannot be split evenly, and
            // glyphs may have blank columns at their sides.
            EXPECT_NEAR(before, after, 2);
            break;
        case kRight:
            EXPECT_LE(after, 2) << before << " " << after;
            break;
        }
    }
    ASSERT_TRUE(SaveBack(host, "/tmp/buttons-align.png"));
}

} // namespace
