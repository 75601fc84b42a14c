// A click is a press and a release both on the control. Mouse messages posted to the host's real
// window as the window system posts them: a press on a list, a tree, a tab strip, a row of an
// item list or a text, moved onto a clicking control and released there, clicks nothing and
// changes no mark; a release with no press before it in the host clicks nothing either; a plain
// click on the same control still clicks, and each press of a double click clicks once. A list's
// selection moves only with a press, or a press and a release, on its own rows.

#include "controls_support.h"

#include <ui/controls/DxListBox.h>
#include <ui/controls/DxListCtrl.h>
#include <ui/controls/DxToggle.h>

#include <string>

namespace {

using namespace ZeDiruvu;
using namespace ctltest;

// The pressed places on the left, the clicking controls on the right.
const char kLayout[] = R"(<window width="520" height="360"><body crbg="202020">
  <listctrl id="11" pos="0,0,150,100" crtext="ffffff" itemheight="20">
    <header><items><item width="140">Name</item></items></header>
  </listctrl>
  <listbox id="12" pos="0,110,150,170" itemheight="20" crtext="ffffff"/>
  <listboxex id="13" pos="0,180,150,240" itemheight="20">
    <template><div id="8" pos="100,2,140,18" crbg="00ff00"/></template>
    <items><item><div id="8" pos="100,2,140,18" crbg="00ff00"/></item><item/></items>
  </listboxex>
  <treectrl id="14" pos="160,0,300,60" itemheight="20" crtext="ffffff">
    <item text="A"><item text="A1"/></item><item text="B"/>
  </treectrl>
  <treebox id="15" pos="160,70,300,130" itemheight="20" indent="10">
    <item><static id="3" pos="20,0,-0,-0">A</static></item>
    <item><static id="3" pos="20,0,-0,-0">B</static></item>
  </treebox>
  <tabctrl id="16" pos="160,140,300,240" tabskin="Push" tabheight="24" tabwidth="60">
    <tab title="One"><div pos="0,0,-0,-0" crbg="400000"/></tab>
    <tab title="Two"><div pos="0,0,-0,-0" crbg="004000"/></tab>
  </tabctrl>
  <static id="17" pos="160,250,300,270" crtext="ffffff">Text</static>
  <button id="18" pos="160,280,300,310" skin="Push" state="8">Off</button>

  <button id="31" pos="380,0,500,30" skin="Push">Search</button>
  <imagebutton id="32" pos="380,40,500,80" skin="Image">Import</imagebutton>
  <checkbox id="33" pos="380,90,500,110" crtext="ffffff">Remember</checkbox>
  <togglectrl id="34" pos="380,120" skin="Toggle"/>
  <link id="35" pos="380,150,500,170" crtext="60a0ff">Open</link>
  <div id="36" pos="380,180,500,210" skin="Push">Page</div>
  <div pos="380,220,500,250">
    <radiobox id="37" pos="0,0,120,20" crtext="ffffff">One</radiobox>
  </div>
</body></window>)";

struct Place {
    const char* name;
    POINT at;
};

// Where a press lands: on a row, below the rows, on a row's child, on a tab.
const Place kPresses[] = {
    {"list control, a row", {40, 34}},
    {"list control, below the rows", {40, 90}},
    {"list box, a row", {40, 120}},
    {"extended list box, a row's background", {40, 190}},
    {"extended list box, a row's child", {120, 190}},
    {"tree control, an item", {190, 10}},
    {"tree box, an item's text", {200, 80}},
    {"tab strip, a tab", {220, 150}},
    {"a page under the tabs", {220, 200}},
    {"static text with an id", {200, 260}},
    {"disabled button", {200, 295}},
    {"the body", {340, 340}},
};

// The clicking controls and a point on each (the link reacts only on its text).
const Place kTargets[] = {
    {"button", {440, 15}},     {"image button", {440, 60}}, {"check box", {390, 100}},
    {"toggle", {388, 128}},    {"link", {390, 160}},        {"div with an id", {440, 195}},
    {"radio box", {390, 230}},
};
constexpr UINT kTargetIds[] = {31, 32, 33, 34, 35, 36, 37};

LPARAM At(POINT p) {
    return MAKELPARAM(p.x, p.y);
}

class PressReleaseTest : public ::testing::Test {
protected:
    PressReleaseTest() {
        m_framework.AddSkin("Push", 4);
        m_framework.AddSkin("Image", 4, 32, 32);
        m_framework.AddSkin("CheckBox_Normal", 8, 12, 12);
        m_framework.AddSkin("RadioBox_Normal", 8, 12, 12);
        m_framework.AddSkin("Toggle", 6, 16, 16);
    }
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(Open(m_host, kLayout));
        auto* list = Find<CDxListCtrl>(m_host, 11);
        ASSERT_TRUE(list);
        list->InsertItem(0, L"First", 0);
        list->InsertItem(1, L"Second", 0);
        auto* box = Find<CDxListBox>(m_host, 12);
        ASSERT_TRUE(box);
        box->AddString(L"Row 0");
        box->AddString(L"Row 1");
        Paint(m_host);
    }
    void TearDown() override {
        if (m_host.m_hWnd && IsWindow(m_host.m_hWnd))
            DestroyWindow(m_host.m_hWnd);
        qttest::PumpPending();
    }

    // Posts one mouse message to the host's window and lets it be handled.
    void Post(UINT message, WPARAM keys, POINT at) {
        PostMessageW(m_host.m_hWnd, message, keys, At(at));
        qttest::PumpPending();
    }
    // A press at `from`, moves with the button held half-way and onto `to`, the release there.
    void Drag(POINT from, POINT to) {
        Post(WM_MOUSEMOVE, 0, from);
        Post(WM_LBUTTONDOWN, MK_LBUTTON, from);
        Post(WM_MOUSEMOVE, MK_LBUTTON, POINT{(from.x + to.x) / 2, (from.y + to.y) / 2});
        Post(WM_MOUSEMOVE, MK_LBUTTON, to);
        Post(WM_LBUTTONUP, 0, to);
    }
    void Click(POINT at) {
        Post(WM_MOUSEMOVE, 0, at);
        Post(WM_LBUTTONDOWN, MK_LBUTTON, at);
        Post(WM_LBUTTONUP, 0, at);
    }
    size_t Clicks(UINT id) const {
        size_t n = 0;
        for (const Record& r : m_host.notes)
            n += r.code == DXN_CLICK && r.id == id;
        return n;
    }
    size_t AllClicks() const {
        size_t n = 0;
        for (UINT id : kTargetIds)
            n += Clicks(id);
        return n;
    }
    // The marks a click changes: the check box's, the toggle's and the radio box's.
    std::string Marks() {
        return std::to_string(m_host.FindChildById(33)->IsChecked()) +
               std::to_string(Find<CDxToggle>(m_host, 34)->IsToggled()) +
               std::to_string(m_host.FindChildById(37)->IsChecked());
    }

    Framework m_framework;
    NoteHost m_host;
};

TEST_F(PressReleaseTest, APressElsewhereReleasedOnAControlClicksNothing) {
    for (size_t t = 0; t < std::size(kTargets); ++t) {
        const Place& target = kTargets[t];
        for (const Place& press : kPresses) {
            SCOPED_TRACE(std::string(press.name) + " -> " + target.name);
            const std::string marks = Marks();
            m_host.notes.clear();
            Drag(press.at, target.at);
            EXPECT_EQ(AllClicks(), 0u);
            EXPECT_EQ(Marks(), marks);
            EXPECT_FALSE(m_host.FindChildById(kTargetIds[t])->GetState() & DXSTATE_PUSHED);
            EXPECT_EQ(m_host.GetCapture(), 0);
        }
        // A plain click on it still clicks, once.
        SCOPED_TRACE(target.name);
        m_host.notes.clear();
        Click(target.at);
        EXPECT_EQ(Clicks(kTargetIds[t]), 1u);
        EXPECT_EQ(AllClicks(), 1u);
    }
}

// The two lists that take no capture: their first row, their second and the selection.
struct ListUnderTest {
    const char* name;
    POINT first, second;
};
const ListUnderTest kLists[] = {
    {"list control", {40, 34}, {40, 54}},
    {"list box", {40, 120}, {40, 140}},
};

TEST_F(PressReleaseTest, AListsSelectionMovesOnlyWithItsOwnPressAndRelease) {
    auto selection = [&](size_t list) {
        return list == 0 ? Find<CDxListCtrl>(m_host, 11)->GetCurSel()
                         : Find<CDxListBox>(m_host, 12)->GetCurSel();
    };
    for (size_t l = 0; l < std::size(kLists); ++l) {
        const ListUnderTest& list = kLists[l];
        SCOPED_TRACE(list.name);
        Click(list.first);
        ASSERT_EQ(selection(l), 0);
        // The first row pressed and released off the list: beside it at the second row's height,
        // below its rows, on a button. It stays selected.
        const POINT releases[] = {{340, list.second.y}, {340, list.second.y + 40}, kTargets[0].at};
        for (POINT at : releases) {
            SCOPED_TRACE("released at " + std::to_string(at.x) + "," + std::to_string(at.y));
            Drag(list.first, at);
            EXPECT_EQ(selection(l), 0);
            EXPECT_EQ(AllClicks(), 0u);
        }
        // A press elsewhere (on windows that take no capture, and on a button that does)
        // released on the second row selects nothing.
        for (const Place& press : {kPresses[7], kPresses[9], kPresses[11], kTargets[0]}) {
            SCOPED_TRACE(std::string("pressed on ") + press.name);
            Drag(press.at, list.second);
            EXPECT_EQ(selection(l), 0);
        }
        // Nor does a release after a press on the list whose release went elsewhere.
        Drag(list.first, POINT{340, 340});
        Drag(kPresses[11].at, list.second);
        EXPECT_EQ(selection(l), 0);
        // A press and a release on the second row select it.
        Click(list.second);
        EXPECT_EQ(selection(l), 1);
    }
}

TEST_F(PressReleaseTest, AReleaseWithoutAPressClicksNothing) {
    // The press was made in another window (a drop-down list that closed on it, a dialog gone),
    // so only the move and the release come here.
    for (size_t t = 0; t < std::size(kTargets); ++t) {
        SCOPED_TRACE(kTargets[t].name);
        const std::string marks = Marks();
        m_host.notes.clear();
        Post(WM_MOUSEMOVE, MK_LBUTTON, kTargets[t].at);
        Post(WM_LBUTTONUP, 0, kTargets[t].at);
        EXPECT_EQ(AllClicks(), 0u);
        EXPECT_EQ(Marks(), marks);
    }
}

TEST_F(PressReleaseTest, EachPressOfADoubleClickClicks) {
    for (size_t t = 0; t < std::size(kTargets); ++t) {
        SCOPED_TRACE(kTargets[t].name);
        m_host.notes.clear();
        const POINT at = kTargets[t].at;
        Post(WM_MOUSEMOVE, 0, at);
        Post(WM_LBUTTONDOWN, MK_LBUTTON, at);
        Post(WM_LBUTTONUP, 0, at);
        Post(WM_LBUTTONDBLCLK, MK_LBUTTON, at);
        Post(WM_LBUTTONUP, 0, at);
        EXPECT_EQ(Clicks(kTargetIds[t]), 2u);
        EXPECT_EQ(AllClicks(), 2u);
    }
}

TEST_F(PressReleaseTest, APressOnAControlDraggedOffAndBackClicks) {
    const POINT button = kTargets[0].at;
    Post(WM_MOUSEMOVE, 0, button);
    Post(WM_LBUTTONDOWN, MK_LBUTTON, button);
    Post(WM_MOUSEMOVE, MK_LBUTTON, POINT{250, 340});
    Post(WM_MOUSEMOVE, MK_LBUTTON, button);
    Post(WM_LBUTTONUP, 0, button);
    EXPECT_EQ(Clicks(31), 1u);
    // Released off it: no click, and another control under the pointer takes none either.
    m_host.notes.clear();
    Drag(button, kTargets[1].at);
    EXPECT_EQ(AllClicks(), 0u);
    EXPECT_FALSE(m_host.FindChildById(31)->GetState() & DXSTATE_PUSHED);
}

TEST_F(PressReleaseTest, APressAfterALostReleaseGoesWhereItLands) {
    // The release of a press in the list went to another window (a modal loop took it), with or
    // without a move of the button up since: the next press and release on a control click it.
    const POINT list = kPresses[0].at;
    for (bool moved : {false, true}) {
        SCOPED_TRACE(moved ? "a move with the button up between" : "no move between");
        m_host.notes.clear();
        Post(WM_MOUSEMOVE, 0, list);
        Post(WM_LBUTTONDOWN, MK_LBUTTON, list);
        if (moved)
            Post(WM_MOUSEMOVE, 0, kTargets[0].at);
        Post(WM_LBUTTONDOWN, MK_LBUTTON, kTargets[0].at);
        Post(WM_LBUTTONUP, 0, kTargets[0].at);
        EXPECT_EQ(Clicks(31), 1u);
        EXPECT_EQ(m_host.GetCapture(), 0);
    }
}

} // namespace
