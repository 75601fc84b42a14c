/*
 * Keeps a real child window in step with a layout node. Attributes and the "params" element are
 * collected first; the child is then made at load time when "init" is non-zero, otherwise on a
 * show or a handle request. The node does not create the window itself: it sends a notification
 * carrying its own pointer and takes the answer as the child's handle. m_hwnd is not cleared when
 * the child goes away, so IsWindow decides whether it is still live.
 */
#include <ui/host/DxRealWnd.h>
#include <ui/host/DxSplitWnd.h>

#include <ui/core/DxValues.h>
#include <ui/core/DxWindowFactory.h>

#include <platform/text.h>
#include <platform/user_display.h>

namespace ZeDiruvu {

DWORD DxParseHexStyle(LPCSTR text) {
    DWORD value = 0;
    for (LPCSTR p = text; p && *p; ++p) {
        char c = *p;
        int digit;
        if (c >= '0' && c <= '9')
            digit = c - '0';
        else if (c >= 'a' && c <= 'f')
            digit = c - 'a' + 10;
        else if (c >= 'A' && c <= 'F')
            digit = c - 'A' + 10;
        else
            return 0;
        // Each digit moves the earlier ones up four bits: "1F" gives 1, then 16 + 15 = 31. Beyond
        // eight digits the leading ones are shifted out.
        value = (value << 4) | static_cast<DWORD>(digit);
    }
    return value;
}

CDxRealWnd::~CDxRealWnd() {
    delete m_userObject;
}

int CDxRealWnd::SetAttribute(const CStringA& name, const CStringA& value, BOOL loading) {
    if (name == "wndclass") {
        m_params.wndClass = DxExpandStringRefs(CStringW(plat::Utf8ToWide(value.GetString())));
    } else if (name == "wndname") {
        m_params.wndName = DxExpandStringRefs(CStringW(plat::Utf8ToWide(value.GetString())));
    } else if (name == "style") {
        m_params.style = DxParseHexStyle(value.GetString());
    } else if (name == "exstyle") {
        m_params.exStyle = DxParseHexStyle(value.GetString());
    } else if (name == "init") {
        m_init = DxParseInt(value.GetString());
    } else {
        return CDxWindow::SetAttribute(name, value, loading);
    }
    OnAttributeChanged(name, loading, 1);
    return 1;
}

BOOL CDxRealWnd::LoadFromXml(pugi::xml_node node) {
    BOOL loaded = CDxWindow::LoadFromXml(node);
    if (!loaded)
        return loaded;
    // Emptied first so that a second load does not pile up "params" elements. The copy belongs to
    // this node and does not depend on the layout document staying alive.
    m_params.params.reset();
    if (pugi::xml_node params = node.child("params"))
        m_params.params.append_copy(params);
    // Comes after the parameters are stored, because the create notification hands out this node
    // and its receiver can read them through GetCreateParams.
    if (m_init)
        CreateRealWindow();
    return loaded;
}

LRESULT CDxRealWnd::Notify(UINT code) {
    DXNMCOMMON notify{};
    notify.hwndFrom = nullptr;
    notify.idFrom = GetID();
    notify.code = code;
    notify.id = GetID();
    notify.param = reinterpret_cast<LONG_PTR>(this);
    return SendNotify(&notify);
}

void CDxRealWnd::PlaceChild() {
    RECT client;
    GetClientRect(&client);
    ::SetWindowPos(m_hwnd, nullptr, client.left, client.top, client.right - client.left,
                   client.bottom - client.top, SWP_NOZORDER | SWP_NOACTIVATE);
}

BOOL CDxRealWnd::CreateRealWindow() {
    m_params.style |= WS_CHILD;
    HWND hwnd = reinterpret_cast<HWND>(Notify(DXN_REALWND_CREATE));
    if (!hwnd || !::IsWindow(hwnd))
        return FALSE;
    m_hwnd = hwnd;
    // A child made at load time keeps the place its creator gave it; later rectangle changes are
    // reported with DXN_REALWND_MOVE.
    if (!m_init)
        PlaceChild();
    if (Notify(DXN_REALWND_CREATED))
        ::SetFocus(m_hwnd);
    return TRUE;
}

HWND CDxRealWnd::GetHwnd(BOOL create) {
    if (create && !m_init && !(m_hwnd && ::IsWindow(m_hwnd)))
        CreateRealWindow();
    return m_hwnd;
}

BOOL CDxRealWnd::ProcessMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) {
    switch (message) {
    // The child window draws itself, so the node reports the message as handled and skips the base
    // painting.
    case WM_PAINT:
        *result = 0;
        return TRUE;
    case WM_DESTROY:
        // Sent before the base class handles the destruction, and only while the child still
        // exists.
        if (m_hwnd && ::IsWindow(m_hwnd))
            Notify(DXN_REALWND_DESTROY);
        CDxWindow::ProcessMessage(message, wParam, lParam, result);
        return TRUE;
    case WM_WINDOWPOSCHANGED: {
        RECT before = GetRect();
        CDxWindow::ProcessMessage(message, wParam, lParam, result);
        RECT after = GetRect();
        if (!EqualRect(&before, &after))
            Notify(DXN_REALWND_MOVE);
        return TRUE;
    }
    case WM_SHOWWINDOW: {
        CDxWindow::ProcessMessage(message, wParam, lParam, result);
        BOOL visible = IsVisible(TRUE);
        BOOL live = m_hwnd && ::IsWindow(m_hwnd);
        // Showing the node creates a missing child, whatever "init" says, and so also retries
        // after a failed creation. Hiding never creates one.
        if (visible && !live)
            live = CreateRealWindow();
        if (live)
            ::ShowWindow(m_hwnd, visible ? SW_SHOW : SW_HIDE);
        return TRUE;
    }
    default:
        return CDxWindow::ProcessMessage(message, wParam, lParam, result);
    }
}

void DxRegisterHostWindowClasses() {
    CDxWindowFactoryManager* factories = CDxWindowFactoryManager::GetInstance();
    if (!factories)
        return;
    factories->RegisterFactory(CTplDxWindowFactory<CDxRealWnd>(), FALSE);
    factories->RegisterFactory(CTplDxWindowFactory<CDxSplitWnd>(), FALSE);
    factories->RegisterFactory(CTplDxWindowFactory<CDxSplitWnd_Col>(), FALSE);
    factories->RegisterFactory(CTplDxWindowFactory<CDxSplitWnd_Row>(), FALSE);
    // Registers the pane under its own tag only; the alternative name "pane" is recognised by
    // CDxSplitWnd::CreateChildren.
    factories->RegisterFactory(CTplDxWindowFactory<CDxSplitPane>(), FALSE);
}

} // namespace ZeDiruvu
