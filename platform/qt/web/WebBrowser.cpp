#include "WebBrowser.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonValue>
#include <QWebEngineHistory>
#include <QWebEngineNewWindowRequest>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineSettings>
#include <QWebEngineUrlRequestInterceptor>
#include <QWebEngineView>

namespace plat::qt {

namespace {

std::wstring FromQt(const QString& text) {
    return text.toStdWString();
}

// Calls a global function of the page with its arguments as JSON values and answers
// [invoked, JSON of the result]. The name and the arguments are data, never script text.
constexpr char kCallTemplate[] = "(function (n, a) {"
                                 "  var f = window[n];"
                                 "  if (typeof f !== 'function') return [false, null];"
                                 "  try { var r = f.apply(window, a); var j = JSON.stringify(r);"
                                 "        return [true, j === undefined ? 'null' : j]; }"
                                 "  catch (e) { return [false, null]; }"
                                 "})(%1, %2)";

QString JsonValueText(const QJsonValue& value) {
    // A one-element array is the simplest container QJsonDocument writes; strip its brackets.
    QString text =
        QString::fromUtf8(QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact));
    return text.mid(1, text.size() - 2);
}

} // namespace

// Blocks every network request that does not go to an allowed host.
class HostInterceptor final : public QWebEngineUrlRequestInterceptor {
public:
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
    bool acceptNavigationRequest(const QUrl& url, NavigationType, bool isMainFrame) override {
        return m_browser.AllowNavigation(url, isMainFrame);
    }
    QWebEnginePage* createWindow(WebWindowType) override { return nullptr; }
    // Silent: script messages and errors go nowhere.
    void javaScriptConsoleMessage(JavaScriptConsoleMessageLevel, const QString&, int,
                                  const QString&) override {}

private:
    WebBrowser& m_browser;
};

WebBrowser::WebBrowser() = default;

void WebBrowser::Start() {
    if (Started())
        return;
    m_profile = std::make_unique<QWebEngineProfile>();
    m_interceptor = std::make_unique<HostInterceptor>(*this);
    m_page = std::make_unique<WebPage>(m_profile.get(), *this);
    m_view = std::make_unique<QWebEngineView>();
    m_page->setUrlRequestInterceptor(m_interceptor.get());
    QWebEngineSettings* settings = m_page->settings();
    settings->setAttribute(QWebEngineSettings::LocalContentCanAccessRemoteUrls, true);
    settings->setAttribute(QWebEngineSettings::ShowScrollBars, m_scrollBars);
    m_view->setPage(m_page.get());
    m_view->setContextMenuPolicy(m_contextMenu ? Qt::DefaultContextMenu : Qt::NoContextMenu);

    connect(m_page.get(), &QWebEnginePage::loadStarted, this, [this] { m_documentReady = false; });
    // The engine tells of a finished load, not of the moment the navigation committed: both
    // events come then, one each per load (the URL need not have changed).
    connect(m_page.get(), &QWebEnginePage::loadFinished, this, [this](bool) {
        // A failed load leaves the engine's error page, a document without our functions.
        m_documentReady = true;
        const std::wstring url = FromQt(m_page->url().toString());
        if (m_sink)
            m_sink->NavigateComplete2(url.c_str(), true);
        ReportCommandState();
        if (m_sink)
            m_sink->DocumentComplete(url.c_str(), true);
    });
    connect(m_page.get(), &QWebEnginePage::titleChanged, this, [this](const QString& title) {
        if (m_sink)
            m_sink->TitleChange(FromQt(title).c_str());
    });
    connect(m_page.get(), &QWebEnginePage::linkHovered, this, [this](const QString& url) {
        if (m_sink)
            m_sink->StatusTextChange(FromQt(url).c_str());
    });
    connect(m_page.get(), &QWebEnginePage::newWindowRequested, this,
            [this](QWebEngineNewWindowRequest& request) { NewWindow(request.requestedUrl()); });
    if (!m_pendingUrl.isEmpty()) {
        m_documentReady = false;
        m_page->setUrl(m_pendingUrl);
        m_pendingUrl.clear();
    }
}

WebBrowser::~WebBrowser() {
    *m_alive = false;
    m_sink = nullptr;
    // The view before its page (which it does not own), the page before its profile.
    m_view.reset();
    m_page.reset();
    m_interceptor.reset();
    m_profile.reset();
}

HRESULT WebBrowser::Navigate(const wchar_t* url) {
    if (!url || !*url)
        return E_INVALIDARG;
    const QString text = QString::fromWCharArray(url);
    const QUrl target =
        text.startsWith('/') ? QUrl::fromLocalFile(text) : QUrl(text, QUrl::StrictMode);
    if (!target.isValid() || target.isRelative())
        return E_INVALIDARG;
    m_documentReady = false;
    if (!Started()) {
        m_pendingUrl = target; // opened by Start
        return S_OK;
    }
    m_page->setUrl(target);
    return S_OK;
}

HRESULT WebBrowser::Refresh() {
    if (!Started())
        return S_OK; // the page asked for opens when the engine starts
    m_documentReady = false;
    m_page->triggerAction(QWebEnginePage::Reload);
    return S_OK;
}

HRESULT WebBrowser::put_Silent(VARIANT_BOOL silent) {
    m_silent = silent ? VARIANT_TRUE : VARIANT_FALSE;
    return S_OK;
}

HRESULT WebBrowser::get_Silent(VARIANT_BOOL* silent) {
    if (!silent)
        return E_INVALIDARG;
    *silent = m_silent;
    return S_OK;
}

HRESULT WebBrowser::get_LocationURL(std::wstring* url) {
    if (!url)
        return E_INVALIDARG;
    *url = FromQt(Started() ? m_page->url().toString() : m_pendingUrl.toString());
    return S_OK;
}

HRESULT WebBrowser::InvokeScript(const wchar_t* name, const std::vector<std::wstring>& args,
                                 ScriptCallback done) {
    if (!name || !m_documentReady)
        return E_FAIL;
    QJsonArray list;
    for (const auto& arg : args)
        list.append(QString::fromStdWString(arg));
    const QString source =
        QString::fromLatin1(kCallTemplate)
            .arg(JsonValueText(QString::fromWCharArray(name)), JsonValueText(list));
    std::weak_ptr<bool> alive = m_alive;
    m_page->runJavaScript(source, [alive, done = std::move(done)](const QVariant& value) {
        auto live = alive.lock();
        if (!live || !*live || !done)
            return;
        ScriptAnswer answer;
        const QVariantList pair = value.toList();
        if (pair.size() == 2 && pair[0].toBool()) {
            answer.invoked = true;
            answer.json = pair[1].toString().toStdString();
        }
        done(answer);
    });
    return S_OK;
}

HRESULT WebBrowser::FocusDocument() {
    if (!Started())
        return S_OK;
    m_view->setFocus(Qt::OtherFocusReason);
    return S_OK;
}

HRESULT WebBrowser::Advise(DWebBrowserEvents2* sink) {
    m_sink = sink;
    return S_OK;
}

HRESULT WebBrowser::put_AllowedHosts(const std::vector<std::wstring>& hosts) {
    m_allowedHosts = hosts;
    return S_OK;
}

void WebBrowser::SetScrollBars(bool show) {
    m_scrollBars = show;
    if (Started())
        m_page->settings()->setAttribute(QWebEngineSettings::ShowScrollBars, show);
}

void WebBrowser::SetContextMenu(bool allow) {
    m_contextMenu = allow;
    if (Started())
        m_view->setContextMenuPolicy(allow ? Qt::DefaultContextMenu : Qt::NoContextMenu);
}

bool WebBrowser::AllowNavigation(const QUrl& url, bool topLevel) {
    VARIANT_BOOL cancel = VARIANT_FALSE;
    if (m_sink)
        m_sink->BeforeNavigate2(FromQt(url.toString()).c_str(), topLevel, &cancel);
    if (cancel)
        return false;
    return plat::WebRequestAllowed(url.toString().toStdWString(), m_allowedHosts);
}

void WebBrowser::NewWindow(const QUrl& url) {
    // The cancel answer does not matter: no window opens.
    VARIANT_BOOL cancel = VARIANT_FALSE;
    if (m_sink)
        m_sink->NewWindow3(FromQt(url.toString()).c_str(), &cancel);
}

void WebBrowser::ReportCommandState() {
    const bool back = m_page->history()->canGoBack();
    const bool forward = m_page->history()->canGoForward();
    if (m_sink && back != m_canGoBack)
        m_sink->CommandStateChange(CSC_NAVIGATEBACK, back ? VARIANT_TRUE : VARIANT_FALSE);
    if (m_sink && forward != m_canGoForward)
        m_sink->CommandStateChange(CSC_NAVIGATEFORWARD, forward ? VARIANT_TRUE : VARIANT_FALSE);
    m_canGoBack = back;
    m_canGoForward = forward;
}

} // namespace plat::qt
