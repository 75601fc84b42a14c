// The browser control over a QWebEngineView: the IWebBrowser2-shaped operations, the events of
// the page turned into DWebBrowserEvents2 calls, new windows refused and the network limited to
// the allowed hosts.
//
// Starting the engine blocks the GUI thread for a long moment (hundreds of milliseconds at the
// process's first browser, with loading its library), so the engine's objects are made by
// Start, which the host calls when its window is first shown. Until then the browser keeps what
// it was asked (the page to open, the scroll bars, the context menu) and has no document:
// scripts fail as while a page loads.
#pragma once

#include <platform/web_browser.h>

#include <QObject>
#include <QUrl>

#include <memory>

class QWidget;

namespace plat::qt {

class WebEngine;

class WebBrowser final : public QObject, public IWebBrowser2 {
public:
    WebBrowser();
    ~WebBrowser() override;

    // Loads the engine, makes its profile, page and view and opens the page asked for so far.
    // Once; a browser whose engine cannot be loaded stays without a document.
    void Start();
    bool Started() const { return m_engine != nullptr; }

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

    // The engine's view (a QWebEngineView); null until Start.
    QWidget* View() const;
    void SetScrollBars(bool show);
    void SetContextMenu(bool allow);

    // From the page.
    bool AllowNavigation(const QUrl& url, bool topLevel);
    void NewWindow(const QUrl& url);
    const std::vector<std::wstring>& AllowedHosts() const { return m_allowedHosts; }
    void OnLoadStarted();
    void OnLoadFinished();
    void OnTitleChanged(const QString& title);
    void OnLinkHovered(const QString& url);

private:
    void ReportCommandState();

    std::unique_ptr<WebEngine> m_engine;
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
