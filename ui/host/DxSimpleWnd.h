// The base of every real window the framework makes (host, tooltip, popups): one window class
// with the arrow cursor and no background brush, a window procedure bound to the object, and a
// message map with a handled flag that nested dispatch saves and restores.
#pragma once

#include <platform/types.h>
#include <platform/user.h>

namespace ZeDiruvu {

class CDxSimpleWnd {
public:
    CDxSimpleWnd() = default;
    // Destroys the window when it still exists.
    virtual ~CDxSimpleWnd();
    CDxSimpleWnd(const CDxSimpleWnd&) = delete;
    CDxSimpleWnd& operator=(const CDxSimpleWnd&) = delete;

    // The window with the rectangle, no menu; NULL on failure.
    HWND Create(LPCWSTR name, DWORD style, DWORD exStyle, const RECT& rect, HWND parent,
                LPVOID param);
    // The same with a child id as the menu parameter.
    HWND CreateChild(LPCWSTR name, DWORD style, DWORD exStyle, const RECT& rect, HWND parent,
                     UINT id, LPVOID param);

    HWND m_hWnd = nullptr;
    HWND GetHwndOf() const { return m_hWnd; }
    BOOL IsWindow() const { return m_hWnd && ::IsWindow(m_hWnd); }

    // The message map: true when the message was handled, with `result` its answer.
    virtual BOOL ProcessWindowMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam,
                                      LRESULT& result);
    // After WM_NCDESTROY, once the outermost message of the window has returned: the window
    // handle is already cleared, and the object may delete itself.
    virtual void OnFinalMessage(HWND hwnd);

    LRESULT DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam);

    BOOL IsMsgHandled() const { return m_msgHandled; }
    void SetMsgHandled(BOOL handled) { m_msgHandled = handled; }

    // The window class every framework window is made of.
    static LPCWSTR ClassName();

protected:
    BOOL m_msgHandled = FALSE;
    int m_dispatchDepth = 0;
    BOOL m_finalPending = FALSE;

private:
    static LRESULT CALLBACK WindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
};

// Reflects a WM_NOTIFY with NM_CUSTOMDRAW back to the control that sent it (OCM_ base); true
// when it was reflected.
BOOL DxReflectCustomDraw(UINT message, LPARAM lParam, LRESULT& result);

} // namespace ZeDiruvu
