// The list box from a layout in an offscreen host: rows from the layout, selection by mouse
// (plain and hot tracking) and keys as tables of notification sequences, refusal, the row
// bookkeeping of insertion and deletion, the checked indexes, and the drawn rows.

#include "ui/controls/listbox_support.h"

#include <ui/controls/DxListBox.h>

namespace {

using namespace ZeDiruvu;
using listtest::ListHost;
using listtest::Sel;

// These match the colours in the layout below: even rows, counted from 0, then odd rows, then the
// selected row.
constexpr COLORREF kEven = RGB(0xEE, 0xEE, 0xEE);
constexpr COLORREF kOdd = RGB(0xCC, 0xCC, 0xCC);
constexpr COLORREF kSelected = RGB(0xFF, 0x00, 0x00);

// The `%s` takes extra attributes for the listbox start tag. Rows begin at the `items` element,
// which is itself row 0, and run through its later siblings whatever their tag; the label in front
// of it is skipped.
const char kLayout[] = R"(<window width="200" height="200"><body crbg="000000">
  <listbox id="3" pos="0,0,200,100" itemheight="20" critembg1="eeeeee" critembg2="cccccc"
           critemselbg="ff0000" cursel="1" %s>
    <label>not a row</label>
    <items data="10">Row 0</items>
    <item img="2">Row 1</item>
    <other>Row 2</other>
    <item>Row 3</item>
    <item>Row 4</item>
    <item>Row 5</item>
    <item>Row 6</item>
  </listbox>
</body></window>)";

class ListBoxTest : public ::testing::Test {
protected:
    // Opens the list with optional extra attributes. The text is formatted into a member because
    // Open is passed only a pointer to it.
    void OpenWith(const char* extra = "") {
        std::snprintf(m_layout, sizeof m_layout, kLayout, extra);
        listtest::Open(m_host, m_layout);
        m_list = static_cast<CDxListBox*>(m_host.FindChildById(3));
        ASSERT_TRUE(m_list);
        // Drops what was recorded while opening, so a test sees only the notifications it causes
        // itself.
        m_host.sels.clear();
    }
    void TearDown() override { qttest::PumpPending(); }
    // The middle of a row 20 pixels high, so row 3 gives 70. It counts from the top of the box and
    // takes no account of scrolling.
    static int RowY(int row) { return row * 20 + 10; }

    listtest::ControlsFramework m_framework;
    ListHost m_host;
    CDxListBox* m_list = nullptr;
    char m_layout[2048];
};

TEST_F(ListBoxTest, RowsFromItemsAndEveryLaterSiblingAndCurselWithoutNotification) {
    OpenWith();
    // The `items` element and its six later siblings make seven rows.
    ASSERT_EQ(m_list->GetCount(), 7);
    CStringW text;
    m_list->GetText(0, text);
    EXPECT_EQ(text, L"Row 0");
    m_list->GetText(2, text);
    EXPECT_EQ(text, L"Row 2");
    EXPECT_EQ(m_list->GetItemData(0), 10u);
    EXPECT_EQ(m_list->GetCurSel(), 1);
    EXPECT_TRUE(m_host.sels.empty());
    // Content: 7 rows of 20 in a 100-pixel box.
    EXPECT_EQ(m_list->GetViewSize().cy, 140);
}

TEST_F(ListBoxTest, MouseSelectionSequences) {
    OpenWith();
    struct Step {
        const char* what;
        UINT message;
        int row;
        std::vector<Sel> expect;
    };
    // The steps share one list, so each starts from the selection the previous one left: row 1,
    // then 3, then 4. A press or release on the row already selected records nothing.
    const Step steps[] = {
        {"press row 3 with row 1 selected",
         WM_LBUTTONDOWN,
         3,
         {{18, 3, 1, 0, WM_LBUTTONDOWN}, {19, 3, 1, 0, WM_LBUTTONDOWN}}},
        {"release on row 3", WM_LBUTTONUP, 3, {}},
        {"press row 3 again", WM_LBUTTONDOWN, 3, {}},
        {"release on row 4",
         WM_LBUTTONUP,
         4,
         {{18, 4, 3, 0, WM_LBUTTONUP}, {19, 4, 3, 0, WM_LBUTTONUP}}},
        {"move without hot tracking", WM_MOUSEMOVE, 1, {}},
    };
    for (const Step& s : steps) {
        m_host.sels.clear();
        if (s.message == WM_LBUTTONDOWN)
            listtest::Press(m_host, 50, RowY(s.row));
        else if (s.message == WM_LBUTTONUP)
            listtest::Release(m_host, 50, RowY(s.row));
        else
            listtest::Move(m_host, 50, RowY(s.row));
        EXPECT_EQ(m_host.sels, s.expect) << s.what;
    }
    EXPECT_EQ(m_list->GetCurSel(), 4);
}

TEST_F(ListBoxTest, RefusedChangeKeepsTheSelection) {
    OpenWith();
    // A nonzero answer to 18 stops the change: no 19 follows and row 1 stays selected.
    m_host.refuse = 1;
    listtest::Press(m_host, 50, RowY(3));
    EXPECT_EQ(m_host.sels, (std::vector<Sel>{{18, 3, 1, 0, WM_LBUTTONDOWN}}));
    EXPECT_EQ(m_list->GetCurSel(), 1);
}

TEST_F(ListBoxTest, HotTrackingFollowsThePointerAndTheReleaseConfirms) {
    OpenWith(R"(hottrack="1")");
    listtest::Move(m_host, 50, RowY(2));
    // Still inside row 2, so this move adds no record.
    listtest::Move(m_host, 60, RowY(2));
    listtest::Press(m_host, 50, RowY(2));
    listtest::Release(m_host, 50, RowY(2));
    // The moves select row 2 once and the press adds nothing. The release reports the row again
    // with equal new and old indexes, which is how a confirmed choice differs from mere tracking.
    EXPECT_EQ(m_host.sels, (std::vector<Sel>{{18, 2, 1, 0, WM_MOUSEMOVE},
                                             {19, 2, 1, 0, WM_MOUSEMOVE},
                                             {18, 2, 2, 0, WM_LBUTTONUP},
                                             {19, 2, 2, 0, WM_LBUTTONUP}}));
}

TEST_F(ListBoxTest, KeyboardSelection) {
    struct Case {
        const char* extra;
        int start;
        Qt::Key key;
        std::vector<Sel> expect;
    };
    // Down from -1 selects row 0, and the ends do not wrap: Up at 0 and Down at 6, the last row,
    // change nothing. The message in the record is WM_LBUTTONUP for a plain list and WM_MOUSEMOVE
    // with hot tracking.
    const Case cases[] = {
        {"", -1, Qt::Key_Down, {{18, 0, -1, 0, WM_LBUTTONUP}, {19, 0, -1, 0, WM_LBUTTONUP}}},
        {"", 2, Qt::Key_Up, {{18, 1, 2, 0, WM_LBUTTONUP}, {19, 1, 2, 0, WM_LBUTTONUP}}},
        {"", 0, Qt::Key_Up, {}},
        {"", 6, Qt::Key_Down, {}},
        {"", 2, Qt::Key_Return, {}}, // no owner window
        {R"(hottrack="1")",
         2,
         Qt::Key_Down,
         {{18, 3, 2, 0, WM_MOUSEMOVE}, {19, 3, 2, 0, WM_MOUSEMOVE}}},
    };
    for (const Case& c : cases) {
        // Hot tracking is an attribute of the layout, so each case opens a host of its own.
        ListHost host;
        char layout[2048];
        std::snprintf(layout, sizeof layout, kLayout, c.extra);
        listtest::Open(host, layout);
        auto* list = static_cast<CDxListBox*>(host.FindChildById(3));
        list->SetCurSel(c.start);
        list->SetFocus();
        // Cleared after the start row and the focus are set, so only the key's own records are
        // compared.
        host.sels.clear();
        listtest::Key(host, c.key);
        EXPECT_EQ(host.sels, c.expect) << c.start << " key " << c.key << " " << c.extra;
        ::DestroyWindow(host.m_hWnd);
        qttest::PumpPending();
    }
}

TEST_F(ListBoxTest, DownScrollsTheTargetIntoView) {
    OpenWith();
    // Rows 0 to 4 fill the box, so row 4 is the last one visible. Row 5 ends at 120, and showing
    // it takes a scroll of 120 - 100 = 20, one row.
    m_list->SetCurSel(4);
    m_list->SetFocus();
    listtest::Key(m_host, Qt::Key_Down);
    EXPECT_EQ(m_list->GetCurSel(), 5);
    // Rows 1..5 are wholly visible in 100 pixels.
    EXPECT_EQ(m_list->GetTopIndex(), 1);
}

TEST_F(ListBoxTest, InsertAndDeleteKeepTheSelectedRow) {
    OpenWith();
    struct Case {
        const char* op;
        int index;
        int selBefore;
        int selAfter;
    };
    // The selection stays with its row, not its index. Inserting at or before row 2 moves it to 3,
    // while inserting after it or at -1, which appends, leaves it. Deleting an earlier row moves
    // it to 1, and deleting row 2 itself leaves none selected. Index 9 is past the five rows and
    // is refused.
    const Case cases[] = {
        {"insert", 0, 2, 3}, {"insert", 2, 2, 3},  {"insert", 3, 2, 2}, {"insert", -1, 2, 2},
        {"delete", 0, 2, 1}, {"delete", 2, 2, -1}, {"delete", 4, 2, 2}, {"delete", 9, 2, 2},
    };
    for (const Case& c : cases) {
        // Each case starts again from five rows, so the order of the table does not matter.
        m_list->ResetContent();
        for (int i = 0; i < 5; ++i)
            m_list->AddString(L"r");
        m_list->SetCurSel(c.selBefore);
        if (std::string(c.op) == "insert")
            m_list->InsertString(c.index, L"new");
        else
            EXPECT_EQ(m_list->DeleteString(c.index), c.index < 5);
        EXPECT_EQ(m_list->GetCurSel(), c.selAfter) << c.op << " " << c.index;
    }
}

TEST_F(ListBoxTest, CallerValuesAreChecked) {
    OpenWith();
    // With seven rows the accepted values are -1 to 6, where -1 clears the selection. A refused
    // value leaves the old one, row 1, in place.
    EXPECT_FALSE(m_list->SetCurSel(7));
    EXPECT_FALSE(m_list->SetCurSel(-2));
    EXPECT_EQ(m_list->GetCurSel(), 1);
    EXPECT_TRUE(m_list->SetCurSel(-1));
    // The height must be positive and the row must exist. The attribute below is held to the same
    // limit, and the height of 20 survives each refusal.
    EXPECT_FALSE(m_list->SetItemHeight(0, 0));
    EXPECT_FALSE(m_list->SetItemHeight(0, -5));
    EXPECT_FALSE(m_list->SetItemHeight(7, 10));
    EXPECT_EQ(m_list->GetItemHeight(), 20);
    EXPECT_EQ(m_list->SetAttribute("itemheight", "0", FALSE), E_FAIL);
    EXPECT_EQ(m_list->GetItemHeight(), 20);

    WCHAR small[4];
    // The size includes the terminating null, so "Row 0" is cut to three characters. A size of 0
    // has no room even for the null and gives LB_ERR, as does a row that does not exist.
    EXPECT_EQ(m_list->GetText(0, small, 4), 3);
    EXPECT_STREQ(small, L"Row");
    EXPECT_EQ(m_list->GetText(9, small, 4), LB_ERR);
    EXPECT_EQ(m_list->GetText(0, small, 0), LB_ERR);
    EXPECT_EQ(m_list->GetTextLen(-1), LB_ERR);

    struct Hit {
        POINT pt;
        int row;
    };
    // Integer division rounds towards zero, so -1 / 20 would be row 0; points above the rows need
    // a check of their own. At the other end 139 is the last pixel of 7 * 20 = 140 and gives 139 /
    // 20 = 6.
    for (const Hit& h : {Hit{{10, -1}, -1}, Hit{{10, -25}, -1}, Hit{{-3, 10}, -1}, Hit{{10, 0}, 0},
                         Hit{{10, 139}, 6}}) {
        // HitTest takes a pointer to a point it may change, so it gets a copy and the table entry
        // stays intact for the failure text.
        POINT pt = h.pt;
        EXPECT_EQ(m_list->HitTest(&pt), h.row) << h.pt.x << "," << h.pt.y;
    }
    m_list->SetTopIndex(2); // scrolled: row 2 at the top
    POINT pt{10, 5};
    // Two rows are scrolled off, so y = 5 is 5 + 40 = 45 in the content: row 2, 5 pixels into it.
    EXPECT_EQ(m_list->HitTest(&pt), 2);
    EXPECT_EQ(pt.y, 5);
}

TEST_F(ListBoxTest, RowsAreDrawnWithTheirColours) {
    OpenWith();
    listtest::Repaint(m_host);
    // x = 150 is well to the right of the short row text, so the probe reads the background.
    EXPECT_EQ(hosttest::ShownPixel(m_host.m_hWnd, 150, RowY(0)), kEven);
    EXPECT_EQ(hosttest::ShownPixel(m_host.m_hWnd, 150, RowY(1)), kSelected);
    EXPECT_EQ(hosttest::ShownPixel(m_host.m_hWnd, 150, RowY(3)), kOdd);
    // A selection by mouse repaints both rows at once.
    listtest::Press(m_host, 50, RowY(2));
    // Row 1 has lost the selection and is back to its odd colour. No repaint is asked for between
    // the press and this check.
    EXPECT_EQ(hosttest::ShownPixel(m_host.m_hWnd, 150, RowY(1)), kOdd);
    EXPECT_EQ(hosttest::ShownPixel(m_host.m_hWnd, 150, RowY(2)), kSelected);
    ASSERT_TRUE(hosttest::SaveShown(m_host.m_hWnd, "listbox.png"));
}

} // namespace
