/*
 * Builds a scrolling list whose rows are item panels created from XML. In normal mode m_panels
 * owns one panel per row; in virtual mode just a count is kept and m_shared is re-aimed at a row
 * each time that row is drawn or receives input. Row positions are computed from the item height
 * and m_origin, and painting, hit testing and scrolling rest on that same arithmetic. Mouse input
 * goes from OnMouse through HitTest to the panel under the pointer, then on to ChangeSelection,
 * which asks the notification handler before it moves m_curSel. Code that inserts or removes rows
 * must keep m_curSel, m_hot, m_captured and the panels' own indexes in step.
 */
#include <ui/controls/DxListBoxEx.h>

#include <ui/core/DxValues.h>
#include <ui/core/DxWindowManager.h>
#include <ui/core/resources/DxSkinManager.h>

#include <platform/text.h>
#include <platform/user_display.h>

#include <algorithm>

namespace ZeDiruvu {

namespace {

// Each coordinate is cut to 16 bits, so a negative one survives when read back with GET_X_LPARAM
// or GET_Y_LPARAM: (-3, 5) packs to 0x0005FFFD and unpacks to (-3, 5). Negative values occur when
// a captured panel is told of a pointer left of or above it.
LPARAM PackPoint(int x, int y) {
    return static_cast<LPARAM>(static_cast<DWORD>(static_cast<WORD>(x)) |
                               (static_cast<DWORD>(static_cast<WORD>(y)) << 16));
}

} // namespace

CDxListBoxEx::CDxListBoxEx() {
    SetBkColor(0xFFFFFF);
    // Registers the whole span of codes, so a notification code placed between these two constants
    // is picked up without a change here.
    for (UINT code = DXN_ITEM_CHILD_NOTIFY; code <= DXN_DROPLIST_SELECT; ++code)
        AddEvent(code);
}

// The list holds one reference to each panel and gives it back here. After WM_DESTROY has run,
// both the vector and m_shared are already empty and this does nothing.
CDxListBoxEx::~CDxListBoxEx() {
    for (CDxItemPanel* panel : m_panels)
        panel->Release();
    m_panels.clear();
    if (m_shared)
        m_shared->Release();
    m_shared = nullptr;
}

// A handled name ends in OnAttributeChanged with result 1 or 0, the 0 being used for virtual,
// itemskin and itemredrawdelay. Unknown names go to the scroll view. A refused item height returns
// early and leaves the old height in force.
int CDxListBoxEx::SetAttribute(const CStringA& name, const CStringA& value, BOOL loading) {
    LPCSTR v = value.GetString();
    int result = 1;
    if (name == "scrollspeed") {
        m_scrollLine = DxParseInt(v);
    } else if (name == "itemheight") {
        int height = DxParseInt(v);
        if (height < 1)
            return E_FAIL; // every row computation divides by it
        m_itemHeight = height;
    } else if (name == "virtual") {
        // CreateChildren, InsertItem and SetItemCount branch on this flag, so it has to be set
        // before the list gets its content.
        m_virtual = DxParseInt(v) != 0;
        result = 0;
    } else if (name == "itemskin") {
        m_itemSkin = DxGetSkin(v);
        result = 0;
    } else if (name == "critembg") {
        // NewPanel hands the colours and the skin to a panel at creation, so a value set here
        // reaches the panels made afterwards.
        m_crItemBg = ParseHexColor(v);
    } else if (name == "critemselbg") {
        m_crItemSelBg = ParseHexColor(v);
    } else if (name == "itemredrawdelay") {
        m_redrawDelay = DxParseInt(v) != 0;
        result = 0;
    } else {
        return CDxScrollView::SetAttribute(name, value, loading);
    }
    OnAttributeChanged(name, loading, result);
    return result;
}

BOOL CDxListBoxEx::CreateChildren(pugi::xml_node first) {
    if (!first)
        return TRUE;
    // The argument is merely the first child; going back to the parent lets template and items be
    // found by name in whatever order they appear.
    pugi::xml_node list = first.parent();
    pugi::xml_node templ = list.child("template");
    // A virtual list takes its shared panel from the template and ignores the items element,
    // because its rows come from SetItemCount.
    if (m_virtual) {
        if (templ && !m_shared) {
            m_shared = NewPanel(templ);
            ResizePanels();
        }
        return TRUE;
    }
    // The copy gives the list its own nodes, which InsertItem can still use for a null XML text
    // after the source document is gone.
    if (templ)
        m_template.append_copy(templ);
    pugi::xml_node items = list.child("items");
    for (pugi::xml_node row = items.first_child(); row; row = row.next_sibling()) {
        if (row.type() != pugi::node_element)
            continue;
        if (std::string_view(row.name()) != "dlg" && std::string_view(row.name()) != "item")
            continue;
        // The cast through DWORD keeps the value at 32 bits: an itemdata of -1 is stored as
        // 0xFFFFFFFF, not sign-extended, where DWORD_PTR is 64 bits wide.
        InsertItem(-1, row, static_cast<DWORD>(DxParseInt(row.attribute("itemdata").value())));
    }
    // Has to follow the loop, since SetCurSel ignores an index that is not yet a row. No
    // notification is sent for this initial selection.
    if (pugi::xml_attribute cursel = items.attribute("cursel"))
        SetCurSel(DxParseInt(cursel.value()));
    return TRUE;
}

// ---- Rows

CDxItemPanel* CDxListBoxEx::NewPanel(pugi::xml_node element) {
    // The new panel's reference passes to the caller, which stores it in m_panels or m_shared and
    // releases it later. The width is held at 0 or more in case the client area is empty or
    // inverted.
    auto* panel = new CDxItemPanel(this, element, this);
    RECT client;
    GetClientRect(&client);
    panel->MoveWindow(RECT{0, 0, std::max<LONG>(0, client.right - client.left), m_itemHeight});
    if (m_itemSkin)
        panel->SetItemSkin(m_itemSkin);
    panel->SetItemColors(m_crItemBg, m_crItemSelBg);
    return panel;
}

// Returns the row actually used, or -1 in virtual mode or for an empty element. A negative index
// or one past the end appends: with 3 rows, both -1 and 7 give row 3.
int CDxListBoxEx::InsertItem(int index, pugi::xml_node element, DWORD_PTR data) {
    if (m_virtual || !element)
        return -1;
    if (index < 0 || index >= GetCount())
        index = GetCount();
    CDxItemPanel* panel = NewPanel(element);
    panel->SetItemData(data);
    m_panels.insert(m_panels.begin() + index, panel);
    // Selection and hover stay on the same panels: inserting at 2 moves a selection of 2 to 3. A
    // value of -1 is left alone because index is at least 0 here.
    if (m_curSel >= index)
        ++m_curSel;
    if (m_hot >= index)
        ++m_hot;
    Renumber(index);
    UpdateViewSize();
    return index;
}

int CDxListBoxEx::InsertItem(int index, LPCWSTR xml, DWORD_PTR data) {
    if (m_virtual)
        return -1;
    if (!xml)
        return InsertItem(index, m_template.first_child(), data);
    pugi::xml_document doc;
    std::string text = plat::WideToUtf8(xml);
    if (!doc.load_string(text.c_str()))
        return -1;
    return InsertItem(index, doc.first_child(), data);
}

// Normal mode adds count real rows and is refused once rows exist; virtual mode just records the
// number. A negative count is taken as 0.
BOOL CDxListBoxEx::SetItemCount(int count, LPCWSTR templateXml) {
    if (!m_virtual && !m_panels.empty())
        return FALSE;
    count = std::max(count, 0);
    if (templateXml) {
        pugi::xml_document doc;
        std::string text = plat::WideToUtf8(templateXml);
        // Parsing comes before the old panel is dropped, so bad XML returns with the previous
        // panel and count intact.
        if (!doc.load_string(text.c_str()) || !doc.first_child())
            return FALSE;
        if (m_virtual) {
            if (m_shared) {
                m_shared->SendMessage(WM_DESTROY);
                m_shared->Release();
            }
            m_shared = NewPanel(doc.first_child());
        } else {
            m_template.append_copy(doc.first_child());
        }
    }
    if (!m_virtual) {
        for (int i = 0; i < count; ++i)
            InsertItem(-1, m_template.first_child(), 0);
        return TRUE;
    }
    m_virtualCount = count;
    UpdateViewSize();
    ResizePanels();
    Invalidate();
    return TRUE;
}

void CDxListBoxEx::DeleteItem(int index) {
    if (m_virtual || !IsValid(index))
        return;
    CDxItemPanel* panel = m_panels[index];
    // The capture must go before the panel is released, or m_captured would point to a panel the
    // list no longer holds and OnMouse would route to it.
    if (m_captured == panel)
        ForgetCapture();
    m_panels.erase(m_panels.begin() + index);
    panel->Release();
    // Deleting row 2 turns a selection of 5 into 4, while deleting the selected row leaves no
    // selection. Neither case sends a notification.
    if (m_curSel == index)
        m_curSel = -1;
    else if (m_curSel > index)
        --m_curSel;
    if (m_hot == index)
        m_hot = -1;
    else if (m_hot > index)
        --m_hot;
    Renumber(index);
    UpdateViewSize();
}

void CDxListBoxEx::ResetContent(BOOL redraw) {
    if (m_virtual) {
        m_virtualCount = 0;
    } else {
        std::vector<CDxItemPanel*> panels;
        // Swapping first means m_panels is already empty while the panels are released, so a call
        // back into the list during a release finds no half-deleted rows.
        panels.swap(m_panels);
        for (CDxItemPanel* panel : panels)
            panel->Release();
    }
    m_curSel = -1;
    m_hot = -1;
    ForgetCapture();
    SetViewSize(0, 0);
    if (redraw)
        Invalidate();
}

int CDxListBoxEx::GetCount() const {
    return m_virtual ? m_virtualCount : static_cast<int>(m_panels.size());
}

// Selects without notifying. An index outside the rows is ignored, so -1 does not clear the
// selection. In virtual mode no panel state is set here, because DrawItem derives it from
// m_curSel.
void CDxListBoxEx::SetCurSel(int index) {
    if (!IsValid(index) || index == m_curSel)
        return;
    int old = m_curSel;
    if (!m_virtual) {
        if (CDxItemPanel* panel = PanelOf(old))
            panel->SetItemState(0, DXSTATE_CHECKED);
        m_panels[index]->SetItemState(DXSTATE_CHECKED, 0);
    }
    m_curSel = index;
    if (IsVisible(TRUE)) {
        RedrawItem(old);
        RedrawItem(index);
    }
}

void CDxListBoxEx::EnsureVisible(int index) {
    if (!IsValid(index))
        return;
    RECT client;
    GetClientRect(&client);
    long long h = m_itemHeight;
    // Rounds up, so a row cut off at the top does not count as visible. With height 20, origin 40
    // and a client height of 100, first is 2 and n is 5, which covers rows 2 to 6.
    long long first = (m_origin.y + h - 1) / h;
    long long n = (client.bottom - client.top) / h;
    if (first <= index && index <= first + n - 1)
        return;
    // Scrolls by the least whole number of rows: for index 9 in the case above, (9 - 2 - 5 + 1) *
    // 20 = 60 brings it to the bottom, while index 1 gives -20 and brings it to the top.
    long long delta = index < first ? (index - first) * h : (index - first - n + 1) * h;
    long long target = GetScrollPos(TRUE) + delta;
    OnScroll(TRUE, SB_THUMBPOSITION, static_cast<int>(std::clamp<long long>(target, 0, INT32_MAX)));
}

// In virtual mode each valid row yields the same shared panel, still set to whichever row used it
// last. Callers that route input to it therefore call SetIndex first.
CDxItemPanel* CDxListBoxEx::GetItem(int index) const {
    if (!IsValid(index))
        return nullptr;
    return m_virtual ? m_shared : m_panels[index];
}

CDxItemPanel* CDxListBoxEx::PanelOf(int row) const {
    return GetItem(row);
}

int CDxListBoxEx::GetItemIndex(CDxWindow* window) const {
    if (!window)
        return -1;
    for (size_t i = 0; i < m_panels.size(); ++i) {
        if (m_panels[i] == window)
            return static_cast<int>(i);
    }
    // For the shared panel the answer is the row it was last aimed at, so it is meaningful while
    // that row is being drawn or is handling a message.
    if (m_shared && m_shared == window)
        return m_shared->GetIndex();
    return -1;
}

void CDxListBoxEx::SetItemColors(int index, COLORREF normal, COLORREF selected) {
    if (!m_virtual && IsValid(index))
        m_panels[index]->SetItemColors(normal, selected);
}

void CDxListBoxEx::SetItemData(int index, DWORD_PTR data) {
    if (CDxItemPanel* panel = GetItem(index))
        panel->SetItemData(data);
}

DWORD_PTR CDxListBoxEx::GetItemData(int index) const {
    CDxItemPanel* panel = GetItem(index);
    return panel ? panel->GetItemData() : 0;
}

void CDxListBoxEx::GetItemRect(RECT* rect, int index) {
    RECT client;
    GetClientRect(&client);
    long long top = client.top + static_cast<long long>(index) * m_itemHeight - m_origin.y;
    // The product is formed in 64 bits and clamped to half the LONG range, so that adding the item
    // height below still fits.
    top = std::clamp<long long>(top, INT32_MIN / 2, INT32_MAX / 2);
    LONG left = client.left - m_origin.x;
    *rect = RECT{left, static_cast<LONG>(top), left + (client.right - client.left),
                 static_cast<LONG>(top + m_itemHeight)};
}

int CDxListBoxEx::HitTest(POINT* pt) {
    RECT client;
    GetClientRect(&client);
    // Converts to content coordinates before dividing. With origin 30, height 20 and client top 0,
    // y = 25 becomes 55, which is row 2 with a row-relative y of 15. On a miss the point is left
    // unchanged.
    long long y = static_cast<long long>(pt->y) + m_origin.y - client.top;
    if (y < 0 || pt->x < client.left)
        return -1;
    long long row = y / m_itemHeight;
    if (row >= GetCount())
        return -1;
    pt->x -= client.left;
    pt->y = static_cast<LONG>(y % m_itemHeight);
    return static_cast<int>(row);
}

void CDxListBoxEx::Renumber(int from) {
    for (size_t i = std::max(from, 0); i < m_panels.size(); ++i)
        m_panels[i]->SetIndex(static_cast<int>(i));
}

void CDxListBoxEx::UpdateViewSize() {
    RECT client;
    // Measures with the base window's rectangle and takes off the bar width itself when the rows
    // are taller than the area, so the result does not depend on whether a bar is showing now.
    CDxWindow::GetClientRect(&client);
    long long content = static_cast<long long>(GetCount()) * m_itemHeight;
    long long width = client.right - client.left;
    if (client.bottom - client.top < content)
        width -= BarWidth();
    SetViewSize(static_cast<int>(std::max(width, 0LL)),
                static_cast<int>(std::min<long long>(content, INT32_MAX)));
}

void CDxListBoxEx::ResizePanels() {
    RECT client;
    GetClientRect(&client);
    RECT row{0, 0, std::max<LONG>(0, client.right - client.left), m_itemHeight};
    for (CDxItemPanel* panel : m_panels)
        panel->MoveWindow(row);
    if (m_shared)
        m_shared->MoveWindow(row);
}

// ---- CDxItemContainer

void CDxListBoxEx::SetItemCapture(CDxItemPanel* item, BOOL capture) {
    // The list takes the mouse capture on behalf of the panel and remembers which one asked. A
    // release from another panel is ignored, so it cannot end a capture it does not own.
    if (capture) {
        SetCapture();
        m_captured = item;
    } else if (item == m_captured) {
        m_captured = nullptr;
        CDxWindow::ReleaseCapture();
    }
}

void CDxListBoxEx::ForgetCapture() {
    if (!m_captured)
        return;
    m_captured = nullptr;
    // The window capture is given up just when this list still holds it; otherwise another
    // window's capture would be ended.
    if (GetCapture() == m_handle)
        CDxWindow::ReleaseCapture();
}

BOOL CDxListBoxEx::GetItemRect(CDxItemPanel* item, RECT* rect) {
    // A null item is treated as row -1, which gives the rectangle directly above row 0.
    GetItemRect(rect, item ? item->GetIndex() : -1);
    return TRUE;
}

// ---- Selection

LRESULT CDxListBoxEx::ChangeSelection(int oldIndex, int newIndex, UINT mouseMessage) {
    // Handlers run by the two notifications may drop the last outside reference to the list, so it
    // is held until the method returns.
    CDxRefHolder<CDxListBoxEx> hold(this);
    DXNMLISTSEL notify{};
    notify.hwndFrom = nullptr;
    notify.idFrom = GetID();
    notify.code = DXN_SELCHANGING;
    notify.newIndex = newIndex;
    notify.oldIndex = oldIndex;
    if (CDxItemPanel* panel = PanelOf(newIndex)) {
        if (CDxWindow* under = DxWindowFromId(panel->GetHoverWindow()))
            notify.childId = under->GetID();
    }
    notify.mouseMessage = mouseMessage;
    // A nonzero answer vetoes the change. Nothing has been altered at this point, so returning is
    // enough.
    if (LRESULT refused = SendNotify(&notify))
        return refused;
    if (!m_virtual) {
        if (CDxItemPanel* old = PanelOf(oldIndex))
            old->GetFocusManager()->SetFocus(0);
    }
    // Must be set before the redraws, because DrawItem compares each row with m_curSel to choose
    // its look in virtual mode.
    m_curSel = newIndex;
    if (oldIndex != -1) {
        if (!m_virtual) {
            if (CDxItemPanel* old = PanelOf(oldIndex))
                old->SetItemState(0, DXSTATE_CHECKED);
        }
        RedrawItem(oldIndex);
    }
    // The new row is handled after the old one because Return passes the same row as both: its
    // checked state is cleared above and set again here.
    if (newIndex != -1) {
        if (!m_virtual) {
            if (CDxItemPanel* now = PanelOf(newIndex))
                now->SetItemState(DXSTATE_CHECKED, 0);
        }
        RedrawItem(newIndex);
    }
    notify.code = DXN_DROPLIST_SELECT;
    return SendNotify(&notify);
}

// ---- Painting

void CDxListBoxEx::DrawItem(HDC dc, const RECT& rect, int index) {
    if (!IsValid(index))
        return;
    POINT at{rect.left, rect.top};
    if (!m_virtual) {
        m_panels[index]->DrawItem(dc, at);
        return;
    }
    if (!m_shared)
        return;
    // The shared panel is made to look like this row before it draws: index, focus and state
    // first, then the handler of DXN_LISTBOXEX_DRAWITEM fills in the content, then the panel
    // paints.
    m_shared->LockRedraw();
    m_shared->SetIndex(index);
    if (index == m_curSel)
        m_shared->GetFocusManager()->RestoreFocus();
    else
        m_shared->GetFocusManager()->SaveFocus();
    DWORD add = (index == m_hot ? DWORD{DXSTATE_HOVER} : 0u) |
                (index == m_curSel ? DWORD{DXSTATE_PUSHED} : 0u);
    // The first argument is added and the second removed, so nothing carries over from the row
    // drawn before. A hot, selected row adds HOVER and PUSHED and removes CHECKED; a plain row
    // removes all three.
    m_shared->SetItemState(add, (DXSTATE_HOVER | DXSTATE_PUSHED | DXSTATE_CHECKED) & ~add);
    m_shared->UnlockRedraw();
    LockRedraw();
    DXNMLISTDRAWITEM notify{};
    notify.hwndFrom = nullptr;
    notify.idFrom = GetID();
    notify.code = DXN_LISTBOXEX_DRAWITEM;
    notify.index = index;
    notify.hot = index == m_hot;
    notify.selected = index == m_curSel;
    notify.item = m_shared;
    notify.list = this;
    if (m_container)
        m_container->SendNotify(&notify);
    UnlockRedraw();
    m_shared->DrawItem(dc, at);
}

LRESULT CDxListBoxEx::OnPaintRows(HDC dc) {
    CDxDCState state;
    SetupDC(dc, &state);
    RECT client, clip;
    GetClientRect(&client);
    if (GetClipBox(dc, &clip) == NULLREGION)
        clip = RECT{0, 0, 0, 0};
    int top = m_origin.y / m_itemHeight;
    // The extra row covers a partly scrolled top. With height 20, origin 30 and a client height of
    // 100, top is 1 and end is 1 + 5 + 1 = 7; row 6 starts at 90 and still shows 10 pixels.
    long long end = static_cast<long long>(top) +
                    (client.bottom - client.top + m_itemHeight - 1) / m_itemHeight + 1;
    for (long long row = top; row < end && row < GetCount(); ++row) {
        RECT rect, cut;
        GetItemRect(&rect, static_cast<int>(row));
        if (!IntersectRect(&cut, &rect, &clip))
            continue;
        DrawItem(dc, rect, static_cast<int>(row));
    }
    RestoreDCState(dc, state);
    return 0;
}

void CDxListBoxEx::RedrawItem(int index) {
    if (!IsVisible(TRUE) || !IsValid(index))
        return;
    RECT rect, client, cut;
    GetItemRect(&rect, index);
    GetClientRect(&client);
    if (!IntersectRect(&cut, &rect, &client))
        return;
    // Paints at once and just within the visible part of the row, where Invalidate would wait for
    // a later WM_PAINT. The background is erased first because the row is drawn over it.
    HDC dc = GetDC(&cut, DXDC_OVERLAP, TRUE);
    if (!dc)
        return;
    CDxDCState state;
    SetupDC(dc, &state);
    SendMessage(WM_ERASEBKGND, reinterpret_cast<WPARAM>(dc), 0);
    DrawItem(dc, rect, index);
    RestoreDCState(dc, state);
    ReleaseDC(dc);
}

// ---- Input

LPARAM CDxListBoxEx::RowPoint(int row, int x, int y) {
    RECT rect;
    GetItemRect(&rect, row);
    return PackPoint(x - rect.left, y - rect.top);
}

LRESULT CDxListBoxEx::OnMouse(UINT message, WPARAM wParam, LPARAM lParam) {
    CDxRefHolder<CDxListBoxEx> hold(this);
    int x = GET_X_LPARAM(lParam);
    int y = GET_Y_LPARAM(lParam);
    // While a panel has the capture it gets each mouse message, even with the pointer outside its
    // row, and neither hover nor selection changes. The extra reference keeps it alive if its
    // handler deletes the row.
    if (m_captured) {
        CDxItemPanel* panel = m_captured;
        CDxRefHolder<CDxItemPanel> keep(panel);
        RECT rect;
        panel->GetItemRect(&rect);
        return panel->RouteMessage(message, wParam, PackPoint(x - rect.left, y - rect.top));
    }
    POINT pt{x, y};
    int row = HitTest(&pt);
    if (row != m_hot) {
        int old = m_hot;
        // Updated before the redraws so that the old row is drawn without hover and the new one
        // with it.
        m_hot = row;
        if (old != -1) {
            RedrawItem(old);
            if (CDxItemPanel* panel = PanelOf(old)) {
                if (m_virtual)
                    panel->SetIndex(old);
                panel->RouteMessage(WM_MOUSELEAVE, 0, 0);
            }
        }
        if (row != -1) {
            RedrawItem(row);
            if (CDxItemPanel* panel = PanelOf(row)) {
                if (m_virtual)
                    panel->SetIndex(row);
                panel->RouteMessage(WM_MOUSEHOVER, wParam, RowPoint(row, x, y));
            }
        }
    }
    if (m_hot == -1)
        return 0;
    // Remembered because the panel's handler may insert or delete rows, which shifts or clears
    // m_hot. The test below then skips the selection, as the row number may no longer mean the row
    // that was clicked.
    int hot = m_hot;
    if (CDxItemPanel* panel = PanelOf(hot)) {
        CDxRefHolder<CDxItemPanel> keep(panel);
        if (m_virtual)
            panel->SetIndex(hot);
        panel->RouteMessage(message, wParam, RowPoint(hot, x, y));
    }
    if (message == WM_LBUTTONDOWN && m_hot == hot && hot != m_curSel)
        ChangeSelection(m_curSel, hot, WM_LBUTTONDOWN);
    return 0;
}

LRESULT CDxListBoxEx::OnListMouseLeave() {
    OnMouseLeave();
    if (m_hot == -1)
        return 0;
    int old = m_hot;
    m_hot = -1;
    if (m_virtual)
        RedrawItem(old);
    if (CDxItemPanel* panel = PanelOf(old)) {
        if (m_virtual)
            panel->SetIndex(old);
        panel->RouteMessage(WM_MOUSELEAVE, 0, 0);
    }
    return 0;
}

// Escape goes to the owner, if there is one. With nothing selected, Down picks row 0, while in an
// empty list -1 < -1 fails and nothing happens.
LRESULT CDxListBoxEx::OnKeyDown(UINT key, LPARAM lParam) {
    CDxWindow* owner = GetOwner();
    if (key == VK_ESCAPE && owner) {
        owner->SendMessage(WM_KEYDOWN, key, lParam);
        return 0;
    }
    int target = -1;
    if (key == VK_DOWN && m_curSel < GetCount() - 1)
        target = m_curSel + 1;
    else if (key == VK_UP && m_curSel > 0)
        target = m_curSel - 1;
    else if (key == VK_RETURN && owner)
        target = m_curSel;
    if (target < 0)
        return 0;
    // Scrolling first puts the row inside the client area, where RedrawItem can paint it. The
    // message passed on lets a handler tell Return, sent as a button release, from arrow movement,
    // sent as a mouse move.
    EnsureVisible(target);
    ChangeSelection(m_curSel, target, key == VK_RETURN ? WM_LBUTTONUP : WM_MOUSEMOVE);
    return 0;
}

BOOL CDxListBoxEx::OnSetCursor() {
    CDxItemPanel* panel = m_captured;
    // A panel with the capture decides the cursor even when the pointer is over another row. If it
    // returns 0, the window's default handling follows.
    int row = panel ? panel->GetIndex() : m_hot;
    if (!panel)
        panel = PanelOf(m_hot);
    if (panel && m_container) {
        POINT pt{0, 0};
        GetCursorPos(&pt);
        ScreenToClient(m_container->GetHwnd(), &pt);
        CDxRefHolder<CDxItemPanel> keep(panel);
        if (panel->RouteMessage(WM_SETCURSOR, 0, RowPoint(row, pt.x, pt.y)))
            return TRUE;
    }
    return CDxWindow::OnSetCursor();
}

BOOL CDxListBoxEx::GetToolTipInfo(int lastHandle, int* handle, RECT* rect, CStringW* text) {
    if (CDxItemPanel* panel = PanelOf(m_hot)) {
        if (m_virtual)
            panel->SetIndex(m_hot);
        return panel->GetToolTipInfo(lastHandle, handle, rect, text);
    }
    return CDxWindow::GetToolTipInfo(lastHandle, handle, rect, text);
}

BOOL CDxListBoxEx::ProcessMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) {
    m_msgHandled = TRUE;
    *result = 0;
    switch (message) {
    case WM_DESTROY:
        // Rows go before OnDestroy, without a repaint. m_shared is cleared before its release so
        // that code running during the release no longer finds it.
        ResetContent(FALSE);
        if (m_shared) {
            CDxItemPanel* shared = m_shared;
            m_shared = nullptr;
            shared->Release();
        }
        *result = OnDestroy();
        return TRUE;
    case WM_PAINT:
        *result = OnPaintRows(reinterpret_cast<HDC>(wParam));
        return TRUE;
    case WM_MOUSELEAVE:
        *result = OnListMouseLeave();
        return TRUE;
    case WM_KEYDOWN:
        *result = OnKeyDown(static_cast<UINT>(wParam), lParam);
        return TRUE;
    case WM_CHAR:
        if (CDxWindow* owner = GetOwner())
            *result = owner->SendMessage(WM_CHAR, wParam, lParam);
        return TRUE;
    case WM_SIZE:
        // The view size is settled before the panels are resized, since their width is taken from
        // the client area that results.
        UpdateViewSize();
        ResizePanels();
        return TRUE;
    case WM_SETFOCUS:
        *result = OnSetFocus();
        return TRUE;
    case WM_KILLFOCUS:
        *result = OnKillFocus();
        if (m_virtual && m_shared)
            m_shared->GetFocusManager()->SetFocus(0);
        else if (CDxItemPanel* panel = PanelOf(m_curSel))
            panel->GetFocusManager()->SetFocus(0);
        RedrawItem(m_curSel);
        return TRUE;
    case WM_NCCALCSIZE:
        *result = OnNcCalcSize();
        ResizePanels();
        return TRUE;
    default:
        break;
    }
    // The range ends just below WM_MOUSEWHEEL, so wheel messages fall through to the scroll view.
    if (message >= WM_MOUSEMOVE && message <= WM_MBUTTONDBLCLK) {
        *result = OnMouse(message, wParam, lParam);
        return TRUE;
    }
    m_msgHandled = FALSE;
    return CDxScrollView::ProcessMessage(message, wParam, lParam, result);
}

} // namespace ZeDiruvu
