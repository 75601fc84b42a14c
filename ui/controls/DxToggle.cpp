/*
 * Draws a switch from one of six skin images and flips it when a press on it is released inside.
 * The flag bToggled picks the half of the skin and the window state picks the image within it;
 * both the attribute and SetToggled can also change the flag.
 */
#include <ui/controls/DxToggle.h>

#include <ui/controls/DxControlDraw.h>
#include <ui/core/DxValues.h>

namespace ZeDiruvu {

int CDxToggle::SetAttribute(const CStringA& name, const CStringA& value, BOOL loading) {
    if (name == "toggled") {
        bToggled = DxParseInt(value.GetString()) != 0;
        OnAttributeChanged(name, loading, DX_ATTR_REFRESH);
        return DX_ATTR_REFRESH;
    }
    return CDxWindow::SetAttribute(name, value, loading);
}

void CDxToggle::CalcContentSize(SIZE* size, const RECT*) {
    *size = DxSkinImageSize(m_skin);
}

void CDxToggle::SetToggled(BOOL value, BOOL redraw) {
    bToggled = value ? TRUE : FALSE;
    if (redraw)
        Invalidate();
}

int CDxToggle::GetImage() const {
    int image = 0;
    // Hover wins over checked: a toggled switch that is both gives 2 + 3 = 5.
    if (m_state & DXSTATE_HOVER)
        image = 2;
    else if (m_state & DXSTATE_CHECKED)
        image = 1;
    return bToggled ? image + 3 : image;
}

BOOL CDxToggle::ProcessMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) {
    *result = 0;
    switch (message) {
    case WM_PAINT:
        DxDrawSkinImage(m_skin, reinterpret_cast<HDC>(wParam), m_rect, GetImage());
        break;
    case WM_LBUTTONUP: {
        // Only a release inside after a press on it flips it, together with the click.
        POINT pt{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
        // Flipped before OnLButtonUp, so whatever that call sets off already sees the new value.
        if (HasCapture() && PtInRect(&m_rect, pt))
            bToggled = !bToggled;
        OnLButtonUp(wParam, pt.x, pt.y);
        break;
    }
    default:
        return CDxWindow::ProcessMessage(message, wParam, lParam, result);
    }
    m_msgHandled = TRUE;
    return TRUE;
}

} // namespace ZeDiruvu
