/*
 * Arranges equal-sized child panels in a centred, vertically scrolling grid and keeps them placed
 * as cells come, go, move or scroll. Metrics derives columns, bar and content height afresh from
 * the window rectangle and the child count, so no grid state can go stale. UpdateLayout hands the
 * result to the scroll view before PositionItems moves the cells, because their positions depend
 * on the origin it sets.
 */
#include <ui/controls/DxItemBox.h>

#include <ui/core/DxValues.h>

#include <platform/text.h>

#include <algorithm>

namespace ZeDiruvu {

int CDxItemBox::SetAttribute(const CStringA& name, const CStringA& value, BOOL loading) {
    int* field = nullptr;
    int minimum = 0;
    if (name == "itemwid")
        field = &m_itemWidth, minimum = 1;
    else if (name == "itemhei")
        field = &m_itemHeight, minimum = 1;
    else if (name == "sepwidth")
        field = &m_sepWidth;
    else if (name == "sepheight")
        field = &m_sepHeight;
    else
        return CDxScrollView::SetAttribute(name, value, loading);
    int v = DxParseInt(value.GetString());
    // Cells need a size and gaps cannot be negative: the grid divides by size + gap.
    if (v < minimum)
        return E_FAIL;
    *field = v;
    OnAttributeChanged(name, loading, 0);
    return 0;
}

// The cell joins the box before it loads its XML, and the holder keeps it alive meanwhile. Loading
// may take it out of the box again, which the parent test catches.
CDxWindow* CDxItemBox::NewCell(pugi::xml_node element, CDxWindow* after) {
    auto* cell = new CDxPanel;
    InsertChild(cell, after);
    CDxRefHolder<CDxWindow> hold(cell);
    if (!cell->LoadFromXml(element) || cell->GetParent() != this)
        return nullptr;
    cell->ShowWindow(TRUE, TRUE);
    cell->SetFixedSize(m_itemWidth, m_itemHeight);
    return cell;
}

// Without a first node the present cells stay; otherwise they are replaced in document order. The
// new cells get their places only from a later PositionItems pass.
BOOL CDxItemBox::CreateChildren(pugi::xml_node first) {
    if (!first)
        return TRUE;
    OnDestroy(); // every existing cell
    for (pugi::xml_node element = first; element; element = element.next_sibling()) {
        if (element.type() == pugi::node_element && std::string_view(element.name()) == "item")
            NewCell(element, nullptr);
    }
    return TRUE;
}

// ---- Grid

CDxItemBox::Grid CDxItemBox::Metrics() {
    Grid g{};
    long long iw = m_itemWidth, ih = m_itemHeight, sw = m_sepWidth, sh = m_sepHeight;
    long long n = GetChildCount();
    g.width = m_rect.right - m_rect.left;
    g.height = m_rect.bottom - m_rect.top;
    // A line has one gap fewer than cells, so a gap is added before dividing. With cells of 100
    // and gaps of 5, a 320 by 210 box has 325 / 105 = 3 columns and 215 / 105 = 2 rows. A seventh
    // cell needs the bar; if that is 17 wide, 308 / 105 leaves 2 columns. The minimum of 1 keeps
    // later divisions by the column count valid.
    g.columns = std::max(1LL, (g.width + sw) / (iw + sw));
    long long rows = std::max(0LL, (g.height + sh) / (ih + sh));
    if (g.columns * rows < n) {
        g.barNeeded = true;
        g.width -= BarWidth();
        g.columns = std::max(1LL, (g.width + sw) / (iw + sw));
    }
    long long lines = (n + g.columns - 1) / g.columns;
    // Seven cells in 2 columns make 4 lines, 4 * 105 - 5 = 415 high. The lower bound covers an
    // empty box, where the formula yields minus one gap.
    g.contentHeight = std::max(0LL, lines * (ih + sh) - sh);
    return g;
}

int CDxItemBox::GetColumnCount() {
    return static_cast<int>(std::min<long long>(Metrics().columns, INT32_MAX));
}

void CDxItemBox::GetItemRect(RECT* rect, int index) {
    Grid g = Metrics();
    long long iw = m_itemWidth, ih = m_itemHeight, sw = m_sepWidth, sh = m_sepHeight;
    // Spare width is split evenly: 303 wide with 2 columns leaves 303 + 5 - 210 = 98, so 49 on
    // each side. In a box narrower than one cell the margin is negative and the cell overhangs
    // both edges.
    long long margin = (g.width + sw - (iw + sw) * g.columns) / 2;
    long long left = margin + (index % g.columns) * (iw + sw);
    long long top = (index / g.columns) * (ih + sh);
    auto clamp = [](long long v) {
        return static_cast<LONG>(std::clamp<long long>(v, INT32_MIN / 2, INT32_MAX / 2));
    };
    *rect = RECT{clamp(left), clamp(top), clamp(left + iw), clamp(top + ih)};
}

void CDxItemBox::UpdateLayout() {
    Grid g = Metrics();
    int content = static_cast<int>(std::min<long long>(g.contentHeight, INT32_MAX));
    SCROLLINFO info{};
    info.cbSize = sizeof info;
    info.fMask = SIF_RANGE | SIF_PAGE;
    info.nMin = 0;
    info.nMax = content;
    info.nPage = g.barNeeded ? static_cast<UINT>(std::max(g.height, 0LL)) : 0;
    SetScrollInfo(info, TRUE);
    SetViewSize(static_cast<int>(std::max(g.width, 0LL)), content);
    SetOrigin(0, g.barNeeded ? GetScrollPos(TRUE) : 0);
}

void CDxItemBox::PositionItems() {
    int index = 0;
    for (CDxWindow* cell = GetWindow(DXGW_FIRSTCHILD); cell;
         cell = cell->GetWindow(DXGW_NEXT), ++index) {
        RECT rect;
        GetItemRect(&rect, index);
        OffsetRect(&rect, m_rect.left - m_origin.x, m_rect.top - m_origin.y);
        cell->MoveWindow(rect);
    }
}

void CDxItemBox::Changed() {
    UpdateLayout();
    PositionItems();
    Invalidate();
}

BOOL CDxItemBox::ProcessMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) {
    if (message != WM_SIZE)
        return CDxScrollView::ProcessMessage(message, wParam, lParam, result);
    m_msgHandled = TRUE;
    *result = 0;
    if (IsRectEmpty(&m_rect))
        return TRUE;
    // UpdateLayout takes the origin from the bar position, so both are cleared first; a resized
    // box starts at the top again.
    SetOrigin(0, 0);
    Bar(TRUE).nPos = 0;
    UpdateLayout();
    PositionItems();
    return TRUE;
}

BOOL CDxItemBox::OnScroll(BOOL vertical, int code, int position) {
    POINT before = m_origin;
    CDxScrollView::OnScroll(vertical, code, position);
    if (before.x == m_origin.x && before.y == m_origin.y)
        return FALSE;
    PositionItems();
    return TRUE;
}

// ---- Cells

CDxWindow* CDxItemBox::CellAt(int index) const {
    if (index < 0)
        return nullptr;
    CDxWindow* cell = GetWindow(DXGW_FIRSTCHILD);
    for (int i = 0; cell && i < index; ++i)
        cell = cell->GetWindow(DXGW_NEXT);
    return cell;
}

int CDxItemBox::GetItemIndex(CDxWindow* cell) const {
    if (!cell)
        return -1;
    int index = 0;
    for (CDxWindow* c = GetWindow(DXGW_FIRSTCHILD); c; c = c->GetWindow(DXGW_NEXT), ++index) {
        if (c == cell)
            return index;
    }
    return -1;
}

CDxWindow* CDxItemBox::InsertItem(LPCWSTR xml, int index, BOOL ensureVisible) {
    if (!xml)
        return nullptr;
    pugi::xml_document doc;
    std::string text = plat::WideToUtf8(xml);
    if (!doc.load_string(text.c_str()) || !doc.first_child())
        return nullptr;
    // NULL remains for a negative index and for one at or past the count, and appends the cell;
    // otherwise it goes behind the cell now at index - 1.
    CDxWindow* after = nullptr; // last
    if (index == 0)
        after = DX_INSERT_FIRST;
    else if (index > 0 && index < GetChildCount())
        after = CellAt(index - 1);
    CDxWindow* cell = NewCell(doc.first_child(), after);
    if (!cell)
        return nullptr;
    Changed();
    if (ensureVisible)
        EnsureVisible(cell);
    return cell;
}

BOOL CDxItemBox::DeleteItem(int index) {
    if (index < 0 || index >= GetChildCount())
        return FALSE;
    return DeleteItem(CellAt(index));
}

BOOL CDxItemBox::DeleteItem(CDxWindow* cell) {
    if (GetItemIndex(cell) < 0)
        return FALSE;
    DestroyChild(cell);
    Changed();
    return TRUE;
}

void CDxItemBox::DeleteAllItems() {
    OnDestroy();
    Changed();
}

BOOL CDxItemBox::MoveItem(CDxWindow* cell, int index, BOOL ensureVisible) {
    int position = GetItemIndex(cell);
    if (position < 0)
        return FALSE;
    if (index != position) {
        // Removing first makes the index count only the other cells: moving A of A B C D to 2
        // leaves B C D, inserts behind C and gives B C A D.
        RemoveChild(cell);
        CDxWindow* after = nullptr;
        if (index <= 0)
            after = DX_INSERT_FIRST;
        else if (index < GetChildCount())
            after = CellAt(index - 1);
        InsertChild(cell, after);
        Changed();
    }
    if (ensureVisible)
        EnsureVisible(cell);
    Invalidate();
    return TRUE;
}

void CDxItemBox::PageUp() {
    OnScroll(TRUE, SB_PAGEUP, 0);
}

void CDxItemBox::PageDown() {
    OnScroll(TRUE, SB_PAGEDOWN, 0);
}

void CDxItemBox::EnsureVisible(CDxWindow* cell) {
    if (!cell || !HasScrollBar(TRUE))
        return;
    // Cell rectangles already include the scroll origin, so the overhang is the distance to
    // scroll: a cell bottom at 260 in a box ending at 200 scrolls by 60. The bottom edge is tested
    // first and wins for a cell that overruns both.
    RECT c = cell->GetRect();
    long long delta = 0;
    if (c.bottom > m_rect.bottom)
        delta = static_cast<long long>(c.bottom) - m_rect.bottom;
    else if (c.top < m_rect.top)
        delta = static_cast<long long>(c.top) - m_rect.top;
    long long target = GetScrollPos(TRUE) + delta;
    SetScrollPos(TRUE, static_cast<int>(std::clamp<long long>(target, INT32_MIN, INT32_MAX)), TRUE);
}

} // namespace ZeDiruvu
