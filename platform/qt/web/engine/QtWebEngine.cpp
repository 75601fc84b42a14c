// The engine's objects of one browser over Qt WebEngine: an off-the-record profile, a page that
// asks the browser about navigations and refuses new windows, a request interceptor that keeps
// the network to the allowed hosts, and the view.

#include "../WebBrowser.h"
#include "../WebEngine.h"

#include <QWebEngineHistory>
#include <QWebEngineNewWindowRequest>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineSettings>
#include <QWebEngineUrlRequestInterceptor>
#include <QWebEngineView>

namespace plat::qt {
namespace {

// Blocks every network request that does not go to an allowed host.
class HostInterceptor final : public QWebEngineUrlRequestInterceptor {
public:
    // The browser is held by reference, so it must outlive the interceptor, and each request is
    // checked against the host list as it stands at that moment.
    explicit HostInterceptor(const WebBrowser& browser) : m_browser(browser) {}
    void interceptRequest(QWebEngineUrlRequestInfo& info) override {
        if (!plat::WebRequestAllowed(info.requestUrl().toString().toStdWString(),
                                     m_browser.AllowedHosts()))
            info.block(true);
    }

private:
    const WebBrowser& m_browser;
};

class WebPage final : public QWebEnginePage {
public:
    WebPage(QWebEngineProfile* profile, WebBrowser& browser)
        : QWebEnginePage(profile), m_browser(browser) {}

protected:
    // Returning false makes the engine drop the navigation. The decision is the browser's, which
    // is also told whether the main frame or a frame inside the page is to move.
    bool acceptNavigationRequest(const QUrl& url, NavigationType, bool isMainFrame) override {
        return m_browser.AllowNavigation(url, isMainFrame);
    }
    // With a null page the engine has nowhere to put a new window. The browser hears of the wanted
    // address through newWindowRequested, connected in the QtWebEngine constructor.
    QWebEnginePage* createWindow(WebWindowType) override { return nullptr; }
    // Silent: script messages and errors go nowhere.
    void javaScriptConsoleMessage(JavaScriptConsoleMessageLevel, const QString&, int,
                                  const QString&) override {}

private:
    WebBrowser& m_browser;
};

class QtWebEngine final : public WebEngine {
public:
    explicit QtWebEngine(WebBrowser& browser)
        : m_profile(std::make_unique<QWebEngineProfile>()),
          m_interceptor(std::make_unique<HostInterceptor>(browser)),
          m_page(std::make_unique<WebPage>(m_profile.get(), browser)),
          m_view(std::make_unique<QWebEngineView>()) {
        // The page does not take ownership, hence the member that keeps the interceptor alive. It
        // is set before Load can be called, so the first page's requests already pass through it.
        m_page->setUrlRequestInterceptor(m_interceptor.get());
        // Lets a page opened from a local file fetch from remote addresses. Such requests still go
        // through the interceptor, which has the last word on the host.
        m_page->settings()->setAttribute(QWebEngineSettings::LocalContentCanAccessRemoteUrls, true);
        m_view->setPage(m_page.get());
        WebPage* page = m_page.get();
        // The browser is the context object of the connections, so Qt drops them when either it or
        // the page is destroyed.
        QObject::connect(page, &QWebEnginePage::loadStarted, &browser,
                         [&browser] { browser.OnLoadStarted(); });
        // The success flag is dropped here: a load that failed reaches the browser as finished
        // too.
        QObject::connect(page, &QWebEnginePage::loadFinished, &browser,
                         [&browser](bool) { browser.OnLoadFinished(); });
        QObject::connect(page, &QWebEnginePage::titleChanged, &browser,
                         [&browser](const QString& title) { browser.OnTitleChanged(title); });
        QObject::connect(page, &QWebEnginePage::linkHovered, &browser,
                         [&browser](const QString& url) { browser.OnLinkHovered(url); });
        QObject::connect(page, &QWebEnginePage::newWindowRequested, &browser,
                         [&browser](QWebEngineNewWindowRequest& request) {
                             // Only the address is passed on. The request is not given a page to
                             // open in, so the signal itself opens nothing.
                             browser.NewWindow(request.requestedUrl());
                         });
    }
    ~QtWebEngine() override {
        // The view before its page (which it does not own), the page before its profile.
        m_view.reset();
        m_page.reset();
        // The interceptor goes after the page, which holds a plain pointer to it.
        m_interceptor.reset();
        m_profile.reset();
    }

    void Load(const QUrl& url) override { m_page->setUrl(url); }
    void Reload() override { m_page->triggerAction(QWebEnginePage::Reload); }
    QUrl Url() const override { return m_page->url(); }
    // Returns before the script has run. The answer comes later through `done`, or as an invalid
    // QVariant when the page is deleted first, so `done` must not use the page or the view.
    void RunScript(const QString& source, std::function<void(const QVariant&)> done) override {
        m_page->runJavaScript(source, std::move(done));
    }
    // Lent to the caller; this object deletes the view.
    QWidget* View() const override { return m_view.get(); }
    void SetScrollBars(bool show) override {
        m_page->settings()->setAttribute(QWebEngineSettings::ShowScrollBars, show);
    }
    void SetContextMenu(bool allow) override {
        // NoContextMenu leaves the request to the parent widget, so a host can still show a menu
        // of its own.
        m_view->setContextMenuPolicy(allow ? Qt::DefaultContextMenu : Qt::NoContextMenu);
    }
    bool CanGoBack() const override { return m_page->history()->canGoBack(); }
    bool CanGoForward() const override { return m_page->history()->canGoForward(); }

private:
    // Members are initialised in this order whatever the constructor's list says: the page needs
    // the profile to exist already.
    std::unique_ptr<QWebEngineProfile> m_profile;
    std::unique_ptr<HostInterceptor> m_interceptor;
    std::unique_ptr<WebPage> m_page;
    std::unique_ptr<QWebEngineView> m_view;
};

} // namespace
} // namespace plat::qt

// The C linkage keeps the name unmangled and the visibility exports it, so that dlsym finds it
// under the exact string the loader uses. The caller owns the returned object; MakeWebEngine puts
// it in a unique_ptr.
extern "C" __attribute__((visibility("default"))) plat::qt::WebEngine*
QelMakeWebEngine(plat::qt::WebBrowser* browser) {
    return browser ? new plat::qt::QtWebEngine(*browser) : nullptr;
}
