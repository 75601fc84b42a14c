/*
 * Runs a browser host window and ties it to its C++ object. WindowProc binds the object at the
 * window's first message, offers each message to ProcessWindowMessage and gives the unhandled ones
 * to the browser host's procedure. OnCreate connects the event sink, the UI handler and the
 * message filter, and OnDestroy takes them off again while the browser can still be reached.
 * Browser events come back through the sink and leave as synchronous notifications to the parent,
 * whose answer can cancel a navigation or a new window.
 */
#include "player/map/MapWnd.h"

#include "player/map/BrowserHostUIHandler.h"

#include <platform/gdi.h>
#include <platform/user_display.h>

namespace {

// The object whose window is being created on this thread, bound at its first message.
thread_local CMapWnd* t_creating = nullptr;

bool IsKeyboardOrMouse(UINT message) {
    return (message >= WM_KEYFIRST && message <= WM_KEYLAST) ||
           (message >= WM_MOUSEFIRST && message <= WM_XBUTTONDBLCLK);
}

} // namespace

LPCWSTR CMapWnd::ClassName() {
    // The static initialiser registers the class once, before the first window is created with the
    // name.
    static const bool registered = [] {
        WNDCLASSW wc{};
        wc.style = CS_DBLCLKS;
        wc.lpfnWndProc = &CMapWnd::WindowProc;
        wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
        // The host class's background (the window colour), which a superclass keeps: it shows
        // until the page has painted.
        wc.hbrBackground = reinterpret_cast<HBRUSH>(static_cast<uintptr_t>(COLOR_WINDOW + 1));
        wc.lpszClassName = L"QelMapWnd";
        return RegisterClassW(&wc) != 0;
    }();
    (void)registered;
    return L"QelMapWnd";
}

CMapWnd::~CMapWnd() {
    // Destroying the window here still delivers its last messages to this object, while its
    // members exist; virtual calls then reach this class's versions, not those of a derived class.
    if (m_hWnd && ::IsWindow(m_hWnd))
        DestroyWindow(m_hWnd);
}

HWND CMapWnd::Create(HWND parent, const RECT& rect, LPCWSTR text, DWORD style, DWORD exStyle,
                     UINT id) {
    // The previous value is put back after the call, so one creation can run inside another, and a
    // creation that fails before its first message leaves no stale pointer behind.
    CMapWnd* outer = t_creating;
    t_creating = this;
    HWND hwnd = CreateWindowExW(exStyle, ClassName(), text ? text : L"", style, rect.left, rect.top,
                                rect.right - rect.left, rect.bottom - rect.top, parent,
                                reinterpret_cast<HMENU>(static_cast<UINT_PTR>(id)),
                                GetModuleHandleW(nullptr), nullptr);
    t_creating = outer;
    if (!hwnd)
        m_hWnd = nullptr;
    return hwnd;
}

LRESULT CALLBACK CMapWnd::WindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    auto* self = reinterpret_cast<CMapWnd*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
    // Creation sends messages before CreateWindowExW returns, so the object is bound here and
    // m_hWnd is already valid in OnCreate. The pointer is cleared at once, or another window of
    // this class created meanwhile would bind to the same object.
    if (!self && t_creating) {
        self = t_creating;
        t_creating = nullptr;
        self->m_hWnd = hwnd;
        SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
    }
    if (!self)
        return AtlAxWindowProc(hwnd, message, wParam, lParam);
    // Handling a message can send further messages to the same window; restoring the flag keeps an
    // inner one from changing the outer one's state.
    const BOOL saved = self->m_msgHandled;
    LRESULT result = 0;
    const BOOL handled = self->ProcessWindowMessage(hwnd, message, wParam, lParam, result);
    self->m_msgHandled = saved;
    if (!handled)
        result = AtlAxWindowProc(hwnd, message, wParam, lParam);
    // This is the last message a window gets, so the link is cut only after the host's procedure
    // has seen it; the object may outlive the window.
    if (message == WM_NCDESTROY) {
        SetWindowLongPtrW(hwnd, GWLP_USERDATA, 0);
        if (self->m_hWnd == hwnd)
            self->m_hWnd = nullptr;
    }
    return result;
}

LRESULT CMapWnd::DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    return AtlAxWindowProc(m_hWnd, message, wParam, lParam);
}

BOOL CMapWnd::ProcessWindowMessage(HWND, UINT message, WPARAM wParam, LPARAM lParam,
                                   LRESULT& result) {
    switch (message) {
    case WM_CREATE:
        result = OnCreate(message, wParam, lParam);
        return TRUE;
    case WM_DESTROY:
        // Our own clean-up runs before the host's procedure sees the message, because it still
        // needs the host and its browser.
        OnDestroy();
        return FALSE; // the host's procedure goes on
    case WM_SETFOCUS:
        // The host handles the focus first; then the focus moves on into the page.
        result = DefWindowProc(message, wParam, lParam);
        FocusDocument();
        return TRUE;
    default:
        return FALSE;
    }
}

LRESULT CMapWnd::OnCreate(UINT message, WPARAM wParam, LPARAM lParam) {
    // The host makes the control named by the window text.
    const LRESULT result = DefWindowProc(message, wParam, lParam);
    // Asked for only after the host has handled WM_CREATE, since the control does not exist
    // earlier. It may be null, and the steps below allow for that.
    IWebBrowser2* browser = GetBrowser();
    if (browser)
        browser->Advise(this);
    if (IAxWinAmbientDispatch* host = AtlAxGetHost(m_hWnd)) {
        host->put_DocHostFlags(kMapDocHostFlags | (NoScrollBar() ? DOCHOSTUIFLAG_SCROLL_NO : 0));
        // The engine's own context menu is not a message that a filter could consume.
        host->put_AllowContextMenu(NoContextMenu() ? VARIANT_FALSE : VARIANT_TRUE);
    }
    if (IAxWinHostWindow* hostWindow = AtlAxGetHostWindow(m_hWnd))
        hostWindow->SetExternalUIHandler(new CBrowserHostUIHandlerImpl(m_hWnd));
    ZeDiruvu::DxAddMessageFilter(this, GetParent(m_hWnd));
    if (browser) {
        browser->put_Silent(VARIANT_TRUE);
        // Sent last, so the parent receives a browser whose sink, flags and filter are already set
        // up.
        Notify(MAPN_BROWSERCREATE, nullptr, browser);
    }
    return result;
}

void CMapWnd::OnDestroy() {
    if (IAxWinHostWindow* hostWindow = AtlAxGetHostWindow(m_hWnd))
        hostWindow->SetExternalUIHandler(nullptr);
    ZeDiruvu::DxRemoveMessageFilter(this, GetParent(m_hWnd));
    if (IWebBrowser2* browser = GetBrowser()) {
        // The parent is told before the sink is removed, while the browser is still usable.
        Notify(MAPN_BROWSERDESTROY, nullptr, browser);
        browser->Advise(nullptr);
    }
}

BOOL CMapWnd::Navigate(const wchar_t* url) {
    IWebBrowser2* browser = GetBrowser();
    return browser && browser->Navigate(url) == S_OK ? TRUE : FALSE;
}

void CMapWnd::Refresh() {
    if (IWebBrowser2* browser = GetBrowser())
        browser->Refresh();
}

IWebBrowser2* CMapWnd::GetBrowser() const {
    return m_hWnd ? AtlAxGetBrowser(m_hWnd) : nullptr;
}

void CMapWnd::FocusDocument() {
    if (IWebBrowser2* browser = GetBrowser())
        browser->FocusDocument();
}

BOOL CMapWnd::IsSelfOrDescendant(HWND hwnd) const {
    // The climb stops at a window without WS_CHILD, because GetParent would answer a popup's owner
    // there, and a popup is not part of the map.
    for (HWND h = hwnd; h;
         h = (GetWindowLongPtrW(h, GWL_STYLE) & WS_CHILD) ? GetParent(h) : nullptr)
        if (h == m_hWnd)
            return TRUE;
    return FALSE;
}

BOOL CMapWnd::PreTranslateMessage(MSG* msg) {
    if (!msg || !m_hWnd || !IsKeyboardOrMouse(msg->message))
        return FALSE;
    // Only presses on the map: a filter of the whole host must leave other windows' menus alone.
    if (msg->message == WM_RBUTTONDOWN && NoContextMenu() && IsSelfOrDescendant(msg->hwnd))
        return TRUE;
    // Escape is passed to the parent before the descendant test, so it arrives even when the key
    // was meant for a window outside the map. It is not consumed here and goes through the steps
    // below.
    if (msg->message == WM_KEYDOWN && msg->wParam == VK_ESCAPE)
        SendMessageW(GetParent(m_hWnd), WM_KEYDOWN, msg->wParam, msg->lParam);
    if (!IsSelfOrDescendant(msg->hwnd))
        return FALSE;
    // The host gets the message first, for instance for the page's accelerator keys; a non-zero
    // answer means it was used and must not be dispatched again.
    const LRESULT answer = SendMessageW(m_hWnd, WM_FORWARDMSG, 0, reinterpret_cast<LPARAM>(msg));
    // If the focus is outside the map while the pointer was over it, the map takes the focus, and
    // WM_SETFOCUS hands it to the page.
    if (!IsSelfOrDescendant(GetFocus())) {
        RECT r{};
        GetWindowRect(m_hWnd, &r);
        if (PtInRect(&r, msg->pt))
            SetFocus(m_hWnd);
    }
    return answer ? TRUE : FALSE;
}

// The record lives on the stack and SendMessageW waits for the parent, so cancel holds the answer
// on return; the parent must not keep the record's address.
VARIANT_BOOL CMapWnd::Notify(UINT code, const wchar_t* text, IWebBrowser2* browser) {
    MAPNMHDR nm{};
    const int id = GetDlgCtrlID(m_hWnd);
    nm.hdr.hwndFrom = m_hWnd;
    nm.hdr.idFrom = static_cast<UINT_PTR>(id);
    nm.hdr.code = code;
    nm.text = text;
    nm.browser = browser;
    nm.cancel = VARIANT_FALSE;
    SendMessageW(GetParent(m_hWnd), WM_NOTIFY, static_cast<WPARAM>(id),
                 reinterpret_cast<LPARAM>(&nm));
    return nm.cancel;
}

void CMapWnd::BeforeNavigate2(const wchar_t* url, bool, VARIANT_BOOL* cancel) {
    *cancel = Notify(MAPN_BEFORENAVIGATE, url, GetBrowser());
}

void CMapWnd::NewWindow3(const wchar_t* url, VARIANT_BOOL* cancel) {
    *cancel = Notify(MAPN_NEWWINDOW, url, GetBrowser());
}

void CMapWnd::NavigateComplete2(const wchar_t* url, bool topLevel) {
    if (topLevel)
        Notify(MAPN_NAVIGATECOMPLETE, url, GetBrowser());
    // Runs for frames inside the page too, although the parent hears only of the top-level
    // document.
    FocusDocument();
}

void CMapWnd::DocumentComplete(const wchar_t* url, bool topLevel) {
    if (topLevel)
        Notify(MAPN_DOCUMENTCOMPLETE, url, GetBrowser());
    FocusDocument();
}

void CMapWnd::TitleChange(const wchar_t* title) {
    Notify(MAPN_TITLECHANGE, title, nullptr);
}

// Remembers the last state reported for back and forward, which CanGoBack and CanGoForward answer;
// other commands change nothing.
void CMapWnd::CommandStateChange(LONG command, VARIANT_BOOL enable) {
    if (command == CSC_NAVIGATEBACK)
        m_canGoBack = enable ? TRUE : FALSE;
    else if (command == CSC_NAVIGATEFORWARD)
        m_canGoForward = enable ? TRUE : FALSE;
}
