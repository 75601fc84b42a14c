#include <ui/controls/DxCaption.h>

#include <platform/user.h>
#include <platform/user_display.h>

#ifndef WM_LBUTTONDBLCLK
#define WM_LBUTTONDBLCLK 0x0203
#endif

namespace ZeDiruvu {

BOOL CDxCaption::ProcessMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) {
    const int x = GET_X_LPARAM(lParam);
    const int y = GET_Y_LPARAM(lParam);
    switch (message) {
    case WM_LBUTTONDOWN:
        OnPress(x, y);
        break;
    case WM_MOUSEMOVE:
        OnDrag(wParam, x, y);
        break;
    case WM_MOUSELEAVE:
        // Dragged off the caption before a move reached it: the move starts from here.
        if (m_pressed && (GetKeyState(VK_LBUTTON) & 0x8000))
            StartMove();
        m_pressed = FALSE;
        return CDxWindow::ProcessMessage(message, wParam, lParam, result);
    case WM_LBUTTONUP:
        m_pressed = FALSE; // no click
        break;
    case WM_LBUTTONDBLCLK:
        m_pressed = FALSE;
        OnDoubleClick();
        break;
    default:
        return CDxWindow::ProcessMessage(message, wParam, lParam, result);
    }
    *result = 0;
    m_msgHandled = TRUE;
    return TRUE;
}

HWND CDxCaption::Host() const {
    return m_container ? m_container->GetHwnd() : nullptr;
}

void CDxCaption::OnPress(int x, int y) {
    HWND host = Host();
    if (!host)
        return;
    const auto style = static_cast<DWORD>(GetWindowLongPtrW(host, GWL_STYLE));
    if (style & WS_MAXIMIZE)
        return;
    // No capture: a pointer grab held by this program when the move starts would keep the
    // window manager from taking the pointer.
    m_pressed = TRUE;
    m_pressPoint = POINT{x, y};
}

void CDxCaption::OnDrag(WPARAM keys, int x, int y) {
    if (!m_pressed)
        return;
    if (!(keys & MK_LBUTTON)) {
        m_pressed = FALSE;
        return;
    }
    if (x != m_pressPoint.x || y != m_pressPoint.y)
        StartMove();
}

void CDxCaption::StartMove() {
    m_pressed = FALSE;
    // The system's move loop follows the mouse while the button is held.
    if (HWND host = Host())
        ::SendMessageW(host, WM_SYSCOMMAND, DX_SC_DRAGMOVE, 0);
}

void CDxCaption::OnDoubleClick() {
    HWND host = Host();
    if (!host)
        return;
    const auto style = static_cast<DWORD>(GetWindowLongPtrW(host, GWL_STYLE));
    if (!(style & WS_THICKFRAME))
        return;
    ::SendMessageW(host, WM_SYSCOMMAND,
                   (style & WS_MAXIMIZE) ? DX_SC_RESTORE_CAPTION : DX_SC_MAXIMIZE_CAPTION, 0);
}

} // namespace ZeDiruvu
