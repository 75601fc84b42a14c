// The web browser control and the window that hosts it, in the shape of the ActiveX host's
// ("AtlAxWin90") and the WebBrowser control's interfaces, over Qt WebEngine (library
// platform_qtweb; the Qt display must be running).
//
// AtlAxWinInit registers the host window class. A host window created with a text makes the
// browser and navigates it to that text ("about:blank" shows an empty page); a class that
// superclasses the host passes what it does not handle to AtlAxWindowProc. The browser lives
// until the host window is destroyed.
//
// What differs from the system's control:
// - Script runs asynchronously. InvokeScript sends a call of a page function and returns; the
//   answer comes later, on the GUI thread, to a callback. The name and every argument travel as
//   JSON values, never as script text. A call made while no document is loaded fails at once.
// - The browser opens no new windows (NewWindow3 is reported, the window never opens).
// - Nothing is fetched from the network except from the hosts named by put_AllowedHosts (none by
//   default): every other http/https/ws request, navigation or resource, is blocked.
// - Events reach one sink per browser (Advise); a frame's NavigateComplete2 and DocumentComplete
//   are not reported (the engine reports loads of the top-level document only).
//
// Running as root, the engine refuses to start with its sandbox on; AtlAxWinInit turns it off
// (QTWEBENGINE_DISABLE_SANDBOX=1) only for a process that runs as root, before the engine starts.
#pragma once

#include <platform/stream.h>
#include <platform/types.h>

#include <functional>
#include <string>
#include <vector>

class QWidget;

using VARIANT_BOOL = SHORT;
#define VARIANT_TRUE static_cast<VARIANT_BOOL>(-1)
#define VARIANT_FALSE static_cast<VARIANT_BOOL>(0)

#ifndef E_NOTIMPL
#define E_NOTIMPL static_cast<HRESULT>(0x80004001u)
#endif

// The host window class.
#define CAxWindowClassName L"AtlAxWin90"
// Sent to a host window so the control can translate its accelerators (lParam: the MSG).
#define WM_FORWARDMSG 0x037F

// DWebBrowserEvents2 dispatch ids.
#define DISPID_STATUSTEXTCHANGE 102
#define DISPID_COMMANDSTATECHANGE 105
#define DISPID_TITLECHANGE 113
#define DISPID_BEFORENAVIGATE2 250
#define DISPID_NAVIGATECOMPLETE2 252
#define DISPID_DOCUMENTCOMPLETE 259
#define DISPID_NEWWINDOW3 273

// CommandStateChange commands.
#define CSC_NAVIGATEFORWARD 1
#define CSC_NAVIGATEBACK 2

// DocHostFlags the browser honours.
#define DOCHOSTUIFLAG_NO3DBORDER 0x00000004u
#define DOCHOSTUIFLAG_SCROLL_NO 0x00000008u
#define DOCHOSTUIFLAG_THEME 0x00040000u

// The browser's events (DWebBrowserEvents2), raised on the GUI thread. `topLevel`: the event is
// about the browser's own document, not a frame inside it.
class DWebBrowserEvents2 {
public:
    // Before a navigation; setting *cancel to VARIANT_TRUE stops it.
    virtual void BeforeNavigate2(const wchar_t* url, bool topLevel, VARIANT_BOOL* cancel) = 0;
    // The page asked for a new window; it never opens here, whatever *cancel says.
    virtual void NewWindow3(const wchar_t* url, VARIANT_BOOL* cancel) = 0;
    virtual void NavigateComplete2(const wchar_t* url, bool topLevel) = 0;
    virtual void DocumentComplete(const wchar_t* url, bool topLevel) = 0;
    virtual void TitleChange(const wchar_t* title) = 0;
    virtual void CommandStateChange(LONG command, VARIANT_BOOL enable) = 0;
    virtual void StatusTextChange(const wchar_t* text) = 0;

protected:
    ~DWebBrowserEvents2() = default;
};

// The answer of a page function: `invoked` false when the page had no such function or it threw;
// `json` its return value as JSON ("null" for undefined).
struct ScriptAnswer {
    bool invoked = false;
    std::string json;
};
using ScriptCallback = std::function<void(const ScriptAnswer&)>;

// The control (IWebBrowser2, with the document's script and focus folded in).
class IWebBrowser2 {
public:
    // An absolute URL ("about:blank", "file:///...", "https://...") or an absolute file path.
    virtual HRESULT Navigate(const wchar_t* url) = 0;
    virtual HRESULT Refresh() = 0;
    // Silent: no dialogs for script errors (the engine shows none anyway).
    virtual HRESULT put_Silent(VARIANT_BOOL silent) = 0;
    virtual HRESULT get_Silent(VARIANT_BOOL* silent) = 0;
    virtual HRESULT get_LocationURL(std::wstring* url) = 0;
    // Calls the page's global function `name` with text arguments. E_FAIL, and `done` is never
    // called, while no document is loaded; otherwise S_OK and `done` (may be empty) gets the
    // answer later, unless the browser is destroyed first.
    virtual HRESULT InvokeScript(const wchar_t* name, const std::vector<std::wstring>& args,
                                 ScriptCallback done) = 0;
    // The document window takes the keyboard focus (IHTMLWindow2::focus).
    virtual HRESULT FocusDocument() = 0;
    // One sink; null detaches it.
    virtual HRESULT Advise(DWebBrowserEvents2* sink) = 0;
    // Host names (exact, case-insensitive) the browser may reach over the network.
    virtual HRESULT put_AllowedHosts(const std::vector<std::wstring>& hosts) = 0;

protected:
    ~IWebBrowser2() = default;
};

// The host's ambient properties (IAxWinAmbientDispatch, what the browser uses of them).
class IAxWinAmbientDispatch {
public:
    virtual HRESULT put_DocHostFlags(DWORD flags) = 0;
    virtual HRESULT get_DocHostFlags(DWORD* flags) = 0;
    virtual HRESULT put_AllowContextMenu(VARIANT_BOOL allow) = 0;
    virtual HRESULT get_AllowContextMenu(VARIANT_BOOL* allow) = 0;

protected:
    ~IAxWinAmbientDispatch() = default;
};

// A document host UI handler (IDocHostUIHandlerDispatch, what the browser asks of it), installed
// into a host window with IAxWinHostWindow::SetExternalUIHandler. Reference counted: the host
// holds a reference while the handler is installed.
class IDocHostUIHandlerDispatch {
public:
    virtual ULONG AddRef() = 0;
    virtual ULONG Release() = 0;
    // S_OK with the DOCHOSTUIFLAG_* flags (and double-click flags) documents are shown with; any
    // other answer leaves the host's ambient DocHostFlags in force.
    virtual HRESULT GetHostInfo(DWORD* flags, DWORD* doubleClickFlags) = 0;

protected:
    ~IDocHostUIHandlerDispatch() = default;
};

// The host window's own interface (IAxWinHostWindow, what is used of it).
class IAxWinHostWindow {
public:
    // Installs `handler` (null: none), releasing the one installed before.
    virtual HRESULT SetExternalUIHandler(IDocHostUIHandlerDispatch* handler) = 0;

protected:
    ~IAxWinHostWindow() = default;
};

// Registers the host window class (once; GUI thread, Qt display running). FALSE without a display.
BOOL AtlAxWinInit();
// The host class's window procedure, for classes that superclass it.
LRESULT CALLBACK AtlAxWindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
// The browser of a host window, or null (no host, or created with an empty text). Owned by the
// host window; valid until it is destroyed.
IWebBrowser2* AtlAxGetBrowser(HWND host);
IAxWinAmbientDispatch* AtlAxGetHost(HWND host);
// The host window interface of a host window, or null.
IAxWinHostWindow* AtlAxGetHostWindow(HWND host);

namespace plat {

// Whether the browser may fetch `url` given the allowed hosts: local schemes (file, about, data,
// blob, qrc) always; http, https, ws and wss only to an allowed host; anything else never.
bool WebRequestAllowed(const std::wstring& url, const std::vector<std::wstring>& allowedHosts);
// The Qt widget that shows a host's page (a QWebEngineView), or null: for tests that read or
// grab the page.
QWidget* WebViewOf(HWND host);

} // namespace plat
