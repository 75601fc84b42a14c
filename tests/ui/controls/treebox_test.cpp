// The tree box in an offscreen host: the shown count and view height under insert, collapse and
// delete as a table; the toggle made with a parent's first child and removed with its last;
// selection by clicks with the change events, refusal, and no events for the selected row;
// double-clicks; hit tests above the rows; row widths by level; refused item heights; and a tree
// of 10,000 items under 100 departments filled, expanded and scrolled, drawing only the rows in
// view.

#include "ui/controls/controls_support.h"

#include <ui/controls/DxToggle.h>
#include <ui/controls/DxTreeBox.h>

#include <string>

namespace {

using namespace ZeDiruvu;
using ctltest::NoteHost;

// Answers DXN_TREE_SELCHANGING with a refusal when asked to, and counts the rows drawn.
class TreeHost : public NoteHost {
public:
    // The notification's record belongs to the sender and is reached through lParam, so setting
    // cancel here is how the refusal gets back to the tree. Each message then goes on to NoteHost,
    // which is why a refused DXN_TREE_SELCHANGING still turns up in notes.
    BOOL ProcessWindowMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam,
                              LRESULT& result) override {
        if (message == WM_NOTIFY && wParam == DX_NOTIFY_ID) {
            // The code in the common header tells which larger record lParam points at, so it is
            // compared before each of the casts below.
            auto* header = reinterpret_cast<DXNMHDR*>(lParam);
            if (header->code == DXN_TREE_SELCHANGING && refuse)
                reinterpret_cast<DXNMTREEBOXSEL*>(lParam)->cancel = TRUE;
            if (header->code == DXN_TREEBOX_DRAWITEM)
                ++drawn;
            if (header->code == DXN_ITEM_MESSAGE)
                itemMessages.push_back(reinterpret_cast<DXNMITEMMESSAGE*>(lParam)->message);
        }
        return NoteHost::ProcessWindowMessage(hwnd, message, wParam, lParam, result);
    }
    BOOL refuse = FALSE;
    // Runs on across paints; a test that checks it sets it to 0 just before the paint it measures.
    int drawn = 0;
    std::vector<UINT> itemMessages;
};

// Shown expanded, this gives four 20-pixel rows: A at y 0, A1 at 20, A2 at 40, B at 60, and empty
// space from 80 to 200. The toggle covers x 2 to 18 and the text starts at 20. The tests' click
// positions and row numbers depend on these figures.
const char kLayout[] = R"(<window width="320" height="200"><body crbg="ffffff">
  <treebox id="5" pos="0,0,300,200" itemheight="20" indent="10" critembg="ffffff">
    <switch pos="2,2,18,18" skin="Toggle"/>
    <item itemdata="1"><static id="3" pos="20,0,-0,-0">A</static>
      <item itemdata="11"><static id="3" pos="20,0,-0,-0">A1</static></item>
      <item itemdata="12"><static id="3" pos="20,0,-0,-0">A2</static></item>
    </item>
    <item itemdata="2"><static id="3" pos="20,0,-0,-0">B</static></item>
  </treebox>
</body></window>)";

// The members are public because the step lambdas reach them through a TreeBoxTest&; a test class
// derived from this one could not use protected members that way.
class TreeBoxTest : public ::testing::Test {
public:
    void SetUp() override { m_framework.AddSkin("Toggle", 6, 16, 16); }
    void TearDown() override {
        if (m_host.m_hWnd && IsWindow(m_host.m_hWnd))
            DestroyWindow(m_host.m_hWnd);
        qttest::PumpPending();
    }
    void Open(const char* layout = kLayout) {
        ctltest::Open(m_host, layout);
        m_tree = dynamic_cast<CDxTreeBox*>(m_host.FindChildById(5));
        ASSERT_TRUE(m_tree);
    }
    // A() and B() look the items up by position on each call. Once A is deleted, A() returns the
    // item that used to be B, and the step table relies on that.
    HTREEITEM A() { return m_tree->GetRootItem(); }
    HTREEITEM B() { return m_tree->GetNextSiblingItem(A()); }
    // Keeps only the two selection codes, in the order they arrived, so hover, draw and other
    // notes do not disturb the comparison.
    std::vector<UINT> Codes() {
        std::vector<UINT> out;
        for (const auto& n : m_host.notes)
            if (n.code == DXN_TREE_SELCHANGING || n.code == DXN_TREE_SELCHANGED)
                out.push_back(n.code);
        return out;
    }

    // Declared before m_host, so it is built first and destroyed last: the skins outlive the host
    // that draws with them.
    ctltest::Framework m_framework;
    TreeHost m_host;
    CDxTreeBox* m_tree = nullptr;
};

TEST_F(TreeBoxTest, ShownCountAndViewHeightFollowInsertCollapseAndDelete) {
    Open();
    struct Step {
        const char* name;
        std::function<void(TreeBoxTest&)> run;
        int shown;
    };
    // The steps build on one another, so their order matters. Collapsing A hides two of the 4
    // rows; a child added meanwhile stays hidden until A expands, giving 2 + 3 = 5. Two children
    // under B make 7, deleting A with its three children leaves 3, and collapsing B leaves 1.
    const Step steps[] = {
        {"layout", [](TreeBoxTest&) {}, 4},
        {"collapse A", [](TreeBoxTest& t) { EXPECT_TRUE(t.m_tree->Expand(t.A(), TVE_COLLAPSE)); },
         2},
        {"collapse A again",
         [](TreeBoxTest& t) { EXPECT_FALSE(t.m_tree->Expand(t.A(), TVE_COLLAPSE)); }, 2},
        {"child under collapsed A",
         [](TreeBoxTest& t) { t.m_tree->InsertItemXml(L"<item/>", 0, t.A(), TVI_LAST); }, 2},
        {"expand A", [](TreeBoxTest& t) { EXPECT_TRUE(t.m_tree->Expand(t.A(), TVE_EXPAND)); }, 5},
        {"expand A again",
         [](TreeBoxTest& t) { EXPECT_FALSE(t.m_tree->Expand(t.A(), TVE_EXPAND)); }, 5},
        {"expand childless B",
         [](TreeBoxTest& t) { EXPECT_FALSE(t.m_tree->Expand(t.B(), TVE_TOGGLE)); }, 5},
        {"two under B",
         [](TreeBoxTest& t) {
             t.m_tree->InsertItemXml(L"<item/>", 0, t.B(), TVI_LAST);
             t.m_tree->InsertItemXml(L"<item/>", 0, t.B(), TVI_FIRST);
         },
         7},
        {"delete A (four rows)", [](TreeBoxTest& t) { EXPECT_TRUE(t.m_tree->DeleteItem(t.A())); },
         3},
        {"toggle B, now the first root",
         [](TreeBoxTest& t) { EXPECT_TRUE(t.m_tree->Expand(t.A(), TVE_TOGGLE)); }, 1},
        {"delete nothing", [](TreeBoxTest& t) { EXPECT_FALSE(t.m_tree->DeleteItem(nullptr)); }, 1},
    };
    for (const Step& s : steps) {
        s.run(*this);
        EXPECT_EQ(m_tree->GetShownCount(), s.shown) << s.name;
        // The scrollable height counts shown rows only: 7 rows give 140 pixels, and 2 give 40
        // however many children are hidden.
        EXPECT_EQ(m_tree->GetViewSize().cy, s.shown * 20) << s.name;
    }
}

TEST_F(TreeBoxTest, ToggleComesWithTheFirstChildAndGoesWithTheLast) {
    Open();
    CDxTreeItem* a = m_tree->GetItem(A());
    CDxTreeItem* b = m_tree->GetItem(B());
    ASSERT_TRUE(dynamic_cast<CDxToggle*>(a->GetChildById(CDxTreeBox::kToggleId)));
    EXPECT_FALSE(b->GetChildById(CDxTreeBox::kToggleId));
    CDxTreeItem* added = m_tree->InsertItemXml(L"<item/>", 0, B(), TVI_LAST);
    ASSERT_TRUE(added);
    // An item's m_node is its handle in the tree's terms, so the cast turns the returned window
    // into what Expand and DeleteItem take.
    HTREEITEM child = reinterpret_cast<HTREEITEM>(added->m_node);
    auto* toggle = dynamic_cast<CDxToggle*>(b->GetChildById(CDxTreeBox::kToggleId));
    ASSERT_TRUE(toggle);
    EXPECT_FALSE(toggle->IsToggled());
    m_tree->Expand(B(), TVE_COLLAPSE);
    EXPECT_TRUE(toggle->IsToggled()) << "the toggle shows the collapsed state";
    EXPECT_TRUE(m_tree->DeleteItem(child));
    EXPECT_FALSE(b->GetChildById(CDxTreeBox::kToggleId));
    // B was collapsed when its last child went. The flag has to return to 0, or a child added
    // later would start out hidden.
    EXPECT_EQ(b->m_collapsed, 0);
    // Clicking A's toggle collapses A.
    ctltest::Paint(m_host);
    RECT row;
    ASSERT_TRUE(m_tree->GetRowRect(A(), &row));
    // 8 pixels into the row on both axes falls inside the toggle's 2 to 18 square, so the click
    // reaches the toggle and not the row.
    ctltest::Click(m_host, row.left + 8, row.top + 8);
    EXPECT_EQ(a->m_collapsed, 1);
    EXPECT_EQ(m_tree->GetShownCount(), 2);
}

TEST_F(TreeBoxTest, ClicksSelectWithEventsAndRefusalKeepsTheSelection) {
    Open();
    struct Case {
        int row;
        BOOL refuse;
        int selectedRow; // display row of the selection afterwards, -1 none
        std::vector<UINT> codes;
    };
    // The selection carries over from case to case: the refused click on row 3 must leave row 1
    // selected, and the same click then succeeds once refuse is off.
    const Case cases[] = {
        {1, FALSE, 1, {DXN_TREE_SELCHANGING, DXN_TREE_SELCHANGED}},
        {1, FALSE, 1, {}}, // the selected row again: no events
        {3, TRUE, 1, {DXN_TREE_SELCHANGING}},
        {3, FALSE, 3, {DXN_TREE_SELCHANGING, DXN_TREE_SELCHANGED}},
        {9, FALSE, 3, {}}, // below the rows
    };
    for (const Case& c : cases) {
        m_host.notes.clear();
        m_host.refuse = c.refuse;
        // Aims at the middle of a row, right of the toggle. Row 9 gives y 190, still inside the
        // 200-pixel tree but below the last row, which ends at 80.
        ctltest::Click(m_host, 150, c.row * 20 + 10);
        EXPECT_EQ(Codes(), c.codes) << c.row;
        EXPECT_EQ(m_tree->GetShownIndex(m_tree->GetSelectedItem()), c.selectedRow) << c.row;
        // Only rows 0 to 3 exist. The hot row follows the mouse even when the selection is
        // refused, so in the third case row 3 is hot while row 1 stays selected.
        if (c.row < 4) {
            EXPECT_EQ(m_tree->GetShownIndex(m_tree->GetHotItem()), c.row) << "the row is hot";
        }
        for (const auto& n : m_host.notes)
            EXPECT_EQ(n.id, 5u);
    }
    CDxTreeItem* selected = m_tree->GetItem(m_tree->GetSelectedItem());
    EXPECT_TRUE(selected->GetState() & DXSTATE_CHECKED);
    // Deleting the selected item leaves no selection.
    m_tree->DeleteItem(m_tree->GetSelectedItem());
    EXPECT_EQ(m_tree->GetSelectedItem(), nullptr);
}

TEST_F(TreeBoxTest, DoubleClicksToggleRowsOrReportEmptySpace) {
    Open();
    QWindow* qt = ctltest::QtOf(m_host);
    QTest::mouseDClick(qt, Qt::LeftButton, Qt::NoModifier, QPoint(150, 10));
    qttest::PumpPending();
    EXPECT_EQ(m_tree->GetItem(A())->m_collapsed, 1);
    // Drops what the first double-click sent, so the check below sees only the one on empty space.
    m_host.itemMessages.clear();
    QTest::mouseDClick(qt, Qt::LeftButton, Qt::NoModifier, QPoint(150, 150));
    qttest::PumpPending();
    ASSERT_FALSE(m_host.itemMessages.empty());
    // A double-click can bring other mouse messages before it, so only the last one is compared.
    EXPECT_EQ(m_host.itemMessages.back(), static_cast<UINT>(WM_LBUTTONDBLCLK));
}

TEST_F(TreeBoxTest, HitTestsAndRowGeometry) {
    Open();
    struct Case {
        int x, y;
        int row; // -1: no row
    };
    // The points sit on the edges: y 79 is the last pixel of row 3 and y 80 the first below it. At
    // y -1 a plain division by 20 would round to 0 and wrongly hit the first row, so negative
    // positions need their own check.
    const Case cases[] = {{50, 5, 0},   {50, 25, 1},   {299, 79, 3}, {50, 80, -1},
                          {50, -1, -1}, {50, -25, -1}, {-3, 5, -1}};
    for (const Case& c : cases) {
        POINT pt{c.x, c.y};
        HTREEITEM item = m_tree->HitTest(&pt);
        EXPECT_EQ(item ? m_tree->GetShownIndex(item) : -1, c.row) << c.x << "," << c.y;
    }
    HTREEITEM a1 = m_tree->GetChildItem(A());
    CDxTreeItem* top = m_tree->GetItem(A());
    CDxTreeItem* child = m_tree->GetItem(a1);
    EXPECT_EQ(child->m_level, 1);
    EXPECT_EQ(top->GetRect().right - child->GetRect().right, 10) << "one indent narrower";
    // A third level, two indents deep: the item is 2 * 10 = 20 pixels narrower than a root item,
    // and its row starts at x 20.
    HTREEITEM deep =
        reinterpret_cast<HTREEITEM>(m_tree->InsertItemXml(L"<item/>", 0, a1, TVI_LAST)->m_node);
    EXPECT_EQ(top->GetRect().right - m_tree->GetItem(deep)->GetRect().right, 20);
    RECT row;
    ASSERT_TRUE(m_tree->GetRowRect(deep, &row));
    EXPECT_EQ(row.left, 20);
    EXPECT_EQ(m_tree->InsertItemXml(L"<item", 0), nullptr) << "text that does not parse";
}

TEST_F(TreeBoxTest, NonPositiveItemHeightsAreRefused) {
    const char layout[] = R"(<window width="200" height="100"><body>
      <treebox id="5" pos="0,0,200,100" itemheight="0"><item/><item/></treebox></body></window>)";
    Open(layout);
    // The refused 0 leaves the default height of 20 in place, and the -4 below changes nothing
    // either. Row positions are worked out from this height, so y 30 falls in row 1.
    EXPECT_EQ(m_tree->GetItemHeight(), 20);
    m_tree->SetAttribute("itemheight", "-4", FALSE);
    EXPECT_EQ(m_tree->GetItemHeight(), 20);
    POINT pt{10, 30};
    EXPECT_EQ(m_tree->GetShownIndex(m_tree->HitTest(&pt)), 1);
    ctltest::Paint(m_host);
}

TEST_F(TreeBoxTest, TenThousandItemsUnderAHundredDepartments) {
    const char layout[] = R"(<window width="320" height="200"><body>
      <treebox id="5" pos="0,0,300,200" itemheight="20"><switch pos="2,2,18,18"/></treebox>
    </body></window>)";
    Open(layout);
    // One parsed node serves as the template for all 10,000 inserts, so the XML is parsed once.
    pugi::xml_document row;
    row.load_string("<item><static pos='20,0,-0,-0'/></item>");
    std::vector<HTREEITEM> departments;
    for (int d = 0; d < 100; ++d) {
        HTREEITEM department = m_tree->InsertItem(row.first_child(), d);
        departments.push_back(department);
        for (int i = 0; i < 99; ++i)
            m_tree->InsertItem(row.first_child(), d * 100 + i, department);
        // Collapsed as soon as it is filled, so only the 100 department rows count until the loop
        // below expands them: 100 + 100 * 99 = 10,000 rows, 200,000 pixels high.
        m_tree->Expand(department, TVE_COLLAPSE);
    }
    EXPECT_EQ(m_tree->GetShownCount(), 100);
    for (HTREEITEM department : departments)
        m_tree->Expand(department, TVE_EXPAND);
    EXPECT_EQ(m_tree->GetShownCount(), 10000);
    EXPECT_EQ(m_tree->GetViewSize().cy, 200000);
    // FALSE asks for the last child instead of the first; under the last department that is row
    // 9999. Bringing it into view scrolls to the very end, the full height less the 200-pixel
    // view.
    HTREEITEM last = m_tree->GetChildItem(departments.back(), FALSE);
    m_tree->EnsureVisible(last);
    EXPECT_EQ(m_tree->GetOrigin().y, 200000 - 200);
    EXPECT_EQ(m_tree->GetShownIndex(last), 9999);
    m_tree->ScrollPageUp();
    EXPECT_LT(m_tree->GetOrigin().y, 200000 - 200);
    m_host.drawn = 0;
    m_host.InvalidateAll();
    ctltest::Paint(m_host);
    // Guards the upper limit below, which a paint that drew nothing would also meet. That limit is
    // 200 / 20 = 10 full rows plus 2 for rows cut at the edges, so 12 a pass and 24 in all.
    EXPECT_GT(m_host.drawn, 0);
    // The host paints its tree in two passes (the caret rule): each draws the rows in view only.
    EXPECT_LE(m_host.drawn, 2 * (200 / 20 + 2)) << "only the rows in view are drawn";
    POINT pt{50, 199};
    HTREEITEM bottom = m_tree->HitTest(&pt);
    ASSERT_TRUE(bottom);
    // The hit point is in view coordinates, so the origin is added before dividing. With an origin
    // of 199,600, say, y 199 would be row 199,799 / 20 = 9989.
    EXPECT_EQ(m_tree->GetShownIndex(bottom), (m_tree->GetOrigin().y + 199) / 20);
}

TEST_F(TreeBoxTest, Screenshot) {
    Open();
    // Selects A1, so the picture shows a selected row among plain ones.
    ctltest::Click(m_host, 150, 30);
    ctltest::Paint(m_host);
    EXPECT_TRUE(ctltest::SaveBack(m_host, "ctl-d-treebox.png"));
}

} // namespace
