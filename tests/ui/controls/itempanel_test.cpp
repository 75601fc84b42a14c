// The item panel: row coordinates inside, owner coordinates outside; children's notifications
// wrapped for the owner; every message the frame took reported; hover only from a multi-state
// skin; delayed and immediate invalidation.

#include "ui/core/test_host.h"

#include <ui/controls/DxItemPanel.h>

#include <gtest/gtest.h>

namespace {

using namespace ZeDiruvu;
using dxtest::ColorSkin;
using dxtest::Managers;
using dxtest::TestHost;

// An owner that places its one row at `row` and records what reaches it.
class RowOwner : public CDxWindow, public CDxItemContainer {
public:
    // Called for what the panel reports to its owner. The codes go into one list in order of
    // arrival, and the two wrapped kinds are also unpacked into their own lists.
    LRESULT SendNotify(DXNMHDR* notify) override {
        codes.push_back(notify->code);
        // The wrapper's `child` points to the child's own header. Code and id are stored together,
        // so equal positions in the two lists belong to the same notification.
        if (notify->code == DXN_ITEM_CHILD_NOTIFY)
            childCodes.push_back(static_cast<DXNMITEMCHILD*>(notify)->child->code),
                childIds.push_back(static_cast<DXNMITEMCHILD*>(notify)->child->idFrom);
        if (notify->code == DXN_ITEM_MESSAGE)
            messages.push_back(static_cast<DXNMITEMMESSAGE*>(notify)->message);
        return 0;
    }
    void SetItemCapture(CDxItemPanel*, BOOL capture) override { captures.push_back(capture); }
    // FALSE stands for a row that is not shown; an empty `row` produces that answer.
    BOOL GetItemRect(CDxItemPanel*, RECT* rect) override {
        *rect = row;
        return !IsRectEmpty(&row);
    }
    // Chooses how a child's invalidation is carried out: TRUE passes a rectangle on to the host,
    // FALSE makes the panel repaint at once.
    BOOL IsItemRedrawDelayed() override { return delayed; }

    // The top of 40 keeps row and host coordinates apart, so a missing or doubled offset shows up
    // in the expected rectangles.
    RECT row{0, 40, 200, 60};
    BOOL delayed = TRUE;
    std::vector<UINT> codes, childCodes, messages;
    std::vector<UINT_PTR> childIds;
    std::vector<BOOL> captures;
};

class ItemPanelTest : public ::testing::Test {
protected:
    // The owner is attached to the host before the panel is built on it. The panel itself sits at
    // (0, 0) in its own coordinates; its place in the owner comes only from `row`.
    void SetUp() override {
        m_owner = new RowOwner;
        m_host.Attach(m_owner);
        m_doc.load_string(
            R"(<item crbg="102030"><div id="7" pos="5,5,25,15" crbg="00ff00"/></item>)");
        m_panel = new CDxItemPanel(m_owner, m_doc.first_child());
        m_panel->MoveWindow(RECT{0, 0, 200, 20});
    }
    // The panel was built with a pointer to the owner, so it is released first. The owner then
    // gets WM_DESTROY before its own reference is dropped.
    void TearDown() override {
        m_panel->Release();
        m_owner->SendMessage(WM_DESTROY);
        m_owner->Release();
    }
    // Hands a message straight to the panel, with x and y relative to the row and not to the host.
    // The button flag is set only for the press.
    void Route(UINT message, int x, int y) {
        m_panel->RouteMessage(message, message == WM_LBUTTONDOWN ? MK_LBUTTON : 0,
                              MAKELPARAM(x, y));
    }

    Managers m_managers;
    TestHost m_host{300, 100};
    RowOwner* m_owner = nullptr;
    pugi::xml_document m_doc;
    CDxItemPanel* m_panel = nullptr;
};

TEST_F(ItemPanelTest, ChildClickIsWrappedAndEveryTakenMessageReported) {
    // (10, 10) lies inside the child at (5, 5)-(25, 15), so both messages go through it, and the
    // press and release together make its click.
    Route(WM_LBUTTONDOWN, 10, 10);
    Route(WM_LBUTTONUP, 10, 10);
    // The child's DXN_CLICK arrives wrapped, with the child's id.
    ASSERT_EQ(m_owner->childCodes, (std::vector<UINT>{DXN_CLICK}));
    EXPECT_EQ(m_owner->childIds, (std::vector<UINT_PTR>{7}));
    EXPECT_EQ(m_owner->messages, (std::vector<UINT>{WM_LBUTTONDOWN, WM_LBUTTONUP}));
    // The child's capture went through the owner and came back.
    EXPECT_EQ(m_owner->captures, (std::vector<BOOL>{TRUE, FALSE}));
}

TEST_F(ItemPanelTest, BackgroundClickStillReachesTheOwner) {
    // No child covers (100, 10), so the hit test gives 0. The press is still reported as a
    // message, but nothing arrives wrapped.
    EXPECT_EQ(m_panel->WindowFromPoint(100, 10, 0), 0);
    Route(WM_LBUTTONDOWN, 100, 10);
    EXPECT_EQ(m_owner->messages, (std::vector<UINT>{WM_LBUTTONDOWN}));
    EXPECT_TRUE(m_owner->childCodes.empty());
}

TEST_F(ItemPanelTest, DrawsAtTheRowOffsetWithTheSelectedColourOnlyWhenSet) {
    m_panel->SetItemColors(RGB(1, 2, 3), RGB(200, 0, 0));
    m_host.Clear();
    // The row is drawn 40 pixels down, so the child covers (5, 45)-(25, 55) and the probe at (10,
    // 50) falls inside it.
    m_panel->DrawItem(m_host.BackBuffer(), POINT{0, 40});
    EXPECT_EQ(m_host.Pixel(10, 50), RGB(0, 255, 0)); // the child at (5, 5) of the row
    EXPECT_EQ(m_host.Pixel(100, 50), RGB(1, 2, 3));
    EXPECT_EQ(m_host.Pixel(100, 30), RGB(0, 0, 0)); // nothing above the row

    m_panel->SetItemState(DXSTATE_CHECKED, 0);
    m_panel->DrawItem(m_host.BackBuffer(), POINT{0, 40});
    EXPECT_EQ(m_host.Pixel(100, 50), RGB(200, 0, 0));

    // A selected colour of -1 means none is set: the row is still checked, yet it is drawn with
    // the ordinary background.
    m_panel->SetItemColors(RGB(1, 2, 3), static_cast<COLORREF>(-1));
    m_panel->DrawItem(m_host.BackBuffer(), POINT{0, 40});
    EXPECT_EQ(m_host.Pixel(100, 50), RGB(1, 2, 3));
}

TEST_F(ItemPanelTest, HoverOnlyFromAMultiStateSkin) {
    struct Case {
        int states;
        bool hover;
    };
    for (const Case& c : {Case{1, false}, Case{3, true}}) {
        auto* skin = new ColorSkin(c.states);
        m_panel->SetItemSkin(skin);
        Route(WM_MOUSEHOVER, 100, 10);
        EXPECT_EQ((m_panel->GetState() & DXSTATE_HOVER) != 0, c.hover) << c.states;
        // Leaving must clear the bit in both cases, including the one where hovering never set it.
        Route(WM_MOUSELEAVE, 100, 10);
        EXPECT_EQ(m_panel->GetState() & DXSTATE_HOVER, 0u);
        // The panel is given no skin before the test drops its own reference, so it holds no
        // pointer to a skin that may be gone.
        m_panel->SetItemSkin(nullptr);
        skin->Release();
    }
}

TEST_F(ItemPanelTest, DelayedInvalidationGoesToTheOwnerInHostCoordinates) {
    m_host.invalidated.clear();
    CDxWindow* child = m_panel->FindChildById(7);
    child->Invalidate();
    ASSERT_EQ(m_host.invalidated.size(), 1u);
    // The child's (5, 5, 25, 15) moved down by the row's top of 40.
    EXPECT_EQ(m_host.invalidated[0], (RECT{5, 45, 25, 55}));
    // A row that is not shown invalidates nothing.
    m_owner->row = RECT{0, 0, 0, 0};
    m_host.invalidated.clear();
    child->Invalidate();
    EXPECT_TRUE(m_host.invalidated.empty());
}

TEST_F(ItemPanelTest, ImmediateInvalidationRepaintsTheRowAtOnce) {
    m_owner->delayed = FALSE;
    m_host.Clear();
    m_host.dcRequests.clear();
    m_panel->FindChildById(7)->Invalidate();
    // Nothing may be queued in this mode; the child's rectangle shows up as a DC request instead,
    // in host coordinates.
    EXPECT_TRUE(m_host.invalidated.empty());
    ASSERT_FALSE(m_host.dcRequests.empty());
    EXPECT_EQ(m_host.dcRequests.back().rect, (RECT{5, 45, 25, 55}));
    EXPECT_EQ(m_host.Pixel(10, 50), RGB(0, 255, 0));
    EXPECT_EQ(m_host.dcOut, 0);
}

} // namespace
