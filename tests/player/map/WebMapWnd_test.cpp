// The map window's script calls through a recording script host (no page, no display): each
// operation's function and arguments, the position arithmetic with and without the correction,
// the load poll, the page URL, the host's attributes and its message filter.
#include "player/map/BrowserHostUIHandler.h"
#include "player/map/MapCorrect.h"
#include "player/map/MapSettings.h"
#include "player/map/WebMapWnd.h"

#include "player/db/CodecSupport.h"

#include <platform/registry.h>
#include <platform/text.h>
#include <platform/user_display.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

namespace {

// Drives the map window with the browser replaced by a host that stores each script call, so a
// test can compare function names and arguments as plain strings. The table tests build a fresh
// host and window per row, attach one to the other, run one operation and read the recorded call.
// Replies are not automatic: a test invokes the stored callback itself, which lets it choose when
// an answer arrives. Later fixtures add an enciphered offset database for corrected positions,
// then real windows for messages, focus and sizes. The correction object and the settings root are
// shared by the whole process, so tests that use them must put them back.
class RecordingHost : public IScriptHost {
public:
    // The callback is kept along with the arguments because the load poll gets its result through
    // it; a test that wants the window to learn something has to call done itself.
    struct Call {
        std::wstring name;
        std::vector<std::wstring> args;
        ScriptCallback done;
    };
    // With loaded false this mimics a page that is not ready: the call is refused, nothing is
    // recorded and the callback is dropped without being run. With loaded true the call counts as
    // sent, though no answer comes back on its own.
    bool CallFunction(const std::wstring& name, const std::vector<std::wstring>& args,
                      ScriptCallback done) override {
        if (!loaded)
            return false;
        calls.push_back({name, args, std::move(done)});
        return true;
    }
    bool loaded = true;
    std::vector<Call> calls;
};

using Args = std::vector<std::wstring>;

// One row of the operation table. The operation is a callable taking the window, so rows with
// different signatures can share the loop below.
struct OperationCase {
    const char* what;
    std::function<void(CWebMapWnd&)> call;
    std::wstring function;
    Args args;
};

// No correction database: positions go to the page as the degree conversion leaves them.
TEST(WebMapWndTest, EachOperationCallsItsFunctionWithItsArguments) {
    // The correction object is process-wide. One left over from another test could shift the rows
    // that pass TRUE for correction, and their expected values hold for plain degree conversion.
    CMapCorrect::DestroyInstance();
    // Positions come in as degrees times 100 plus minutes. 11315.1234 is 113 degrees and 15.1234
    // minutes; 15.1234 / 60 = 0.252057, kept to four decimals as 0.2521 and printed with six,
    // giving 113.252100. 2230.0 gives 22 + 30 / 60 = 22.5, and 30.5 has no whole degrees, so 30.5
    // / 60 becomes 0.508300. Speed keeps one decimal, 12.34 turning into 12.3. Selection is
    // reduced to 0 or 1, which is why the select row passes 5 and expects 1.
    const OperationCase cases[] = {
        {"insert", [](CWebMapWnd& m) { m.InsertVehicle("Car"); }, L"insertVehicle", {L"Car"}},
        {"rename",
         [](CWebMapWnd& m) { m.SetVehicleName("Car", "Car"); },
         L"setVehiName",
         {L"Car", L"Car"}},
        {"delete", [](CWebMapWnd& m) { m.DeleteVehicle("Car"); }, L"deleteVehicle", {L"Car"}},
        {"select",
         [](CWebMapWnd& m) { m.SelectVehicle("Car", 5); },
         L"selectVehicleEx",
         {L"Car", L"1"}},
        {"unselect",
         [](CWebMapWnd& m) { m.SelectVehicle("Car", FALSE); },
         L"selectVehicleEx",
         {L"Car", L"0"}},
        {"centre", [](CWebMapWnd& m) { m.SetCenter(13); }, L"setCenter", {L"1", L"1", L"13", L"1"}},
        {"update",
         [](CWebMapWnd& m) { m.UpdateVehicle("Car", 11315.1234, 2230.0, 12.34, TRUE); },
         L"updateVehicle",
         {L"Car", L"113.252100", L"22.500000", L"0", L"0", L"12.3", L"", L""}},
        {"update, minutes only",
         [](CWebMapWnd& m) { m.UpdateVehicle("Car", 30.5, 0.0, 0.0, FALSE); },
         L"updateVehicle",
         {L"Car", L"0.508300", L"0.000000", L"0", L"0", L"0.0", L"", L""}},
        {"track push",
         [](CWebMapWnd& m) { m.TrackPushPoint("T", 11315.1234, 2230.0, TRUE); },
         L"trackPushPoint",
         {L"T", L"113.252100", L"22.500000"}},
        {"track draw", [](CWebMapWnd& m) { m.TrackDrawPoint("T"); }, L"trackDrawPoint", {L"T"}},
        {"track colour",
         [](CWebMapWnd& m) { m.TrackSetColor("T"); },
         L"trackSetColor",
         {L"T", L"FF0000"}},
        {"track insert",
         [](CWebMapWnd& m) { m.TrackInsertTrack("T"); },
         L"trackInsertTrack",
         {L"T"}},
        {"track delete",
         [](CWebMapWnd& m) { m.TrackDeleteTrack("T"); },
         L"trackDeleteTrack",
         {L"T"}},
        {"track vehicle",
         [](CWebMapWnd& m) { m.TrackUpdateVehicle("T", 11315.1234, 2230.0, 7); },
         L"trackUpdateVehicle",
         {L"T", L"T", L"T", L"113.252100", L"22.500000", L"7", L"0", L"T", L"", L"1"}},
        {"track vehicle insert",
         [](CWebMapWnd& m) { m.TrackInsertVehicle("T", "Bus 7"); },
         L"trackInsertVehicle",
         {L"T", L"Bus 7", L"0"}},
        {"trails shown", [](CWebMapWnd& m) { m.ShowTrack(TRUE); }, L"showTrack", {L"1"}},
        {"trails hidden", [](CWebMapWnd& m) { m.ShowTrack(FALSE); }, L"showTrack", {L"0"}},
        // A name is data: quotes and markup reach the page unchanged, as one argument.
        {"name with quotes",
         [](CWebMapWnd& m) { m.SetVehicleName("Car", "a'b\"c</script><b>x"); },
         L"setVehiName",
         {L"Car", L"a'b\"c</script><b>x"}},
        // Ids and names are in the ANSI code page (GBK by default): 车 is B3 B5.
        {"ANSI name",
         [](CWebMapWnd& m) { m.SetVehicleName("Car", "\xB3\xB5"); },
         L"setVehiName",
         {L"Car", L"\u8F66"}},
        {"null id", [](CWebMapWnd& m) { m.InsertVehicle(nullptr); }, L"insertVehicle", {L""}},
    };
    // A new host and window for each row keep calls from adding up, so a count of exactly one
    // shows that the operation sent a single call.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        RecordingHost host;
        CWebMapWnd map;
        map.SetScriptHost(&host);
        c.call(map);
        ASSERT_EQ(host.calls.size(), 1u);
        EXPECT_EQ(host.calls[0].name, c.function);
        EXPECT_EQ(host.calls[0].args, c.args);
    }
}

TEST(WebMapWndTest, CallsBeforeTheLoadFailQuietly) {
    RecordingHost host;
    // The host is attached but refuses calls, so this covers the time between creating the window
    // and the page being ready. The void operations simply return, while CallScript reports the
    // refusal as FALSE.
    host.loaded = false;
    CWebMapWnd map;
    map.SetScriptHost(&host);
    map.UpdateVehicle("Car", 11315.1234, 2230.0, 1.0, TRUE);
    map.SelectVehicle("Car", FALSE);
    EXPECT_FALSE(map.CallScript(L"resize"));
    EXPECT_FALSE(map.IsMapLoaded());
    EXPECT_TRUE(host.calls.empty());
    // Without a host and without a window there is no browser: the same quiet failure.
    CWebMapWnd bare;
    EXPECT_FALSE(bare.CallScript(L"resize"));
    EXPECT_FALSE(bare.IsMapLoaded());
}

// The poll sends the query and answers what an earlier query brought back.
TEST(WebMapWndTest, IsMapLoadedRecordsTheAnswerOfAnEarlierPoll) {
    // The answer holds the script result as JSON text, plus whether the function was found at all.
    // A missing function counts as not loaded, whatever the text says.
    struct Case {
        const char* what;
        ScriptAnswer answer;
        bool loaded;
    };
    // Numbers are judged by their low 16 bits: 65536 is 0x10000, whose low half is 0, so it reads
    // as false although it is not zero. A quoted "true" counts the same as the bare word.
    const Case cases[] = {
        {"true", {true, "true"}, true},
        {"false", {true, "false"}, false},
        {"missing function", {false, ""}, false},
        {"non-zero number", {true, "1"}, true},
        {"zero", {true, "0"}, false},
        {"16-bit boolean of 65536", {true, "65536"}, false},
        {"text true", {true, "\"true\""}, true},
        {"null", {true, "null"}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        RecordingHost host;
        CWebMapWnd map;
        map.SetScriptHost(&host);
        // The first poll can only send the query, since no answer has come yet, so it returns
        // FALSE even in the rows that end up loaded.
        EXPECT_FALSE(map.IsMapLoaded());
        ASSERT_EQ(host.calls.size(), 1u);
        EXPECT_EQ(host.calls[0].name, L"isLoadMapSuc");
        EXPECT_TRUE(host.calls[0].args.empty());
        ASSERT_TRUE(host.calls[0].done);
        // Plays the page's reply. It changes what the window remembers, and the next poll is what
        // reports it.
        host.calls[0].done(c.answer);
        EXPECT_EQ(map.IsMapLoaded() != FALSE, c.loaded);
        // Once loaded, no more queries; otherwise each poll asks again.
        EXPECT_EQ(host.calls.size(), c.loaded ? 1u : 2u);
    }
}

TEST(WebMapWndTest, AnAnswerAfterTheWindowWentIsDropped) {
    RecordingHost host;
    ScriptCallback late;
    {
        CWebMapWnd map;
        map.SetScriptHost(&host);
        map.IsMapLoaded();
        // The callback is copied out while the window is alive, then run after the inner scope has
        // destroyed it. There is nothing to compare afterwards; the test relies on a stray access
        // to the dead window showing up as a crash or in a memory checker.
        late = host.calls.at(0).done;
    }
    late(ScriptAnswer{true, "true"}); // must not touch the destroyed window
}

// The tile address travels inside a query string, so its own reserved characters are
// percent-encoded; a bare & or # in it would otherwise end the tiles value early, as the a&b=# row
// shows. A folder without a trailing slash gets one, and backslashes become forward slashes.
TEST(WebMapWndTest, PageUrlCarriesTheTileServerAsDataAndTheTrackSwitch) {
    EXPECT_EQ(CWebMapWnd::PageUrl(L"/opt/qel player/", kDefaultMapTileUrl, false),
              L"file:///opt/qel%20player/Map/Web/map.html?tiles="
              L"https%3A%2F%2Ftile.openstreetmap.org%2F%7Bz%7D%2F%7Bx%7D%2F%7By%7D.png&track=0");
    EXPECT_EQ(CWebMapWnd::PageUrl(L"C:\\Qel\\", L"none", true),
              L"file://C%3A/Qel/Map/Web/map.html?tiles=none&track=1");
    EXPECT_EQ(CWebMapWnd::PageUrl(L"/p", L"a&b=#", false),
              L"file:///p/Map/Web/map.html?tiles=a%26b%3D%23&track=0");
}

TEST(WebMapWndTest, OnlyTheTileServersHostIsReached) {
    const std::pair<std::wstring, std::wstring> cases[] = {
        {kDefaultMapTileUrl, L"tile.openstreetmap.org"},
        {L"HTTP://user:pw@Tiles.Example.org:8080/{z}/{x}/{y}.png", L"tiles.example.org"},
        {L"https://tiles.example.org", L"tiles.example.org"},
        {L"none", L""},
        {L"", L""},
        {L"file:///etc/passwd", L""},
        {L"javascript:alert(1)//http://x", L""},
    };
    for (const auto& [url, host] : cases)
        EXPECT_EQ(CWebMapWnd::UrlHost(url), host) << plat::WideToUtf8(url);
}

// Parsing takes leading blanks, a sign and then as many digits as fit, so 7abc gives 7. After 0x
// or 0X the digits are hexadecimal, 1f being 31. Text with no usable digits gives 0 and is still
// accepted as taken, with either value of the last argument.
TEST(BrowserPropertySetTest, ValuesParseAsStrToIntExWithHex) {
    const std::pair<const char*, int> cases[] = {
        {"1", 1},    {"0x1", 1}, {"0X1f", 31}, {"0", 0},  {"junk", 0}, {"", 0},
        {" 12", 12}, {"-3", -3}, {"7abc", 7},  {"0x", 0}, {"0xg", 0},
    };
    for (const auto& [text, value] : cases) {
        CBrowserPropertySet set;
        EXPECT_EQ(set.SetAttribute("NoScrollBar", text, TRUE), ZeDiruvu::DX_ATTR_TAKEN) << text;
        EXPECT_EQ(set.NoScrollBar(), value) << text;
        EXPECT_EQ(set.SetAttribute("NoContextMenu", text, FALSE), ZeDiruvu::DX_ATTR_TAKEN);
        EXPECT_EQ(set.NoContextMenu(), value) << text;
    }
    // A fresh set shows the defaults: scroll bars are allowed and the context menu is off. The
    // rejected lower-case name must leave the default in place.
    CBrowserPropertySet set;
    EXPECT_EQ(set.NoScrollBar(), 0);
    EXPECT_EQ(set.NoContextMenu(), 1);
    EXPECT_EQ(set.SetAttribute("noscrollbar", "1", TRUE), E_FAIL); // names are case-sensitive
    EXPECT_EQ(set.NoScrollBar(), 0);
    EXPECT_STREQ(set.GetClassName(), "BrowserPropertySet");
    EXPECT_TRUE(set.IsKindOf("BrowserPropertySet"));
    EXPECT_FALSE(set.IsKindOf("browserpropertyset"));
}

// ---- With the map-offset database ----

class WebMapWndCorrectionTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_dir = codec_test::Folder("webmap");
        plat::SetSettingsRootForTesting(m_dir + "/settings");
        const std::string plain = m_dir + "/plain.db";
        m_file = m_dir + "/MapData.dat";
        // A database left by an earlier run would make CREATE TABLE fail, because the table would
        // already exist.
        std::filesystem::remove(plain);
        // The echo runs only if sqlite3 succeeds, so the text "made" doubles as the success check.
        // The one row is a cell at (113.3, 22.5) with a shift of (0.25, 0.5).
        ASSERT_EQ(codec_test::Shell("sqlite3 " + plain +
                                    " 'CREATE TABLE MapData(LNG, LAT, OFFSET_LNG, OFFSET_LAT);"
                                    "INSERT INTO MapData VALUES(113.3, 22.5, 0.25, 0.5);'"
                                    " && echo made"),
                  "made");
        // Starts at a failing value, so a status that was not filled in cannot pass for success.
        int status = -1;
        codec_test::Shell(codec_test::PythonCipher() + " encipher '" + kDefaultMapDataKey + "' " +
                              plain + " " + m_file,
                          &status);
        ASSERT_EQ(status, 0);
    }
    // Both the correction object and the settings root outlive the fixture, so they are reset here
    // to keep later tests from seeing shifted positions or this folder's settings.
    void TearDown() override {
        CMapCorrect::DestroyInstance();
        plat::SetSettingsRootForTesting("");
    }
    void OpenDatabase() {
        CMapCorrect::CreateInstance();
        // Widens the path one char at a time, which is right for ASCII paths only.
        const std::wstring path(m_file.begin(), m_file.end());
        ASSERT_TRUE(CMapCorrect::GetInstance()->Open(path.c_str()));
    }
    // Returns the arguments of the single recorded call. A fatal assertion cannot be used in a
    // function that returns a value, so a missing call yields an empty list, and callers check the
    // size before indexing.
    Args Update(double lng, double lat, BOOL correct) {
        RecordingHost host;
        CWebMapWnd map;
        map.SetScriptHost(&host);
        map.UpdateVehicle("Car", lng, lat, 0.0, correct);
        EXPECT_EQ(host.calls.size(), 1u);
        return host.calls.empty() ? Args{} : host.calls[0].args;
    }
    std::string m_dir, m_file;
};

TEST_F(WebMapWndCorrectionTest, PositionsAreCorrectedWhereAsked) {
    OpenDatabase();
    struct Case {
        const char* what;
        double lng, lat;
        BOOL correct;
        std::wstring x, y;
    };
    // 113.2521 belongs to the cell keyed 113.3, so the corrected row adds the offsets: 113.2521 +
    // 0.25 = 113.5021 and 22.5 + 0.5 = 23.0. Both coordinates have to match a cell: with latitude
    // 2330.0, which is 23.5, the same longitude stays unshifted.
    const Case cases[] = {
        {"in the cell, corrected", 11315.1234, 2230.0, TRUE, L"113.502100", L"23.000000"},
        {"in the cell, not asked", 11315.1234, 2230.0, FALSE, L"113.252100", L"22.500000"},
        {"outside every cell", 10000.0, 2230.0, TRUE, L"100.000000", L"22.500000"},
        {"outside by latitude", 11315.1234, 2330.0, TRUE, L"113.252100", L"23.500000"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const Args args = Update(c.lng, c.lat, c.correct);
        ASSERT_GE(args.size(), 3u);
        EXPECT_EQ(args[1], c.x);
        EXPECT_EQ(args[2], c.y);
    }
}

// TrackUpdateVehicle has no correction argument, so the shift must appear without being asked for.
// The position sits at indexes 3 and 4 here, after three copies of the id.
TEST_F(WebMapWndCorrectionTest, TrackVehiclesAreAlwaysCorrected) {
    OpenDatabase();
    RecordingHost host;
    CWebMapWnd map;
    map.SetScriptHost(&host);
    map.TrackUpdateVehicle("T", 11315.1234, 2230.0, 0);
    ASSERT_EQ(host.calls.size(), 1u);
    EXPECT_EQ(host.calls[0].args[3], L"113.502100");
    EXPECT_EQ(host.calls[0].args[4], L"23.000000");
}

TEST_F(WebMapWndCorrectionTest, TheSettingSwitchesTheCorrectionOff) {
    HKEY key;
    ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, kPlayerSettingsKey, 0, nullptr, 0, KEY_ALL_ACCESS,
                              nullptr, &key, nullptr),
              ERROR_SUCCESS);
    // The value is stored before the correction object is created, so it is in place whenever that
    // object reads it.
    const DWORD off = 0;
    RegSetValueExW(key, L"GPSCalib", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&off), sizeof off);
    RegCloseKey(key);
    OpenDatabase();
    const Args args = Update(11315.1234, 2230.0, TRUE);
    ASSERT_GE(args.size(), 3u);
    EXPECT_EQ(args[1], L"113.252100");
    EXPECT_EQ(args[2], L"22.500000");
}

// ---- The message filter (windows without a display: the host has no browser) ----

class FilterTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The static makes registration happen once per process; registering the same class name
        // again for the next test would fail.
        static bool registered = [] {
            WNDCLASSW wc{};
            wc.lpfnWndProc = &ParentProc;
            wc.lpszClassName = L"MapFilterParent";
            return RegisterClassW(&wc) != 0;
        }();
        ASSERT_TRUE(registered);
        s_log.clear();
        m_parent = CreateWindowExW(0, L"MapFilterParent", L"", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0,
                                   0, 400, 300, nullptr, nullptr, nullptr, nullptr);
        ASSERT_TRUE(m_parent);
        // Placed from x = 300, clear of the map's 0 to 200, and of the parent's class, so it
        // stands for another pane of the same window.
        m_other = CreateWindowExW(0, L"MapFilterParent", L"", WS_CHILD | WS_VISIBLE, 300, 0, 100,
                                  100, m_parent, nullptr, nullptr, nullptr);
        ASSERT_TRUE(
            m_map.Create(m_parent, RECT{0, 0, 200, 200}, L"", WS_CHILD | WS_VISIBLE, 0, 42));
    }
    // Destroying the parent also destroys its children, the map window and the other pane.
    void TearDown() override { DestroyWindow(m_parent); }

    static LRESULT CALLBACK ParentProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
        if (message == WM_KEYDOWN || message == WM_NOTIFY)
            s_log.push_back(MSG{hwnd, message, wParam, lParam, 0, POINT{}});
        return DefWindowProcW(hwnd, message, wParam, lParam);
    }
    MSG Msg(HWND hwnd, UINT message, WPARAM wParam = 0, POINT pt = {}) {
        MSG m{};
        m.hwnd = hwnd;
        m.message = message;
        m.wParam = wParam;
        m.lParam = 0x00010001;
        m.pt = pt;
        return m;
    }
    // Static because the window procedure has no fixture object to reach; SetUp empties it so that
    // entries from an earlier test do not count.
    static inline std::vector<MSG> s_log;
    HWND m_parent = nullptr;
    HWND m_other = nullptr;
    CWebMapWnd m_map;
};

// The map window's document UI handler gives the browser its host's flags and lives as long as
// a reference is held.
TEST_F(FilterTest, TheUIHandlerGivesTheHostsFlags) {
    auto* handler = new CBrowserHostUIHandlerImpl(m_map.m_hWnd);
    EXPECT_EQ(handler->AddRef(), 1u);
    // The 7 is there to be overwritten: reading 0 afterwards proves that the handler wrote the
    // value.
    DWORD flags = 0, doubleClick = 7;
    EXPECT_EQ(handler->GetHostInfo(&flags, &doubleClick), S_OK);
    EXPECT_EQ(flags, 0x40004u);
    EXPECT_EQ(doubleClick, 0u);
    // Changing the host after the handler was built shows that the flags are read at each request,
    // not copied at construction.
    AtlAxGetHost(m_map.m_hWnd)->put_DocHostFlags(0x4000C);
    EXPECT_EQ(handler->GetHostInfo(&flags, &doubleClick), S_OK);
    EXPECT_EQ(flags, 0x4000Cu);
    auto* nowhere = new CBrowserHostUIHandlerImpl(m_other); // not a browser host
    nowhere->AddRef();
    EXPECT_EQ(nowhere->GetHostInfo(&flags, &doubleClick), E_NOTIMPL);
    nowhere->Release();
    EXPECT_EQ(handler->Release(), 0u); // deleted
}

TEST_F(FilterTest, RightPressesOnTheMapAreConsumedAndNowhereElse) {
    struct Case {
        const char* what;
        MSG msg;
        BOOL consumed;
    };
    const Case cases[] = {
        {"right press on the map", Msg(m_map.m_hWnd, WM_RBUTTONDOWN), TRUE},
        {"right double click on the map", Msg(m_map.m_hWnd, WM_RBUTTONDBLCLK), TRUE},
        {"right press elsewhere", Msg(m_other, WM_RBUTTONDOWN), FALSE},
        {"left press elsewhere", Msg(m_other, WM_LBUTTONDOWN), FALSE},
        {"not input", Msg(m_map.m_hWnd, WM_PAINT), FALSE},
    };
    // Copied by value because PreTranslateMessage takes a pointer to a message it may modify, and
    // the table is const.
    for (auto c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(m_map.PreTranslateMessage(&c.msg), c.consumed);
    }
}

// Escape is both passed on and left unconsumed: the parent gets its own copy with the key data
// unchanged, while FALSE lets normal handling continue. F5 stops here, even when it was meant for
// another pane. No message loop runs, so the parent must have been called directly.
TEST_F(FilterTest, EscapeReachesTheParentAndF5IsConsumed) {
    MSG esc = Msg(m_other, WM_KEYDOWN, VK_ESCAPE);
    EXPECT_FALSE(m_map.PreTranslateMessage(&esc));
    ASSERT_EQ(s_log.size(), 1u);
    EXPECT_EQ(s_log[0].hwnd, m_parent);
    EXPECT_EQ(s_log[0].message, static_cast<UINT>(WM_KEYDOWN));
    EXPECT_EQ(s_log[0].wParam, static_cast<WPARAM>(VK_ESCAPE));
    EXPECT_EQ(s_log[0].lParam, 0x00010001);
    MSG f5 = Msg(m_other, WM_KEYDOWN, VK_F5);
    EXPECT_TRUE(m_map.PreTranslateMessage(&f5));
}

TEST_F(FilterTest, TheMouseOverTheMapTakesTheFocus) {
    SetFocus(m_other);
    RECT r{};
    GetWindowRect(m_map.m_hWnd, &r);
    MSG move = Msg(m_map.m_hWnd, WM_MOUSEMOVE, 0, POINT{r.left + 10, r.top + 10});
    m_map.PreTranslateMessage(&move);
    EXPECT_EQ(GetFocus(), m_map.m_hWnd);
    // Outside its rectangle the focus stays.
    SetFocus(m_other);
    // The message still names the map window and only the point lies outside, so the decision
    // rests on the cursor position, not on the target window.
    MSG away = Msg(m_map.m_hWnd, WM_MOUSEMOVE, 0, POINT{r.right + 50, r.top + 10});
    m_map.PreTranslateMessage(&away);
    EXPECT_EQ(GetFocus(), m_other);
}

TEST_F(FilterTest, AZeroSizePaneSendsNoResize) {
    RecordingHost host;
    m_map.SetScriptHost(&host);
    // Either dimension being zero is enough to hold back the resize call, so each is tried alone
    // before a size with both set.
    SetWindowPos(m_map.m_hWnd, nullptr, 0, 0, 0, 150, SWP_NOZORDER | SWP_NOMOVE);
    SetWindowPos(m_map.m_hWnd, nullptr, 0, 0, 150, 0, SWP_NOZORDER | SWP_NOMOVE);
    EXPECT_TRUE(host.calls.empty());
    SetWindowPos(m_map.m_hWnd, nullptr, 0, 0, 150, 120, SWP_NOZORDER | SWP_NOMOVE);
    ASSERT_EQ(host.calls.size(), 1u);
    EXPECT_EQ(host.calls[0].name, L"resize");
    EXPECT_TRUE(host.calls[0].args.empty());
    // The host is a local that dies before the fixture's window, so it is detached before TearDown
    // destroys that window.
    m_map.SetScriptHost(nullptr);
}

} // namespace
