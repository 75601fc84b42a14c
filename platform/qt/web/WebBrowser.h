// The browser control over a QWebEngineView: the IWebBrowser2-shaped operations, the events of
// the page turned into DWebBrowserEvents2 calls, new windows refused and the network limited to
// the allowed hosts.
//
// Starting the engine blocks the GUI thread for a long moment (hundreds of milliseconds at the
// process's first browser), so the engine's objects are made by Start, which the host calls once
// the display has settled. Until then the browser keeps what it was asked (the page to open, the
// scroll bars, the context menu) and has no document: scripts fail as while a page loads.
#pragma once

#include <platform/web_browser.h>

#include <QObject>
#include <QUrl>

#include <memory>

class QWebEngineProfile;
class QWebEngineView;

namespace plat::qt {

class WebPage;
class HostInterceptor;

class WebBrowser final : public QObject, public IWebBrowser2 {
public:
    WebBrowser();
    ~WebBrowser() override;

    // Makes the engine's profile, page and view and opens the page asked for so far. Once.
    void Start();
    bool Started() const { return m_page != nullptr; }

    HRESULT Navigate(const wchar_t* url) override;
    HRESULT Refresh() override;
    HRESULT put_Silent(VARIANT_BOOL silent) override;
    HRESULT get_Silent(VARIANT_BOOL* silent) override;
    HRESULT get_LocationURL(std::wstring* url) override;
    HRESULT InvokeScript(const wchar_t* name, const std::vector<std::wstring>& args,
                         ScriptCallback done) override;
    HRESULT FocusDocument() override;
    HRESULT Advise(DWebBrowserEvents2* sink) override;
    HRESULT put_AllowedHosts(const std::vector<std::wstring>& hosts) override;

    // Null until Start.
    QWebEngineView* View() const { return m_view.get(); }
    void SetScrollBars(bool show);
    void SetContextMenu(bool allow);

    // From the page.
    bool AllowNavigation(const QUrl& url, bool topLevel);
    void NewWindow(const QUrl& url);
    const std::vector<std::wstring>& AllowedHosts() const { return m_allowedHosts; }

private:
    void ReportCommandState();

    std::unique_ptr<QWebEngineProfile> m_profile;
    std::unique_ptr<HostInterceptor> m_interceptor;
    std::unique_ptr<WebPage> m_page;
    std::unique_ptr<QWebEngineView> m_view;
    DWebBrowserEvents2* m_sink = nullptr;
    std::vector<std::wstring> m_allowedHosts;
    // Cleared when the browser goes, so that answers still on their way are dropped.
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
    bool m_documentReady = false;
    // What was asked before Start.
    QUrl m_pendingUrl;
    bool m_scrollBars = true;
    bool m_contextMenu = true;
    bool m_canGoBack = false;
    bool m_canGoForward = false;
    VARIANT_BOOL m_silent = VARIANT_FALSE;
};

} // namespace plat::qt
