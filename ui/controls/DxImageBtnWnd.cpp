/*
 * Draws a skin image whose index follows the button state, plus an optional text placed by
 * GetLayout. OnStateChanged decides whether a change fades: it sets byAlpha low and starts the
 * timer, each WM_TIMER raises byAlpha and repaints, and OnPaintButton uses the value until it is
 * back at 255. Other messages go straight to CDxWindow.
 */
#include <ui/controls/DxImageBtnWnd.h>

#include <ui/controls/DxControlDraw.h>
#include <ui/core/DxValues.h>
#include <ui/core/resources/DxFontManager.h>

namespace ZeDiruvu {

CDxImageBtnWnd::CDxImageBtnWnd() {
    // Overrides the TRUE set by the CDxImageWnd constructor, which has already run.
    m_msgTransparent = FALSE;
}

int CDxImageBtnWnd::SetAttribute(const CStringA& name, const CStringA& value, BOOL loading) {
    LPCSTR v = value.GetString();
    if (name == "animate") {
        bAnimate = DxParseInt(v) != 0;
    } else if (name == "textlayout") {
        nTextLayout = DxParseInt(v);
    } else if (name == "crtext") {
        crText = ParseHexColor(v);
    } else if (name == "margin") {
        int margin = DxParseInt(v);
        if (margin < 0)
            return E_FAIL;
        nMargin = margin;
    } else {
        return CDxImageWnd::SetAttribute(name, value, loading);
    }
    OnAttributeChanged(name, loading, DX_ATTR_TAKEN);
    return DX_ATTR_TAKEN;
}

void CDxImageBtnWnd::OnStateChanged(DWORD oldState, DWORD newState) {
    byAlpha = 255;
    KillTimer(1);
    if (GetCapture() == m_handle || !bAnimate)
        return;
    // Only a pure change between normal and hover fades. Another bit set in either state, such as
    // checked, makes the image switch at once.
    if ((oldState == 0 && newState == DXSTATE_HOVER) ||
        (oldState == DXSTATE_HOVER && newState == 0)) {
        byAlpha = 5;
        SetTimer(1, 10);
    }
}

BOOL CDxImageBtnWnd::ProcessMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) {
    switch (message) {
    case WM_PAINT:
        OnPaintButton(reinterpret_cast<HDC>(wParam));
        break;
    case WM_TIMER:
        // The start value and the step must fit together: from 5, ten steps of 25 pass exactly
        // through 230 and end at 255. Another start could miss 230, and the byte would wrap with
        // the timer still running.
        if (byAlpha == 230)
            KillTimer(static_cast<UINT>(wParam));
        byAlpha = static_cast<BYTE>(byAlpha + 25);
        Invalidate();
        break;
    default:
        // The common mouse and key handling, not the image window's.
        return CDxWindow::ProcessMessage(message, wParam, lParam, result);
    }
    *result = 0;
    m_msgHandled = TRUE;
    return TRUE;
}

bool CDxImageBtnWnd::GetLayout(RECT* image, RECT* text) {
    if (nTextLayout != 0 && nTextLayout != 1)
        return false;
    const SIZE size = DxSkinImageSize(pSkin);
    const RECT& w = m_rect;
    image->left = w.left + (w.right - w.left - size.cx) / 2;
    image->right = image->left + size.cx;
    // In layout 1, a window 80 high with margin 4 and an image 32 high puts the image at 4 to 36
    // and the text at 40 to 76. Layout 0 ignores the margin.
    image->top = nTextLayout == 0 ? w.top + (w.bottom - w.top - size.cy) / 2 : w.top + nMargin;
    image->bottom = image->top + size.cy;
    if (nTextLayout == 0)
        *text = w;
    else
        *text = RECT{w.left, image->bottom + nMargin, w.right, w.bottom - nMargin};
    return true;
}

void CDxImageBtnWnd::OnPaintButton(HDC dc) {
    RECT image, text;
    if (!pSkin || !GetLayout(&image, &text))
        return;
    if (byAlpha < 255 && bAnimate) {
        DxDrawSkinImage(pSkin, dc, image, (m_state & DXSTATE_HOVER) ? 1 : 0, byAlpha);
    } else {
        int index = 0;
        // Tested by priority: disabled wins over pushed or checked, and those win over hover.
        if (m_state & DXSTATE_DISABLED)
            index = 3;
        else if (m_state & (DXSTATE_PUSHED | DXSTATE_CHECKED))
            index = 2;
        else if (m_state & DXSTATE_HOVER)
            index = 1;
        DxDrawSkinImage(pSkin, dc, image, index);
    }
    if (m_text.IsEmpty())
        return;
    HGDIOBJ oldFont = nullptr;
    if (CDxFontManager* fonts = CDxFontManager::GetInstance())
        oldFont = SelectObject(dc, fonts->GetFont(0, L""));
    COLORREF oldColor = SetTextColor(dc, crText);
    int oldMode = SetBkMode(dc, TRANSPARENT);
    DrawText(dc, m_text.GetString(), m_text.GetLength(), &text,
             DT_CENTER | DT_VCENTER | DT_SINGLELINE);
    SetBkMode(dc, oldMode);
    SetTextColor(dc, oldColor);
    if (oldFont)
        SelectObject(dc, oldFont);
}

} // namespace ZeDiruvu
