/*
 * Paints a push button from its skin and turns presses, keys and accelerators into clicks.
 * ProcessMessage handles painting, the left press and key down itself; other messages, the button
 * release included, go on to CDxWindow.
 */
#include <ui/controls/DxButton.h>

#include <ui/controls/DxControlDraw.h>

#include <platform/user_display.h>

namespace ZeDiruvu {

CDxButton::CDxButton() {
    m_tabStop = TRUE;
}

BOOL CDxButton::ProcessMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) {
    *result = 0;
    switch (message) {
    case WM_PAINT:
        OnPaintButton(reinterpret_cast<HDC>(wParam));
        break;
    case WM_LBUTTONDOWN:
        OnLButtonDown(wParam, GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam));
        SetFocus();
        break;
    case WM_KEYDOWN:
        OnKeyDown(static_cast<UINT>(wParam));
        break;
    default:
        return CDxWindow::ProcessMessage(message, wParam, lParam, result);
    }
    m_msgHandled = TRUE;
    return TRUE;
}

void CDxButton::OnPaintButton(HDC dc) {
    if (m_skin) {
        // The first matching state wins: a button that is both pushed and hovered shows image 2,
        // and a disabled one shows 3 whatever else is set.
        int image = 0;
        if (m_state & DXSTATE_DISABLED)
            image = 3;
        else if (m_state & DXSTATE_PUSHED)
            image = 2;
        else if (m_state & DXSTATE_HOVER)
            image = 1;
        DxDrawSkinImage(m_skin, dc, m_rect, image);
    }
    OnPaint(dc);
}

void CDxButton::OnKeyDown(UINT key) {
    // Space clicks with or without an id, while Enter needs a nonzero one.
    if (key == VK_SPACE || (key == VK_RETURN && m_id != 0))
        DxSendClick(this);
}

BOOL CDxButton::OnAccelerator(const CDxAccelerator) {
    if (m_state & DXSTATE_DISABLED)
        return FALSE;
    DxSendClick(this);
    return TRUE;
}

} // namespace ZeDiruvu
