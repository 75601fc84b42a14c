// A real child window that hosts the web browser control: it creates the control from its window
// text ("about:blank"), keeps it quiet (silent, no 3-D border, optional scroll bars, optional
// context menu), reports the control's events to its parent as WM_NOTIFY (MAPNMHDR, codes
// MAPN_*), takes part in its host window's message filtering and gives the page the keyboard
// focus after loads. The base of the map window (CWebMapWnd).
//
// The window class superclasses the browser host class ("AtlAxWin90", AtlAxWinInit must have
// run): what the message map leaves unhandled goes to the host's window procedure.
#pragma once

#include "player/map/BrowserPropertySet.h"

#include <ui/core/resources/DxMessageFilter.h>
#include <ui/host/DxRealWnd.h>

#include <platform/dialogs.h>
#include <platform/user.h>
#include <platform/web_browser.h>

// Notification codes (WM_NOTIFY to the parent, wParam = the window's control id).
#define MAPN_BEFORENAVIGATE 100
#define MAPN_NEWWINDOW 101
#define MAPN_DOCUMENTCOMPLETE 102
#define MAPN_BROWSERDESTROY 103
#define MAPN_BROWSERCREATE 104
#define MAPN_TITLECHANGE 105
#define MAPN_NAVIGATECOMPLETE 106

// DocHostFlags the window gives its host: no 3-D border, themed; no scroll bars on request.
inline constexpr DWORD kMapDocHostFlags = DOCHOSTUIFLAG_NO3DBORDER | DOCHOSTUIFLAG_THEME;

struct MAPNMHDR {
    NMHDR hdr;
    const wchar_t* text;   // URL or title; null where none
    IWebBrowser2* browser; // null for MAPN_TITLECHANGE
    VARIANT_BOOL cancel;   // 0 when sent; the answer for MAPN_BEFORENAVIGATE and MAPN_NEWWINDOW
};

class CMapWnd : public ZeDiruvu::CDxRealWndObject,
                public CBrowserPropertySet,
                public ZeDiruvu::CDxMessageFilter,
                private DWebBrowserEvents2 {
public:
    CMapWnd() = default;
    // Destroys the window when it still exists.
    ~CMapWnd() override;
    CMapWnd(const CMapWnd&) = delete;
    CMapWnd& operator=(const CMapWnd&) = delete;

    // A child window of `parent`; its text names the first page ("about:blank"). Null on failure.
    HWND Create(HWND parent, const RECT& rect, LPCWSTR text, DWORD style, DWORD exStyle = 0,
                UINT id = 0);

    BOOL Navigate(const wchar_t* url);
    void Refresh();
    IWebBrowser2* GetBrowser() const;
    void FocusDocument();

    BOOL PreTranslateMessage(MSG* msg) override;

    BOOL CanGoBack() const { return m_canGoBack; }
    BOOL CanGoForward() const { return m_canGoForward; }
    HWND m_hWnd = nullptr;

protected:
    // The message map: true when handled, with `result` its answer. Unhandled messages go to the
    // browser host's procedure.
    virtual BOOL ProcessWindowMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam,
                                      LRESULT& result);
    LRESULT DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam);
    void SetMsgHandled(BOOL handled) { m_msgHandled = handled; }

    // -1 when the host's creation failed.
    LRESULT OnCreate(UINT message, WPARAM wParam, LPARAM lParam);
    void OnDestroy();
    // The window or one of its descendants.
    BOOL IsSelfOrDescendant(HWND hwnd) const;

private:
    static LRESULT CALLBACK WindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
    static LPCWSTR ClassName();
    // Sends a notification; answers the record's cancel field after the call.
    VARIANT_BOOL Notify(UINT code, const wchar_t* text, IWebBrowser2* browser);

    void BeforeNavigate2(const wchar_t* url, bool topLevel, VARIANT_BOOL* cancel) override;
    void NewWindow3(const wchar_t* url, VARIANT_BOOL* cancel) override;
    void NavigateComplete2(const wchar_t* url, bool topLevel) override;
    void DocumentComplete(const wchar_t* url, bool topLevel) override;
    void TitleChange(const wchar_t* title) override;
    void CommandStateChange(LONG command, VARIANT_BOOL enable) override;
    void StatusTextChange(const wchar_t*) override {}

    BOOL m_msgHandled = FALSE;
    BOOL m_canGoBack = FALSE;
    BOOL m_canGoForward = FALSE;
};
