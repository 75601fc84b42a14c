/*
 * Shows a combo box's items in a popup window that fills itself from an owner interface and closes
 * once it loses the focus. Open creates the window, whose WM_CREATE builds the list through
 * CreateList; ShowDropDown then places the popup, fills the list and slides it in, or merely
 * refills it when given no rectangle. Both kinds of popup share placement, animation and closing,
 * and differ in how they fill their rows. Closing detaches the owner first, so that it hears of
 * the close once.
 */
#include <ui/controls/DxDropDownList.h>

#include <ui/controls/DxImageWnd.h>
#include <ui/controls/DxListBox.h>
#include <ui/controls/DxListBoxEx.h>
#include <ui/core/DxValues.h>

#include <platform/user_display.h>

#include <algorithm>
#include <cstdint>

namespace ZeDiruvu {

// ---- CDxDropDownListBase

CDxDropDownListBase::CDxDropDownListBase(CDxDropDownListOwner* owner, int maxHeight)
    : m_maxHeight(std::max(1, maxHeight)), m_owner(owner) {
    // Kept apart from m_owner, which DetachOwner clears, so that the filter can still be removed
    // from the host it was added to.
    m_ownerHost = owner ? owner->GetHostHwnd() : nullptr;
    if (m_ownerHost)
        DxAddMessageFilter(this, m_ownerHost);
}

CDxDropDownListBase::~CDxDropDownListBase() {
    if (m_ownerHost) {
        DxRemoveMessageFilter(this, m_ownerHost);
        m_ownerHost = nullptr;
    }
}

BOOL CDxDropDownListBase::Open(pugi::xml_node listStyle, const RECT& ownerScreenRect) {
    HWND parent = m_owner ? m_owner->GetHostHwnd() : nullptr;
    // The address of listStyle goes in as the creation parameter and is read while WM_CREATE is
    // handled, before this call returns. The window starts hidden and without a size;
    // PlaceDropDown and SlideIn see to both.
    if (!Create(parent, nullptr, WS_POPUP, kExStyle, 0, 0, 0, 0, &listStyle))
        return FALSE;
    ShowDropDown(&ownerScreenRect);
    return TRUE;
}

void CDxDropDownListBase::DetachOwner() {
    m_owner = nullptr;
    if (CDxWindow* list = GetListWindow())
        list->SetOwner(nullptr);
}

BOOL CDxDropDownListBase::PlaceDropDown(const RECT& r, int h) {
    HMONITOR monitor = MonitorFromWindow(m_hWnd, MONITOR_DEFAULTTOPRIMARY);
    MONITORINFO info{};
    info.cbSize = sizeof info;
    RECT work{0, 0, 0, 0};
    if (GetMonitorInfoW(monitor, &info))
        work = info.rcWork;
    const int width = std::max<int>(1, r.right - r.left);
    // With a work area ending at 1040, a control from 1000 to 1024 and h = 200, 1224 is past the
    // end, so the popup's top becomes 800.
    const BOOL upwards = r.bottom + h > work.bottom;
    const int top = upwards ? r.top - h : r.bottom;
    // Kept inside the work area sideways too.
    int left = r.left;
    if (work.right > work.left) {
        left = std::min<int>(left, work.right - width);
        // The left limit is applied last and so wins when the popup is wider than the work area.
        left = std::max<int>(left, work.left);
    }
    ::SetWindowPos(m_hWnd, nullptr, left, top, width, h,
                   SWP_NOZORDER | SWP_NOACTIVATE | SWP_NOREDRAW);
    return upwards;
}

void CDxDropDownListBase::SlideIn() {
    const int duration = m_owner ? std::max(0, m_owner->GetAnimationTime()) : 0;
    InvalidateAll();
    Render(nullptr, TRUE);
    AnimateWindow(static_cast<DWORD>(duration),
                  AW_SLIDE | AW_ACTIVATE | (m_upwards ? AW_VER_NEGATIVE : AW_VER_POSITIVE));
    ::SetActiveWindow(m_hWnd);
    // WM_KILLFOCUS is what closes the popup, so the focus has to be taken here first.
    if (CDxWindow* list = GetListWindow())
        list->SetFocus();
    ::UpdateWindow(m_hWnd);
}

BOOL CDxDropDownListBase::PreTranslateMessage(MSG* msg) {
    return CDxHostWindow::PreTranslateMessage(msg);
}

BOOL CDxDropDownListBase::ProcessWindowMessage(HWND hwnd, UINT message, WPARAM wParam,
                                               LPARAM lParam, LRESULT& result) {
    switch (message) {
    case WM_CREATE: {
        // The base class goes first; if it handles the message with a non-zero result, that is
        // handed back and no list is built.
        if (CDxHostWindow::ProcessWindowMessage(hwnd, message, wParam, lParam, result) &&
            result != 0)
            return TRUE;
        auto* create = reinterpret_cast<CREATESTRUCTW*>(lParam);
        if (create && create->lpCreateParams)
            CreateList(*static_cast<pugi::xml_node*>(create->lpCreateParams));
        CDxWindow::MoveWindow(GetClientRectOrEmpty(hwnd));
        result = 0;
        return TRUE;
    }
    case WM_DESTROY:
        // Destroyed without WM_CLOSE (its owner window went first): the owner is told all the
        // same, once.
        if (CDxDropDownListOwner* owner = m_owner) {
            DetachOwner();
            owner->OnDropDownClosed();
        }
        return CDxHostWindow::ProcessWindowMessage(hwnd, message, wParam, lParam, result);
    case WM_KILLFOCUS:
        // Posted rather than sent, so that the window is destroyed after the focus change is over
        // and not in the middle of it.
        PostMessageW(hwnd, WM_CLOSE, 0, 0);
        return CDxHostWindow::ProcessWindowMessage(hwnd, message, wParam, lParam, result);
    case WM_CLOSE: {
        // The owner is read first: destroying may end this object's life once this message
        // returns.
        CDxDropDownListOwner* owner = m_owner;
        // DestroyWindow sends WM_DESTROY before it returns; with m_owner already cleared, that
        // case stays silent and the owner is told once, below. After the call only locals are
        // used.
        DetachOwner();
        DestroyWindow(hwnd);
        if (owner)
            owner->OnDropDownClosed();
        result = 0;
        return TRUE;
    }
    default:
        return CDxHostWindow::ProcessWindowMessage(hwnd, message, wParam, lParam, result);
    }
}

void CDxDropDownListBase::OnFinalMessage(HWND) {
    if (m_ownerHost) {
        DxRemoveMessageFilter(this, m_ownerHost);
        m_ownerHost = nullptr;
    }
    // Needs an object made with new, and no one may use the pointer after the window's last
    // message.
    delete this;
}

namespace {

pugi::xml_node FirstElement(pugi::xml_node node) {
    pugi::xml_node element = node.first_child();
    while (element && element.type() != pugi::node_element)
        element = element.next_sibling();
    return element;
}

// The popup's height for `count` rows: the rows and twice the vertical margin, at most `max`.
int DropHeight(int count, int rowHeight, int margin, int max) {
    // Five rows of 20 with a margin of 2 need 104: that is the height when max is 200, while max =
    // 100 gives 100. No rows also gives max. The 64-bit sum cannot overflow.
    const int64_t rows = static_cast<int64_t>(count) * rowHeight + 2 * static_cast<int64_t>(margin);
    if (count > 0 && rows < max)
        return static_cast<int>(std::max<int64_t>(1, rows));
    return max;
}

// Loads a popup's list from the first element of `node`, fills the popup with it, lets it hot
// track and send its notifications to the owner's window, and gives it the focus.
void SetUpList(CDxWindow* list, pugi::xml_node node, CDxDropDownListOwner* owner) {
    list->SetID(CDxDropDownListBase::kListId);
    if (pugi::xml_node element = FirstElement(node))
        list->LoadFromXml(element);
    else
        list->SendMessage(WM_CREATE);
    // Set after the template has been loaded, so these two replace what it may have given.
    list->SetAttribute("pos", "0,0,-0,-0", TRUE);
    list->SetAttribute("hottrack", "1", TRUE);
    if (owner)
        list->SetOwner(owner->GetOwnerWindow());
    list->SetFocus();
}

} // namespace

// ---- CDxDropDownList

CDxDropDownList::CDxDropDownList(CDxDropDownListOwner* owner, int maxHeight)
    : CDxDropDownListBase(owner, maxHeight) {
    CDxWindow::SetBkColor(RGB(255, 255, 255));
}

void CDxDropDownList::CreateList(pugi::xml_node node) {
    auto* list = new CDxListBox;
    CDxWindow::InsertChild(list);
    SetUpList(list, node, m_owner);
    m_list = list;
}

void CDxDropDownList::DeleteItem(int index) {
    if (m_list)
        m_list->DeleteString(index);
}

// Does nothing once DetachOwner has cleared the owner. Without a rectangle the popup keeps its
// place and height, even if the item count has changed.
void CDxDropDownList::ShowDropDown(const RECT* screen) {
    if (!m_list || !m_owner)
        return;
    const int count = m_owner->GetItemCount();
    if (screen) {
        m_upwards = PlaceDropDown(*screen, DropHeight(count, m_list->GetItemHeight(),
                                                      m_list->GetStyle()->yMargin, m_maxHeight));
    }
    m_list->ResetContent();
    for (int i = 0; i < count; ++i) {
        LPCWSTR text = m_owner->GetItemText(i);
        m_list->AddString(text ? text : L"", m_owner->GetItemImage(i), m_owner->GetItemData(i));
    }
    const int selected = m_owner->GetCurSel();
    m_list->SetCurSel(selected);
    if (selected >= 0)
        m_list->EnsureVisible(selected);
    if (screen)
        SlideIn();
    else
        m_list->Invalidate();
}

// ---- CDxDropDownListEx

CDxDropDownListEx::CDxDropDownListEx(CDxDropDownListOwner* owner, int maxHeight)
    : CDxDropDownListBase(owner, maxHeight) {
    CDxWindow::SetBkColor(RGB(255, 255, 255));
}

void CDxDropDownListEx::CreateList(pugi::xml_node node) {
    pugi::xml_node element = FirstElement(node);
    m_textId = DxParseInt(element.attribute("id_text").value());
    m_iconId = DxParseInt(element.attribute("id_icon").value());
    auto* list = new CDxListBoxEx;
    CDxWindow::InsertChild(list);
    SetUpList(list, node, m_owner);
    m_list = list;
}

void CDxDropDownListEx::DeleteItem(int index) {
    if (m_list)
        m_list->DeleteItem(index);
}

void CDxDropDownListEx::ShowDropDown(const RECT* screen) {
    if (!m_list || !m_owner)
        return;
    const int count = m_owner->GetItemCount();
    if (screen) {
        m_upwards = PlaceDropDown(*screen, DropHeight(count, m_list->GetItemHeight(),
                                                      m_list->GetStyle()->yMargin, m_maxHeight));
    }
    m_list->ResetContent(FALSE);
    m_list->SetItemCount(count);
    // The owner's texts and pictures are written into child windows of each row, found by the two
    // ids. An id of -1 switches that part off, and a row without such a child is left as it is.
    for (int i = 0; i < count; ++i) {
        CDxItemPanel* row = m_list->GetItem(i);
        if (!row)
            continue;
        if (m_textId != -1) {
            if (CDxWindow* text = row->FindChildById(static_cast<UINT>(m_textId))) {
                LPCWSTR value = m_owner->GetItemText(i);
                text->SetText(CStringW(value ? value : L""));
            }
        }
        if (m_iconId != -1) {
            // The cast below needs the tag check: a child with the icon id may be some other kind
            // of window.
            CDxWindow* icon = row->FindChildById(static_cast<UINT>(m_iconId));
            if (icon && icon->IsKindOf(CDxImageWnd::GetTagName()))
                static_cast<CDxImageWnd*>(icon)->SetSubImage(m_owner->GetItemImage(i));
        }
    }
    const int selected = m_owner->GetCurSel();
    m_list->SetCurSel(selected);
    if (selected >= 0)
        m_list->EnsureVisible(selected);
    if (screen)
        SlideIn();
    else
        m_list->Invalidate();
}

} // namespace ZeDiruvu
