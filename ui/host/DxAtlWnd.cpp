/*
 * Handles creation and background erasing for a child window, and offers other messages first to
 * custom-draw reflection, then to the base class. Erasing goes through OnEraseBkgnd to the virtual
 * DrawBackground, which paints into the buffer's device context.
 */
#include <ui/host/DxAtlWnd.h>

#include <ui/core/resources/DxDC.h>

namespace ZeDiruvu {

BOOL CAtlWnd::Create(HWND parent, DWORD style, UINT id) {
    if (!parent || !::IsWindow(parent))
        return FALSE;
    RECT empty{0, 0, 0, 0};
    HWND hwnd = CreateChild(nullptr, style | WS_CLIPSIBLINGS | WS_CLIPCHILDREN, 0, empty, parent,
                            id, nullptr);
    return hwnd && ::IsWindow(hwnd);
}

BOOL CAtlWnd::ProcessWindowMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam,
                                   LRESULT& result) {
    switch (message) {
    case WM_CREATE:
        // Set before the handler runs so that the handler can opt out: OnCreate clears the flag,
        // and the message then counts as not handled.
        SetMsgHandled(TRUE);
        result = OnCreate();
        return IsMsgHandled();
    case WM_ERASEBKGND:
        SetMsgHandled(TRUE);
        result = OnEraseBkgnd(reinterpret_cast<HDC>(wParam));
        return IsMsgHandled();
    default:
        break;
    }
    if (DxReflectCustomDraw(message, lParam, result))
        return TRUE;
    return CDxSimpleWnd::ProcessWindowMessage(hwnd, message, wParam, lParam, result);
}

LRESULT CAtlWnd::OnCreate() {
    SetMsgHandled(FALSE);
    return 0;
}

LRESULT CAtlWnd::OnEraseBkgnd(HDC dc) {
    RECT client = GetClientRectOrEmpty(m_hWnd);
    CDxBufferDC buffer(dc, client);
    DrawBackground(buffer.GetDC());
    // Nonzero tells the system that the background has been erased.
    return 1;
}

void CAtlWnd::DrawBackground(HDC dc) {
    RECT client = GetClientRectOrEmpty(m_hWnd);
    COLORREF old = ::SetBkColor(dc, m_bkColor);
    // With ETO_OPAQUE and no text the call just fills the rectangle with the background colour, so
    // no brush is needed.
    ExtTextOutW(dc, 0, 0, ETO_OPAQUE, &client, nullptr, 0, nullptr);
    ::SetBkColor(dc, old);
}

} // namespace ZeDiruvu
