#include <ui/host/DxFrame.h>

#include <ui/core/DxWindowManager.h>

#include <platform/user_display.h>

#ifndef WM_NCMOUSEHOVER
#define WM_NCMOUSEHOVER 0x02A0
#endif

namespace ZeDiruvu {

namespace {

// Mouse messages carry the point as two signed 16-bit words.
int PointX(LPARAM lParam) {
    return static_cast<SHORT>(LOWORD(lParam));
}
int PointY(LPARAM lParam) {
    return static_cast<SHORT>(HIWORD(lParam));
}
LPARAM PackPoint(int x, int y) {
    return static_cast<LPARAM>(static_cast<DWORD>(static_cast<WORD>(x)) |
                               (static_cast<DWORD>(static_cast<WORD>(y)) << 16));
}

constexpr UINT kNonClientShift = 0x160; // WM_LBUTTONDOWN - WM_NCLBUTTONDOWN

BOOL IsUsable(CDxWindow* window) {
    return window && !window->IsDisabled(TRUE);
}

} // namespace

LRESULT CDxFrame::RouteMessage(UINT message, WPARAM wParam, LPARAM lParam) {
    CDxRefHolder<CDxFrame> hold(this);
    SetMsgHandled(TRUE);
    LRESULT result = 0;
    if (message == WM_MOUSEMOVE) {
        RouteMouseMove(wParam, PointX(lParam), PointY(lParam));
    } else if (message == WM_ACTIVATE) {
        OnActivate(LOWORD(wParam));
    } else if (message == WM_SETCURSOR) {
        POINT point{PointX(lParam), PointY(lParam)};
        result = RouteSetCursor(&point);
        if (!result)
            ::SetCursor(LoadCursorW(nullptr, IDC_ARROW));
    } else if (message == WM_KEYDOWN) {
        RouteKeyDown(static_cast<UINT>(wParam), LOWORD(lParam), HIWORD(lParam));
    } else if (message == WM_MOUSEHOVER) {
        RouteMouseMessage(message, wParam, lParam);
    } else if (message == WM_MOUSELEAVE) {
        RouteMouseLeave();
    } else if (message >= 0x101 && message <= 0x109) {
        RouteToFocus(message, wParam, lParam);
    } else if (message >= 0x201 && message <= 0x20D) {
        RouteMouseMessage(message, wParam, lParam);
    } else {
        SetMsgHandled(FALSE);
    }
    return result;
}

void CDxFrame::RouteMouseMove(WPARAM keys, int x, int y) {
    LPARAM point = PackPoint(x, y);
    if (CDxWindow* captured = DxWindowFromId(m_capture)) {
        POINT pt{x, y};
        RECT rect = captured->GetRect();
        int inside = PtInRect(&rect, pt) ? m_capture : 0;
        if (inside != m_hover) {
            if (CDxWindow* previous = DxWindowFromId(m_hover))
                previous->SendMessage(m_nonClient ? WM_NCMOUSELEAVE : WM_MOUSELEAVE);
            m_hover = inside;
            if (inside)
                captured->SendMessage(m_nonClient ? WM_NCMOUSEHOVER : WM_MOUSEHOVER);
        }
        if (CDxWindow* still = DxWindowFromId(m_capture))
            still->SendMessage(m_nonClient ? WM_NCMOUSEMOVE : WM_MOUSEMOVE, keys, point);
        return;
    }
    int id = WindowFromPoint(x, y, 0);
    if (id != m_hover) {
        if (CDxWindow* previous = DxWindowFromId(m_hover)) {
            if (m_nonClient)
                previous->SendMessage(WM_NCMOUSELEAVE);
            previous->SendMessage(WM_MOUSELEAVE);
        }
        m_hover = id;
        m_nonClient = FALSE;
        CDxWindow* window = DxWindowFromId(id);
        if (IsUsable(window)) {
            m_nonClient = window->IsNonClientPoint(POINT{x, y});
            if (m_nonClient)
                window->SendMessage(WM_NCMOUSEHOVER);
            if (CDxWindow* still = DxWindowFromId(id))
                still->SendMessage(WM_MOUSEHOVER);
        }
    } else if (CDxWindow* window = DxWindowFromId(id); IsUsable(window)) {
        BOOL nonClient = window->IsNonClientPoint(POINT{x, y});
        if (nonClient != m_nonClient) {
            m_nonClient = nonClient;
            window->SendMessage(nonClient ? WM_NCMOUSEHOVER : WM_NCMOUSELEAVE);
        }
    }
    CDxWindow* window = DxWindowFromId(id);
    if (IsUsable(window))
        window->SendMessage(m_nonClient ? WM_NCMOUSEMOVE : WM_MOUSEMOVE, keys, point);
}

void CDxFrame::RouteMouseLeave() {
    if (CDxWindow* captured = DxWindowFromId(m_capture)) {
        captured->SendMessage(WM_MOUSELEAVE);
    } else if (CDxWindow* hovered = DxWindowFromId(m_hover); IsUsable(hovered)) {
        hovered->SendMessage(m_nonClient ? WM_NCMOUSELEAVE : WM_MOUSELEAVE);
    }
    m_hover = 0;
}

BOOL CDxFrame::RouteSetCursor(POINT*) {
    if (m_capture) {
        CDxWindow* captured = DxWindowFromId(m_capture);
        return captured ? captured->OnSetCursor() : FALSE;
    }
    CDxWindow* hovered = DxWindowFromId(m_hover);
    return IsUsable(hovered) ? hovered->OnSetCursor() : FALSE;
}

LRESULT CDxFrame::RouteMouseMessage(UINT message, WPARAM wParam, LPARAM lParam) {
    // With the capture held, its window takes every button; otherwise the window under the
    // point does. A release thus reaches a window its press did not land on: only a window that
    // holds the capture its press took, or that saw the press itself, acts on it.
    CDxWindow* target = DxWindowFromId(m_capture);
    if (!target) {
        int id = WindowFromPoint(PointX(lParam), PointY(lParam), 0);
        m_hover = id;
        target = DxWindowFromId(id);
        if (!target)
            return 0;
        if (target->IsDisabled(TRUE))
            return 1;
    }
    if (m_nonClient && message != WM_MOUSEWHEEL)
        message -= kNonClientShift;
    return target->SendMessage(message, wParam, lParam);
}

LRESULT CDxFrame::RouteToFocus(UINT message, WPARAM wParam, LPARAM lParam) {
    CDxWindow* focused = DxWindowFromId(m_focusManager.GetFocus());
    return focused ? focused->SendMessage(message, wParam, lParam) : 0;
}

LRESULT CDxFrame::RouteKeyDown(UINT key, UINT repeat, UINT flags) {
    if (m_focusManager.OnKeyDown(key))
        return 1;
    CDxWindow* focused = DxWindowFromId(m_focusManager.GetFocus());
    if (!focused)
        return 0;
    return focused->SendMessage(WM_KEYDOWN, key,
                                static_cast<LPARAM>(static_cast<DWORD>(repeat & 0xFFFF) |
                                                    (static_cast<DWORD>(flags & 0xFFFF) << 16)));
}

void CDxFrame::OnActivate(UINT state) {
    if (state == 0)
        m_focusManager.SaveFocus();
    else if (state == 1)
        m_focusManager.RestoreFocus();
}

BOOL CDxFrame::RegisterDropTarget(int windowId, IDxDropTarget* target) {
    return m_dropTarget.Register(windowId, target);
}

BOOL CDxFrame::RevokeDropTarget(int windowId) {
    return m_dropTarget.Revoke(windowId);
}

BOOL CDxFrame::ReleaseCapture() {
    m_capture = 0;
    return TRUE;
}

int CDxFrame::SetCapture(int windowId) {
    CDxWindow* window = DxWindowFromId(windowId);
    if (!window || window->IsDisabled(TRUE))
        return 0;
    int previous = m_capture;
    m_capture = windowId;
    return previous;
}

} // namespace ZeDiruvu
