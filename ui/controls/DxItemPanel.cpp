/*
 * Runs a small window tree as one row of an owner window, translating between row coordinates,
 * where the panel starts at 0, 0, and the owner's host coordinates. Drawing and invalidation go
 * out through the owner, shifted by the rectangle that the item container reports. Messages
 * handled in the row and notifications from its children are wrapped and sent to the owner.
 * Without an owner or a container the outgoing calls do nothing or answer zero.
 */
#include <ui/controls/DxItemPanel.h>

#include <ui/core/DxWindowManager.h>

namespace ZeDiruvu {

CDxItemPanel::CDxItemPanel(CDxWindow* owner, pugi::xml_node templateNode,
                           CDxItemContainer* container)
    : m_itemOwner(owner), m_itemContainer(container) {
    // The owner's window type need not be related to the container interface, so the part is
    // looked up at run time; the result is NULL when the owner has none.
    if (!m_itemContainer)
        m_itemContainer = dynamic_cast<CDxItemContainer*>(owner);
    // Owner and container are set before the template loads, so that children created from it
    // already find them.
    SetOwner(owner);
    SetContainer(static_cast<CDxContainer*>(this));
    if (templateNode)
        LoadFromXml(templateNode);
}

void CDxItemPanel::DeleteThis() {
    // The extra reference keeps the count from reaching zero again, and deletion from being
    // entered twice, when handlers of WM_DESTROY take and release references.
    AddRef();
    SendMessage(WM_DESTROY);
    delete this;
}

void CDxItemPanel::SetItemState(DWORD add, DWORD remove) {
    ModifyState(add, remove, FALSE);
}

void CDxItemPanel::DrawItem(HDC dc, POINT offset) {
    // A selected colour of -1 means none, and a checked row then keeps its normal colour.
    if ((m_state & DXSTATE_CHECKED) && m_selectedColor != static_cast<COLORREF>(-1))
        SetBkColor(m_selectedColor);
    else
        SetBkColor(m_normalColor);
    POINT previous{0, 0};
    OffsetViewportOrgEx(dc, offset.x, offset.y, &previous);
    Paint(dc, nullptr);
    SetViewportOrgEx(dc, previous.x, previous.y, nullptr);
}

void CDxItemPanel::SetItemSkin(CDxSkinBase* skin) {
    SetSkin(skin);
}

void CDxItemPanel::SetItemColors(COLORREF normal, COLORREF selected) {
    m_normalColor = normal;
    m_selectedColor = selected;
}

void CDxItemPanel::GetItemRect(RECT* rect) {
    *rect = RECT{0, 0, 0, 0};
    // Cleared again on failure, in case the container has written part of an answer.
    if (!m_itemContainer || !m_itemContainer->GetItemRect(this, rect))
        *rect = RECT{0, 0, 0, 0};
}

POINT CDxItemPanel::ItemOrigin() {
    RECT item;
    GetItemRect(&item);
    return POINT{item.left, item.top};
}

int CDxItemPanel::WindowFromPoint(int x, int y, UINT flags) {
    int hit = CDxFrame::WindowFromPoint(x, y, flags);
    // A hit on the panel itself counts as none; only windows inside it are reported.
    return hit == m_handle ? 0 : hit;
}

LRESULT CDxItemPanel::RouteMessage(UINT message, WPARAM wParam, LPARAM lParam) {
    CDxRefHolder<CDxItemPanel> hold(this);
    if (!m_disabled && m_skin && m_skin->GetStateCount() > 1) {
        if (message == WM_MOUSEHOVER)
            ModifyState(DXSTATE_HOVER, 0, TRUE);
        else if (message == WM_MOUSELEAVE)
            ModifyState(0, DXSTATE_HOVER, TRUE);
    }
    LRESULT result = CDxFrame::RouteMessage(message, wParam, lParam);
    if (IsMsgHandled() && m_itemOwner) {
        DXNMITEMMESSAGE notify{};
        notify.hwndFrom = nullptr;
        notify.idFrom = m_itemOwner->GetID();
        notify.code = DXN_ITEM_MESSAGE;
        notify.item = this;
        notify.message = message;
        notify.wParam = wParam;
        notify.lParam = lParam;
        // The owner's handler may run code that changes the handled flag, so the flag is saved and
        // put back. The owner learns of the message but does not alter the result.
        BOOL handled = IsMsgHandled();
        m_itemOwner->SendNotify(&notify);
        SetMsgHandled(handled);
    }
    return result;
}

BOOL CDxItemPanel::GetToolTipInfo(int lastHandle, int* handle, RECT* rect, CStringW* text) {
    int hover = GetHoverWindow();
    // FALSE means nothing has changed since the last query. With no enabled window under the mouse
    // the answer is TRUE with handle 0, and rect and text stay untouched.
    if (lastHandle == hover)
        return FALSE;
    CDxWindow* window = DxWindowFromId(hover);
    if (!window || window->IsDisabled(TRUE)) {
        if (handle)
            *handle = 0;
        return TRUE;
    }
    BOOL answer = window->GetToolTipInfo(lastHandle, handle, rect, text);
    if (answer && rect) {
        POINT origin = ItemOrigin();
        OffsetRect(rect, origin.x, origin.y);
    }
    return answer;
}

// ---- CDxContainer

LRESULT CDxItemPanel::SendNotify(DXNMHDR* notify) {
    if (!m_itemOwner)
        return 0;
    // The wrapper lives on the stack, so the owner may use it only during the call. Its idFrom is
    // the owner's own ID; the child's notification stays reachable through child.
    DXNMITEMCHILD wrapped{};
    wrapped.hwndFrom = nullptr;
    wrapped.idFrom = m_itemOwner->GetID();
    wrapped.code = DXN_ITEM_CHILD_NOTIFY;
    wrapped.child = notify;
    wrapped.item = this;
    wrapped.owner = m_itemOwner;
    return m_itemOwner->SendNotify(&wrapped);
}

HWND CDxItemPanel::GetHwnd() {
    CDxContainer* container = OwnerContainer();
    return container ? container->GetHwnd() : nullptr;
}

BOOL CDxItemPanel::IsLayered() {
    CDxContainer* container = OwnerContainer();
    return container ? container->IsLayered() : FALSE;
}

HDC CDxItemPanel::GetDC(const RECT* rect, DWORD flags) {
    if (!m_itemOwner)
        return nullptr;
    POINT origin = ItemOrigin();
    RECT clip = rect ? *rect : m_rect;
    OffsetRect(&clip, origin.x, origin.y);
    HDC dc = m_itemOwner->GetDC(&clip, flags, TRUE);
    if (!dc)
        return nullptr;
    // The owner erases in host coordinates, so this must come before the viewport is shifted to
    // the row.
    if (flags & DXDC_OVERLAP)
        m_itemOwner->SendMessage(WM_ERASEBKGND, reinterpret_cast<WPARAM>(dc), 0);
    // The shift is remembered because the row may have moved by the time ReleaseDC undoes it.
    // There is one slot, so one DC can be out at a time.
    m_dcShift = origin;
    OffsetViewportOrgEx(dc, origin.x, origin.y, nullptr);
    return dc;
}

void CDxItemPanel::ReleaseDC(HDC dc, const RECT*, DWORD) {
    if (!dc || !m_itemOwner)
        return;
    OffsetViewportOrgEx(dc, -m_dcShift.x, -m_dcShift.y, nullptr);
    m_dcShift = POINT{0, 0};
    m_itemOwner->ReleaseDC(dc);
}

void CDxItemPanel::InvalidateRect(const RECT* rect) {
    if (!rect || !m_itemOwner || m_itemOwner->IsRedrawLocked() || !m_itemOwner->IsVisible(TRUE))
        return;
    RECT item;
    GetItemRect(&item);
    if (IsRectEmpty(&item))
        return;
    // In the delayed case the rectangle is moved to host coordinates and cut to the row, so that a
    // child reaching beyond it does not invalidate its neighbours: with the row at 0, 60, a top of
    // 5 becomes 65.
    if (!m_itemContainer || m_itemContainer->IsItemRedrawDelayed()) {
        RECT r = *rect;
        OffsetRect(&r, item.left, item.top);
        RECT cut;
        if (IntersectRect(&cut, &r, &item))
            m_itemOwner->InvalidateRect(&cut);
        return;
    }
    RECT r = *rect;
    HDC dc = GetDC(&r, DXDC_OVERLAP);
    if (!dc)
        return;
    HRGN region = CreateRectRgnIndirect(&r);
    Paint(dc, region);
    DeleteObject(region);
    ReleaseDC(dc, &r, DXDC_OVERLAP);
}

BOOL CDxItemPanel::ReleaseCapture() {
    // The container is told only after the frame has really given up its capture.
    if (!CDxFrame::ReleaseCapture())
        return FALSE;
    if (m_itemContainer)
        m_itemContainer->SetItemCapture(this, FALSE);
    return TRUE;
}

int CDxItemPanel::SetCapture(int windowId) {
    if (m_itemContainer)
        m_itemContainer->SetItemCapture(this, TRUE);
    return CDxFrame::SetCapture(windowId);
}

void CDxItemPanel::CreateCaret(HBITMAP bitmap, int width, int height) {
    if (CDxContainer* container = OwnerContainer())
        container->CreateCaret(bitmap, width, height);
}

void CDxItemPanel::ShowCaret(BOOL show) {
    if (CDxContainer* container = OwnerContainer())
        container->ShowCaret(show);
}

void CDxItemPanel::SetCaretPos(int x, int y) {
    if (CDxContainer* container = OwnerContainer())
        container->SetCaretPos(x, y);
}

void CDxItemPanel::UpdateWindow() {
    if (CDxContainer* container = OwnerContainer())
        container->UpdateWindow();
}

} // namespace ZeDiruvu
