// The tree control in an offscreen host: items from a layout and from the program, expansion,
// deletion, check propagation and scrolling as tables; mouse selection, toggles, check boxes,
// drags and double-clicks with their notifications; the checked handles; and a tree of 10,000
// items under 100 departments filled, expanded, scrolled and drawn.

#include "ui/controls/listbox_support.h"

#include <ui/controls/DxTreeCtrl.h>

namespace {

using namespace ZeDiruvu;
using dxtest::ColorSkin;
using listtest::ListHost;

// Has to match critemselbg in the layout below, since the drawing tests compare screen pixels with
// it.
constexpr COLORREF kSelBg = RGB(255, 0, 0);

// The 210-pixel height holds exactly ten 21-pixel rows, and the scroll positions expected below
// are worked out from that. A, A1, A2 and B take rows 0 to 3.
const char kLayout[] = R"(<window width="320" height="240"><body crbg="000000">
  <treectrl id="5" pos="0,0,300,210" itemheight="21" toggleskin="tog" checkskin="chk"
            checkbox="1" critemselbg="ff0000" critembg="ffffff">
    <item text="A" data="7"><item text="A1"/><item text="A2"/></item>
    <item text="B"/>
  </treectrl>
</body></window>)";

// One notification reduced to what the tests compare. The old item is filled in only for a
// selection change and is null for the other codes.
struct TreeNote {
    UINT code;
    HTREEITEM item;
    HTREEITEM old;
    bool operator==(const TreeNote&) const = default;
};

class TreeCtrlTest : public ::testing::Test {
protected:
    // The skins are registered before the layout is opened, because the layout refers to them by
    // name. Release gives up the reference from new, and nothing goes through the two raw pointers
    // afterwards.
    void SetUp() override {
        m_toggle = new ColorSkin(6);
        m_toggle->size = SIZE{12, 12};
        m_check = new ColorSkin(9);
        m_check->size = SIZE{12, 12};
        m_framework.managers.AddSkin("tog", m_toggle);
        m_framework.managers.AddSkin("chk", m_check);
        m_toggle->Release();
        m_check->Release();
        // The code decides which structure the header belongs to, so it is tested before each
        // cast. Codes not handled here are dropped and never reach the expected lists.
        m_host.onNotify = [this](DXNMHDR* n) {
            if (n->code == DXN_TREE_SELCHANGED || n->code == DXN_TREE_HOVER) {
                auto* t = reinterpret_cast<DXNMTREEITEM*>(n);
                notes.push_back(
                    {n->code, t->item, n->code == DXN_TREE_HOVER ? nullptr : t->oldItem});
            } else if (n->code == DXN_CLICK) {
                // A click carries the item handle as a number in param, while an item message
                // carries it as a pointer, hence the two kinds of cast.
                auto* c = reinterpret_cast<DXNMCOMMON*>(n);
                notes.push_back({n->code, reinterpret_cast<HTREEITEM>(c->param), nullptr});
            } else if (n->code == DXN_ITEM_MESSAGE) {
                auto* m = reinterpret_cast<DXNMITEMMESSAGE*>(n);
                notes.push_back({n->code, static_cast<HTREEITEM>(m->item), nullptr});
            }
        };
        listtest::Open(m_host, kLayout);
        m_tree = static_cast<CDxTreeCtrl*>(m_host.FindChildById(5));
        // A fatal failure here makes the test framework skip the test body, so the tests use the
        // tree without checking it again.
        ASSERT_TRUE(m_tree);
        a = m_tree->GetRootItem();
        a1 = m_tree->GetChildItem(a);
        a2 = m_tree->GetNextSiblingItem(a1);
        b = m_tree->GetNextSiblingItem(a);
        // Drops whatever was reported while the layout loaded, so each test counts only its own
        // notifications.
        notes.clear();
    }
    // Runs before the fixture's members are destroyed, so queued events are still delivered to a
    // live host and tree.
    void TearDown() override { qttest::PumpPending(); }
    // Gives a y inside the row, 10 pixels below its top: row 3 gives 73. It holds only while the
    // tree is not scrolled.
    static int RowY(int row) { return row * 21 + 10; }
    // Sends the double-click message alone, without the press and release a real mouse would
    // produce first, so no selection change from a press gets mixed in.
    void DblClick(int x, int y) {
        SendMessageW(m_host.m_hWnd, WM_LBUTTONDBLCLK, MK_LBUTTON, MAKELPARAM(x, y));
        qttest::PumpPending();
    }

    // Members are destroyed in reverse order, so the host and its tree go before the framework and
    // its skin manager.
    listtest::ControlsFramework m_framework;
    ColorSkin* m_toggle = nullptr;
    ColorSkin* m_check = nullptr;
    ListHost m_host;
    CDxTreeCtrl* m_tree = nullptr;
    HTREEITEM a = nullptr, a1 = nullptr, a2 = nullptr, b = nullptr;
    std::vector<TreeNote> notes;
};

TEST_F(TreeCtrlTest, LayoutItemsAreShownExpanded) {
    ASSERT_TRUE(a && a1 && a2 && b);
    EXPECT_EQ(m_tree->GetVisibleCount(), 4);
    EXPECT_TRUE(m_tree->IsExpanded(a));
    EXPECT_EQ(m_tree->GetItemData(a), 7u);
    EXPECT_EQ(m_tree->GetParentItem(a2), a);
    EXPECT_EQ(m_tree->GetParentItem(a), nullptr);
    // With FALSE as second argument the last child is returned instead of the first, and TVI_ROOT
    // stands for the top level.
    EXPECT_EQ(m_tree->GetChildItem(TVI_ROOT, FALSE), b);
    EXPECT_EQ(m_tree->GetViewSize().cy, 4 * 21);
    CStringW text;
    ASSERT_TRUE(m_tree->GetItemText(a2, text));
    EXPECT_EQ(text, L"A2");
}

TEST_F(TreeCtrlTest, ProgramItemsStartCollapsedAndExpandCodes) {
    // B came from the layout: expanded, so a child shows at once.
    ASSERT_TRUE(m_tree->InsertItem(L"B0", b));
    EXPECT_EQ(m_tree->GetVisibleCount(), 5);
    m_tree->DeleteItem(m_tree->GetChildItem(b));
    HTREEITEM c = m_tree->InsertItem(L"C");
    HTREEITEM c1 = m_tree->InsertItem(L"C1", c);
    ASSERT_TRUE(c1);
    EXPECT_EQ(m_tree->GetVisibleCount(), 5); // under a collapsed C
    EXPECT_TRUE(m_tree->ItemHasChildren(c));
    // The result tells whether the call changed anything. The steps build on each other, so their
    // order matters.
    struct Step {
        HTREEITEM item;
        UINT code;
        BOOL result;
        int visible;
    };
    // Expanding C adds C1 (5 to 6) and collapsing A hides A1 and A2 (6 to 4). Repeating a state, a
    // childless item, a null or root handle and the code 7 all return FALSE and leave the count
    // alone.
    const Step steps[] = {
        {c, TVE_EXPAND, TRUE, 6},
        {c, TVE_EXPAND, FALSE, 6},
        {a, TVE_COLLAPSE, TRUE, 4},
        {a, TVE_COLLAPSE, FALSE, 4},
        {a, TVE_TOGGLE, TRUE, 6},
        {c1, TVE_EXPAND, FALSE, 6},
        {nullptr, TVE_EXPAND, FALSE, 6},
        {TVI_ROOT, TVE_EXPAND, FALSE, 6},
        {a, 7, FALSE, 6},
    };
    for (const Step& s : steps) {
        EXPECT_EQ(m_tree->Expand(s.item, s.code), s.result) << s.code;
        EXPECT_EQ(m_tree->GetVisibleCount(), s.visible) << s.code;
    }
    // Insertion positions.
    HTREEITEM first = m_tree->InsertItem(L"C0", c, TVI_FIRST);
    // A sibling's handle as the third argument places the new item right after that sibling,
    // giving C0, C0.5, C1. C is expanded by now, so both new rows count at once: 6 + 2 = 8.
    HTREEITEM middle = m_tree->InsertItem(L"C0.5", c, first);
    EXPECT_EQ(m_tree->GetChildItem(c), first);
    EXPECT_EQ(m_tree->GetNextSiblingItem(middle), c1);
    EXPECT_EQ(m_tree->GetVisibleCount(), 8);
}

TEST_F(TreeCtrlTest, RefusedInsertionLeavesTheParentIntact) {
    // Taken before the refused call, so that an insertion which changed the parent's row before
    // failing would show up as a different width.
    int width = m_tree->GetItemWidth(b);
    // a1 is not a child of b.
    EXPECT_EQ(m_tree->InsertItem(L"x", b, a1), nullptr);
    EXPECT_FALSE(m_tree->ItemHasChildren(b));
    EXPECT_EQ(m_tree->GetItemWidth(b), width);
    EXPECT_EQ(m_tree->InsertItem(L"x", TVI_FIRST), nullptr);
    EXPECT_EQ(m_tree->GetVisibleCount(), 4);
    // The special handles are no items.
    CStringW text;
    // The cast on nullptr is needed because a braced list in a range-for must have elements of one
    // type. TVI_ROOT is accepted as a parent elsewhere but is refused here, where an item is
    // required.
    for (HTREEITEM h : {static_cast<HTREEITEM>(nullptr), TVI_ROOT, TVI_FIRST, TVI_LAST}) {
        EXPECT_FALSE(m_tree->GetItemText(h, text));
        EXPECT_FALSE(m_tree->SetItemText(h, L"x"));
        EXPECT_FALSE(m_tree->DeleteItem(h));
        EXPECT_EQ(m_tree->GetItemData(h), 0u);
        EXPECT_FALSE(m_tree->SetCheck(h, TRUE));
        EXPECT_FALSE(m_tree->EnsureVisible(h));
    }
    EXPECT_EQ(m_tree->GetVisibleCount(), 4);
}

TEST_F(TreeCtrlTest, DeletionKeepsRowsWidthAndReferences) {
    m_tree->SelectItem(a1);
    EXPECT_TRUE(m_tree->DeleteItem(a2));
    EXPECT_EQ(m_tree->GetVisibleCount(), 3);
    EXPECT_EQ(m_tree->GetSelectedItem(), a1);
    // Deleting the last child removes the parent's toggle and leaves it marked expanded.
    EXPECT_TRUE(m_tree->DeleteItem(a1));
    EXPECT_FALSE(m_tree->ItemHasChildren(a));
    EXPECT_TRUE(m_tree->IsExpanded(a));
    EXPECT_EQ(m_tree->GetSelectedItem(), nullptr);
    // Deleting an ancestor of the selection clears it without a notification.
    HTREEITEM x = m_tree->InsertItem(L"x", a);
    // The result is not checked, because A is still marked expanded from before and the call may
    // have nothing to do.
    m_tree->Expand(a, TVE_EXPAND);
    m_tree->SelectItem(x);
    EXPECT_TRUE(m_tree->DeleteItem(a));
    EXPECT_EQ(m_tree->GetSelectedItem(), nullptr);
    EXPECT_EQ(m_tree->GetVisibleCount(), 1);
    // Covers the whole test: neither the SelectItem calls from the program nor the deletions may
    // have sent a recorded notification.
    EXPECT_TRUE(notes.empty());
    m_tree->DeleteAllItems();
    EXPECT_EQ(m_tree->GetVisibleCount(), 0);
    EXPECT_EQ(m_tree->GetContentWidth(), 0);
    EXPECT_EQ(m_tree->GetRootItem(), nullptr);
}

TEST_F(TreeCtrlTest, RenamedItemsAreMeasuredAgain) {
    int before = m_tree->GetItemWidth(b);
    ASSERT_TRUE(m_tree->SetItemText(b, L"A much longer name for the item"));
    // The 50-pixel allowance keeps the check independent of the exact font metrics.
    EXPECT_GT(m_tree->GetItemWidth(b), before + 50);
    EXPECT_EQ(m_tree->GetContentWidth(), m_tree->GetItemWidth(b));
    ASSERT_TRUE(m_tree->SetItemText(b, L"B"));
    EXPECT_EQ(m_tree->GetItemWidth(b), before);
    // The extent must shrink again once the long name is gone. It is compared with an allowance
    // because another row, such as an indented child, may now be the widest.
    EXPECT_LT(m_tree->GetContentWidth(), before + 50);
}

// States are 0 for clear, 1 for ticked and 2 for indeterminate. Each step starts from the states
// the previous one left.
TEST_F(TreeCtrlTest, CheckPropagation) {
    struct Step {
        HTREEITEM* item;
        BOOL check;
        int a, a1, a2;
    };
    const Step steps[] = {
        {&a, TRUE, 1, 1, 1},   // ticking a parent ticks its descendants
        {&a1, FALSE, 2, 0, 1}, // clearing one of two ticked children: parent indeterminate
        {&a1, TRUE, 1, 1, 1},  // all ticked again
        {&a2, FALSE, 2, 1, 0}, {&a1, FALSE, 0, 0, 0},
    };
    for (const Step& s : steps) {
        ASSERT_TRUE(m_tree->SetCheck(*s.item, s.check));
        EXPECT_EQ(m_tree->GetCheckState(a), s.a);
        EXPECT_EQ(m_tree->GetCheckState(a1), s.a1);
        EXPECT_EQ(m_tree->GetCheckState(a2), s.a2);
    }
    // Deleting the differing child settles the parent on the remaining one.
    m_tree->SetCheck(a1, TRUE);
    EXPECT_EQ(m_tree->GetCheckState(a), 2);
    m_tree->DeleteItem(a2);
    EXPECT_EQ(m_tree->GetCheckState(a), 1);
    EXPECT_TRUE(m_tree->GetCheck(a));
}

TEST_F(TreeCtrlTest, EnsureVisibleScrollsByTheRow) {
    m_tree->DeleteAllItems();
    std::vector<HTREEITEM> rows;
    for (int i = 0; i < 100; ++i)
        rows.push_back(m_tree->InsertItem(L"r"));
    ASSERT_TRUE(m_tree->EnsureVisible(rows[50]));
    EXPECT_EQ(m_tree->GetOrigin().y, 861); // row 50's bottom (1071) meets the view's (210)
    // Scrolling up aligns the row's top with the view's top: 10 * 21 = 210.
    ASSERT_TRUE(m_tree->EnsureVisible(rows[10]));
    EXPECT_EQ(m_tree->GetOrigin().y, 210);
    // Row 12 spans 252 to 273, already inside the visible 210 to 420, so the origin must not move.
    ASSERT_TRUE(m_tree->EnsureVisible(rows[12]));
    EXPECT_EQ(m_tree->GetOrigin().y, 210);
    // An item under collapsed ancestors is expanded into view.
    HTREEITEM child = m_tree->InsertItem(L"c", rows[99]);
    HTREEITEM grandchild = m_tree->InsertItem(L"g", child);
    ASSERT_TRUE(m_tree->EnsureVisible(grandchild));
    EXPECT_TRUE(m_tree->IsExpanded(rows[99]));
    EXPECT_TRUE(m_tree->IsExpanded(child));
    // Rows 0 to 99 come first, then the child at 100 and the grandchild at 101.
    EXPECT_EQ(m_tree->GetVisibleIndex(grandchild), 101);
}

TEST_F(TreeCtrlTest, WheelScrollsByRows) {
    m_tree->DeleteAllItems();
    for (int i = 0; i < 100; ++i)
        m_tree->InsertItem(L"r");
    struct Step {
        int delta;
        int origin;
    };
    // Each 120 units move one 21-pixel row, and a negative delta scrolls down: 21, then 21 + 63 =
    // 84, then 63. The last step would go four rows up, past the top, and stops at 0.
    for (const Step& s : {Step{-120, 21}, Step{-360, 84}, Step{120, 63}, Step{480, 0}}) {
        POINT screen{50, 50};
        // The wheel message carries screen coordinates, unlike the button messages, which use
        // client coordinates.
        ClientToScreen(m_host.m_hWnd, &screen);
        SendMessageW(m_host.m_hWnd, WM_MOUSEWHEEL, MAKEWPARAM(0, s.delta),
                     MAKELPARAM(screen.x, screen.y));
        qttest::PumpPending();
        EXPECT_EQ(m_tree->GetOrigin().y, s.origin) << s.delta;
    }
}

TEST_F(TreeCtrlTest, HitTestRejectsPointsAboveAndLeft) {
    struct Hit {
        POINT pt;
        HTREEITEM* item;
        POINT rel;
    };
    HTREEITEM none = nullptr;
    // Integer division would turn -1 / 21 into row 0, so a point just above the tree is tried as
    // well as one more than a row above. The point (50, 25) lies in A1: 16 pixels of indent leave
    // x 34, and row 1 starting at 21 leaves y 4.
    const Hit hits[] = {
        {{50, -1}, &none, {}},  {{50, -30}, &none, {}}, {{-1, 10}, &none, {}},
        {{50, 200}, &none, {}}, {{50, 5}, &a, {50, 5}}, {{50, 25}, &a1, {34, 4}},
    };
    for (const Hit& h : hits) {
        // HitTest rewrites the point relative to the item it finds, so a copy is passed and the
        // table entry stays intact for the messages.
        POINT pt = h.pt;
        EXPECT_EQ(m_tree->HitTest(&pt), *h.item) << h.pt.x << "," << h.pt.y;
        if (*h.item) {
            EXPECT_EQ(pt.x, h.rel.x);
            EXPECT_EQ(pt.y, h.rel.y);
        }
    }
    // A zero height is refused and the previous one stays in force.
    EXPECT_EQ(m_tree->SetAttribute("itemheight", "0", FALSE), E_FAIL);
    EXPECT_EQ(m_tree->GetItemHeight(), 21);
}

TEST_F(TreeCtrlTest, MouseSequences) {
    struct Step {
        const char* what;
        std::function<void()> act;
        std::vector<TreeNote> expect;
        int visible;
    };
    HTREEITEM none = nullptr;
    // The steps run on one tree, so each old item and row count follows from the step before. On a
    // top-level row x 5 hits the toggle, 18 the check box and 60 the text.
    std::vector<Step> steps = {
        {"click A's text",
         [&] {
             listtest::Press(m_host, 60, RowY(0));
             listtest::Release(m_host, 60, RowY(0));
         },
         {{DXN_TREE_SELCHANGED, a, none}},
         4},
        {"click B",
         [&] {
             listtest::Press(m_host, 61, RowY(3));
             listtest::Release(m_host, 61, RowY(3));
         },
         {{DXN_TREE_SELCHANGED, b, a}},
         4},
        {"click below the rows",
         [&] {
             // At 21 pixels a row, y 150 falls in row 7, below the four rows shown, so the press
             // clears the selection.
             listtest::Press(m_host, 60, 150);
             listtest::Release(m_host, 60, 150);
         },
         {{DXN_TREE_SELCHANGED, none, b}},
         4},
        {"press A's toggle collapses at once",
         [&] {
             listtest::Press(m_host, 5, RowY(0));
             listtest::Release(m_host, 5, RowY(0));
         },
         {{DXN_TREE_SELCHANGED, a, none}},
         2},
        {"B's check box: ticked on press, DXN_CLICK on release",
         [&] {
             // A was collapsed in the previous step, so B has moved up from row 3 to row 1.
             listtest::Press(m_host, 18, RowY(1));
             listtest::Release(m_host, 18, RowY(1));
         },
         {{DXN_TREE_SELCHANGED, b, a}, {DXN_CLICK, b, none}},
         2},
        {"double-click on A toggles, sends nothing", [&] { DblClick(60, RowY(0)); }, {}, 4},
        {"double-click below the rows",
         [&] { DblClick(60, 180); },
         {{DXN_ITEM_MESSAGE, none, none}},
         4},
        {"drag from A1 reports the pressed item",
         [&] {
             // The double-click on A has expanded it again, so row 1 is A1. B is still the old
             // selection, as neither double-click changed it.
             listtest::Press(m_host, 62, RowY(1));
             QTest::mouseMove(listtest::Qt(m_host), QPoint(70, RowY(3)));
             qttest::PumpPending();
             listtest::Release(m_host, 70, RowY(3));
         },
         {{DXN_TREE_SELCHANGED, a1, b}, {DXN_TREE_HOVER, a1, none}},
         4},
    };
    for (Step& s : steps) {
        notes.clear();
        s.act();
        EXPECT_EQ(notes.size(), s.expect.size()) << s.what;
        // Stops at the shorter list, so a missing or extra notification is reported by the size
        // check without reading past the end.
        for (size_t i = 0; i < std::min(notes.size(), s.expect.size()); ++i) {
            EXPECT_EQ(notes[i].code, s.expect[i].code) << s.what << " #" << i;
            EXPECT_EQ(notes[i].item, s.expect[i].item) << s.what << " #" << i;
            EXPECT_EQ(notes[i].old, s.expect[i].old) << s.what << " #" << i;
        }
        EXPECT_EQ(m_tree->GetVisibleCount(), s.visible) << s.what;
    }
    // The tick set earlier must have survived the later steps, including the drag that ended on
    // B's row.
    EXPECT_TRUE(m_tree->GetCheck(b));
    EXPECT_EQ(m_host.GetCapture(), 0);
}

TEST_F(TreeCtrlTest, DrawnRowsShowSelectionAndParts) {
    listtest::Press(m_host, 60, RowY(3));
    listtest::Release(m_host, 60, RowY(3));
    // Only one of A's two children is ticked, which makes A indeterminate for the last pixel
    // check.
    m_tree->SetCheck(a1, TRUE);
    listtest::Repaint(m_host);
    HWND hwnd = m_host.m_hWnd;
    // B selected: its text area (after toggle and check box parts and a margin) is red.
    EXPECT_EQ(hosttest::ShownPixel(hwnd, 30, RowY(3)), kSelBg);
    EXPECT_EQ(hosttest::ShownPixel(hwnd, 30, RowY(0)), RGB(255, 255, 255));
    // A expanded, not hovered: toggle frame 3; A1 ticked: check frame 3; B clear: frame 0.
    EXPECT_EQ(hosttest::ShownPixel(hwnd, 5, RowY(0)), ColorSkin::ColorOf(3));
    // The 16 is A1's indent and the 12 its toggle column, which stays reserved although A1 has no
    // children. The 5 lands inside the check box.
    EXPECT_EQ(hosttest::ShownPixel(hwnd, 16 + 12 + 5, RowY(1)), ColorSkin::ColorOf(3));
    EXPECT_EQ(hosttest::ShownPixel(hwnd, 17, RowY(3)), ColorSkin::ColorOf(0));
    // A is indeterminate: check frame 6.
    EXPECT_EQ(hosttest::ShownPixel(hwnd, 17, RowY(0)), ColorSkin::ColorOf(6));
    ASSERT_TRUE(hosttest::SaveShown(hwnd, "treectrl.png"));
}

TEST_F(TreeCtrlTest, TenThousandItemsUnderAHundredDepartments) {
    m_tree->DeleteAllItems();
    std::vector<HTREEITEM> departments;
    HTREEITEM last = nullptr;
    for (int d = 0; d < 100; ++d) {
        CStringW name;
        name.Format(L"Department %d", d);
        HTREEITEM dep = m_tree->InsertItem(name.GetString());
        departments.push_back(dep);
        for (int i = 0; i < 100; ++i) {
            CStringW device;
            device.Format(L"Device %d-%d", d, i);
            last = m_tree->InsertItem(device.GetString(), dep);
            // An address plus the index gives a pointer-sized value, so item data cut to fewer
            // bits would be noticed. It is only compared and never followed.
            m_tree->SetItemData(last, reinterpret_cast<DWORD_PTR>(&departments) + i);
        }
    }
    EXPECT_EQ(m_tree->GetVisibleCount(), 100);
    for (HTREEITEM dep : departments)
        EXPECT_TRUE(m_tree->Expand(dep, TVE_EXPAND));
    // 100 departments plus 100 * 100 devices.
    EXPECT_EQ(m_tree->GetVisibleCount(), 10100);
    EXPECT_EQ(m_tree->GetViewSize().cy, 10100 * 21);
    EXPECT_EQ(m_tree->GetItemData(last), reinterpret_cast<DWORD_PTR>(&departments) + 99);

    // Page by page to the end, then the last item into view and selected.
    int previous = -1;
    // Twenty full views are only 4,200 of the 212,100 pixels, so the end of the content cannot
    // stop the origin from growing.
    for (int i = 0; i < 20; ++i) {
        m_tree->PageDown();
        EXPECT_GT(m_tree->GetOrigin().y, previous);
        previous = m_tree->GetOrigin().y;
    }
    ASSERT_TRUE(m_tree->EnsureVisible(last));
    EXPECT_EQ(m_tree->GetVisibleIndex(last), 10099);
    m_tree->SelectItem(last);
    // Draws the new selection before the pixel below is read from the screen.
    listtest::Repaint(m_host);
    // The last row ends at the bottom of the view (210 pixels, no horizontal bar).
    EXPECT_EQ(hosttest::ShownPixel(m_host.m_hWnd, 16 + 40, 190), kSelBg);
    // With the view scrolled to the end, the last row covers y 189 to 210.
    POINT pt{60, 200};
    EXPECT_EQ(m_tree->HitTest(&pt), last);

    // Collapsing a department above the view takes its rows out.
    EXPECT_TRUE(m_tree->Expand(departments[0], TVE_COLLAPSE));
    EXPECT_EQ(m_tree->GetVisibleCount(), 10000);
    // The department goes together with its 100 devices, 10000 - 101 = 9899, and the selected last
    // device is among them.
    EXPECT_TRUE(m_tree->DeleteItem(departments[99]));
    EXPECT_EQ(m_tree->GetVisibleCount(), 9899);
    EXPECT_EQ(m_tree->GetSelectedItem(), nullptr);
}

} // namespace
