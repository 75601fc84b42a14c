/*
 * Implements a report list whose rows are drawn by the control itself, while a header child
 * supplies the columns. Each row keeps its cells in data order; painting walks the header items
 * and asks each one which cell it shows, so reordering columns leaves the rows untouched. Changes
 * to the number of rows, to column widths or to the size go through UpdateScrollBars, which
 * settles the bars, clamps the shared scroll offset and moves the header along. Mouse presses
 * become rows through HitTestRow and then pass through ChangeSelection, where a notification
 * handler can refuse them.
 */
#include <ui/controls/DxListCtrl.h>

#include <ui/controls/DxHeaderCtrl.h>

#include <ui/core/DxValues.h>
#include <ui/core/resources/DxAlpha.h>
#include <ui/core/resources/DxSkinManager.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstring>

namespace ZeDiruvu {

namespace {

// Positions are computed in 64 bits, because rows times height plus an offset can exceed a LONG,
// and are pinned to the 32-bit range only when a RECT is built.
LONG Clamp32(long long v) {
    return static_cast<LONG>(std::clamp<long long>(v, INT_MIN, INT_MAX));
}

// Floor division, for points above the rows area.
long long FloorDiv(long long a, long long b) {
    // C++ division truncates toward zero, so a negative quotient with a remainder needs one less:
    // -5 / 20 gives 0 and becomes -1, while -40 / 20 is exact and stays -2.
    long long q = a / b;
    return (a % b != 0 && (a < 0) != (b < 0)) ? q - 1 : q;
}

// A format other than right or center falls back to left alignment.
UINT AlignFormat(int format) {
    if (format == DXHDF_RIGHT)
        return DT_RIGHT;
    if (format == DXHDF_CENTER)
        return DT_CENTER;
    return DT_LEFT;
}

// Rows are many small fills and texts: on a host without per-pixel alpha nobody reads the alpha
// bytes, so their saving and restoring around every primitive is switched off while rows draw.
class CRowAlphaScope {
public:
    // m_off records whether this scope did the switching. It stays false on a layered host,
    // without a container, or when protection was already off, so a nested scope does not switch
    // protection back on too early.
    explicit CRowAlphaScope(CDxContainer* container)
        : m_off(container && !container->IsLayered() && DxGetAlphaProtect()) {
        if (m_off)
            DxSetAlphaProtect(FALSE);
    }
    ~CRowAlphaScope() {
        if (m_off)
            DxSetAlphaProtect(TRUE);
    }
    // A copy would run the destructor twice and restore protection while rows are still being
    // drawn.
    CRowAlphaScope(const CRowAlphaScope&) = delete;
    CRowAlphaScope& operator=(const CRowAlphaScope&) = delete;

private:
    bool m_off;
};

} // namespace

CDxListCtrl::CDxListCtrl() {
    // The header moves left with horizontal scrolling: nothing may paint outside the client.
    m_clipClient = TRUE;
}

// The slots are removed first because that calls into the header; Release then gives back the
// reference taken in CreateChildren.
CDxListCtrl::~CDxListCtrl() {
    Unsubscribe();
    if (m_header)
        m_header->Release();
}

// ---- Attributes and children

int CDxListCtrl::SetAttribute(const CStringA& name, const CStringA& value, BOOL loading) {
    LPCSTR v = value.GetString();
    // The result goes both to OnAttributeChanged and to the caller: the two skin attributes report
    // 0, the other ones handled here report 1.
    int result = 1;
    if (name == "headerHeight") {
        // A negative height becomes 0, which leaves the whole client to the rows.
        m_headerHeight = std::max(DxParseInt(v), 0);
    } else if (name == "itemHeight") {
        int height = DxParseInt(v);
        if (height <= 0)
            return E_FAIL; // rows need a height: every row position divides by it
        m_rowHeight = height;
    } else if (name == "itemskin") {
        m_itemSkin = DxGetSkin(v);
        result = 0;
    } else if (name == "iconskin") {
        m_iconSkin = DxGetSkin(v);
        result = 0;
    } else if (name == "critembg1") {
        m_crRowBg1 = ParseHexColor(v);
    } else if (name == "critembg2") {
        m_crRowBg2 = ParseHexColor(v);
    } else if (name == "critemselbg") {
        m_crSelBg = ParseHexColor(v);
    } else if (name == "crtext") {
        m_crText = ParseHexColor(v);
    } else if (name == "crseltext") {
        m_crSelText = ParseHexColor(v);
    } else if (name == "icon-x") {
        // For the icon and text offsets -1 is not a distance: it selects the automatic placement
        // worked out in DrawRow.
        m_iconOffset.x = DxParseInt(v);
    } else if (name == "icon-y") {
        m_iconOffset.y = DxParseInt(v);
    } else if (name == "text-x") {
        m_textOffset.x = DxParseInt(v);
    } else if (name == "text-y") {
        m_textOffset.y = DxParseInt(v);
    } else if (name == "hottrack") {
        // Zero selects on the button press; any other value defers the selection to the release.
        m_hotTrack = DxParseInt(v);
    } else {
        // Names not handled here go to the base class, which then gives the result; the
        // OnAttributeChanged call below is skipped for them.
        return CDxPanelEx::SetAttribute(name, value, loading);
    }
    OnAttributeChanged(name, loading, result);
    return result;
}

// Looks only at the first element among the nodes. Unless it is a header, no child is created,
// m_header stays null and the list has no columns, so InsertColumn and InsertItem answer -1.
BOOL CDxListCtrl::CreateChildren(pugi::xml_node first) {
    while (first && first.type() != pugi::node_element)
        first = first.next_sibling();
    if (!first || std::strcmp(first.name(), CDxHeaderCtrl::GetTagName()) != 0)
        return TRUE;
    CDxPanelEx::CreateChildren(first);
    CDxWindow* child = GetWindow(DXGW_FIRSTCHILD);
    if (!child || !child->IsKindOf(CDxHeaderCtrl::GetTagName()))
        return TRUE;
    m_header = static_cast<CDxHeaderCtrl*>(child);
    // The list keeps its own reference, so m_header stays usable until the destructor releases it.
    m_header->AddRef();
    char pos[48];
    std::snprintf(pos, sizeof pos, "0,0,-0,%d", m_headerHeight);
    m_header->SetAttribute("pos", pos, TRUE);
    m_header->Subscribe(DXN_HEADER_TRACK,
                        MakeMemberFunctionSlot(&CDxListCtrl::OnHeaderTrack, this));
    m_header->Subscribe(DXN_HEADER_ORDERCHANGED,
                        MakeMemberFunctionSlot(&CDxListCtrl::OnHeaderOrderChanged, this));
    return TRUE;
}

// Runs on WM_DESTROY and again from the destructor, so that the header holds no slot bound to a
// list that is gone. The slots are built from the same methods and object as in CreateChildren.
void CDxListCtrl::Unsubscribe() {
    if (!m_header)
        return;
    m_header->Unsubscribe(DXN_HEADER_TRACK,
                          MakeMemberFunctionSlot(&CDxListCtrl::OnHeaderTrack, this));
    m_header->Unsubscribe(DXN_HEADER_ORDERCHANGED,
                          MakeMemberFunctionSlot(&CDxListCtrl::OnHeaderOrderChanged, this));
}

// A changed column width alters the total width, so the scroll ranges must be worked out again and
// not just the rows repainted.
bool CDxListCtrl::OnHeaderTrack(CDxWindow*, DXNMHDR*) {
    UpdateScrollBars();
    InvalidateRows();
    return true;
}

// Reordering keeps the total width, so the bars stay as they are. The cells need no moving either,
// because DrawRow looks up each item's data column.
bool CDxListCtrl::OnHeaderOrderChanged(CDxWindow*, DXNMHDR*) {
    InvalidateRows();
    return true;
}

void CDxListCtrl::LayoutChildren() {
    // The base lays out first, so the scrolled header position set by PlaceHeader is the one that
    // remains.
    CDxPanelEx::LayoutChildren();
    PlaceHeader();
}

void CDxListCtrl::PlaceHeader() {
    if (!m_header)
        return;
    RECT client;
    GetClientRect(&client);
    // Only the left edge moves with the scroll offset; the right edge stays at the client's. With
    // a client from 0 to 300 and an offset of 50 the header spans -50 to 300, which keeps its
    // items above the cells drawn with the same offset.
    m_header->MoveWindow(RECT{Clamp32(static_cast<long long>(client.left) - m_offset.x), client.top,
                              client.right,
                              Clamp32(static_cast<long long>(client.top) + m_headerHeight)});
}

// ---- Columns

int CDxListCtrl::GetColumnCount() const {
    return m_header ? m_header->GetItemCount() : 0;
}

int CDxListCtrl::InsertColumn(int index, LPCWSTR text, int width, int format) {
    if (!m_header)
        return -1;
    int at = m_header->InsertItem(index, text, width, 0, format);
    // The new column shows data column `at` (the header shifted the later ones): the rows get
    // their new cell there, so existing cells stay under their columns.
    for (auto& row : m_rows) {
        // The limit keeps the insertion point inside a row that has fewer cells than `at`; such a
        // row gets the new cell at its end.
        size_t position = std::min(static_cast<size_t>(at), row->cells.size());
        row->cells.insert(row->cells.begin() + static_cast<std::ptrdiff_t>(position), DXLCCELL{});
    }
    UpdateScrollBars();
    return at;
}

BOOL CDxListCtrl::DeleteColumn(int index) {
    if (!m_header)
        return FALSE;
    // The data column the item showed: the header lowers the orders above it.
    int order = m_header->GetItemOrder(index);
    if (!m_header->DeleteItem(index))
        return FALSE;
    for (auto& row : m_rows) {
        // A row too short to have this cell is left alone.
        if (order >= 0 && order < static_cast<int>(row->cells.size()))
            row->cells.erase(row->cells.begin() + order);
    }
    UpdateScrollBars();
    return TRUE;
}

void CDxListCtrl::SetColumnText(int column, LPCWSTR text) {
    if (m_header)
        m_header->SetItemText(column, text);
}

// ---- Rows

std::unique_ptr<DXLCROW> CDxListCtrl::MakeRow(COLORREF color) const {
    auto row = std::make_unique<DXLCROW>();
    row->cells.resize(static_cast<size_t>(GetColumnCount()));
    row->color = color;
    return row;
}

// Needs at least one column, because the text and value go into cell 0. That is data column 0,
// which need not be the leftmost one on screen. An index below 0 or past the end appends, and the
// index really used is returned.
int CDxListCtrl::InsertItem(int index, LPCWSTR text, int value, BOOL redraw) {
    if (GetColumnCount() == 0)
        return -1;
    int count = static_cast<int>(m_rows.size());
    if (index < 0 || index > count)
        index = count;
    // The row stores the list's text colour as it is now, so a later change of crtext does not
    // reach it.
    auto row = MakeRow(m_crText);
    row->cells[0].text = text ? CStringW(text) : CStringW();
    row->cells[0].value = value;
    m_rows.insert(m_rows.begin() + index, std::move(row));
    // Keeps the selection on its row: with row 2 selected, inserting at 2 or before makes it 3,
    // inserting at 3 leaves it. An empty selection of -1 is below every index and never moves.
    if (m_selection >= index)
        ++m_selection;
    if (m_hotRow >= index)
        ++m_hotRow;
    // Passing FALSE lets a caller add many rows cheaply, but the scroll range and the screen stay
    // as they were until UpdateScrollBars runs.
    if (redraw)
        UpdateScrollBars();
    return index;
}

// Only grows the list: a count below the present one is refused, and an equal one adds nothing.
// The new rows have empty cells and text colour 0, not the list's colour as in InsertItem.
BOOL CDxListCtrl::SetItemCount(int count) {
    if (count < static_cast<int>(m_rows.size()))
        return FALSE;
    if (GetColumnCount() == 0)
        return FALSE;
    m_rows.reserve(static_cast<size_t>(count));
    while (static_cast<int>(m_rows.size()) < count)
        m_rows.push_back(MakeRow(0));
    UpdateScrollBars();
    return TRUE;
}

void CDxListCtrl::DeleteItem(int row) {
    if (!IsRow(row))
        return;
    m_rows.erase(m_rows.begin() + row);
    // After deleting row 3, an index of 3 becomes -1, 5 becomes 4 and 2 stays.
    auto follow = [row](int& index) {
        if (index == row)
            index = -1;
        else if (index > row)
            --index;
    };
    follow(m_selection);
    follow(m_hotRow);
    UpdateScrollBars();
}

void CDxListCtrl::DeleteAllItems() {
    m_selection = -1;
    m_hotRow = -1;
    m_rows.clear();
    UpdateScrollBars();
}

// Reports 0 once the last column is gone, even though the row records still exist.
int CDxListCtrl::GetItemCount() const {
    return GetColumnCount() == 0 ? 0 : static_cast<int>(m_rows.size());
}

// The column is an index in data order, not a screen position; RepaintCell finds the header item
// that shows it. Null text empties the cell.
BOOL CDxListCtrl::SetItemText(int row, int column, LPCWSTR text) {
    if (!IsRow(row) || column < 0 ||
        column >= static_cast<int>(m_rows[static_cast<size_t>(row)]->cells.size()))
        return FALSE;
    m_rows[static_cast<size_t>(row)]->cells[static_cast<size_t>(column)].text =
        text ? CStringW(text) : CStringW();
    RepaintCell(row, column);
    return TRUE;
}

CStringW CDxListCtrl::GetItemText(int row, int column) const {
    if (!IsRow(row) || column < 0 ||
        column >= static_cast<int>(m_rows[static_cast<size_t>(row)]->cells.size()))
        return CStringW();
    return m_rows[static_cast<size_t>(row)]->cells[static_cast<size_t>(column)].text;
}

// Writes only the fields named in the mask. The whole row is then redrawn at once through
// RepaintRow, whereas SetItemText just invalidates the cell.
BOOL CDxListCtrl::SetItem(int row, int column, const DXLCITEM& item) {
    if (!IsRow(row) || column < 0 ||
        column >= static_cast<int>(m_rows[static_cast<size_t>(row)]->cells.size()))
        return FALSE;
    DXLCCELL& cell = m_rows[static_cast<size_t>(row)]->cells[static_cast<size_t>(column)];
    if (item.mask & DXLCIF_TEXT)
        cell.text = item.text ? CStringW(item.text) : CStringW();
    if (item.mask & DXLCIF_VALUE)
        cell.value = item.value;
    if (item.mask & DXLCIF_PARAM)
        cell.param = item.param;
    RepaintRow(row);
    return TRUE;
}

BOOL CDxListCtrl::GetItem(int row, int column, DXLCITEM* item) const {
    if (!item || !IsRow(row) || column < 0 ||
        column >= static_cast<int>(m_rows[static_cast<size_t>(row)]->cells.size()))
        return FALSE;
    const DXLCCELL& cell = m_rows[static_cast<size_t>(row)]->cells[static_cast<size_t>(column)];
    if (item->mask & DXLCIF_TEXT) {
        // Checked before anything is written, so a missing or empty buffer fails the call with the
        // item unchanged.
        if (!item->text || item->textMax <= 0)
            return FALSE;
        // At most the buffer's size, terminator included.
        size_t length = std::min(static_cast<size_t>(cell.text.GetLength()),
                                 static_cast<size_t>(item->textMax) - 1);
        // With textMax 8 and a text of 12 characters, 7 are copied and the terminator lands in
        // text[7]. A shortened text still counts as success.
        std::wmemcpy(item->text, cell.text.GetString(), length);
        item->text[length] = L'\0';
    }
    if (item->mask & DXLCIF_VALUE)
        item->value = cell.value;
    if (item->mask & DXLCIF_PARAM)
        item->param = cell.param;
    return TRUE;
}

BOOL CDxListCtrl::SetItemData(int row, LONG_PTR data) {
    if (!IsRow(row))
        return FALSE;
    m_rows[static_cast<size_t>(row)]->data = data;
    return TRUE;
}

LONG_PTR CDxListCtrl::GetItemData(int row) const {
    return IsRow(row) ? m_rows[static_cast<size_t>(row)]->data : 0;
}

void CDxListCtrl::SetRowColor(int row, COLORREF color) {
    if (IsRow(row))
        m_rows[static_cast<size_t>(row)]->color = color;
}

// Sends no notification, unlike a selection made with the mouse. -1 clears the selection.
void CDxListCtrl::SetCurSel(int row) {
    m_selection = row;
    InvalidateRows();
}

// Returns the first row whose whole text in that data column equals the given one, or -1. Null
// text finds nothing.
int CDxListCtrl::FindItem(int column, LPCWSTR text) const {
    if (column < 0 || column >= GetColumnCount() || !text)
        return -1;
    for (size_t i = 0; i < m_rows.size(); ++i) {
        const auto& cells = m_rows[i]->cells;
        if (column < static_cast<int>(cells.size()) &&
            cells[static_cast<size_t>(column)].text == CStringW(text))
            return static_cast<int>(i);
    }
    return -1;
}

// Rows that compare equal keep their order, so sorting by one column and then by another keeps the
// first order within ties. Without a compare function the order stays, but the selection is
// cleared all the same.
BOOL CDxListCtrl::SortItems(PFNDXLCCOMPARE compare) {
    if (compare)
        std::stable_sort(
            m_rows.begin(), m_rows.end(),
            [compare](const std::unique_ptr<DXLCROW>& a, const std::unique_ptr<DXLCROW>& b) {
                return compare(a.get(), b.get()) < 0;
            });
    // Indexes name positions, and after sorting a position may hold a different row.
    m_selection = -1;
    m_hotRow = -1;
    InvalidateRows();
    return TRUE;
}

// ---- Geometry

RECT CDxListCtrl::GetRowsArea() {
    RECT client;
    GetClientRect(&client);
    // When the header is taller than the client, the area becomes empty and not inverted: a client
    // from 0 to 15 with a header of 20 gives a top of 15.
    client.top =
        std::min(Clamp32(static_cast<long long>(client.top) + m_headerHeight), client.bottom);
    return client;
}

// The first row that is at least partly visible: offset 50 with rows of 20 gives row 2, of which
// the upper 10 pixels are scrolled away.
int CDxListCtrl::GetTopIndex() const {
    return m_offset.y / m_rowHeight;
}

// An area of 110 with rows of 20 gives 5, or 6 with partial set. The answer is at least 1, even
// for an empty area.
int CDxListCtrl::GetVisibleRows(BOOL partial) {
    RECT area = GetRowsArea();
    int height = std::max<int>(area.bottom - area.top, 0);
    int rows = height / m_rowHeight;
    if (partial && height % m_rowHeight != 0)
        ++rows;
    return std::max(rows, 1);
}

// Only y decides, x is not looked at. The header band and the space below the last row both give
// -1.
int CDxListCtrl::HitTestRow(POINT point) {
    RECT area = GetRowsArea();
    if (point.y < area.top)
        return -1;
    // With the area starting at 20, an offset of 30 and y at 45, the content position is 55, which
    // is row 2 for rows of 20.
    long long row = FloorDiv(static_cast<long long>(point.y) + m_offset.y - area.top, m_rowHeight);
    if (row < 0 || row >= static_cast<long long>(m_rows.size()))
        return -1;
    return static_cast<int>(row);
}

// The order matters: choose the bars from the full size, let the window recompute its client,
// measure the pages in what remains, clamp the positions, and only then copy them to m_offset and
// place the header.
void CDxListCtrl::UpdateScrollBars() {
    long long W = m_header ? m_header->GetTotalWidth() : 0;
    long long H = static_cast<long long>(m_rows.size()) * m_rowHeight;
    // The scroll fields are ints, so the content height is capped before it is stored in them.
    H = std::min<long long>(H, INT_MAX);
    RECT client;
    // The qualified call bypasses any override; the bar thickness t is subtracted by hand in the
    // tests below.
    CDxWindow::GetClientRect(&client);
    long long cx = std::max<long long>(static_cast<long long>(client.right) - client.left, 0);
    long long cy =
        std::max<long long>(static_cast<long long>(client.bottom) - client.top - m_headerHeight, 0);
    long long t = BarWidth();

    DWORD bars = 0;
    // A horizontal bar can itself force the vertical one. With cy 100, H 95, t 16, cx 200 and W
    // 300 the rows fit, but the horizontal bar leaves only 84, so both bars are shown. The inner
    // test covers the reverse: with cx 200 and W 190 the columns fit until the vertical bar leaves
    // 184.
    if (cy < H || (cy < H + t && cx < W)) {
        bars |= DXSB_VERT;
        if (cx - t < W)
            bars |= DXSB_HORZ;
    } else if (cx < W) {
        bars |= DXSB_HORZ;
    }
    m_shownBars = bars;
    // The client has to be recalculated for the new bars before GetRowsArea measures it.
    SendMessage(WM_NCCALCSIZE, 0, 0);

    // Pages from the rows area the bars leave.
    RECT area = GetRowsArea();
    long long areaW = std::max<long long>(static_cast<long long>(area.right) - area.left, 0);
    long long areaH = std::max<long long>(static_cast<long long>(area.bottom) - area.top, 0);
    if (bars & DXSB_VERT) {
        m_vert.nMin = 0;
        // The range is inclusive, so H pixels of content run from 0 to H - 1.
        m_vert.nMax = static_cast<int>(H - 1);
        // The page is rounded down to whole rows so that the end position falls on a row boundary:
        // an area of 110 with rows of 20 gives a page of 100, and content of 400 then ends at 300,
        // with row 15 on top.
        m_vert.nPage = static_cast<UINT>((areaH / m_rowHeight) * m_rowHeight);
    } else {
        // Without a bar the range equals the page, which leaves 0 as the only position.
        m_vert.nMin = 0;
        m_vert.nPage = static_cast<UINT>(areaH);
        m_vert.nMax = static_cast<int>(areaH - 1);
        m_vert.nPos = 0;
        m_offset.y = 0;
    }
    if (bars & DXSB_HORZ) {
        m_horz.nMin = 0;
        m_horz.nMax = static_cast<int>(W - 1);
        m_horz.nPage = static_cast<UINT>(areaW);
    } else {
        m_horz.nMin = 0;
        m_horz.nPage = static_cast<UINT>(areaW);
        m_horz.nMax = static_cast<int>(areaW - 1);
        m_horz.nPos = 0;
        m_offset.x = 0;
    }
    // The bars clamp the positions so that position + page stays within the content.
    SetScrollPos(TRUE, m_vert.nPos, TRUE);
    SetScrollPos(FALSE, m_horz.nPos, TRUE);
    // Read back only after SetScrollPos, since a position beyond the new range, for example after
    // deleting rows, has been reduced there.
    m_offset.y = m_vert.nPos;
    m_offset.x = m_horz.nPos;
    PlaceHeader();
    Invalidate();
}

// The base class moves the bar; the offset is then taken from the resulting position, and nothing
// is repainted if it did not change.
BOOL CDxListCtrl::OnScroll(BOOL vertical, int code, int position) {
    CDxPanelEx::OnScroll(vertical, code, position);
    int pos = GetScrollPos(vertical);
    if (vertical) {
        if (pos == m_offset.y)
            return TRUE;
        m_offset.y = pos;
        InvalidateRows();
    } else {
        if (pos == m_offset.x)
            return TRUE;
        // Horizontal scrolling moves the header too, so the whole client is repainted, whereas
        // vertical scrolling touches only the rows.
        m_offset.x = pos;
        PlaceHeader();
        RECT client;
        GetClientRect(&client);
        InvalidateRect(&client);
    }
    // Asks for painting during a thumb drag, so the rows follow the thumb.
    if (code == SB_THUMBTRACK)
        ThrottledUpdateWindow();
    return TRUE;
}

// ---- Painting

void CDxListCtrl::InvalidateRows() {
    RECT area = GetRowsArea();
    InvalidateRect(&area);
}

LRESULT CDxListCtrl::OnPaint(HDC dc) {
    CDxDCState state;
    SetupDC(dc, &state);
    RECT area = GetRowsArea();
    if (area.right > area.left && area.bottom > area.top && !m_rows.empty()) {
        int saved = SaveDC(dc);
        // Partly scrolled rows reach beyond the area; the clip keeps them from painting over the
        // header. RestoreDC removes it again.
        IntersectClipRect(dc, area.left, area.top, area.right, area.bottom);
        CRowAlphaScope alpha(m_container);
        int top = GetTopIndex();
        int visible = GetVisibleRows(TRUE);
        // The first row starts above the area by the scrolled part: offset 50 with rows of 20
        // starts it 10 pixels higher.
        long long y = static_cast<long long>(area.top) - m_offset.y % m_rowHeight;
        // One row more than GetVisibleRows, because both ends can be cut: an area of 100 at offset
        // 10 touches six rows of 20, not five. The bottom test ends the loop when the extra one is
        // not needed.
        for (long long row = top; row < static_cast<long long>(top) + visible + 1 &&
                                  row < static_cast<long long>(m_rows.size());
             ++row, y += m_rowHeight) {
            if (y >= area.bottom)
                break;
            RECT r{area.left, Clamp32(y), area.right, Clamp32(y + m_rowHeight)};
            DrawRow(dc, r, static_cast<int>(row));
        }
        RestoreDC(dc, saved);
    }
    RestoreDCState(dc, state);
    return 0;
}

void CDxListCtrl::DrawRow(HDC dc, const RECT& rect, int row) {
    if (!IsRow(row))
        return;
    const DXLCROW& record = *m_rows[static_cast<size_t>(row)];
    COLORREF background = m_crRowBg1;
    COLORREF text = record.color == DX_COLOR_NONE ? m_crText : record.color;
    // The item skin's state: 0 for even rows, 1 for odd ones, 2 for the selected row, which takes
    // precedence over the alternation.
    UINT skinState = 0;
    if (row == m_selection) {
        skinState = 2;
        if (m_crSelBg != DX_COLOR_NONE)
            background = m_crSelBg;
        if (m_crSelText != DX_COLOR_NONE)
            text = m_crSelText;
    } else if (row % 2 == 1) {
        skinState = 1;
        if (m_crRowBg2 != DX_COLOR_NONE)
            background = m_crRowBg2;
    }
    // An item skin replaces the background colours altogether; the text colour chosen above still
    // applies.
    if (m_itemSkin)
        m_itemSkin->Draw(dc, rect, skinState, 255);
    else if (background != DX_COLOR_NONE)
        DxFillSolidRect(dc, rect, background);

    RECT rowRect = rect;
    rowRect.left = Clamp32(static_cast<long long>(rowRect.left) + m_textIndent);
    COLORREF oldText = CLR_INVALID;
    if (text != DX_COLOR_NONE)
        oldText = SetTextColor(dc, text);
    if (m_header) {
        int count = m_header->GetItemCount();
        // Columns start after the indent and move left with the offset. RepaintCell repeats this
        // sum, so the two must change together.
        long long x = static_cast<long long>(rowRect.left) - m_offset.x;
        int rowHeight = rect.bottom - rect.top;
        for (int i = 0; i < count; ++i) {
            int width = m_header->GetItemWidth(i);
            RECT cell{Clamp32(x), rect.top, Clamp32(x + width), rect.bottom};
            x += width;
            // Skips columns scrolled out of sight; x has already moved on, so the later ones keep
            // their places.
            if (cell.right <= rowRect.left || cell.left >= rowRect.right)
                continue;
            // Item i is the i-th column on screen and its order is the cell it shows: if item 0
            // has order 2, the leftmost column draws cells[2].
            int order = m_header->GetItemOrder(i);
            if (order < 0 || order >= static_cast<int>(record.cells.size()))
                continue;
            const DXLCCELL& data = record.cells[static_cast<size_t>(order)];
            bool icon = false;
            RECT iconRect{};
            // The cell's value doubles as the state drawn from the icon skin; -1 means no icon.
            if (data.value != -1 && m_iconSkin) {
                SIZE size = m_iconSkin->GetSize();
                // Automatic placement for a row of 20 and an icon of 16 by 16 puts it 20 / 6 = 3
                // pixels from the left and (20 - 16) / 2 = 2 from the top.
                int ix = m_iconOffset.x == -1 ? rowHeight / 6 : m_iconOffset.x;
                int iy = m_iconOffset.y == -1 ? (rowHeight - size.cy) / 2 : m_iconOffset.y;
                iconRect = RECT{cell.left + ix, cell.top + iy, cell.left + ix + size.cx,
                                cell.top + iy + size.cy};
                m_iconSkin->Draw(dc, iconRect, static_cast<UINT>(data.value), 255);
                icon = true;
            }
            if (data.text.IsEmpty())
                continue;
            RECT textRect = cell;
            // A set offset counts from the cell's edge, icon or not. Otherwise the text follows
            // the icon by the same gap: in a cell starting at 100 the icon above covers 103 to 119
            // and the text begins at 122.
            if (m_textOffset.x != -1)
                textRect.left = cell.left + m_textOffset.x;
            else if (icon)
                textRect.left = iconRect.right + rowHeight / 6;
            // Cell texts are data: an '&' is a character, not a shortcut mark.
            UINT format = DT_SINGLELINE | DT_NOPREFIX | AlignFormat(m_header->GetItemFormat(i));
            if (m_textOffset.y != -1)
                textRect.top = cell.top + m_textOffset.y;
            else
                format |= DT_VCENTER;
            DxDrawText(dc, data.text.GetString(), data.text.GetLength(), &textRect, format);
        }
    }
    // CLR_INVALID means no colour was set, so there is nothing to restore.
    if (oldText != CLR_INVALID)
        SetTextColor(dc, oldText);
}

void CDxListCtrl::RepaintRow(int row) {
    if (!IsRow(row) || !IsVisible(TRUE) || !m_container)
        return;
    RECT area = GetRowsArea();
    int top = GetTopIndex();
    // The height rounded up to whole rows, plus one for a cut first row: 110 with rows of 20 gives
    // 6 + 1 = 7. Rows outside this window are skipped.
    int v = (area.bottom - area.top + m_rowHeight - 1) / m_rowHeight + 1;
    if (row < top || row >= top + v)
        return;
    long long y =
        static_cast<long long>(area.top) - m_offset.y + static_cast<long long>(row) * m_rowHeight;
    RECT r{area.left, Clamp32(y), area.right, Clamp32(y + m_rowHeight)};
    RECT visible;
    // Limiting the rectangle to the rows area keeps a partly scrolled row off the header.
    if (!IntersectRect(&visible, &r, &area))
        return;
    HDC dc = GetDC(&visible, DXDC_OVERLAP, TRUE);
    if (!dc)
        return;
    SetupDCChain(dc);
    {
        // The inner block ends the scope before ReleaseDC, so alpha protection is back on by then.
        CRowAlphaScope alpha(m_container);
        DrawRow(dc, r, row);
    }
    ReleaseDC(dc);
}

void CDxListCtrl::RepaintCell(int row, int column) {
    if (!IsRow(row) || !m_header || !IsVisible(TRUE))
        return;
    int count = m_header->GetItemCount();
    // If no item shows the column, the last item's cell is invalidated; without any items the
    // index is -1 and the method returns.
    int item = count - 1;
    for (int i = 0; i < count; ++i) {
        if (m_header->GetItemOrder(i) == column) {
            item = i;
            break;
        }
    }
    if (item < 0)
        return;
    RECT area = GetRowsArea();
    long long left = static_cast<long long>(area.left) + m_textIndent - m_offset.x;
    for (int i = 0; i < item; ++i)
        left += m_header->GetItemWidth(i);
    long long y =
        static_cast<long long>(area.top) - m_offset.y + static_cast<long long>(row) * m_rowHeight;
    RECT r{Clamp32(left), Clamp32(y), Clamp32(left + m_header->GetItemWidth(item)),
           Clamp32(y + m_rowHeight)};
    RECT visible;
    if (IntersectRect(&visible, &r, &area))
        InvalidateRect(&visible);
}

// ---- Messages

BOOL CDxListCtrl::ProcessMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) {
    int x = GET_X_LPARAM(lParam);
    int y = GET_Y_LPARAM(lParam);
    // Sees every message before it is dispatched, because OnLButtonUp asks it whether the release
    // belongs to a press on this control.
    m_ownPress.See(message, wParam);
    switch (message) {
    case WM_PAINT:
        m_msgHandled = TRUE;
        *result = OnPaint(reinterpret_cast<HDC>(wParam));
        return TRUE;
    // The rows are freed and the header slots removed before the base class handles the
    // destruction.
    case WM_DESTROY:
        DeleteAllItems();
        Unsubscribe();
        return CDxPanelEx::ProcessMessage(message, wParam, lParam, result);
    case WM_SIZE:
        m_msgHandled = TRUE;
        *result = OnSize();
        return TRUE;
    case WM_LBUTTONDOWN:
        m_msgHandled = TRUE;
        *result = OnLButtonDown(x, y);
        return TRUE;
    case WM_LBUTTONUP:
        m_msgHandled = TRUE;
        *result = OnLButtonUp(x, y);
        return TRUE;
    case WM_LBUTTONDBLCLK:
        m_msgHandled = TRUE;
        *result = OnLButtonDblClk(x, y);
        return TRUE;
    default:
        return CDxPanelEx::ProcessMessage(message, wParam, lParam, result);
    }
}

LRESULT CDxListCtrl::OnSize() {
    UpdateScrollBars();
    return 0;
}

// The one path by which single clicks select. Either row may be -1, which RepaintRow ignores.
void CDxListCtrl::ChangeSelection(int oldRow, int newRow, UINT message) {
    DXNMLISTSEL notify{};
    notify.hwndFrom = nullptr;
    notify.idFrom = m_id;
    notify.code = DXN_SELCHANGING;
    notify.newIndex = newRow;
    notify.oldIndex = oldRow;
    notify.mouseMessage = message;
    // A notification handler may drop the last outside reference; the holder keeps the object
    // alive until the method returns.
    CDxRefHolder<CDxWindow> hold(this);
    // A nonzero answer to DXN_SELCHANGING refuses the change, and nothing has been altered yet.
    if (SendNotify(&notify) != 0)
        return;
    // Set before the repaints, because DrawRow compares against m_selection to decide which row is
    // highlighted.
    m_selection = newRow;
    RepaintRow(oldRow);
    RepaintRow(newRow);
    notify.code = DXN_DROPLIST_SELECT;
    SendNotify(&notify);
}

LRESULT CDxListCtrl::OnLButtonDown(int x, int y) {
    int row = HitTestRow(POINT{x, y});
    m_hotRow = row;
    // A press on empty space gives row -1 and so clears the selection, unless a handler refuses
    // it.
    if (row != m_selection && m_hotTrack == 0)
        ChangeSelection(m_selection, row, WM_LBUTTONDOWN);
    return 0;
}

LRESULT CDxListCtrl::OnLButtonUp(int x, int y) {
    if (!m_ownPress.Released())
        return 0;
    int row = HitTestRow(POINT{x, y});
    m_hotRow = row;
    // With hot tracking each release notifies, even on the row already selected. Without it the
    // press has normally selected the row, so this acts when the button is released over another
    // one.
    if (m_hotTrack != 0 || row != m_selection)
        ChangeSelection(m_selection, row, WM_LBUTTONUP);
    return 0;
}

// Selects without asking through DXN_SELCHANGING and sends only DXN_LIST_DBLCLK, with the former
// selection as oldIndex. A double click outside the rows resets m_hotRow but keeps the selection.
LRESULT CDxListCtrl::OnLButtonDblClk(int x, int y) {
    int row = HitTestRow(POINT{x, y});
    m_hotRow = row;
    if (row < 0)
        return 0;
    int previous = m_selection;
    m_selection = row;
    RepaintRow(previous);
    RepaintRow(row);
    DXNMLISTSEL notify{};
    notify.hwndFrom = nullptr;
    notify.idFrom = m_id;
    notify.code = DXN_LIST_DBLCLK;
    notify.newIndex = row;
    notify.oldIndex = previous;
    notify.mouseMessage = WM_LBUTTONDBLCLK;
    SendNotify(&notify);
    return 0;
}

} // namespace ZeDiruvu
