/*
 * Puts a browser interface over a web engine that may start much later than the object is made.
 * Until Start succeeds, the address and the view settings are kept in members, and Start hands
 * them to the engine. After that, calls go down to the engine, while its load, title, link and
 * navigation reports come back up and are passed to the sink, if one is set. m_documentReady ties
 * the two directions together: it is false from a navigation until the load finishes, and scripts
 * are refused meanwhile.
 */
#include "WebBrowser.h"

#include "WebEngine.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonValue>
#include <QWidget>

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

// Gives the value as a JSON literal that can stand in script source. A string abc is written as
// ["abc"] and comes back as "abc", with quotes and backslashes inside it already escaped.
QString JsonValueText(const QJsonValue& value) {
    // A one-element array is the simplest container QJsonDocument writes; strip its brackets.
    QString text =
        QString::fromUtf8(QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact));
    return text.mid(1, text.size() - 2);
}

} // namespace

WebBrowser::WebBrowser() = default;

void WebBrowser::Start() {
    if (Started())
        return;
    m_engine = MakeWebEngine(*this);
    // Without an engine the pending address stays, so a later Start can try again.
    if (!m_engine)
        return;
    // The settings go in before the load, so that the first page already opens with them.
    m_engine->SetScrollBars(m_scrollBars);
    m_engine->SetContextMenu(m_contextMenu);
    if (!m_pendingUrl.isEmpty()) {
        m_documentReady = false;
        m_engine->Load(m_pendingUrl);
        m_pendingUrl.clear();
    }
}

WebBrowser::~WebBrowser() {
    *m_alive = false;
    // Cleared before the engine is destroyed, so that a report made during its teardown finds no
    // sink.
    m_sink = nullptr;
    m_engine.reset();
}

QWidget* WebBrowser::View() const {
    return m_engine ? m_engine->View() : nullptr;
}

void WebBrowser::OnLoadStarted() {
    m_documentReady = false;
}

// The engine tells of a finished load, not of the moment the navigation committed: both events
// come then, one each per load (the URL need not have changed).
void WebBrowser::OnLoadFinished() {
    // A failed load leaves the engine's error page, a document without our functions.
    m_documentReady = true;
    // Taken once, so both events name the same address even if the sink navigates from within the
    // first.
    const std::wstring url = FromQt(m_engine->Url().toString());
    if (m_sink)
        m_sink->NavigateComplete2(url.c_str(), true);
    ReportCommandState();
    // Tested again because the sink may have withdrawn itself with Advise(nullptr) during the
    // earlier events.
    if (m_sink)
        m_sink->DocumentComplete(url.c_str(), true);
}

void WebBrowser::OnTitleChanged(const QString& title) {
    // The text is a temporary that dies when the call returns, so a sink that wants to keep it
    // must copy it.
    if (m_sink)
        m_sink->TitleChange(FromQt(title).c_str());
}

void WebBrowser::OnLinkHovered(const QString& url) {
    if (m_sink)
        m_sink->StatusTextChange(FromQt(url).c_str());
}

HRESULT WebBrowser::Navigate(const wchar_t* url) {
    if (!url || !*url)
        return E_INVALIDARG;
    const QString text = QString::fromWCharArray(url);
    const QUrl target =
        text.startsWith('/') ? QUrl::fromLocalFile(text) : QUrl(text, QUrl::StrictMode);
    if (!target.isValid() || target.isRelative())
        return E_INVALIDARG;
    // Cleared only after the address has been accepted, so a refused one leaves the current page
    // open to scripts. Not waiting for OnLoadStarted keeps a script call made right after this one
    // from reaching the old page.
    m_documentReady = false;
    if (!Started()) {
        m_pendingUrl = target; // opened by Start
        return S_OK;
    }
    m_engine->Load(target);
    return S_OK;
}

HRESULT WebBrowser::Refresh() {
    if (!Started())
        return S_OK; // the page asked for opens when the engine starts
    m_documentReady = false;
    m_engine->Reload();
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

// Before the start this answers the address waiting to be opened, which is empty if there is none.
HRESULT WebBrowser::get_LocationURL(std::wstring* url) {
    if (!url)
        return E_INVALIDARG;
    *url = FromQt(Started() ? m_engine->Url().toString() : m_pendingUrl.toString());
    return S_OK;
}

// S_OK means only that the script was handed to the engine. Whether the function existed and ran
// without throwing is told later, through the callback's answer.
HRESULT WebBrowser::InvokeScript(const wchar_t* name, const std::vector<std::wstring>& args,
                                 ScriptCallback done) {
    if (!name || !m_documentReady)
        return E_FAIL;
    QJsonArray list;
    for (const auto& arg : args)
        list.append(QString::fromStdWString(arg));
    // Both values are filled in by one arg call: with two chained calls, a %2 inside the name
    // would itself be replaced by the arguments.
    const QString source =
        QString::fromLatin1(kCallTemplate)
            .arg(JsonValueText(QString::fromWCharArray(name)), JsonValueText(list));
    // The engine may answer while this object is being destroyed or after it has gone. The flag
    // covers both: it is set to false first in the destructor, and the weak pointer no longer
    // locks once the flag is freed.
    std::weak_ptr<bool> alive = m_alive;
    m_engine->RunScript(source, [alive, done = std::move(done)](const QVariant& value) {
        auto live = alive.lock();
        if (!live || !*live || !done)
            return;
        ScriptAnswer answer;
        const QVariantList pair = value.toList();
        // A result of another shape, such as an empty one, leaves invoked false, and the callback
        // still runs. For a function returning 3 the pair is [true, "3"] and json becomes 3; a
        // returned string keeps its JSON quotes.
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
    m_engine->View()->setFocus(Qt::OtherFocusReason);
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

// Remembered as well as applied, so that a choice made before the start reaches the engine in
// Start.
void WebBrowser::SetScrollBars(bool show) {
    m_scrollBars = show;
    if (Started())
        m_engine->SetScrollBars(show);
}

void WebBrowser::SetContextMenu(bool allow) {
    m_contextMenu = allow;
    if (Started())
        m_engine->SetContextMenu(allow);
}

// The sink is asked first and can only narrow the choice: an address it lets through must still
// pass the host list. It therefore also hears of addresses that are then refused.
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

// Tells the sink only of changes: if back goes from false to true and forward stays false, one
// event is sent. It uses the engine unchecked, so it may run only after the start.
void WebBrowser::ReportCommandState() {
    const bool back = m_engine->CanGoBack();
    const bool forward = m_engine->CanGoForward();
    if (m_sink && back != m_canGoBack)
        m_sink->CommandStateChange(CSC_NAVIGATEBACK, back ? VARIANT_TRUE : VARIANT_FALSE);
    if (m_sink && forward != m_canGoForward)
        m_sink->CommandStateChange(CSC_NAVIGATEFORWARD, forward ? VARIANT_TRUE : VARIANT_FALSE);
    m_canGoBack = back;
    m_canGoForward = forward;
}

} // namespace plat::qt
