/*
 * Runs a field with a button and an optional edit child, and keeps the items, the selection and
 * the life of the popup that lists them. CreateChildren reads the items, builds the edit part and
 * applies the selection stored while loading. ShowDropDown opens the popup, whose choice comes
 * back through SendNotify. CloseDropDown only asks the popup to close and OnDropDownClosed
 * finishes the job, so m_dropDown, m_closing and m_btnState must be kept in step across these
 * methods.
 */
#include <ui/controls/DxComboBox.h>

#include <ui/controls/DxListNotify.h>
#include <ui/core/DxValues.h>
#include <ui/core/DxWindowFactory.h>
#include <ui/core/resources/DxSkinBase.h>
#include <ui/core/resources/DxSkinManager.h>

#include <platform/text.h>
#include <platform/user_display.h>

#include <algorithm>
#include <cstring>

namespace ZeDiruvu {

namespace {

constexpr int kTextLimit = 2048;

bool IsElement(pugi::xml_node node, const char* name) {
    return node.type() == pugi::node_element && std::strcmp(node.name(), name) == 0;
}

} // namespace

CDxComboBox::CDxComboBox() {
    m_btnSkin = DxGetSkin("ComboBox_Button");
    CDxWindow::SetAttribute("align", "left", TRUE);
    CDxWindow::SetAttribute("valign", "middle", TRUE);
    m_tabStop = TRUE;
    AddEvent(DXN_DROPLIST_SELECT);
    AddEvent(DXN_SELCHANGING);
    AddEvent(DXN_EDIT);
}

CDxComboBox::~CDxComboBox() {
    DropPopup();
}

// ---- CComboEdit

CComboEdit::CComboEdit(CDxComboBox* combo) {
    SetOwner(combo);
}

// Dropping DXN_EDIT while muted is what lets SetEditText change the text without telling anyone.
// Only DXN_EDIT gets the combo box's id; other codes go on with the idFrom they came with.
LRESULT CComboEdit::SendNotify(DXNMHDR* notify) {
    if (!notify)
        return 0;
    if (notify->code == DXN_EDIT) {
        if (IsMuted())
            return 0;
        if (CDxWindow* combo = GetOwner())
            notify->idFrom = combo->GetID();
    }
    return CDxLineEdit::SendNotify(notify);
}

BOOL CComboEdit::ProcessMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) {
    CDxWindow* combo = GetOwner();
    switch (message) {
    case WM_MOUSEHOVER:
    case WM_MOUSELEAVE: {
        BOOL handled = CDxLineEdit::ProcessMessage(message, wParam, lParam, result);
        if (combo)
            combo->SendMessage(message, wParam, lParam);
        return handled;
    }
    case WM_KEYDOWN:
        // With an owner, Down and Esc do not reach the line edit. Once the owner is cleared on
        // WM_DESTROY they take the ordinary path.
        if (combo && (wParam == VK_DOWN || wParam == VK_ESCAPE)) {
            combo->SendMessage(message, wParam, lParam);
            *result = 0;
            return TRUE;
        }
        return CDxLineEdit::ProcessMessage(message, wParam, lParam, result);
    default:
        return CDxLineEdit::ProcessMessage(message, wParam, lParam, result);
    }
}

int CDxComboBox::SetAttribute(const CStringA& name, const CStringA& value, BOOL loading) {
    LPCSTR v = value.GetString();
    if (name == "dropdown")
        m_listOnly = DxParseInt(v) != 0;
    else if (name == "btnskin")
        m_btnSkin = DxGetSkin(v);
    else if (name == "itempanel")
        m_itemPanel = DxParseInt(v) != 0;
    else if (name == "dropheight")
        m_dropHeight = std::max(1, DxParseInt(v)); // a popup is at least one pixel high
    else if (name == "cursel") {
        // While loading, the children step checks the value against the items.
        if (loading)
            m_curSel = DxParseInt(v);
        else
            SetCurSel(DxParseInt(v));
    }
    else if (name == "anitime")
        m_animTime = std::max(0, DxParseInt(v));
    else if (name == "crbgedit")
        m_crBgEdit = ParseHexColor(v);
    else if (name == "textmargin")
        m_textMargin = DxParseInt(v);
    else
        return CDxWindow::SetAttribute(name, value, loading);
    OnAttributeChanged(name, loading, 0);
    return 0;
}

// Reads all siblings before building the edit, so the order of items, liststyle and editstyle in
// the layout does not matter. Of several liststyle elements the last one counts.
BOOL CDxComboBox::CreateChildren(pugi::xml_node first) {
    pugi::xml_node editStyle;
    for (pugi::xml_node element = first; element; element = element.next_sibling()) {
        if (IsElement(element, "items")) {
            for (pugi::xml_node item : element.children("item")) {
                DXCOMBOITEM record;
                record.strText = plat::Utf8ToWide(item.attribute("text").value()).c_str();
                record.nIcon = DxParseInt(item.attribute("icon").value());
                record.nData = DxParseInt(item.attribute("data").value());
                m_items.push_back(record);
            }
        } else if (IsElement(element, "liststyle")) {
            // The style is copied into a document of its own because the list is opened after
            // loading, when the layout's nodes may be gone.
            m_listStyle.reset();
            m_listStyle.append_copy(element);
        } else if (IsElement(element, "editstyle")) {
            editStyle = element;
        }
    }
    if (!m_listOnly && !m_edit) {
        m_edit = new CComboEdit(this);
        InsertChild(m_edit);
        if (editStyle)
            m_edit->LoadFromXml(editStyle);
        else
            m_edit->SendMessage(WM_CREATE);
        // Set after the style is loaded, so this position and id win over those in editstyle. A
        // button 18 wide gives "0,0,-18,-0", which keeps the right end free for it.
        CStringA pos;
        pos.Format("0,0,-%d,-0", ButtonWidth());
        m_edit->SetAttribute("pos", pos, TRUE);
        m_edit->SetID(kEditId);
    }
    int wanted = m_curSel;
    if (wanted != -1 && (wanted < -1 || wanted >= GetCount()))
        wanted = -1;
    // SetCurSel returns at once when the index equals m_curSel, so the stored value is reset
    // first; otherwise its text would not be shown. With three items, cursel 2 shows item 2, while
    // cursel 5 becomes -1 and selects nothing.
    m_curSel = -1;
    SetCurSel(wanted);
    return TRUE;
}

// ---- Geometry

int CDxComboBox::ButtonWidth() {
    if (m_btnSkin) {
        SIZE size = m_btnSkin->GetSize();
        if (size.cx > 0)
            return size.cx;
    }
    // Without a button skin the button is a square at the right end.
    RECT client;
    CDxWindow::GetClientRect(&client);
    return std::max<int>(0, client.bottom - client.top);
}

RECT CDxComboBox::GetButtonRect() {
    RECT client;
    CDxWindow::GetClientRect(&client);
    // In a client 100 wide an 18 wide button starts at 82; in a client narrower than the button,
    // the button takes the whole client.
    client.left = std::max(client.left, client.right - ButtonWidth());
    return client;
}

void CDxComboBox::GetFocusRect(RECT* rect) {
    CDxWindow::GetClientRect(rect);
    rect->right = std::max(rect->left, rect->right - ButtonWidth());
}

// ---- Items and selection

void CDxComboBox::SetEditText(LPCWSTR text, BOOL mute) {
    if (!m_edit)
        return;
    // The earlier mute state is put back instead of a plain FALSE, so a caller that muted the edit
    // itself finds it still muted.
    const BOOL wasMuted = m_edit->IsMuted();
    if (mute)
        m_edit->SetMute(TRUE);
    m_edit->SetWindowText(text ? text : L"");
    m_edit->SetMute(wasMuted);
}

void CDxComboBox::ShowText(LPCWSTR text) {
    if (m_listOnly)
        SetText(CStringW(text ? text : L""));
    else
        SetEditText(text, TRUE);
}

int CDxComboBox::SetCurSel(int index) {
    if (index == m_curSel)
        return m_curSel;
    if (index == -1) {
        m_curSel = -1;
        ShowText(L"");
    } else if (index < -1 || index >= GetCount()) {
        return -1;
    } else {
        m_curSel = index;
        ShowText(m_items[static_cast<size_t>(index)].strText.GetString());
    }
    Invalidate();
    return m_curSel;
}

void CDxComboBox::SelectString(LPCWSTR text) {
    if (!text)
        return;
    for (int i = 0; i < GetCount(); ++i) {
        if (m_items[static_cast<size_t>(i)].strText == text) {
            SetCurSel(i);
            return;
        }
    }
}

int CDxComboBox::AddString(LPCWSTR text, int icon, int data) {
    return InsertString(GetCount(), text, icon, data);
}

// An index outside 0..count appends, and the position really used is returned. With item 2
// selected, inserting at 2 moves the selection to 3, while inserting at 3 leaves it at 2.
int CDxComboBox::InsertString(int index, LPCWSTR text, int icon, int data) {
    if (index < 0 || index > GetCount())
        index = GetCount();
    DXCOMBOITEM item;
    item.strText = text ? text : L"";
    item.nIcon = icon;
    item.nData = data;
    m_items.insert(m_items.begin() + index, item);
    // The selection stays on its item.
    if (m_curSel >= 0 && index <= m_curSel)
        ++m_curSel;
    if (m_dropDown)
        m_dropDown->ShowDropDown(nullptr);
    return index;
}

BOOL CDxComboBox::DeleteString(int index) {
    if (index < 0 || index >= GetCount())
        return FALSE;
    // The item is erased before the popup is told, so a count read back through GetItemCount
    // already lacks it. With item 3 selected, deleting item 1 moves the selection to 2.
    m_items.erase(m_items.begin() + index);
    if (m_dropDown)
        m_dropDown->DeleteItem(index);
    // The selection stays on its item; deleting the selected item clears it and the field.
    if (index < m_curSel) {
        --m_curSel;
    } else if (index == m_curSel) {
        m_curSel = -1;
        ShowText(L"");
        Invalidate();
    }
    return TRUE;
}

BOOL CDxComboBox::ResetContent() {
    // Cleared before the text changes, so code called during that change sees no selection. Unlike
    // SetCurSel(-1), this empties the edit without muting it, so a DXN_EDIT can get through to
    // listeners.
    m_curSel = -1;
    if (m_listOnly)
        SetText(CStringW());
    else
        SetEditText(L"", FALSE);
    m_items.clear();
    CloseDropDown();
    Invalidate();
    return TRUE;
}

BOOL CDxComboBox::GetItem(int index, DXCOMBOITEM* item) const {
    if (!item || index < 0 || index >= GetCount())
        return FALSE;
    *item = m_items[static_cast<size_t>(index)];
    return TRUE;
}

int CDxComboBox::GetItemData(int index) const {
    return index >= 0 && index < GetCount() ? m_items[static_cast<size_t>(index)].nData : 0;
}

int CDxComboBox::SetItemData(int index, int data) {
    if (index < 0 || index >= GetCount())
        return -1;
    m_items[static_cast<size_t>(index)].nData = data;
    return 0;
}

CStringW CDxComboBox::GetWindowText() {
    if (m_listOnly)
        return m_curSel >= 0 && m_curSel < GetCount()
                   ? m_items[static_cast<size_t>(m_curSel)].strText
                   : CStringW();
    if (!m_edit)
        return CStringW();
    CStringW text = m_edit->GetWindowText();
    return text.GetLength() > kTextLimit ? text.Left(kTextLimit) : text;
}

int CDxComboBox::SetWindowText(LPCWSTR text) {
    if (m_listOnly || !m_edit)
        return 0;
    return static_cast<int>(
        m_edit->SendMessage(WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text ? text : L"")));
}

// ---- The drop-down list

HWND CDxComboBox::GetHostHwnd() {
    CDxContainer* container = GetContainer();
    return container ? container->GetHwnd() : nullptr;
}

LPCWSTR CDxComboBox::GetItemText(int index) {
    return index >= 0 && index < GetCount()
               ? m_items[static_cast<size_t>(index)].strText.GetString()
               : nullptr;
}

int CDxComboBox::GetItemImage(int index) {
    return index >= 0 && index < GetCount() ? m_items[static_cast<size_t>(index)].nIcon : -1;
}

void CDxComboBox::ShowDropDown() {
    if (m_btnState == 2 || m_dropDown)
        return;
    HWND host = GetHostHwnd();
    if (!host)
        return;
    // State 2 is set before Open, so a nested call made while the popup is opening stops at the
    // test above.
    m_btnState = 2;
    RECT button = GetButtonRect();
    InvalidateRect(&button);
    RECT screen = GetRect();
    // The rectangle is converted as two corner points. With the host's client origin at (300, 400)
    // on the screen, (10, 20, 110, 42) becomes (310, 420, 410, 442).
    MapWindowPoints(host, nullptr, reinterpret_cast<POINT*>(&screen), 2);
    CDxDropDownListBase* popup =
        m_itemPanel ? static_cast<CDxDropDownListBase*>(new CDxDropDownListEx(this, m_dropHeight))
                    : new CDxDropDownList(this, m_dropHeight);
    m_dropDown = popup;
    if (!popup->Open(m_listStyle.first_child(), screen)) {
        if (m_dropDown == popup) {
            m_dropDown = nullptr;
            m_btnState = 0;
        }
        delete popup;
        Invalidate();
    }
}

void CDxComboBox::CloseDropDown() {
    if (!m_dropDown)
        return;
    // Moving the popup to m_closing makes IsDropped false at once, while DropPopup can still reach
    // it. WM_CLOSE is posted, not sent, because SendNotify calls this while the popup's own
    // notification is still being handled.
    CDxDropDownListBase* popup = m_dropDown;
    m_dropDown = nullptr;
    m_closing = popup;
    PostMessageW(popup->m_hWnd, WM_CLOSE, 0, 0);
}

void CDxComboBox::OnDropDownClosed() {
    m_dropDown = nullptr;
    m_closing = nullptr;
    m_btnState = 0;
    // OnMouseLeave ignores the pointer while the list is open, so the hover state may be out of
    // date. It is removed here unless the pointer is over the combo box or its edit.
    CDxContainer* container = GetContainer();
    const int hover = container ? container->GetHoverWindow() : 0;
    if (hover != GetHandle() && !(m_edit && hover == m_edit->GetHandle()))
        ModifyState(0, DXSTATE_HOVER, FALSE);
    Invalidate();
}

void CDxComboBox::DropPopup() {
    for (CDxDropDownListBase** slot : {&m_dropDown, &m_closing}) {
        CDxDropDownListBase* popup = *slot;
        *slot = nullptr;
        if (!popup)
            continue;
        // The slot is already empty and the owner is detached before the window is destroyed, so
        // the popup's last messages do not come back to a combo box that is going away.
        popup->DetachOwner();
        if (popup->m_hWnd && IsWindow(popup->m_hWnd))
            DestroyWindow(popup->m_hWnd); // it deletes itself after its last message
    }
    m_btnState = 0;
}

// ---- Notifications

LRESULT CDxComboBox::SendNotify(DXNMHDR* notify) {
    if (!notify)
        return 0;
    if (notify->idFrom != CDxDropDownListBase::kListId)
        return CDxWindow::SendNotify(notify);
    // Keeps a reference for the rest of the method, since a listener may drop the combo box while
    // it handles the notification.
    CDxRefHolder<CDxWindow> hold(this);
    notify->idFrom = GetID();
    if (notify->code == DXN_DROPLIST_SELECT && m_dropDown) {
        auto* select = reinterpret_cast<DXNMLISTSEL*>(notify);
        // Only a left button press or release makes a choice. Other messages end here with the id
        // restored, without closing the list or reaching a listener.
        if (select->mouseMessage != WM_LBUTTONDOWN && select->mouseMessage != WM_LBUTTONUP) {
            notify->idFrom = CDxDropDownListBase::kListId;
            return 0;
        }
        // Closing and selecting come before the notification is passed on, so a listener that
        // calls GetCurSel gets the new item.
        CloseDropDown();
        SetCurSel(select->newIndex);
        if (!m_listOnly && m_edit) {
            m_edit->SetFocus();
            m_edit->SetSel(MAKELONG(0, 65535), FALSE);
        }
    }
    LRESULT result = CDxWindow::SendNotify(notify);
    notify->idFrom = CDxDropDownListBase::kListId;
    return result;
}

// ---- Messages

LRESULT CDxComboBox::OnPaint(HDC dc) {
    if (m_listOnly && m_curSel >= 0 && m_curSel < GetCount())
        CDxWindow::OnPaint(dc);
    if (m_btnSkin) {
        const UINT state = m_btnState == 2 ? 2 : m_btnState == 1 ? 1 : 0;
        m_btnSkin->Draw(dc, GetButtonRect(), state, 255);
    }
    return 0;
}

LRESULT CDxComboBox::OnMouseMove(WPARAM keys, int x, int y, LRESULT* result) {
    // With the list open the button keeps its pressed image, so pointer moves are ignored.
    if (m_dropDown)
        return 0;
    CDxWindow::ProcessMessage(WM_MOUSEMOVE, keys, MAKELPARAM(x, y), result);
    RECT button = GetButtonRect();
    POINT point{x, y};
    const BOOL inside = PtInRect(&button, point);
    if (inside || m_btnState == 1) {
        const int state = inside ? 1 : 0;
        if (state != m_btnState) {
            m_btnState = state;
            InvalidateRect(&button);
        }
    }
    return 0;
}

LRESULT CDxComboBox::OnMouseLeave(LRESULT* result) {
    if (m_dropDown)
        return 0;
    CDxWindow::ProcessMessage(WM_MOUSELEAVE, 0, 0, result);
    if (m_btnState == 1) {
        m_btnState = 0;
        RECT button = GetButtonRect();
        InvalidateRect(&button);
    }
    return 0;
}

BOOL CDxComboBox::ProcessMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) {
    // The casts to SHORT keep the sign of positions left of or above the origin: a low word of
    // 0xFFFB is -5, not 65531.
    const int x = static_cast<SHORT>(LOWORD(lParam));
    const int y = static_cast<SHORT>(HIWORD(lParam));
    switch (message) {
    case WM_PAINT:
        *result = OnPaint(reinterpret_cast<HDC>(wParam));
        return TRUE;
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK: {
        POINT point{x, y};
        if (!(m_edit && m_edit->IsVisible() && PtInRect(&m_edit->GetRect(), point)))
            ShowDropDown();
        *result = 0;
        return TRUE;
    }
    case WM_LBUTTONUP:
        *result = 0;
        return TRUE;
    case WM_MOUSEMOVE:
        *result = OnMouseMove(wParam, x, y, result);
        return TRUE;
    case WM_MOUSELEAVE:
        *result = OnMouseLeave(result);
        return TRUE;
    case WM_KEYDOWN:
        if (wParam == VK_DOWN)
            ShowDropDown();
        else if (wParam == VK_ESCAPE)
            CloseDropDown();
        *result = 0;
        return TRUE;
    case WM_CHAR:
        if (!m_listOnly && m_edit)
            m_edit->SendMessage(WM_CHAR, wParam, lParam);
        *result = 0;
        return TRUE;
    case WM_DESTROY: {
        // The popup goes first, while the combo box is still whole. The edit then loses its owner,
        // so messages it gets during the base's handling are not sent on to this object. m_edit is
        // cleared last because the child may exist until the base is done.
        DropPopup();
        if (m_edit)
            m_edit->SetOwner(nullptr);
        BOOL handled = CDxWindow::ProcessMessage(message, wParam, lParam, result);
        m_edit = nullptr;
        return handled;
    }
    default:
        return CDxWindow::ProcessMessage(message, wParam, lParam, result);
    }
}

} // namespace ZeDiruvu
