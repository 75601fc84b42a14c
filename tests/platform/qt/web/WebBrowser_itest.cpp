// The browser host window and its control on the web engine, offscreen: events of real page
// loads (a top-level document and a frame in it), cancelled navigations, new windows that never
// open, script calls whose arguments stay data, and the network allowance.
#include "platform/qt/qt_test_support.h"

#include <platform/text.h>
#include <platform/web_browser.h>

#include <QApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTest>
#include <QWebEngineSettings>
#include <QWebEngineView>

#include <filesystem>
#include <fstream>

namespace {

// Directory that holds the test pages. WebEnvironment::SetUp fills it once before the first test,
// and the tests build page paths from it, so it must not change while they run.
std::string g_pages;

// The stream is a temporary, so the file is flushed and closed when the statement ends, before a
// page load can read it.
void WritePage(const std::string& name, const std::string& html) {
    std::ofstream(g_pages + "/" + name) << html;
}

// GoogleTest runs SetUp once before the first test and TearDown once after the last, so all tests
// share one set of pages.
class WebEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
        // Chromium reads these flags when the engine starts, so they must be in the environment
        // before the first view exists. The last argument, 1, replaces a value that is already
        // set.
        setenv("QTWEBENGINE_CHROMIUM_FLAGS", "--disable-gpu --disable-logging", 1);
        qttest::EnsureDisplay();
        ASSERT_TRUE(AtlAxWinInit());
        // mkdtemp writes the final name over the X characters, so this has to be a writable array
        // and not a pointer to a literal.
        char dir[] = "/tmp/web-pages-XXXXXX";
        ASSERT_TRUE(mkdtemp(dir));
        g_pages = dir;
        // With a body margin of 0, the link covers x 0 to 300 and y 0 to 150 of the view, which is
        // what the click test aims at. The iframe supplies the frame load, and the four functions
        // cover a returned value, an exception, no return value and the current page path.
        WritePage("top.html",
                  "<!DOCTYPE html><html><head><title>Top</title></head><body style='margin:0'>"
                  "<a id='blank' href='other.html' target='_blank' style='display:block;"
                  "width:300px;height:150px;background:#2040c0'>open</a>"
                  "<iframe src='frame.html'></iframe><script>"
                  "function echo() { return Array.prototype.slice.call(arguments); }"
                  "function boom() { throw new Error('no'); }"
                  "function nothing() {}"
                  "function where() { return location.pathname; }"
                  "</script></body></html>");
        WritePage("frame.html", "<!DOCTYPE html><title>Frame</title><p>frame</p>");
        WritePage("other.html", "<!DOCTYPE html><title>Other</title><p>other</p>");
    }
    void TearDown() override {
        // The error_code overload reports a failed delete through ec instead of throwing out of
        // the teardown.
        std::error_code ec;
        std::filesystem::remove_all(g_pages, ec);
    }
};
// The initializer runs before main, so the environment is registered by the time the tests start.
// GoogleTest takes ownership of the object, so nothing here deletes it.
const auto* const kEnvironment = ::testing::AddGlobalTestEnvironment(new WebEnvironment);

// One flat record for every kind of event, so the fields change meaning with dispid: text is a
// URL, a title or a command number, and topLevel carries the enabled state for a command change.
struct Event {
    int dispid;
    std::wstring text;
    bool topLevel;
};

class RecordingSink : public DWebBrowserEvents2 {
public:
    // The event is recorded before the decision to cancel, so a cancelled navigation still shows
    // up in Count.
    void BeforeNavigate2(const wchar_t* url, bool topLevel, VARIANT_BOOL* cancel) override {
        events.push_back({DISPID_BEFORENAVIGATE2, url, topLevel});
        // The empty check is needed because find with an empty string matches at position 0, which
        // would cancel every navigation by default.
        if (!cancelContaining.empty() &&
            std::wstring(url).find(cancelContaining) != std::wstring::npos) {
            *cancel = VARIANT_TRUE;
        }
    }
    void NewWindow3(const wchar_t* url, VARIANT_BOOL* cancel) override {
        events.push_back({DISPID_NEWWINDOW3, url, true});
        *cancel = VARIANT_FALSE; // asks for the window: it still never opens
    }
    void NavigateComplete2(const wchar_t* url, bool topLevel) override {
        events.push_back({DISPID_NAVIGATECOMPLETE2, url, topLevel});
    }
    void DocumentComplete(const wchar_t* url, bool topLevel) override {
        events.push_back({DISPID_DOCUMENTCOMPLETE, url, topLevel});
    }
    void TitleChange(const wchar_t* title) override {
        events.push_back({DISPID_TITLECHANGE, title, true});
    }
    // The command is stored as decimal text so that it fits the common record. The comparison with
    // 0 is needed because VARIANT_TRUE is -1, not 1.
    void CommandStateChange(LONG command, VARIANT_BOOL enable) override {
        events.push_back({DISPID_COMMANDSTATECHANGE, std::to_wstring(command), enable != 0});
    }
    void StatusTextChange(const wchar_t*) override {}

    // Counts by substring, so a bare file name matches a full URL. The default empty string is
    // found in every text and leaves only dispid to decide. Each match adds 1, as the whole
    // condition is evaluated before the addition.
    int Count(int dispid, const std::wstring& containing = L"") const {
        int n = 0;
        for (const auto& e : events)
            n += e.dispid == dispid && e.text.find(containing) != std::wstring::npos;
        return n;
    }
    // Kept in order of arrival and never trimmed here; a test that wants to count from zero clears
    // it itself.
    std::vector<Event> events;
    std::wstring cancelContaining;
};

// Each test gets its own host window with top.html already loaded, and with that load's events
// still in the sink.
class WebBrowserTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Both the parent and the host are created visible, because a hidden host would not start
        // loading and the wait at the end of SetUp would run out.
        m_parent = std::make_unique<qttest::GuiWindow>(WS_POPUP | WS_VISIBLE, 0,
                                                       RECT{0, 0, 400, 300}, RGB(255, 255, 255));
        const std::wstring top = plat::Utf8ToWide(g_pages + "/top.html");
        // The window text is the address the host opens.
        m_host = CreateWindowExW(0, CAxWindowClassName, top.c_str(), WS_CHILD | WS_VISIBLE, 0, 0,
                                 400, 300, m_parent->hwnd(), nullptr, nullptr, nullptr);
        ASSERT_TRUE(m_host);
        m_browser = AtlAxGetBrowser(m_host);
        ASSERT_TRUE(m_browser);
        // Connected before the wait, because WaitDocument looks only at what the sink has
        // recorded.
        m_browser->Advise(&m_sink);
        ASSERT_TRUE(WaitDocument(L"top.html"));
    }
    // Some tests destroy the host themselves, and a failed SetUp may leave it null, hence the
    // check. The window goes here, while m_sink still exists, so the host never outlives the sink
    // it reports to.
    void TearDown() override {
        if (IsWindow(m_host))
            DestroyWindow(m_host);
    }
    // The count covers everything recorded so far, not just loads after the call. SetUp already
    // leaves one top.html, so a test that loads it again must either clear the events or ask for
    // 2.
    bool WaitDocument(const std::wstring& name, int count = 1) {
        return qttest::PumpUntil(
            [&] { return m_sink.Count(DISPID_DOCUMENTCOMPLETE, name) >= count; }, 30000);
    }
    // Turns the asynchronous call into a blocking one by pumping messages until the callback has
    // run. A call that is refused at once returns the default answer without waiting, since no
    // callback is expected then.
    ScriptAnswer Ask(const wchar_t* name, const std::vector<std::wstring>& args = {}) {
        bool answered = false;
        ScriptAnswer out;
        if (m_browser->InvokeScript(name, args, [&](const ScriptAnswer& a) {
                out = a;
                answered = true;
            }) != S_OK)
            return out;
        EXPECT_TRUE(qttest::PumpUntil([&] { return answered; }, 20000));
        return out;
    }

    std::unique_ptr<qttest::GuiWindow> m_parent;
    HWND m_host = nullptr;
    IWebBrowser2* m_browser = nullptr;
    RecordingSink m_sink;
};

TEST_F(WebBrowserTest, AFramesLoadIsNotTheDocuments) {
    // The title can arrive after the document is complete. Waiting for it keeps a late title from
    // the first load out of the list that is cleared next.
    EXPECT_TRUE(
        qttest::PumpUntil([&] { return m_sink.Count(DISPID_TITLECHANGE, L"Top") > 0; }, 20000));
    m_sink.events.clear();
    const std::wstring top = plat::Utf8ToWide(g_pages + "/top.html");
    ASSERT_EQ(m_browser->Navigate(top.c_str()), S_OK);
    ASSERT_TRUE(WaitDocument(L"top.html"));
    int topBefore = 0, frameBefore = 0;
    for (const auto& e : m_sink.events) {
        // The weights let one sum check both count and flag: a single load marked top level gives
        // 1, one marked as a frame gives 100, and two correct ones give 2. The frame sum below
        // swaps the weights.
        if (e.dispid == DISPID_BEFORENAVIGATE2 && e.text.find(L"top.html") != std::wstring::npos)
            topBefore += e.topLevel ? 1 : 100;
        if (e.dispid == DISPID_BEFORENAVIGATE2 && e.text.find(L"frame.html") != std::wstring::npos)
            frameBefore += e.topLevel ? 100 : 1;
        if (e.dispid == DISPID_DOCUMENTCOMPLETE || e.dispid == DISPID_NAVIGATECOMPLETE2) {
            EXPECT_TRUE(e.topLevel);
            EXPECT_EQ(e.text.find(L"frame.html"), std::wstring::npos);
        }
    }
    EXPECT_EQ(topBefore, 1);
    EXPECT_EQ(frameBefore, 1);
    // Counted without a name, so a completion reported for the frame would make this 2.
    EXPECT_EQ(m_sink.Count(DISPID_DOCUMENTCOMPLETE), 1);
    EXPECT_EQ(m_sink.Count(DISPID_NAVIGATECOMPLETE2, L"top.html"), 1);
    // Another page makes history: back is possible now.
    const std::wstring other = plat::Utf8ToWide(g_pages + "/other.html");
    ASSERT_EQ(m_browser->Navigate(other.c_str()), S_OK);
    ASSERT_TRUE(WaitDocument(L"other.html"));
    EXPECT_EQ(m_sink.Count(DISPID_NAVIGATECOMPLETE2, L"other.html"), 1);
    EXPECT_GE(m_sink.Count(DISPID_TITLECHANGE, L"Other"), 1);
    // The state may change several times; the loop overwrites back on each match, so the last
    // event decides. For this event topLevel holds the enabled state.
    bool back = false;
    for (const auto& e : m_sink.events)
        if (e.dispid == DISPID_COMMANDSTATECHANGE && e.text == std::to_wstring(CSC_NAVIGATEBACK))
            back = e.topLevel;
    EXPECT_TRUE(back);
}

TEST_F(WebBrowserTest, ACancelledNavigationStaysWhereItWas) {
    m_sink.cancelContaining = L"other.html";
    const std::wstring other = plat::Utf8ToWide(g_pages + "/other.html");
    // The call succeeds even though the navigation will be cancelled, because the sink's refusal
    // comes later, through the event.
    ASSERT_EQ(m_browser->Navigate(other.c_str()), S_OK);
    ASSERT_TRUE(qttest::PumpUntil(
        [&] { return m_sink.Count(DISPID_BEFORENAVIGATE2, L"other.html") > 0; }, 20000));
    // A script call can fail while a navigation is still being settled, so the question is
    // repeated until the page answers.
    ASSERT_TRUE(qttest::PumpUntil([&] { return Ask(L"where").invoked; }, 20000));
    EXPECT_NE(QString::fromStdString(Ask(L"where").json).indexOf("top.html"), -1);
    EXPECT_EQ(m_sink.Count(DISPID_DOCUMENTCOMPLETE, L"other.html"), 0);
}

TEST_F(WebBrowserTest, ALinkToANewWindowOpensNothing) {
    auto* view = qobject_cast<QWebEngineView*>(plat::WebViewOf(m_host));
    ASSERT_TRUE(view);
    const auto windowsBefore = QApplication::topLevelWidgets().size();
    // A real click (a user gesture) on the target=_blank link; the page may need a moment to
    // take input, so click until the request is seen.
    ASSERT_TRUE(qttest::PumpUntil(
        [&] {
            // The web view hands input to an inner widget, its focus proxy, so the click must go
            // there. It may not exist yet, in which case this round only polls. The point 60, 40
            // lies inside the 300 by 150 link.
            if (QWidget* target = view->focusProxy())
                QTest::mouseClick(target, Qt::LeftButton, {}, QPoint(60, 40));
            return m_sink.Count(DISPID_NEWWINDOW3, L"other.html") > 0;
        },
        30000));
    EXPECT_EQ(QApplication::topLevelWidgets().size(), windowsBefore);
    EXPECT_NE(QString::fromStdString(Ask(L"where").json).indexOf("top.html"), -1);
    EXPECT_EQ(m_sink.Count(DISPID_DOCUMENTCOMPLETE, L"other.html"), 0);
}

TEST_F(WebBrowserTest, ScriptArgumentsStayData) {
    // Each argument would break a call assembled by plain text joining: quotes, a closing script
    // tag, a backslash, the U+2028 line separator, non-Latin text, an empty string and an attempt
    // to close the call and start another.
    const std::vector<std::wstring> args = {L"a'b\"c",        L"</script><script>boom()</script>",
                                            L"back\\slash",   L"line\u2028sep",
                                            L"\u8F66 \u00FC", L"",
                                            L"');boom();('"};
    const ScriptAnswer answer = Ask(L"echo", args);
    ASSERT_TRUE(answer.invoked);
    const QJsonArray back = QJsonDocument::fromJson(QByteArray::fromStdString(answer.json)).array();
    // Must hold before the loop indexes the array; it also shows that the empty argument was kept
    // rather than dropped.
    ASSERT_EQ(back.size(), static_cast<int>(args.size()));
    for (size_t i = 0; i < args.size(); ++i)
        EXPECT_EQ(back[static_cast<int>(i)].toString().toStdWString(), args[i]) << i;

    EXPECT_FALSE(Ask(L"boom").invoked);         // threw
    EXPECT_FALSE(Ask(L"noSuchThing").invoked);  // missing
    EXPECT_FALSE(Ask(L"echo(1);boom").invoked); // a name, not script
    const ScriptAnswer nothing = Ask(L"nothing");
    EXPECT_TRUE(nothing.invoked);
    // A function that returns nothing still counts as invoked and answers with JSON null, which
    // sets it apart from the failed calls above.
    EXPECT_EQ(nothing.json, "null");
}

TEST_F(WebBrowserTest, ACallWhileLoadingFailsAndLateAnswersAreDropped) {
    const std::wstring top = plat::Utf8ToWide(g_pages + "/top.html");
    ASSERT_EQ(m_browser->Navigate(top.c_str()), S_OK);
    bool called = false;
    // Nothing pumps messages after Navigate, so the load is still under way here and the refusal
    // comes back directly as the return value.
    EXPECT_EQ(m_browser->InvokeScript(L"echo", {L"x"}, [&](const ScriptAnswer&) { called = true; }),
              E_FAIL);
    // Waits for 2 because the load from SetUp is still in the list.
    ASSERT_TRUE(WaitDocument(L"top.html", 2));
    EXPECT_FALSE(called);
    // An answer on its way when the window goes never arrives.
    ASSERT_EQ(m_browser->InvokeScript(L"echo", {L"x"}, [&](const ScriptAnswer&) { called = true; }),
              S_OK);
    DestroyWindow(m_host);
    EXPECT_EQ(AtlAxGetBrowser(m_host), nullptr);
    // The condition is never true, so this pumps for the full 300 ms and gives a late answer time
    // to show itself; the result is not needed.
    qttest::PumpUntil([] { return false; }, 300);
    EXPECT_FALSE(called);
}

TEST_F(WebBrowserTest, HostPropertiesReachTheView) {
    auto* view = qobject_cast<QWebEngineView*>(plat::WebViewOf(m_host));
    ASSERT_TRUE(view);
    IAxWinAmbientDispatch* host = AtlAxGetHost(m_host);
    ASSERT_TRUE(host);
    host->put_DocHostFlags(DOCHOSTUIFLAG_NO3DBORDER | DOCHOSTUIFLAG_SCROLL_NO);
    EXPECT_FALSE(view->settings()->testAttribute(QWebEngineSettings::ShowScrollBars));
    // The flags replace the earlier set rather than adding to it, so leaving out the scroll flag
    // brings the scroll bars back.
    host->put_DocHostFlags(DOCHOSTUIFLAG_NO3DBORDER);
    EXPECT_TRUE(view->settings()->testAttribute(QWebEngineSettings::ShowScrollBars));
    host->put_AllowContextMenu(VARIANT_FALSE);
    EXPECT_EQ(view->contextMenuPolicy(), Qt::NoContextMenu);
    // Starts at the opposite of the expected value, so the check passes only if get_Silent really
    // writes the result.
    VARIANT_BOOL silent = VARIANT_FALSE;
    m_browser->put_Silent(VARIANT_TRUE);
    m_browser->get_Silent(&silent);
    EXPECT_EQ(silent, VARIANT_TRUE);
    // The view follows the host window's size.
    SetWindowPos(m_host, nullptr, 0, 0, 250, 120, SWP_NOZORDER | SWP_NOMOVE);
    // Checked without pumping messages, so the resize has to reach the view within SetWindowPos
    // itself.
    EXPECT_EQ(view->size(), QSize(250, 120));
}

// An installed document UI handler's flags take the place of the ambient ones; a handler that
// gives none leaves them; the host holds one reference while the handler is installed.
TEST_F(WebBrowserTest, AUIHandlersFlagsReachTheView) {
    // Release only counts and does not delete, because the handlers live on the stack and the test
    // reads refs after the host has let go.
    struct Handler final : IDocHostUIHandlerDispatch {
        ULONG AddRef() override { return ++refs; }
        ULONG Release() override { return --refs; }
        HRESULT GetHostInfo(DWORD* flags, DWORD* doubleClick) override {
            if (!answer)
                return E_NOTIMPL;
            *flags = DOCHOSTUIFLAG_SCROLL_NO;
            *doubleClick = 0;
            return S_OK;
        }
        ULONG refs = 0;
        bool answer = true;
    };
    auto* view = qobject_cast<QWebEngineView*>(plat::WebViewOf(m_host));
    ASSERT_TRUE(view);
    // The ambient flags leave scrolling on, so scroll bars that vanish below can only come from
    // the handler.
    AtlAxGetHost(m_host)->put_DocHostFlags(DOCHOSTUIFLAG_NO3DBORDER);
    IAxWinHostWindow* hostWindow = AtlAxGetHostWindow(m_host);
    ASSERT_TRUE(hostWindow);
    Handler handler, silent;
    silent.answer = false;
    hostWindow->SetExternalUIHandler(&handler);
    EXPECT_EQ(handler.refs, 1u);
    EXPECT_FALSE(view->settings()->testAttribute(QWebEngineSettings::ShowScrollBars));
    // Installing a second handler releases the first. This one answers E_NOTIMPL, so the ambient
    // flags apply again.
    hostWindow->SetExternalUIHandler(&silent);
    EXPECT_EQ(handler.refs, 0u);
    EXPECT_TRUE(view->settings()->testAttribute(QWebEngineSettings::ShowScrollBars));
    // Destroyed here and not left to TearDown, because the handlers are locals and would be gone
    // by then.
    DestroyWindow(m_host);
    EXPECT_EQ(silent.refs, 0u);
}

// A hidden host does not start the engine, however long it waits (it once started a second
// after the window was made); it keeps the page it was asked for, has no view and no document,
// and the page opens when the window is first shown.
TEST(WebHostTest, AHiddenHostStartsTheEngineWhenShown) {
    const std::wstring top = plat::Utf8ToWide(g_pages + "/top.html");
    // Created without WS_VISIBLE, which is the condition under test.
    HWND host = CreateWindowExW(0, CAxWindowClassName, top.c_str(), WS_POPUP, 0, 0, 200, 100,
                                nullptr, nullptr, nullptr, nullptr);
    ASSERT_TRUE(host);
    IWebBrowser2* browser = AtlAxGetBrowser(host);
    ASSERT_TRUE(browser);
    RecordingSink sink;
    browser->Advise(&sink);
    std::wstring url;
    // The address is available before any view exists, so it comes from the host and not from a
    // loaded page.
    ASSERT_EQ(browser->get_LocationURL(&url), S_OK);
    EXPECT_NE(url.find(L"top.html"), std::wstring::npos);
    // Nothing comes while the window stays hidden: the wait runs out.
    EXPECT_FALSE(qttest::PumpUntil([&] { return plat::WebViewOf(host) != nullptr; }, 1500));
    EXPECT_EQ(browser->InvokeScript(L"echo", {L"x"}, nullptr), E_FAIL);
    EXPECT_EQ(sink.Count(DISPID_DOCUMENTCOMPLETE, L"top.html"), 0);
    ShowWindow(host, SW_SHOWNOACTIVATE);
    ASSERT_TRUE(qttest::PumpUntil(
        [&] { return sink.Count(DISPID_DOCUMENTCOMPLETE, L"top.html") > 0; }, 30000));
    EXPECT_NE(plat::WebViewOf(host), nullptr);
    // The sink is a local, so the window must go before the test returns.
    DestroyWindow(host);
}

TEST(WebHostTest, AnEmptyTextMakesNoBrowserAndTheSandboxIsOffOnlyForRoot) {
    HWND host = CreateWindowExW(0, CAxWindowClassName, L"", WS_POPUP, 0, 0, 10, 10, nullptr,
                                nullptr, nullptr, nullptr);
    ASSERT_TRUE(host);
    // Without an address there is no browser, yet the host's own interface exists, so callers must
    // check the two separately.
    EXPECT_EQ(AtlAxGetBrowser(host), nullptr);
    EXPECT_NE(AtlAxGetHost(host), nullptr);
    DestroyWindow(host);
    // Chromium refuses to run as root with its sandbox on, so the variable is looked at only in
    // that case.
    if (geteuid() == 0) {
        EXPECT_STREQ(std::getenv("QTWEBENGINE_DISABLE_SANDBOX"), "1");
    }
}

TEST(WebAccessTest, TheNetworkIsOnlyForAllowedHosts) {
    const std::vector<std::wstring> allowed = {L"tile.openstreetmap.org"};
    // Local schemes pass without a host in the list. For http and https the whole host must match,
    // ignoring case and port: TILE.openstreetmap.org:8080 passes, while a longer name that merely
    // begins with the allowed one, or an allowed name in the path, does not. Other schemes fail
    // even for a listed host, as the ftp case shows.
    const std::pair<const wchar_t*, bool> cases[] = {
        {L"file:///opt/player/Map/Web/map.html?tiles=x", true},
        {L"about:blank", true},
        {L"data:image/png;base64,AAAA", true},
        {L"https://tile.openstreetmap.org/3/4/5.png", true},
        {L"http://TILE.openstreetmap.org:8080/3/4/5.png", true},
        {L"https://evil.example/x.js", false},
        {L"https://tile.openstreetmap.org.evil.example/x.png", false},
        {L"https://user@evil.example/tile.openstreetmap.org", false},
        {L"wss://evil.example/socket", false},
        {L"ftp://tile.openstreetmap.org/x", false},
        {L"javascript:alert(1)", false},
        {L"not a url at all", false},
    };
    for (const auto& [url, ok] : cases)
        EXPECT_EQ(plat::WebRequestAllowed(url, allowed), ok) << plat::WideToUtf8(url);
    // An empty list refuses the very host that passed above, so an empty list does not mean
    // unrestricted.
    EXPECT_FALSE(plat::WebRequestAllowed(L"https://tile.openstreetmap.org/x", {}));
    EXPECT_TRUE(plat::WebRequestAllowed(L"http://127.0.0.1:8000/a.png", {L"127.0.0.1"}));
}

} // namespace
