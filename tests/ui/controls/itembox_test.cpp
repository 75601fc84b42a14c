// The item box: cells from "item" elements, the centred grid and its columns (also when the bar
// takes its width), reordering, deletion with checked indexes, refused sizes, scrolling.

#include "ui/controls/listbox_support.h"

#include <ui/controls/DxItemBox.h>

namespace {

using namespace ZeDiruvu;
using listtest::ListHost;

// Builds a 400 by 400 window whose item box has the given size and cells with ids from 100
// upwards. The trailing label is a child that must not count as a cell, and `extra` lands inside
// the itembox start tag.
std::string Layout(int width, int height, int items, const char* extra = "") {
    std::string xml =
        "<window width=\"400\" height=\"400\"><body crbg=\"000000\"><itembox id=\"6\" "
        "pos=\"0,0," +
        std::to_string(width) + "," + std::to_string(height) + "\" " + extra + ">";
    for (int i = 0; i < items; ++i)
        xml += "<item id=\"" + std::to_string(100 + i) + "\" crbg=\"00ff00\"/>";
    xml += "<label>not a cell</label></itembox></body></window>";
    return xml;
}

class ItemBoxTest : public ::testing::Test {
protected:
    CDxItemBox* OpenWith(const std::string& layout) {
        // Open is passed a bare pointer into the text, so the fixture keeps its own copy, which
        // outlives this call.
        m_layout = layout;
        listtest::Open(m_host, m_layout.c_str());
        // A missing id gives null here, so each test asserts the pointer before using it.
        return static_cast<CDxItemBox*>(m_host.FindChildById(6));
    }
    void TearDown() override { qttest::PumpPending(); }

    // Declared before the host, so it is constructed first and destroyed last.
    listtest::ControlsFramework m_framework;
    ListHost m_host;
    std::string m_layout;
};

TEST_F(ItemBoxTest, GridColumnsAndMargin) {
    struct Case {
        int width, height, items, columns;
        LONG firstLeft;
    };
    // A cell is 100 wide with a gap of 5, and the last column needs no gap, hence the added 5. Two
    // rows end at 2 * 105 - 5 = 205, which is why six cells just fit that height and a seventh
    // brings the bar.
    const Case cases[] = {
        {330, 300, 3, 3, 10}, // (330 + 5) / 105 = 3, margin (335 - 315) / 2
        {320, 205, 6, 3, 5},  // two rows of three fit: no bar
        {320, 205, 7, 2, 49}, // the bar takes 17 pixels: (303 + 5) / 105 = 2, margin 49
        {60, 300, 2, 1, -20}, // narrower than a cell: still one column
    };
    for (const Case& c : cases) {
        ListHost host;
        std::string layout = Layout(c.width, c.height, c.items);
        listtest::Open(host, layout.c_str());
        auto* box = static_cast<CDxItemBox*>(host.FindChildById(6));
        ASSERT_TRUE(box);
        EXPECT_EQ(box->GetItemCount(), c.items) << c.width << "x" << c.height;
        EXPECT_EQ(box->GetColumnCount(), c.columns) << c.width << "x" << c.height;
        RECT r;
        box->GetItemRect(&r, 0);
        EXPECT_EQ(r.left, c.firstLeft) << c.width << "x" << c.height;
        EXPECT_EQ(box->FindChildById(100)->GetRect().left, c.firstLeft);
        // Index `columns` starts the second row. In the first case it equals the count (3), so the
        // rectangle has to come from the grid's arithmetic and not from an existing cell.
        box->GetItemRect(&r, c.columns);
        EXPECT_EQ(r.top, 105); // the next row
        ::DestroyWindow(host.m_hWnd);
        qttest::PumpPending();
    }
}

TEST_F(ItemBoxTest, MoveAndDeleteCells) {
    CDxItemBox* box = OpenWith(Layout(330, 300, 4));
    ASSERT_TRUE(box);
    CDxWindow* last = box->FindChildById(103);
    CDxWindow* second = box->FindChildById(101);
    // The order 100, 101, 102, 103 becomes 100, 103, 101, 102. Moving 101 to index 3 then gives
    // 100, 103, 102, 101, so deleting index 0 leaves 103 first.
    ASSERT_TRUE(box->MoveItem(last, 1));
    EXPECT_EQ(box->GetItemIndex(last), 1);
    EXPECT_EQ(last->GetRect().left, 10 + 105);
    ASSERT_TRUE(box->MoveItem(second, 3));
    EXPECT_EQ(box->GetItemIndex(second), 3);
    EXPECT_EQ(box->GetItemIndex(nullptr), -1);
    // The host is a window but not one of the cells, so it is refused, as it is for deletion
    // below.
    EXPECT_FALSE(box->MoveItem(&m_host, 0));

    EXPECT_FALSE(box->DeleteItem(4)); // the count
    EXPECT_FALSE(box->DeleteItem(-1));
    EXPECT_FALSE(box->DeleteItem(static_cast<CDxWindow*>(&m_host)));
    EXPECT_TRUE(box->DeleteItem(0));
    EXPECT_EQ(box->GetItemCount(), 3);
    EXPECT_EQ(box->GetItemIndex(last), 0);
    box->DeleteAllItems();
    EXPECT_EQ(box->GetItemCount(), 0);
}

TEST_F(ItemBoxTest, InsertedCellsAndRefusedSizes) {
    CDxItemBox* box = OpenWith(Layout(330, 205, 6));
    ASSERT_TRUE(box);
    EXPECT_EQ(box->InsertItem(L"<item"), nullptr);
    CDxWindow* cell =
        box->InsertItem(L"<item id=\"200\" crbg=\"ff0000\"><div id=\"201\"/></item>", 0);
    ASSERT_TRUE(cell);
    EXPECT_EQ(box->GetItemIndex(cell), 0);
    EXPECT_TRUE(cell->FindChildById(201));
    // The last cell into view: the third row's bottom meets the box's.
    CDxWindow* end = box->InsertItem(L"<item id=\"202\"/>", -1, TRUE);
    ASSERT_TRUE(end);
    EXPECT_EQ(end->GetRect().bottom, 205);
    EXPECT_GT(box->GetOrigin().y, 0);
    // Resizing scrolls back to the top.
    box->MoveWindow(RECT{0, 0, 330, 210});
    EXPECT_EQ(box->GetOrigin().y, 0);
    EXPECT_EQ(cell->GetRect().top, 0);

    for (const char* name : {"itemwid", "itemhei"}) {
        EXPECT_EQ(box->SetAttribute(name, "0", FALSE), E_FAIL) << name;
        EXPECT_EQ(box->SetAttribute(name, "-3", FALSE), E_FAIL) << name;
    }
    // With cells 100 wide, a gap of -105 would make the column step -5, so a negative gap that
    // cancels the cell is refused.
    EXPECT_EQ(box->SetAttribute("sepwidth", "-105", FALSE), E_FAIL);
    // One line is still a full row of 100 + 5, so the refused heights left the old value in place.
    EXPECT_EQ(box->GetScrollLineSize(TRUE), 105);
    listtest::Repaint(m_host);
    EXPECT_EQ(hosttest::ShownPixel(m_host.m_hWnd, 50, 50), RGB(255, 0, 0));
    ASSERT_TRUE(hosttest::SaveShown(m_host.m_hWnd, "itembox.png"));
}

} // namespace
