/*
 * Shows one image of a skin, either fixed or as an animation. CDxImageWnd can hold its skin in two
 * ways: from the skin attribute without a reference of its own, or from SetSkin with one, and
 * bOwnsSkin records which. CDxAnimateImgWnd steps nFrame on window timer 1; bRunning means the
 * animation is wanted, and it stays set while the window is hidden and the timer is off.
 */
#include <ui/controls/DxImageWnd.h>

#include <ui/controls/DxControlDraw.h>
#include <ui/core/DxValues.h>
#include <ui/core/resources/DxSkinManager.h>

namespace ZeDiruvu {

// ---- Image window

CDxImageWnd::CDxImageWnd() {
    m_msgTransparent = TRUE;
}

CDxImageWnd::~CDxImageWnd() {
    DropOwnedSkin();
}

// Gives back only a reference taken by SetSkin. pSkin keeps its old value, so callers must assign
// it right after unless the object is going away.
void CDxImageWnd::DropOwnedSkin() {
    if (bOwnsSkin && pSkin)
        pSkin->Release();
    bOwnsSkin = FALSE;
}

int CDxImageWnd::SetAttribute(const CStringA& name, const CStringA& value, BOOL loading) {
    if (name == "skin") {
        // A skin taken by SetSkin earlier is given back before the manager's is stored.
        DropOwnedSkin();
        pSkin = DxGetSkin(value.GetString());
        OnAttributeChanged(name, loading, DX_ATTR_REFRESH);
        return DX_ATTR_REFRESH;
    }
    if (name == "sub") {
        nSubImage = DxParseInt(value.GetString());
        OnAttributeChanged(name, loading, DX_ATTR_TAKEN);
        return DX_ATTR_TAKEN;
    }
    return CDxWindow::SetAttribute(name, value, loading);
}

void CDxImageWnd::CalcContentSize(SIZE* size, const RECT*) {
    *size = DxSkinImageSize(pSkin);
}

BOOL CDxImageWnd::SetSkin(CDxSkinBase* skin, int index) {
    // Marks the old area before the skin changes; the second Invalidate below covers the area
    // after a possible move or resize.
    if (IsVisible(TRUE))
        Invalidate();
    if (skin)
        skin->AddRef(); // before the old one goes: it may be the same skin
    DropOwnedSkin();
    pSkin = skin;
    if (!skin)
        return FALSE;
    bOwnsSkin = TRUE;
    nSubImage = index;
    if (m_pos.count == 2)
        SendMessage(WM_WINDOWPOSCHANGED, 0, 0);
    if (IsVisible(TRUE))
        Invalidate();
    return TRUE;
}

// Accepts 0 to 2 for a skin of three states. It does not repaint, so the caller has to invalidate
// the window for the change to show.
BOOL CDxImageWnd::SetSubImage(int index) {
    if (!pSkin || index < 0 || index >= pSkin->GetStateCount())
        return FALSE;
    nSubImage = index;
    return TRUE;
}

BOOL CDxImageWnd::ProcessMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) {
    if (message == WM_PAINT) {
        DxDrawSkinImage(pSkin, reinterpret_cast<HDC>(wParam), m_rect, nSubImage);
        *result = 0;
        m_msgHandled = TRUE;
        return TRUE;
    }
    return CDxWindow::ProcessMessage(message, wParam, lParam, result);
}

// ---- Animated image

CDxAnimateImgWnd::CDxAnimateImgWnd() {
    m_msgTransparent = TRUE;
}

int CDxAnimateImgWnd::SetAttribute(const CStringA& name, const CStringA& value, BOOL loading) {
    LPCSTR v = value.GetString();
    if (name == "skin") {
        pSkin = DxGetSkin(v);
        OnAttributeChanged(name, loading, DX_ATTR_REFRESH);
        return DX_ATTR_REFRESH;
    }
    if (name == "speed") {
        // A period of 0 or less would fire without pause.
        int speed = DxParseInt(v);
        if (speed < 1)
            return E_FAIL;
        nSpeed = speed;
    } else if (name == "autostart") {
        bAutoStart = DxParseInt(v) != 0;
    } else {
        return CDxWindow::SetAttribute(name, value, loading);
    }
    OnAttributeChanged(name, loading, DX_ATTR_TAKEN);
    return DX_ATTR_TAKEN;
}

void CDxAnimateImgWnd::CalcContentSize(SIZE* size, const RECT*) {
    *size = DxSkinImageSize(pSkin);
}

void CDxAnimateImgWnd::Start() {
    if ((m_state & DXSTATE_HIDDEN) || bRunning)
        return;
    // The period is read when the timer is set, so a new speed has no effect on a running timer.
    SetTimer(1, static_cast<UINT>(nSpeed));
    bRunning = TRUE;
}

void CDxAnimateImgWnd::Stop() {
    if (!bRunning)
        return;
    KillTimer(1);
    bRunning = FALSE;
}

BOOL CDxAnimateImgWnd::ProcessMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) {
    *result = 0;
    switch (message) {
    case WM_PAINT:
        DxDrawSkinImage(pSkin, reinterpret_cast<HDC>(wParam), m_rect, nFrame);
        break;
    case WM_TIMER:
        // A tick that arrives while the window is hidden leaves the frame alone, so the animation
        // resumes where it stood.
        if (m_state & DXSTATE_HIDDEN)
            break;
        if (pSkin) {
            int count = pSkin->GetStateCount();
            // Wraps after the last image: with 4 states, frame 3 is followed by 0. A count of 0
            // must not reach the modulo.
            nFrame = count > 0 ? (nFrame + 1) % count : 0;
            Invalidate();
        } else {
            KillTimer(static_cast<UINT>(wParam));
        }
        break;
    case WM_SHOWWINDOW:
        // Runs first because the tests below read the hidden bit of m_state as it stands after
        // this call.
        OnShowWindow(static_cast<BOOL>(wParam), lParam);
        if (!(m_state & DXSTATE_HIDDEN)) {
            if (bRunning)
                SetTimer(1, static_cast<UINT>(nSpeed));
            else if (bAutoStart)
                Start();
        } else if (bRunning) {
            KillTimer(1); // bRunning stays: showing the window resumes the animation
        }
        break;
    case WM_DESTROY:
        Stop();
        break;
    default:
        return CDxWindow::ProcessMessage(message, wParam, lParam, result);
    }
    m_msgHandled = TRUE;
    return TRUE;
}

} // namespace ZeDiruvu
