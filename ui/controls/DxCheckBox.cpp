/*
 * Draws and runs the check box and, derived from it, the radio box: a skin image at the left with
 * the window's text beside it. The mark is the DXSTATE_CHECKED bit of the window state, which also
 * selects the image to draw. A check box flips that bit itself on a click or Space; a radio box
 * leaves the choice to its parent when it gets the focus.
 */
#include <ui/controls/DxCheckBox.h>

#include <ui/controls/DxControlDraw.h>
#include <ui/core/resources/DxSkinManager.h>

#include <platform/user_display.h>

#include <algorithm>

namespace ZeDiruvu {

// ---- Check box

CDxCheckBox::CDxCheckBox() : CDxCheckBox("CheckBox_Normal", "CheckBox_Focus") {}

CDxCheckBox::CDxCheckBox(LPCSTR checkSkin, LPCSTR focusSkin)
    : pCheckSkin(DxGetSkin(checkSkin)), pFocusSkin(DxGetSkin(focusSkin)) {
    m_tabStop = TRUE;
}

// "skin" here sets the image of the box; neither it nor "focusskin" reaches
// CDxWindow::SetAttribute. OnAttributeChanged is called only after the new skin is in place.
int CDxCheckBox::SetAttribute(const CStringA& name, const CStringA& value, BOOL loading) {
    if (name == "skin")
        pCheckSkin = DxGetSkin(value.GetString());
    else if (name == "focusskin")
        pFocusSkin = DxGetSkin(value.GetString());
    else
        return CDxWindow::SetAttribute(name, value, loading);
    OnAttributeChanged(name, loading, DX_ATTR_TAKEN);
    return DX_ATTR_TAKEN;
}

// The box keeps its image size, sits at the left edge and is centred vertically: in a client area
// 30 high, a box 14 high starts 8 below the top.
void CDxCheckBox::GetCheckRect(RECT* rect) {
    RECT client;
    GetClientRect(&client);
    const SIZE box = DxSkinImageSize(pCheckSkin);
    const int top = client.top + (client.bottom - client.top - box.cy) / 2;
    *rect = RECT{client.left, top, client.left + box.cx, top + box.cy};
}

void CDxCheckBox::GetFocusRect(RECT* rect) {
    GetClientRect(rect);
    // The gap of 4 must match the one in CalcContentSize, or the measured width no longer fits box
    // and text.
    rect->left += DxSkinImageSize(pCheckSkin).cx + 4;
}

void CDxCheckBox::CalcContentSize(SIZE* size, const RECT* layoutRect) {
    SIZE text{0, 0};
    CDxWindow::CalcContentSize(&text, layoutRect);
    // Widths add up and the taller part sets the height: text of 60x16 with a 13x13 box needs
    // 77x16.
    const SIZE box = DxSkinImageSize(pCheckSkin);
    *size = SIZE{text.cx + box.cx + 4, std::max(box.cy, text.cy)};
}

// Images 0 to 3 are the unchecked states and 4 to 7 the same states checked, so a checked, pushed
// box shows 6.
int CDxCheckBox::GetStateImage() const {
    int image = 0;
    if (m_state & DXSTATE_DISABLED)
        image = 3;
    else if (m_state & DXSTATE_PUSHED)
        image = 2;
    else if (m_state & DXSTATE_HOVER)
        image = 1;
    return (m_state & DXSTATE_CHECKED) ? image + 4 : image;
}

void CDxCheckBox::DrawFocus(HDC dc) {
    // Without a focus skin the window's own focus drawing is used; otherwise the mark is laid over
    // the box alone.
    if (!pFocusSkin) {
        CDxWindow::DrawFocus(dc);
        return;
    }
    RECT box;
    GetCheckRect(&box);
    DxDrawSkinImage(pFocusSkin, dc, box, 0);
}

void CDxCheckBox::OnPaintBox(HDC dc) {
    RECT box;
    GetCheckRect(&box);
    DxDrawSkinImage(pCheckSkin, dc, box, GetStateImage());
    OnPaint(dc);
}

void CDxCheckBox::Flip() {
    if (m_state & DXSTATE_CHECKED)
        ModifyState(0, DXSTATE_CHECKED, TRUE);
    else
        ModifyState(DXSTATE_CHECKED, 0, TRUE);
}

BOOL CDxCheckBox::ProcessMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) {
    const int x = GET_X_LPARAM(lParam);
    const int y = GET_Y_LPARAM(lParam);
    *result = 0;
    switch (message) {
    case WM_PAINT:
        OnPaintBox(reinterpret_cast<HDC>(wParam));
        break;
    case WM_LBUTTONDOWN:
        SetFocus();
        OnLButtonDown(wParam, x, y);
        break;
    case WM_LBUTTONUP: {
        // Only a release inside the box after a press on it changes the mark, together with
        // the click: a press dragged out and released elsewhere changes nothing, nor does a
        // release of a press made elsewhere.
        POINT pt{x, y};
        // Tested before OnLButtonUp gets the release, so the mark has already changed when that
        // call runs.
        if (HasCapture() && PtInRect(&m_rect, pt))
            Flip();
        OnLButtonUp(wParam, x, y);
        break;
    }
    case WM_KEYDOWN:
        if (wParam == VK_SPACE) {
            // Space changes the mark even without an id; only the click depends on it.
            Flip();
            if (m_id != 0)
                DxSendClick(this);
        }
        break;
    default:
        return CDxWindow::ProcessMessage(message, wParam, lParam, result);
    }
    m_msgHandled = TRUE;
    return TRUE;
}

// ---- Radio box

CDxRadioBox::CDxRadioBox() : CDxCheckBox("RadioBox_Normal", "RadioBox_Focus") {}

// Never calls Flip, so pressing a checked radio box again does not clear it. The press only takes
// the focus, and WM_SETFOCUS then asks the parent to check this child.
BOOL CDxRadioBox::ProcessMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) {
    *result = 0;
    switch (message) {
    case WM_LBUTTONDOWN:
        SetFocus();
        OnLButtonDown(wParam, GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam));
        break;
    // Handled here because the check box's own release handling would flip the mark.
    case WM_LBUTTONUP:
        OnLButtonUp(wParam, GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam));
        break;
    case WM_KEYDOWN:
        // Keys are the focus manager's (arrows move through the group).
        return CDxWindow::ProcessMessage(message, wParam, lParam, result);
    case WM_SETFOCUS:
        // Without a parent the mark stays as it is and the box is only repainted.
        if (m_parent)
            m_parent->CheckRadioChild(this);
        Invalidate();
        break;
    default:
        // Painting goes this way, so a radio box uses the check box's image order with its own
        // skins.
        return CDxCheckBox::ProcessMessage(message, wParam, lParam, result);
    }
    m_msgHandled = TRUE;
    return TRUE;
}

} // namespace ZeDiruvu
