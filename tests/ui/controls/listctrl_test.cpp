// The list control on a host stand-in: rows inserted and deleted around the selection, the
// selection rules of the mouse with their notifications, cells and their bounded copies, sorting,
// scroll ranges that follow the header, and what a row looks like in each state.
#include "ui/core/test_host.h"

#include <ui/controls/DxControls.h>
#include <ui/controls/DxHeaderCtrl.h>
#include <ui/controls/DxListCtrl.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace ZeDiruvu;
using dxtest::ColorSkin;
using dxtest::RootScope;
using dxtest::TestHost;

// Unselected rows alternate between these two by index: rows 0 and 2 are kBg1, rows 1 and 3 are
// kBg2. The selected row takes kSelBg whichever of the two it would have had.
constexpr COLORREF kBg1 = RGB(255, 255, 255);
constexpr COLORREF kBg2 = RGB(0xE2, 0xE2, 0xE2);
constexpr COLORREF kSelBg = RGB(0x8C, 0xA0, 0xF0);

// The columns add up to 100 + 80 + 60 = 240, so 60 of the list's 300 pixels stay free on the
// right. The drawing test reads its pixels there, and no horizontal scroll bar is needed until a
// column grows.
const char kList[] = R"(<listctrl id="7" pos="0,0,300,200" crtext="000000">
  <header><items><item width="100">Name</item><item width="80">Size</item>
  <item width="60">Kind</item></items></header>
</listctrl>)";

// A copy of the fields the tests compare, so a whole run of notifications can be checked against
// an expected vector with one ==. The order of the entries and the mouse message that caused each
// one are part of the check.
struct Selection {
    UINT code;
    int newRow;
    int oldRow;
    UINT message;
    bool operator==(const Selection&) const = default;
};

// Found by argument-dependent lookup when a comparison of logs fails, so the report shows the four
// fields and not raw bytes.
std::ostream& operator<<(std::ostream& out, const Selection& s) {
    return out << "{" << s.code << "," << s.newRow << "," << s.oldRow << "," << s.message << "}";
}

// Sends messages straight to the controls and logs what reaches the host. Members are built in the
// order they are declared: managers, registration, host, then the root that is built on the host.
// Reordering them would let the root be built before the things it depends on.
class ListCtrlTest : public ::testing::Test {
protected:
    ListCtrlTest() : root(dxtest::BuildTree(host, "")) {
        host.onNotify = [this](DXNMHDR* notify) -> LRESULT {
            // Just these three codes are cast to DXNMLISTSEL. Other notifications reach this
            // handler too, such as the header's, so the code has to be tested before the cast.
            if (notify->code == DXN_SELCHANGING || notify->code == DXN_DROPLIST_SELECT ||
                notify->code == DXN_LIST_DBLCLK) {
                auto* sel = static_cast<DXNMLISTSEL*>(notify);
                log.push_back({sel->code, sel->newIndex, sel->oldIndex, sel->mouseMessage});
                // The answer to DXN_SELCHANGING decides whether the change goes ahead: zero lets
                // it through, and a test sets refuse to 1 to veto it. The other notifications are
                // answered with zero.
                if (sel->code == DXN_SELCHANGING)
                    return refuse;
            }
            return 0;
        };
    }
    // Returns a value only so that it can initialise a member, which fixes the moment of
    // registration between managers and host.
    static bool Registered() {
        DxRegisterControls();
        return true;
    }

    // Appends to the shared root and returns the newest child. A test that calls it in a loop
    // destroys the list at the end of each round, otherwise the lists would pile up at the same
    // place.
    CDxListCtrl* Make(const char* xml = kList) {
        root->AppendChildrenFromXml(xml);
        auto* list = static_cast<CDxListCtrl*>(root->GetWindow(DXGW_LASTCHILD));
        EXPECT_TRUE(list->IsKindOf("listctrl"));
        return list;
    }
    // Expects an empty list: rows are appended with index -1, but the second cell is written
    // through i, which is the new row's index only when counting starts at zero. Column 2 stays
    // empty, and the value -1 means no icon.
    static void Fill(CDxListCtrl* list, int rows) {
        for (int i = 0; i < rows; ++i) {
            std::wstring text = L"row" + std::to_wstring(i);
            list->InsertItem(-1, text.c_str(), -1);
            list->SetItemText(i, 1, (L"size" + std::to_wstring(i)).c_str());
        }
    }
    // Calls the control directly, without the host's hit testing, so the caller picks the
    // receiver. The release carries no MK_LBUTTON because the button is already up by then.
    void Press(CDxWindow* w, UINT message, int x, int y) {
        w->SendMessage(message, message == WM_LBUTTONUP ? 0 : MK_LBUTTON, MAKELPARAM(x, y));
    }

    dxtest::Managers managers;
    bool registered = Registered();
    TestHost host{400, 300};
    RootScope root;
    std::vector<Selection> log;
    LRESULT refuse = 0;
};

TEST_F(ListCtrlTest, WithoutHeaderThereAreNoColumnsAndNoRows) {
    CDxListCtrl* list = Make(R"(<listctrl pos="0,0,200,100"><div/></listctrl>)");
    EXPECT_EQ(list->GetHeader(), nullptr);
    // A row needs columns to hold its cells, so the insert reports -1 and the count stays at zero.
    EXPECT_EQ(list->InsertItem(0, L"x", -1), -1);
    EXPECT_EQ(list->GetItemCount(), 0);
    // The div written inside the list does not become a child of it.
    EXPECT_EQ(list->GetChildCount(), 0);
}

TEST_F(ListCtrlTest, HeaderFromLayoutGivesColumns) {
    CDxListCtrl* list = Make();
    ASSERT_NE(list->GetHeader(), nullptr);
    EXPECT_EQ(list->GetColumnCount(), 3);
    EXPECT_EQ(list->GetHeader()->GetTotalWidth(), 240);
    RECT header = list->GetHeader()->GetRect();
    EXPECT_EQ(header.top, 0);
    // The header takes the top 20 pixels, which is where the row positions used in the later tests
    // begin.
    EXPECT_EQ(header.bottom, 20);
    DXHDITEM item;
    wchar_t text[8];
    // The mask names the fields to fill in. The text goes into the caller's buffer, whose size is
    // given in characters: "Size" and its terminator take 5 of the 8.
    item.mask = DXHDI_TEXT | DXHDI_ORDER | DXHDI_WIDTH;
    item.text = text;
    item.textMax = 8;
    ASSERT_TRUE(list->GetHeader()->GetItem(1, &item));
    EXPECT_STREQ(text, L"Size");
    EXPECT_EQ(item.order, 1);
    EXPECT_EQ(item.width, 80);
}

// Rows inserted and deleted around the selected one: the selection follows its row.
TEST_F(ListCtrlTest, SelectionFollowsItsRowOnInsertAndDelete) {
    struct Case {
        const char* name;
        bool insert;
        int index;
        int selected;
        int expectSel;
        int expectCount;
    };
    // An insert at or above the selected row pushes it down by one, so inserting at 2 with row 2
    // selected gives 3. Both -1 and an index past the end append. Deleting the selected row leaves
    // -1, not a neighbour, and an index outside the rows changes nothing.
    const Case cases[] = {
        {"insert before", true, 0, 2, 3, 6},
        {"insert at the selected row", true, 2, 2, 3, 6},
        {"insert after", true, 3, 2, 2, 6},
        {"append", true, -1, 4, 4, 6},
        {"insert far beyond appends", true, 1000, 1, 1, 6},
        {"insert with nothing selected", true, 0, -1, -1, 6},
        {"delete before", false, 0, 2, 1, 4},
        {"delete the selected row", false, 2, 2, -1, 4},
        {"delete after", false, 4, 2, 2, 4},
        {"delete outside", false, 5, 2, 2, 5},
        {"delete negative", false, -1, 2, 2, 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CDxListCtrl* list = Make();
        Fill(list, 5);
        list->SetCurSel(c.selected);
        // Read before the change, so that the text proves the selection is still on the same row
        // and not merely on the expected number. With nothing selected the value is not compared.
        CStringW selectedText = list->GetItemText(c.selected, 0);
        if (c.insert)
            list->InsertItem(c.index, L"new", -1);
        else
            list->DeleteItem(c.index);
        EXPECT_EQ(list->GetItemCount(), c.expectCount);
        EXPECT_EQ(list->GetCurSel(), c.expectSel);
        if (c.expectSel >= 0)
            EXPECT_EQ(list->GetItemText(c.expectSel, 0), selectedText);
        root->DestroyChild(list);
    }
}

TEST_F(ListCtrlTest, InsertAtFarIndexAppendsAsLastRow) {
    CDxListCtrl* list = Make();
    Fill(list, 3);
    // The result is the index the row really got, 3, and not the 1000 that was asked for.
    EXPECT_EQ(list->InsertItem(1000, L"far", 5), 3);
    EXPECT_EQ(list->GetItemText(3, 0), CStringW(L"far"));
    DXLCITEM item;
    item.mask = DXLCIF_VALUE;
    ASSERT_TRUE(list->GetItem(3, 0, &item));
    EXPECT_EQ(item.value, 5);
    // The new row's other cells are empty and draw no icon.
    item.value = 0;
    // The value was set to 0 beforehand, so the -1 below must have been written by GetItem.
    ASSERT_TRUE(list->GetItem(3, 2, &item));
    EXPECT_EQ(item.value, -1);
}

// Presses, releases and double clicks: which selection changes and notifications they make.
TEST_F(ListCtrlTest, MouseSelectionTable) {
    // The x position is fixed at 40, inside the first column. With y = 50 the row is (50 - 20) /
    // 20 = 1; with y = 150 it is 6, past the four rows, which counts as no row.
    struct Step {
        UINT message;
        int y;
    };
    struct Case {
        const char* name;
        int hotTrack;
        int selected;
        std::vector<Step> steps;
        int expectSel;
        std::vector<Selection> expect;
    };
    // Rows are 20 high below a 20-pixel header: row r spans y = 20 + 20r .. 40 + 20r.
    const std::vector<Case> cases = {
        {"press selects",
         0,
         -1,
         {{WM_LBUTTONDOWN, 50}, {WM_LBUTTONUP, 50}},
         1,
         {{DXN_SELCHANGING, 1, -1, WM_LBUTTONDOWN}, {DXN_DROPLIST_SELECT, 1, -1, WM_LBUTTONDOWN}}},
        {"press on the selected row sends nothing",
         0,
         1,
         {{WM_LBUTTONDOWN, 50}, {WM_LBUTTONUP, 50}},
         1,
         {}},
        {"press below the last row deselects",
         0,
         2,
         {{WM_LBUTTONDOWN, 150}, {WM_LBUTTONUP, 150}},
         -1,
         {{DXN_SELCHANGING, -1, 2, WM_LBUTTONDOWN}, {DXN_DROPLIST_SELECT, -1, 2, WM_LBUTTONDOWN}}},
        {"release on another row selects it",
         0,
         -1,
         {{WM_LBUTTONDOWN, 30}, {WM_LBUTTONUP, 70}},
         2,
         {{DXN_SELCHANGING, 0, -1, WM_LBUTTONDOWN},
          {DXN_DROPLIST_SELECT, 0, -1, WM_LBUTTONDOWN},
          {DXN_SELCHANGING, 2, 0, WM_LBUTTONUP},
          {DXN_DROPLIST_SELECT, 2, 0, WM_LBUTTONUP}}},
        {"hot track selects on release only, even the selected row",
         1,
         1,
         {{WM_LBUTTONDOWN, 50}, {WM_LBUTTONUP, 50}},
         1,
         {{DXN_SELCHANGING, 1, 1, WM_LBUTTONUP}, {DXN_DROPLIST_SELECT, 1, 1, WM_LBUTTONUP}}},
        {"double click selects without selection notifications",
         0,
         0,
         {{WM_LBUTTONDBLCLK, 90}},
         3,
         {{DXN_LIST_DBLCLK, 3, 0, WM_LBUTTONDBLCLK}}},
        {"double click below the rows does nothing", 0, 0, {{WM_LBUTTONDBLCLK, 190}}, 0, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CDxListCtrl* list = Make();
        // Set on each round, including "0", so a case does not lean on the attribute's default.
        list->SetAttribute("hottrack", c.hotTrack ? "1" : "0", FALSE);
        Fill(list, 4);
        list->SetCurSel(c.selected);
        // Cleared after the setup, so whatever SetCurSel may have sent is not counted as an effect
        // of the mouse.
        log.clear();
        for (const Step& s : c.steps)
            Press(list, s.message, 40, s.y);
        EXPECT_EQ(list->GetCurSel(), c.expectSel);
        EXPECT_EQ(log, c.expect);
        root->DestroyChild(list);
    }
}

TEST_F(ListCtrlTest, RefusedChangeKeepsTheSelection) {
    CDxListCtrl* list = Make();
    Fill(list, 4);
    list->SetCurSel(0);
    refuse = 1;
    // y = 70 is row 2. The veto stops the change before the selection moves, so
    // DXN_DROPLIST_SELECT does not follow and the log holds one entry.
    Press(list, WM_LBUTTONDOWN, 40, 70);
    EXPECT_EQ(list->GetCurSel(), 0);
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0].code, DXN_SELCHANGING);
}

TEST_F(ListCtrlTest, CellsDataColoursAndBoundedCopies) {
    CDxListCtrl* list = Make();
    Fill(list, 3);
    // Three rows and three columns make 3 the first index out of range in either direction. Writes
    // there return false, and reads give an empty text or 0.
    EXPECT_FALSE(list->SetItemText(3, 0, L"x"));
    EXPECT_FALSE(list->SetItemText(0, 3, L"x"));
    EXPECT_FALSE(list->SetItemText(-1, 0, L"x"));
    EXPECT_EQ(list->GetItemText(0, 7), CStringW());
    EXPECT_EQ(list->GetItemText(1, 1), CStringW(L"size1"));

    // User data holds a pointer.
    static int anchor;
    // The round trip needs the full width of a pointer: storage as a 32-bit int would cut the
    // address on a 64-bit build.
    auto pointer = reinterpret_cast<LONG_PTR>(&anchor);
    EXPECT_TRUE(list->SetItemData(2, pointer));
    EXPECT_EQ(list->GetItemData(2), pointer);
    EXPECT_FALSE(list->SetItemData(3, 1));
    EXPECT_EQ(list->GetItemData(3), 0);

    // A short buffer takes what fits, terminated.
    wchar_t buffer[4] = {L'#', L'#', L'#', L'#'};
    DXLCITEM item;
    item.mask = DXLCIF_TEXT | DXLCIF_PARAM;
    item.text = buffer;
    // The limit includes the terminator: with 3, "size1" becomes "si" plus a zero. The fourth
    // element keeps its '#', which shows that nothing is written past the limit.
    item.textMax = 3;
    ASSERT_TRUE(list->GetItem(1, 1, &item));
    EXPECT_STREQ(buffer, L"si");
    EXPECT_EQ(buffer[3], L'#');
    // With no room even for the terminator the call fails instead of reporting an empty text.
    item.textMax = 0;
    EXPECT_FALSE(list->GetItem(1, 1, &item));

    DXLCITEM set;
    set.mask = DXLCIF_PARAM | DXLCIF_VALUE;
    set.param = 42;
    set.value = 3;
    ASSERT_TRUE(list->SetItem(0, 2, set));
    DXLCITEM get;
    get.mask = DXLCIF_PARAM | DXLCIF_VALUE;
    ASSERT_TRUE(list->GetItem(0, 2, &get));
    EXPECT_EQ(get.param, 42);
    EXPECT_EQ(get.value, 3);

    // The search compares case, so "Size2" is not found, and a column that does not exist gives -1
    // like a text that is missing.
    EXPECT_EQ(list->FindItem(1, L"size2"), 2);
    EXPECT_EQ(list->FindItem(1, L"Size2"), -1);
    EXPECT_EQ(list->FindItem(9, L"size2"), -1);
}

TEST_F(ListCtrlTest, SortingClearsTheSelection) {
    CDxListCtrl* list = Make();
    Fill(list, 5);
    list->SetCurSel(3);
    // Negating wcscmp sorts in descending order. The names differ in one digit, so text order and
    // number order agree, and row4 comes first. The selection is dropped even though its row still
    // exists at another index.
    ASSERT_TRUE(list->SortItems([](const DXLCROW* a, const DXLCROW* b) {
        return -wcscmp(a->cells[0].text.GetString(), b->cells[0].text.GetString());
    }));
    EXPECT_EQ(list->GetCurSel(), -1);
    EXPECT_EQ(list->GetItemText(0, 0), CStringW(L"row4"));
    EXPECT_EQ(list->GetItemText(4, 0), CStringW(L"row0"));
}

TEST_F(ListCtrlTest, ColumnsInsertedAndDeletedKeepCellsUnderTheirColumns) {
    CDxListCtrl* list = Make();
    Fill(list, 2);
    // A new first column: the old cells stay under "Name" and "Size".
    EXPECT_EQ(list->InsertColumn(0, L"First", 30, DXHDF_LEFT), 0);
    // Header items and data columns are numbered separately. GetItemOrder turns an item's index
    // into the column to pass to GetItemText, so the checks go through it and do not assume the
    // two numbers are equal.
    CDxHeaderCtrl* header = list->GetHeader();
    EXPECT_EQ(header->GetItemOrder(1), 1);
    EXPECT_EQ(list->GetItemText(0, header->GetItemOrder(1)), CStringW(L"row0"));
    EXPECT_EQ(list->GetItemText(0, header->GetItemOrder(2)), CStringW(L"size0"));
    // Deleting the "Name" column removes its data column, not the one at its position.
    ASSERT_TRUE(list->DeleteColumn(1));
    // Four columns less one. "Size" is now item 1, and its cells must have moved along with it.
    EXPECT_EQ(list->GetColumnCount(), 3);
    EXPECT_EQ(list->GetItemText(1, header->GetItemOrder(1)), CStringW(L"size1"));
    EXPECT_FALSE(list->DeleteColumn(7));
}

TEST_F(ListCtrlTest, RowHeightOfZeroIsRefused) {
    CDxListCtrl* list = Make();
    EXPECT_EQ(list->SetAttribute("itemHeight", "0", FALSE), static_cast<int>(E_FAIL));
    EXPECT_EQ(list->SetAttribute("itemHeight", "-4", FALSE), static_cast<int>(E_FAIL));
    // The refused values leave the old height in force. Hit testing depends on it: (45 - 20) / 20
    // gives row 1, which a height of zero could not.
    EXPECT_EQ(list->GetRowHeight(), 20);
    Fill(list, 3);
    EXPECT_EQ(list->HitTestRow(POINT{10, 45}), 1);
}

TEST_F(ListCtrlTest, ScrollRangesFollowRowsAndHeaderWidth) {
    CDxListCtrl* list = Make();
    Fill(list, 100);
    // 100 rows of 20 in an area of 180 - the horizontal bar's thickness.
    const SCROLLINFO& v = list->GetScrollInfo(TRUE);
    EXPECT_TRUE(list->HasScrollBar(TRUE));
    // nMax is the last position, not the size: 100 rows of 20 are 2000 pixels, numbered 0 to 1999.
    EXPECT_EQ(v.nMax, 1999);
    // The page is a whole number of rows, so paging down from the top leaves no row cut at the
    // upper edge.
    EXPECT_EQ(v.nPage % 20, 0u);
    EXPECT_FALSE(list->HasScrollBar(FALSE));
    // A wider column makes the content wider than the list.
    list->GetHeader()->SetItemWidth(0, 400);
    list->UpdateScrollBars();
    EXPECT_TRUE(list->HasScrollBar(FALSE));
    // 400 + 80 + 60 = 540 pixels of columns, less one for the inclusive maximum.
    EXPECT_EQ(list->GetScrollInfo(FALSE).nMax, 539);

    list->OnScroll(TRUE, SB_PAGEDOWN, 0);
    EXPECT_EQ(list->GetScrollOffset().y, static_cast<int>(v.nPage));
    EXPECT_EQ(list->GetTopIndex(), static_cast<int>(v.nPage) / 20);
    list->OnScroll(FALSE, SB_THUMBPOSITION, 50);
    EXPECT_EQ(list->GetScrollOffset().x, 50);
    // The header moves left by the same 50 pixels as the cells, which keeps the titles above their
    // columns.
    EXPECT_EQ(list->GetHeader()->GetRect().left, -50);
    // The offset never passes the content's end.
    list->OnScroll(TRUE, SB_THUMBPOSITION, 1000000);
    // The limit is the content height less one page, so at the end the last page is still full.
    EXPECT_EQ(list->GetScrollOffset().y, 2000 - static_cast<int>(v.nPage));
    // Deleting everything resets the offsets.
    list->DeleteAllItems();
    EXPECT_EQ(list->GetScrollOffset().y, 0);
    EXPECT_FALSE(list->HasScrollBar(TRUE));
}

TEST_F(ListCtrlTest, RowsAreDrawnByState) {
    CDxListCtrl* list = Make();
    Fill(list, 4);
    list->SetCurSel(2);
    // Render takes a plain pointer, which the scope's operator-> supplies.
    host.Render(root.operator->());
    // Row r spans y = 20 + 20r; a pixel at the far right of the row has no text on it.
    EXPECT_EQ(host.Pixel(290, 30), kBg1);
    EXPECT_EQ(host.Pixel(290, 50), kBg2);
    EXPECT_EQ(host.Pixel(290, 70), kSelBg);
    EXPECT_EQ(host.Pixel(290, 90), kBg2);

    // A selection change draws the two rows at once, outside the paint pass.
    Press(list, WM_LBUTTONDOWN, 40, 30);
    // There is no second Render before these reads, so the press itself must have repainted both
    // rows: row 0 turns selected and row 2 goes back to its even colour.
    EXPECT_EQ(host.Pixel(290, 30), kSelBg);
    EXPECT_EQ(host.Pixel(290, 70), kBg1);
    EXPECT_EQ(host.dcOut, 0);
}

TEST_F(ListCtrlTest, ItemSkinAndIconsDrawByState) {
    // One cell for each row state and eight icons to choose from by value. Each cell has its own
    // colour, so a single pixel tells which one was drawn.
    auto* items = new ColorSkin(3);
    auto* icons = new ColorSkin(8);
    icons->size = SIZE{10, 10};
    managers.AddSkin("rows", items);
    managers.AddSkin("icons", icons);
    // The test gives up its own references once the skins are registered. They stay usable below
    // through the managers, which find them by the names in the layout.
    items->Release();
    icons->Release();
    CDxListCtrl* list = Make(R"(<listctrl pos="0,0,300,200" itemskin="rows" iconskin="icons"
        icon-x="2" icon-y="5"><header><items><item width="100">A</item></items></header>
        </listctrl>)");
    // The texts are empty so that no glyph can cover the pixels read below. The last argument
    // picks the icon cell.
    list->InsertItem(-1, L"", 6);
    list->InsertItem(-1, L"", -1);
    list->InsertItem(-1, L"", 5);
    list->SetCurSel(2);
    host.Render(root.operator->());
    // Cell 0 is for even rows, 1 for odd rows and 2 for the selected one, which wins over row 2
    // being even.
    EXPECT_EQ(host.Pixel(200, 30), ColorSkin::ColorOf(0));
    EXPECT_EQ(host.Pixel(200, 50), ColorSkin::ColorOf(1));
    EXPECT_EQ(host.Pixel(200, 70), ColorSkin::ColorOf(2));
    // The icon sits at the cell's left (indent 4) + 2, 5 below the row's top.
    EXPECT_EQ(host.Pixel(4 + 2 + 1, 20 + 5 + 1), ColorSkin::ColorOf(6));
    EXPECT_EQ(host.Pixel(4 + 2 + 1, 40 + 5 + 1), ColorSkin::ColorOf(1)); // value -1: no icon
    EXPECT_EQ(host.Pixel(4 + 2 + 1, 60 + 5 + 1), ColorSkin::ColorOf(5));
}

TEST_F(ListCtrlTest, DividerDragRelaysOutWithoutReachingTheHost) {
    CDxListCtrl* list = Make(R"(<listctrl pos="0,0,300,200">
      <header sortHeader="1"><items><item width="100">A</item><item width="80">B</item>
      </items></header></listctrl>)");
    Fill(list, 3);
    EXPECT_FALSE(list->HasScrollBar(FALSE));
    CDxHeaderCtrl* header = list->GetHeader();
    // x = 98 is close enough to the divider at 100 to grab it. The pointer then travels 300
    // pixels, so the width grows from 100 to 400; the 2 pixels between pointer and divider do not
    // count.
    Press(header, WM_LBUTTONDOWN, 98, 10);
    Press(header, WM_MOUSEMOVE, 398, 10);
    Press(header, WM_LBUTTONUP, 398, 10);
    EXPECT_EQ(header->GetItemWidth(0), 400);
    EXPECT_TRUE(list->HasScrollBar(FALSE));
    // 400 + 80 = 480 pixels, so the last position is 479. The list updated its range during the
    // drag without a call from the test.
    EXPECT_EQ(list->GetScrollInfo(FALSE).nMax, 479);
    std::vector<UINT> codes;
    for (const DXNMHDR& n : host.notifications)
        codes.push_back(n.code);
    // The track notifications stop at the list; the end of the drag goes on.
    EXPECT_EQ(codes, std::vector<UINT>{DXN_HEADER_ENDTRACK});
}

TEST_F(ListCtrlTest, SetItemCountOnlyGrows) {
    CDxListCtrl* list = Make();
    Fill(list, 3);
    // Asking for fewer rows than there are is refused and removes nothing.
    EXPECT_FALSE(list->SetItemCount(2));
    EXPECT_TRUE(list->SetItemCount(6));
    EXPECT_EQ(list->GetItemCount(), 6);
    // Added rows come with a full set of empty cells, so the last column can be read and written
    // at once.
    EXPECT_EQ(list->GetItemText(5, 2), CStringW());
    EXPECT_TRUE(list->SetItemText(5, 2, L"late"));
    EXPECT_EQ(list->GetItemText(5, 2), CStringW(L"late"));
}

} // namespace
