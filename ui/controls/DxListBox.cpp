/*
 * Shows a scrolling list of text rows of one common height, each with an optional icon, and tracks
 * a single selection. Positions are computed from the row index, the row height and the scroll
 * origin, so the height must stay at least 1. Mouse and keyboard input meet in ChangeSelection,
 * which asks the owner's side before it changes anything and reports afterwards; SetCurSel changes
 * the selection silently. Inserting or deleting rows keeps the selection on the same row.
 */
#include <ui/controls/DxListBox.h>

#include <ui/core/DxResourceLinks.h>
#include <ui/core/DxValues.h>
#include <ui/core/resources/DxAlpha.h>
#include <ui/core/resources/DxSkinManager.h>

#include <platform/text.h>
#include <platform/user_display.h>

#include <algorithm>
#include <cstring>

namespace ZeDiruvu {

namespace {

constexpr COLORREF kNone = static_cast<COLORREF>(-1);

CStringW Utf8(const char* text) {
    return CStringW(plat::Utf8ToWide(text ? text : "").c_str());
}

} // namespace

CDxListBox::CDxListBox() {
    SetBkColor(0xFFFFFF);
}

int CDxListBox::SetAttribute(const CStringA& name, const CStringA& value, BOOL loading) {
    LPCSTR v = value.GetString();
    int result = 1;
    if (name == "scrollspeed") {
        m_scrollLine = DxParseInt(v);
    } else if (name == "itemheight") {
        int height = DxParseInt(v);
        if (height < 1)
            return E_FAIL; // a row needs a height: every row computation divides by it
        m_itemHeight = height;
    } else if (name == "itemskin") {
        m_itemSkin = DxGetSkin(v);
        result = 0;
    } else if (name == "iconskin") {
        m_iconSkin = DxGetSkin(v);
        result = 0;
    } else if (name == "critembg1") {
        m_crEven = ParseHexColor(v);
    } else if (name == "critembg2") {
        m_crOdd = ParseHexColor(v);
    } else if (name == "critemselbg") {
        m_crSelBg = ParseHexColor(v);
    } else if (name == "crtext") {
        m_crText = ParseHexColor(v);
    } else if (name == "crseltext") {
        m_crSelText = ParseHexColor(v);
    } else if (name == "icon-x") {
        // An icon or text offset of -1 does not mean one pixel to the left: DrawItem takes it as a
        // request for the automatic position.
        m_iconOffset.x = DxParseInt(v);
    } else if (name == "icon-y") {
        m_iconOffset.y = DxParseInt(v);
    } else if (name == "text-x") {
        m_textOffset.x = DxParseInt(v);
    } else if (name == "text-y") {
        m_textOffset.y = DxParseInt(v);
    } else if (name == "hottrack") {
        m_hotTrack = DxParseInt(v) != 0;
    } else {
        return CDxScrollView::SetAttribute(name, value, loading);
    }
    OnAttributeChanged(name, loading, result);
    return result;
}

BOOL CDxListBox::CreateChildren(pugi::xml_node first) {
    if (!first)
        return TRUE;
    // The node passed in serves only to reach the list element. Rows start at its first "items"
    // child and go on through the element siblings after it, whatever their names.
    pugi::xml_node list = first.parent();
    pugi::xml_node items = list.child("items");
    for (pugi::xml_node row = items; row; row = row.next_sibling()) {
        if (row.type() != pugi::node_element)
            continue;
        CStringW text = DxExpandStringRefs(Utf8(row.child_value()));
        int image = row.attribute("img") ? DxParseInt(row.attribute("img").value()) : -1;
        // The cast to DWORD prevents sign extension: data="-1" is stored as 0xFFFFFFFF, also where
        // DWORD_PTR has 64 bits.
        DWORD_PTR data = static_cast<DWORD>(DxParseInt(row.attribute("data").value()));
        InsertString(-1, text.GetString(), image, data);
    }
    // Comes after the rows, because SetCurSel refuses an index that has no row yet.
    if (pugi::xml_attribute cursel = list.attribute("cursel"))
        SetCurSel(DxParseInt(cursel.value()));
    return TRUE;
}

// ---- Rows

int CDxListBox::AddString(LPCWSTR text, int image, DWORD_PTR data) {
    return InsertString(-1, text, image, data);
}

int CDxListBox::InsertString(int index, LPCWSTR text, int image, DWORD_PTR data) {
    auto item = std::make_unique<CDxListBoxItem>();
    item->text = text ? text : L"";
    item->image = image;
    item->data = data;
    if (index < 0 || index >= GetCount())
        index = GetCount();
    m_items.insert(m_items.begin() + index, std::move(item));
    // A row inserted at or before the selected one pushes it down: with row 2 selected, inserting
    // at 1 makes it 3. Appending leaves the selection alone.
    if (m_curSel >= index)
        ++m_curSel;
    UpdateViewSize();
    return index;
}

BOOL CDxListBox::DeleteString(int index) {
    if (!IsValid(index))
        return FALSE;
    m_items.erase(m_items.begin() + index);
    if (m_curSel == index)
        m_curSel = -1;
    else if (m_curSel > index)
        --m_curSel;
    UpdateViewSize();
    return TRUE;
}

void CDxListBox::ResetContent() {
    m_items.clear();
    m_curSel = -1;
    SetViewSize(0, 0);
    Invalidate();
}

// An index of -1 clears the selection. FALSE covers both an invalid index and one that is already
// selected. No notification is sent.
BOOL CDxListBox::SetCurSel(int index) {
    if (index == m_curSel)
        return FALSE;
    if (index != -1 && !IsValid(index))
        return FALSE;
    int old = m_curSel;
    // Must be set before the redraws, since DrawItem compares each row with it to choose the
    // colours.
    m_curSel = index;
    if (IsVisible(TRUE)) {
        RedrawItem(old);
        RedrawItem(index);
    }
    return TRUE;
}

int CDxListBox::GetText(int index, WCHAR* buffer, int size) const {
    if (!IsValid(index) || !buffer || size <= 0)
        return LB_ERR;
    const CStringW& text = m_items[index]->text;
    // size counts the terminator too, so longer text is cut: "Hello" into a buffer of 4 gives
    // "Hel" and returns 3.
    int count = std::min(text.GetLength(), size - 1);
    std::memcpy(buffer, text.GetString(), static_cast<size_t>(count) * sizeof(WCHAR));
    buffer[count] = L'\0';
    return count;
}

int CDxListBox::GetText(int index, CStringW& out) const {
    if (!IsValid(index))
        return LB_ERR;
    out = m_items[index]->text;
    return out.GetLength();
}

int CDxListBox::GetTextLen(int index) const {
    return IsValid(index) ? m_items[index]->text.GetLength() : LB_ERR;
}

DWORD_PTR CDxListBox::GetItemData(int index) const {
    return IsValid(index) ? m_items[index]->data : 0;
}

BOOL CDxListBox::SetItemData(int index, DWORD_PTR data) {
    if (!IsValid(index))
        return FALSE;
    m_items[index]->data = data;
    return TRUE;
}

BOOL CDxListBox::SetItemHeight(int index, int height) {
    if (height < 1 || !IsValid(index))
        return FALSE;
    // One height serves the whole list; the index is only checked for validity.
    m_itemHeight = height;
    return TRUE;
}

BOOL CDxListBox::SetTopIndex(int index) {
    if (!IsValid(index))
        return FALSE;
    OnScroll(TRUE, SB_THUMBPOSITION,
             static_cast<int>(
                 std::min<long long>(static_cast<long long>(index) * m_itemHeight, INT32_MAX)));
    return TRUE;
}

void CDxListBox::EnsureVisible(int index) {
    if (!IsValid(index))
        return;
    RECT client;
    GetClientRect(&client);
    long long h = m_itemHeight;
    // Rounding up leaves out a top row that is partly scrolled away. With rows of 20, origin 40
    // and a client height of 100, first is 2 and n is 5, so rows 2 to 6 count as visible. Row 9
    // then gives (9 - 2 - 5 + 1) * 20 = 60, and scrolling from 40 to 100 makes it the last row
    // shown.
    long long first = (m_origin.y + h - 1) / h;
    long long n = (client.bottom - client.top) / h;
    if (first <= index && index <= first + n - 1)
        return;
    long long delta = index < first ? (index - first) * h : (index - first - n + 1) * h;
    long long target = GetScrollPos(TRUE) + delta;
    OnScroll(TRUE, SB_THUMBPOSITION, static_cast<int>(std::clamp<long long>(target, 0, INT32_MAX)));
}

// Returns the row under the point and rewrites the point relative to that row; on -1 the point is
// unchanged. With top 10, origin 30 and rows of 20, y = 75 becomes 95, which is row 4 at offset
// 15. The right and bottom client edges are not tested.
int CDxListBox::HitTest(POINT* pt) {
    RECT client;
    GetClientRect(&client);
    long long y = static_cast<long long>(pt->y) + m_origin.y - client.top;
    // Under capture a point above or left of the rows is no row.
    if (y < 0 || pt->x < client.left)
        return -1;
    long long row = y / m_itemHeight;
    if (row >= GetCount())
        return -1;
    pt->x -= client.left;
    pt->y = static_cast<LONG>(y % m_itemHeight);
    return static_cast<int>(row);
}

RECT CDxListBox::RowRect(int index) {
    RECT client;
    GetClientRect(&client);
    // Computed in 64 bits, as index times height can exceed a LONG; the clamp keeps the top of a
    // far row representable.
    long long top = client.top + static_cast<long long>(index) * m_itemHeight - m_origin.y;
    top = std::clamp<long long>(top, INT32_MIN / 2, INT32_MAX / 2);
    return RECT{client.left, static_cast<LONG>(top), client.right,
                static_cast<LONG>(top + m_itemHeight)};
}

void CDxListBox::UpdateViewSize() {
    RECT client;
    CDxWindow::GetClientRect(&client);
    long long content = static_cast<long long>(GetCount()) * m_itemHeight;
    long long width = client.right - client.left;
    // Once the rows are taller than the window the vertical bar takes its width from the content:
    // 5 rows of 20 in a height of 90 need 100, so the view is narrowed.
    if (client.bottom - client.top < content)
        width -= BarWidth();
    SetViewSize(static_cast<int>(std::max(width, 0LL)),
                static_cast<int>(std::min<long long>(content, INT32_MAX)));
}

// ---- Selection

LRESULT CDxListBox::ChangeSelection(int oldIndex, int newIndex, UINT mouseMessage) {
    DXNMLISTSEL notify{};
    notify.hwndFrom = nullptr;
    notify.idFrom = GetID();
    notify.code = DXN_SELCHANGING;
    notify.newIndex = newIndex;
    notify.oldIndex = oldIndex;
    notify.childId = 0;
    notify.mouseMessage = mouseMessage;
    // Handlers may release the list, so it is held until both notifications are done.
    CDxRefHolder<CDxListBox> hold(this);
    // A nonzero answer vetoes the change: the selection and the screen stay as they were, and the
    // answer goes back to the caller.
    if (LRESULT refused = SendNotify(&notify))
        return refused;
    m_curSel = newIndex;
    RedrawItem(oldIndex);
    RedrawItem(newIndex);
    notify.code = DXN_DROPLIST_SELECT;
    return SendNotify(&notify);
}

LRESULT CDxListBox::OnMouse(UINT message, int x, int y) {
    POINT pt{x, y};
    int row = HitTest(&pt);
    // Without hot tracking the press selects, and the release acts only if it lands on another
    // row. With hot tracking the move selects, the press is ignored and the release is reported
    // even on the row already selected. A point on no row gives -1, which clears the selection
    // through the same path.
    switch (message) {
    case WM_LBUTTONDOWN:
        if (!m_hotTrack && row != m_curSel)
            ChangeSelection(m_curSel, row, WM_LBUTTONDOWN);
        break;
    case WM_LBUTTONUP:
        if (m_ownPress.Released() && (m_hotTrack || row != m_curSel))
            ChangeSelection(m_curSel, row, WM_LBUTTONUP);
        break;
    case WM_MOUSEMOVE:
        if (m_hotTrack && row != m_curSel)
            ChangeSelection(m_curSel, row, WM_MOUSEMOVE);
        break;
    default:
        break;
    }
    return 0;
}

LRESULT CDxListBox::OnKeyDown(UINT key, LPARAM lParam) {
    CDxWindow* owner = GetOwner();
    if (key == VK_ESCAPE && owner) {
        owner->SendMessage(WM_KEYDOWN, key, lParam);
        return 0;
    }
    // Down from no selection (-1) goes to row 0, while Up does nothing there. Return repeats the
    // current row, so that the owner is told of a choice, and does nothing when none is selected.
    int target = -1;
    if (key == VK_DOWN && m_curSel < GetCount() - 1)
        target = m_curSel + 1;
    else if (key == VK_UP && m_curSel > 0)
        target = m_curSel - 1;
    else if (key == VK_RETURN && owner)
        target = m_curSel;
    if (target < 0)
        return 0;
    // Scrolling comes first, because RedrawItem skips rows outside the view.
    EnsureVisible(target);
    // Keys are reported as the mouse action they stand for: Return as a click, an arrow under hot
    // tracking as a mere move.
    UINT message = (!m_hotTrack || key == VK_RETURN) ? WM_LBUTTONUP : WM_MOUSEMOVE;
    ChangeSelection(m_curSel, target, message);
    return 0;
}

// ---- Painting

void CDxListBox::DrawItem(HDC dc, const RECT& rect, int index) {
    if (!IsValid(index))
        return;
    const CDxListBoxItem& item = *m_items[index];
    COLORREF background = m_crEven;
    COLORREF text = m_crText;
    // Skin states are 0 for even rows, 1 for odd and 2 for selected, and a state the skin lacks
    // leaves the background undrawn. Without a skin, an unset odd or selection colour falls back
    // to the colour chosen so far, and finally to the style's background.
    UINT state = 0;
    if (index % 2 == 1) {
        if (m_itemSkin)
            state = 1;
        else if (m_crOdd != kNone)
            background = m_crOdd;
    }
    if (index == m_curSel) {
        if (m_itemSkin)
            state = 2;
        else if (m_crSelBg != kNone)
            background = m_crSelBg;
        if (m_crSelText != kNone)
            text = m_crSelText;
    }
    if (m_itemSkin) {
        if (static_cast<int>(state) < m_itemSkin->GetStateCount())
            m_itemSkin->Draw(dc, rect, state, 255);
    } else {
        COLORREF fill = background != kNone ? background : m_style.crBg;
        if (fill != kNone)
            DxFillSolidRect(dc, rect, fill);
    }
    COLORREF previous = kNone;
    if (text != kNone)
        previous = SetTextColor(dc, text);
    int iconRight = -1;
    if (item.image != -1 && m_iconSkin) {
        SIZE size = m_iconSkin->GetSize();
        // Automatic placement indents by a sixth of the row height and centres vertically: a 16
        // pixel icon in a row of 30 sits at x = 5, y = 7, and its text starts at 5 + 16 + 5 = 26.
        int x = m_iconOffset.x != -1 ? m_iconOffset.x : m_itemHeight / 6;
        int y = m_iconOffset.y != -1 ? m_iconOffset.y : (m_itemHeight - size.cy) / 2;
        RECT icon{rect.left + x, rect.top + y, rect.left + x + size.cx, rect.top + y + size.cy};
        if (item.image >= 0 && item.image < m_iconSkin->GetStateCount())
            m_iconSkin->Draw(dc, icon, static_cast<UINT>(item.image), 255);
        // Set even if the skin has no such image, so the text stays aligned with the other rows.
        iconRight = icon.right;
    }
    RECT textRect = rect;
    if (m_textOffset.x != -1)
        textRect.left = rect.left + m_textOffset.x;
    else if (iconRight != -1)
        textRect.left = iconRight + m_itemHeight / 6;
    // Item texts are data: an '&' is a character, not a shortcut mark.
    UINT format = DT_SINGLELINE | DT_NOPREFIX;
    if (m_textOffset.y == -1)
        format |= DT_VCENTER;
    else
        textRect.top = rect.top + m_textOffset.y;
    DrawText(dc, item.text.GetString(), item.text.GetLength(), &textRect, format);
    // The DC is shared by the rows being painted, so a row's colour must not carry over to the
    // next.
    if (text != kNone)
        SetTextColor(dc, previous);
}

LRESULT CDxListBox::OnPaintRows(HDC dc) {
    CDxDCState state;
    SetupDC(dc, &state);
    RECT client;
    GetClientRect(&client);
    int top = m_origin.y / m_itemHeight;
    // The extra row covers a cut-off top row: with rows of 20, origin 30 and height 100, painting
    // runs from row 1 up to but not including 1 + 5 + 1 = 7, and row 6 is the one cut at the
    // bottom.
    long long end = static_cast<long long>(top) +
                    (client.bottom - client.top + m_itemHeight - 1) / m_itemHeight + 1;
    for (long long row = top; row < end && row < GetCount(); ++row)
        DrawItem(dc, RowRect(static_cast<int>(row)), static_cast<int>(row));
    RestoreDCState(dc, state);
    return 0;
}

void CDxListBox::RedrawItem(int index) {
    if (!IsVisible(TRUE) || !IsValid(index))
        return;
    RECT client;
    GetClientRect(&client);
    int top = m_origin.y / m_itemHeight;
    long long last = static_cast<long long>(top) +
                     (client.bottom - client.top + m_itemHeight - 1) / m_itemHeight + 1;
    if (index < top || index > last)
        return;
    RECT row = RowRect(index);
    HDC dc = GetDC(&row, DXDC_OVERLAP, TRUE);
    if (!dc)
        return;
    CDxDCState state;
    SetupDC(dc, &state);
    // This draws at once instead of invalidating, so the background is erased here; it shows
    // through where a row has no fill of its own.
    SendMessage(WM_ERASEBKGND, reinterpret_cast<WPARAM>(dc), 0);
    DrawItem(dc, row, index);
    RestoreDCState(dc, state);
    ReleaseDC(dc);
}

// ---- Messages

BOOL CDxListBox::ProcessMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) {
    m_msgHandled = TRUE;
    *result = 0;
    // The press tracker must see the message before the switch, because OnMouse asks it whether a
    // button release counts.
    m_ownPress.See(message, wParam);
    switch (message) {
    case WM_DESTROY:
        ResetContent();
        *result = OnDestroy();
        return TRUE;
    case WM_SIZE:
        UpdateViewSize();
        return TRUE;
    case WM_PAINT:
        *result = OnPaintRows(reinterpret_cast<HDC>(wParam));
        return TRUE;
    case WM_LBUTTONDOWN:
    case WM_LBUTTONUP:
    case WM_MOUSEMOVE:
        *result = OnMouse(message, GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam));
        return TRUE;
    // Swallowed here, so the scroll view does not get them.
    case WM_LBUTTONDBLCLK:
    case WM_MOUSELEAVE:
        return TRUE;
    case WM_KEYDOWN:
        *result = OnKeyDown(static_cast<UINT>(wParam), lParam);
        return TRUE;
    case WM_CHAR:
        if (CDxWindow* owner = GetOwner())
            *result = owner->SendMessage(WM_CHAR, wParam, lParam);
        return TRUE;
    default:
        // Undoes the handled mark set on entry, so that the base class decides for messages not
        // treated here.
        m_msgHandled = FALSE;
        return CDxScrollView::ProcessMessage(message, wParam, lParam, result);
    }
}

} // namespace ZeDiruvu
