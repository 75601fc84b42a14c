// The extended list box in an offscreen host: rows from the layout, a press on a control inside a
// row reaching the control first and then selecting the row, refusal, keys, the hot row, virtual
// mode drawing only the visible rows, and the checked indexes.

#include "ui/controls/listbox_support.h"

#include <ui/controls/DxListBoxEx.h>

#include <set>

namespace {

using namespace ZeDiruvu;
using listtest::ListHost;
using listtest::Sel;

const char kPanels[] = R"(<window width="200" height="200"><body crbg="000000">
  <listboxex id="4" pos="0,0,200,100" itemheight="20" critembg="eeeeee" critemselbg="0000ff">
    <template><div id="8" pos="150,2,190,18" crbg="00ff00"/></template>
    <items cursel="0">
      <item><div id="8" pos="150,2,190,18" crbg="00ff00"/></item>
      <item><div id="8" pos="150,2,190,18" crbg="00ff00"/></item>
      <label>not a row</label>
      <item><div id="8" pos="150,2,190,18" crbg="00ff00"/></item>
    </items>
  </listboxex>
</body></window>)";

const char kVirtual[] = R"(<window width="200" height="200"><body crbg="000000">
  <listboxex id="4" pos="0,0,200,100" itemheight="20" virtual="1">
    <template><div id="8" pos="150,2,190,18" crbg="00ff00"/></template>
  </listboxex>
</body></window>)";

class ListBoxExTest : public ::testing::Test {
protected:
    void OpenWith(const char* layout) {
        listtest::Open(m_host, layout);
        m_list = static_cast<CDxListBoxEx*>(m_host.FindChildById(4));
        ASSERT_TRUE(m_list);
        m_host.sels.clear();
        m_host.codes.clear();
    }
    void TearDown() override { qttest::PumpPending(); }
    static int RowY(int row) { return row * 20 + 10; }

    listtest::ControlsFramework m_framework;
    ListHost m_host;
    CDxListBoxEx* m_list = nullptr;
};

TEST_F(ListBoxExTest, RowsFromItemOrDlgElementsAndCurselWithoutNotification) {
    OpenWith(kPanels);
    EXPECT_EQ(m_list->GetCount(), 3);
    EXPECT_EQ(m_list->GetCurSel(), 0);
    EXPECT_TRUE(m_list->GetItem(0)->IsChecked());
    EXPECT_TRUE(m_host.sels.empty());
    // Panel mode with rows: no count can be set.
    EXPECT_FALSE(m_list->SetItemCount(5));
    EXPECT_EQ(m_list->GetCount(), 3);
    // A template row and an XML row; a text that does not parse is refused.
    EXPECT_EQ(m_list->InsertItem(-1, static_cast<LPCWSTR>(nullptr)), 3);
    EXPECT_EQ(m_list->InsertItem(0, L"<item><div id=\"9\"/></item>"), 0);
    EXPECT_EQ(m_list->GetCurSel(), 1);
    EXPECT_EQ(m_list->InsertItem(0, L"<item"), -1);
    EXPECT_EQ(m_list->GetCount(), 5);
}

TEST_F(ListBoxExTest, PressOnAControlInARowReachesItFirstThenSelects) {
    OpenWith(kPanels);
    std::vector<UINT> order;
    m_host.onNotify = [&](DXNMHDR* n) { order.push_back(n->code); };
    listtest::Press(m_host, 160, RowY(2));
    CDxWindow* button = m_list->GetItem(2)->FindChildById(8);
    EXPECT_TRUE(button->GetState() & DXSTATE_PUSHED);
    EXPECT_EQ(m_host.sels,
              (std::vector<Sel>{{18, 2, 0, 8, WM_LBUTTONDOWN}, {19, 2, 0, 8, WM_LBUTTONDOWN}}));
    // The press went to the panel (16) before the selection (18, 19).
    ASSERT_GE(order.size(), 3u);
    EXPECT_EQ(order[0], static_cast<UINT>(DXN_ITEM_MESSAGE));
    listtest::Release(m_host, 160, RowY(2));
    // The button's click arrives wrapped; the capture it took through the list is gone.
    EXPECT_NE(std::find(order.begin(), order.end(), DXN_ITEM_CHILD_NOTIFY), order.end());
    EXPECT_EQ(m_host.GetCapture(), 0);
    EXPECT_TRUE(m_list->GetItem(2)->IsChecked());
    EXPECT_FALSE(m_list->GetItem(0)->IsChecked());
}

TEST_F(ListBoxExTest, RefusedChangeKeepsTheSelectionAndItsCheckedBit) {
    OpenWith(kPanels);
    m_host.refuse = 1;
    listtest::Press(m_host, 50, RowY(1));
    EXPECT_EQ(m_host.sels, (std::vector<Sel>{{18, 1, 0, 0, WM_LBUTTONDOWN}}));
    EXPECT_EQ(m_list->GetCurSel(), 0);
    EXPECT_TRUE(m_list->GetItem(0)->IsChecked());
    EXPECT_FALSE(m_list->GetItem(1)->IsChecked());
}

TEST_F(ListBoxExTest, Keys) {
    struct Case {
        int start;
        Qt::Key key;
        std::vector<Sel> expect;
    };
    const Case cases[] = {
        {0, Qt::Key_Down, {{18, 1, 0, 0, WM_MOUSEMOVE}, {19, 1, 0, 0, WM_MOUSEMOVE}}},
        {1, Qt::Key_Up, {{18, 0, 1, 0, WM_MOUSEMOVE}, {19, 0, 1, 0, WM_MOUSEMOVE}}},
        {2, Qt::Key_Down, {}},
        {0, Qt::Key_Up, {}},
        {1, Qt::Key_Return, {}}, // no owner window
    };
    OpenWith(kPanels);
    m_list->SetFocus();
    for (const Case& c : cases) {
        m_list->SetCurSel(c.start);
        m_host.sels.clear();
        listtest::Key(m_host, c.key);
        EXPECT_EQ(m_host.sels, c.expect) << c.start << " key " << c.key;
    }
}

TEST_F(ListBoxExTest, HotRowFollowsThePointerAndLeavingClearsIt) {
    OpenWith(kPanels);
    listtest::Move(m_host, 51, RowY(1));
    EXPECT_EQ(m_list->GetHotRow(), 1);
    listtest::Move(m_host, 50, RowY(2));
    EXPECT_EQ(m_list->GetHotRow(), 2);
    listtest::Move(m_host, 50, 150); // below the list
    EXPECT_EQ(m_list->GetHotRow(), -1);
}

TEST_F(ListBoxExTest, SelectedRowIsDrawnWithItsColour) {
    OpenWith(kPanels);
    listtest::Press(m_host, 50, RowY(1));
    listtest::Repaint(m_host);
    EXPECT_EQ(hosttest::ShownPixel(m_host.m_hWnd, 50, RowY(1)), RGB(0, 0, 255));
    EXPECT_EQ(hosttest::ShownPixel(m_host.m_hWnd, 50, RowY(0)), RGB(0xEE, 0xEE, 0xEE));
    EXPECT_EQ(hosttest::ShownPixel(m_host.m_hWnd, 160, RowY(2)), RGB(0, 255, 0));
    ASSERT_TRUE(hosttest::SaveShown(m_host.m_hWnd, "listboxex.png"));
}

TEST_F(ListBoxExTest, VirtualModeDrawsOnlyTheVisibleRows) {
    OpenWith(kVirtual);
    ASSERT_TRUE(m_list->SetItemCount(10000));
    EXPECT_EQ(m_list->GetCount(), 10000);
    EXPECT_EQ(m_list->GetViewSize().cy, 200000);
    std::vector<int> drawn;
    m_host.onNotify = [&](DXNMHDR* n) {
        if (n->code == DXN_LISTBOXEX_DRAWITEM)
            drawn.push_back(static_cast<DXNMLISTDRAWITEM*>(n)->index);
    };
    m_list->EnsureVisible(5000);
    listtest::Repaint(m_host);
    drawn.clear();
    m_list->Invalidate();
    listtest::Repaint(m_host);
    // The host paints its region in two passes (for the caret): each pass draws rows
    // 4996..5000, the five that show, and nothing else of the 10000.
    std::set<int> rows(drawn.begin(), drawn.end());
    EXPECT_EQ(rows, (std::set<int>{4996, 4997, 4998, 4999, 5000}));
    EXPECT_LE(drawn.size(), 10u);
    // The shared panel shows in every visible row.
    EXPECT_EQ(hosttest::ShownPixel(m_host.m_hWnd, 160, RowY(4)), RGB(0, 255, 0));
    // Selecting in virtual mode marks no panel checked; the record says which row is selected.
    drawn.clear();
    listtest::Press(m_host, 50, RowY(4));
    EXPECT_EQ(m_list->GetCurSel(), 5000);
    ASSERT_FALSE(drawn.empty());
    for (int row : drawn)
        EXPECT_EQ(row, 5000);
}

TEST_F(ListBoxExTest, CallerValuesAreChecked) {
    OpenWith(kPanels);
    EXPECT_EQ(m_list->GetItem(3), nullptr);
    EXPECT_EQ(m_list->GetItem(-1), nullptr);
    EXPECT_EQ(m_list->GetItemData(7), 0u);
    m_list->SetItemData(1, static_cast<DWORD_PTR>(0x123456789ULL));
    EXPECT_EQ(m_list->GetItemData(1), static_cast<DWORD_PTR>(0x123456789ULL));
    EXPECT_EQ(m_list->SetAttribute("itemheight", "-4", FALSE), E_FAIL);
    EXPECT_EQ(m_list->GetItemHeight(), 20);
    m_list->SetCurSel(9);
    EXPECT_EQ(m_list->GetCurSel(), 0);
    for (POINT p : {POINT{10, -1}, POINT{10, -30}, POINT{-1, 10}, POINT{10, 60}}) {
        POINT q = p;
        EXPECT_EQ(m_list->HitTest(&q), -1) << p.x << "," << p.y;
    }
    m_list->DeleteItem(0);
    EXPECT_EQ(m_list->GetCurSel(), -1);
    EXPECT_EQ(m_list->GetItem(0)->GetIndex(), 0);
    m_list->ResetContent();
    EXPECT_EQ(m_list->GetCount(), 0);
}

} // namespace
