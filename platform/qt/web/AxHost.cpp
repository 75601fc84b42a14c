// The host window class "AtlAxWin90": a child window whose text names the page the browser opens
// when the window is created. The browser's view lives in the window's Qt peer (a native child
// window), sized to the client area and shown with the window. The window's own background is the
// window colour (the class brush), which is what shows until the page has painted.
//
// The engine is loaded and started when the window is first shown (a hidden window, such as a
// map pane hidden at start-up, costs no engine); until then the page waits, as while it loads.
// Starting it holds the GUI thread for a long moment, so it starts only once the window's
// background is on the screen: a window the screen has not shown yet would keep, through the
// whole start, whatever the screen showed in its place (such as the pictures of the video panes
// that had the place before).

#include "WebBrowser.h"

#include <platform/gdi.h>
#include <platform/qt_display.h>
#include <platform/user.h>
#include <platform/user_display.h>

#include <QTimer>
#include <QWidget>
#include <QWindow>

#include <cstdlib>
#include <map>
#include <memory>
#include <unistd.h>

namespace plat::qt {
namespace {

class AxHost final : public IAxWinAmbientDispatch, public IAxWinHostWindow {
public:
    ~AxHost() { SetExternalUIHandler(nullptr); }
    HRESULT put_DocHostFlags(DWORD flags) override {
        m_flags = flags;
        ApplyFlags();
        return S_OK;
    }
    HRESULT SetExternalUIHandler(IDocHostUIHandlerDispatch* handler) override {
        if (handler)
            handler->AddRef();
        if (m_handler)
            m_handler->Release();
        m_handler = handler;
        ApplyFlags();
        return S_OK;
    }
    // The flags documents are shown with: the UI handler's when it gives them, else the ambient
    // ones.
    void ApplyFlags() {
        DWORD flags = m_flags, doubleClick = 0;
        if (m_handler && m_handler->GetHostInfo(&flags, &doubleClick) != S_OK)
            flags = m_flags;
        if (browser)
            browser->SetScrollBars(!(flags & DOCHOSTUIFLAG_SCROLL_NO));
    }
    HRESULT get_DocHostFlags(DWORD* flags) override {
        if (!flags)
            return E_INVALIDARG;
        *flags = m_flags;
        return S_OK;
    }
    HRESULT put_AllowContextMenu(VARIANT_BOOL allow) override {
        m_contextMenu = allow ? VARIANT_TRUE : VARIANT_FALSE;
        if (browser)
            browser->SetContextMenu(allow != VARIANT_FALSE);
        return S_OK;
    }
    HRESULT get_AllowContextMenu(VARIANT_BOOL* allow) override {
        if (!allow)
            return E_INVALIDARG;
        *allow = m_contextMenu;
        return S_OK;
    }

    std::unique_ptr<WebBrowser> browser;
    bool hosted = false;
    bool startQueued = false;

private:
    DWORD m_flags = 0;
    VARIANT_BOOL m_contextMenu = VARIANT_TRUE;
    IDocHostUIHandlerDispatch* m_handler = nullptr;
};

std::map<HWND, std::unique_ptr<AxHost>>& Hosts() {
    static std::map<HWND, std::unique_ptr<AxHost>> hosts; // GUI thread only
    return hosts;
}

AxHost* HostOf(HWND hwnd) {
    auto it = Hosts().find(hwnd);
    return it == Hosts().end() ? nullptr : it->second.get();
}

void Place(HWND hwnd, AxHost& host);

// How often a window shown before its engine started is looked at until the screen shows it.
constexpr int kExposePollMs = 10;

// Starts the host's engine once the screen shows the window with its background, unless the
// window or its browser went or the window was hidden again meanwhile (it then waits for its next
// show).
void StartEngineWhenShown(HWND hwnd) {
    AxHost* host = HostOf(hwnd);
    if (!host || !host->browser || host->browser->Started() || !IsWindowVisible(hwnd)) {
        if (host)
            host->startQueued = false;
        return;
    }
    // The peer's expose draws what the window has painted: until then the screen keeps what it
    // showed there before.
    if (QWindow* peer = QtWindowOf(hwnd); peer && !peer->isExposed()) {
        QTimer::singleShot(kExposePollMs, [hwnd] { StartEngineWhenShown(hwnd); });
        return;
    }
    host->startQueued = false;
    // The background painted and on its way to the screen before the engine holds the thread
    // (whether the peer has drawn its expose yet or not).
    InvalidateRect(hwnd, nullptr, TRUE);
    UpdateWindow(hwnd);
    host->browser->Start();
    Place(hwnd, *host);
}

// Puts the view into the window's peer once the peer exists, and keeps its size and visibility.
void Place(HWND hwnd, AxHost& host) {
    if (!host.browser)
        return;
    if (!host.browser->Started()) {
        // Shown before the engine started: start it once the showing code has run and the
        // screen shows the window (a window shown and hidden again in one step waits).
        if (IsWindowVisible(hwnd) && !host.startQueued) {
            host.startQueued = true;
            QTimer::singleShot(0, [hwnd] { StartEngineWhenShown(hwnd); });
        }
        return;
    }
    QWidget* view = host.browser->View();
    RECT r{};
    GetClientRect(hwnd, &r);
    const QRect area(0, 0, r.right - r.left, r.bottom - r.top);
    if (!host.hosted) {
        QWindow* peer = QtWindowOf(hwnd);
        if (!peer)
            return;
        // Its native window is made at its place and size: one made at a widget's default size
        // and grown afterwards showed a black band where it grew.
        view->setGeometry(area);
        view->setAttribute(Qt::WA_NativeWindow);
        view->winId();
        view->windowHandle()->setParent(peer);
        host.hosted = true;
    }
    view->setGeometry(area);
    view->setVisible(IsWindowVisible(hwnd));
}

void Unplace(AxHost& host) {
    if (!host.browser || !host.browser->Started())
        return;
    QWidget* view = host.browser->View();
    view->hide();
    if (host.hosted && view->windowHandle())
        view->windowHandle()->setParent(nullptr);
    host.hosted = false;
}

} // namespace
} // namespace plat::qt

using plat::qt::AxHost;
using plat::qt::HostOf;
using plat::qt::Hosts;

BOOL AtlAxWinInit() {
    static bool registered = false;
    if (registered)
        return TRUE;
    if (!plat::QtDisplayRunning())
        return FALSE;
    // The engine will not start as root with its sandbox on. Only then is it switched off, and
    // only when the user has not chosen otherwise; this must happen before the engine starts.
    if (geteuid() == 0 && !std::getenv("QTWEBENGINE_DISABLE_SANDBOX"))
        setenv("QTWEBENGINE_DISABLE_SANDBOX", "1", 1);
    WNDCLASSW wc{};
    wc.style = CS_DBLCLKS;
    wc.lpfnWndProc = &AtlAxWindowProc;
    wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    wc.hbrBackground = reinterpret_cast<HBRUSH>(static_cast<uintptr_t>(COLOR_WINDOW + 1));
    wc.lpszClassName = CAxWindowClassName;
    registered = RegisterClassW(&wc) != 0;
    return registered ? TRUE : FALSE;
}

LRESULT CALLBACK AtlAxWindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_CREATE) {
        const auto* cs = reinterpret_cast<const CREATESTRUCTW*>(lParam);
        auto host = std::make_unique<AxHost>();
        // The browser needs the Qt display; without it the host stays empty.
        if (cs->lpszName && *cs->lpszName && plat::QtDisplayRunning()) {
            host->browser = std::make_unique<plat::qt::WebBrowser>();
            host->browser->Navigate(cs->lpszName);
        }
        Hosts()[hwnd] = std::move(host);
        const LRESULT result = DefWindowProcW(hwnd, message, wParam, lParam);
        if (AxHost* h = HostOf(hwnd))
            Place(hwnd, *h);
        return result;
    }
    AxHost* host = HostOf(hwnd);
    if (!host)
        return DefWindowProcW(hwnd, message, wParam, lParam);
    switch (message) {
    case WM_DESTROY:
        Unplace(*host);
        host->browser.reset();
        host->SetExternalUIHandler(nullptr);
        break;
    case WM_NCDESTROY:
        Hosts().erase(hwnd);
        return DefWindowProcW(hwnd, message, wParam, lParam);
    case WM_SETFOCUS:
        if (host->browser)
            host->browser->FocusDocument();
        return 0;
    case WM_FORWARDMSG:
        // The engine translates its own keys; nothing is left to translate here.
        return 0;
    default:
        break;
    }
    const LRESULT result = DefWindowProcW(hwnd, message, wParam, lParam);
    if (message != WM_DESTROY)
        if (AxHost* h = HostOf(hwnd))
            Place(hwnd, *h);
    return result;
}

IWebBrowser2* AtlAxGetBrowser(HWND hwnd) {
    AxHost* host = HostOf(hwnd);
    return host ? host->browser.get() : nullptr;
}

IAxWinAmbientDispatch* AtlAxGetHost(HWND hwnd) {
    return HostOf(hwnd);
}

IAxWinHostWindow* AtlAxGetHostWindow(HWND hwnd) {
    return HostOf(hwnd);
}

namespace plat {

QWidget* WebViewOf(HWND hwnd) {
    IWebBrowser2* browser = AtlAxGetBrowser(hwnd);
    return browser ? static_cast<qt::WebBrowser*>(browser)->View() : nullptr;
}

} // namespace plat
