// The map window on the real map page, offscreen: the page loads from the build folder, answers
// the load poll, and every call shows in the page's state read back through the web view.
#include "map_page_support.h"

#include "player/db/CodecSupport.h"
#include "player/map/MapCorrect.h"

#include <QWebEngineView>

#include <cmath>
#include <functional>

namespace {

using maptest::MapParent;
using maptest::State;
using maptest::Vehicle;

// Runs the map window against a real web engine and checks effects by reading the page's state
// back as JSON. The engine, the display and the control's window class are set up once for the
// process; after that, each fixture test gets its own parent and map window, starting on a blank
// page. Tests then load the map page, wait until the load poll succeeds, make calls and compare
// the state. The parent collects the window's notifications, so it has to outlive the map.
// Settings and the correction object are process-wide and are reset by whoever changes them.
class PageEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
        maptest::PrepareEngine();
        qttest::EnsureDisplay();
        // Registers the window class that hosts the browser control; windows of that class cannot
        // be created before this.
        ASSERT_TRUE(AtlAxWinInit());
    }
};
// Registered during static initialisation so that it is in place before the tests run. The test
// framework takes ownership of the object, so it must not be deleted here.
const auto* const kEnvironment = ::testing::AddGlobalTestEnvironment(new PageEnvironment);

class MapPageTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(plat::QtDisplayRunning());
        m_parent = std::make_unique<MapParent>(RECT{0, 0, 640, 480});
        ASSERT_TRUE(m_map.Create(m_parent->hwnd(), RECT{0, 0, 640, 480}, L"about:blank",
                                 WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN, 0, 7));
    }
    // The window may already be gone, since one test destroys it to watch the notification, hence
    // the check on the handle. The correction object is dropped for tests that did not create one
    // as well.
    void TearDown() override {
        CMapCorrect::DestroyInstance();
        if (m_map.m_hWnd)
            DestroyWindow(m_map.m_hWnd);
    }
    // Returns once the page answers the load poll. Script calls made earlier than that are
    // refused, so tests that need the page call this first.
    void Load() {
        m_map.LoadMap(maptest::PlayerFolder());
        ASSERT_TRUE(maptest::WaitLoaded(m_map)) << "the map page did not report itself loaded";
    }

    // Declared before the map so that it is destroyed after it; the map window sends its
    // notifications to this parent.
    std::unique_ptr<MapParent> m_parent;
    CWebMapWnd m_map;
};

TEST_F(MapPageTest, ThePageLoadsAndReportsItsEvents) {
    EXPECT_EQ(m_parent->Count(MAPN_BROWSERCREATE), 1);
    // Fatal on purpose, as the next lines index the first entry.
    ASSERT_FALSE(m_parent->notifications.empty());
    EXPECT_EQ(m_parent->notifications[0].code, static_cast<UINT>(MAPN_BROWSERCREATE));
    EXPECT_TRUE(m_parent->notifications[0].hasBrowser);
    DWORD flags = 0;
    ASSERT_TRUE(AtlAxGetHost(m_map.m_hWnd));
    AtlAxGetHost(m_map.m_hWnd)->get_DocHostFlags(&flags);
    EXPECT_EQ(flags, 0x40004u);
    // Starts as the opposite of the expected value, so a getter that wrote nothing would be
    // noticed.
    VARIANT_BOOL menu = VARIANT_TRUE;
    AtlAxGetHost(m_map.m_hWnd)->get_AllowContextMenu(&menu);
    EXPECT_EQ(menu, VARIANT_FALSE);

    Load();
    std::wstring url;
    m_map.GetBrowser()->get_LocationURL(&url);
    EXPECT_NE(url.find(L"/player/Map/Web/map.html?tiles=none"), std::wstring::npos);
    // Matching the code alone is not enough, because the blank start page can raise the same
    // events; the text must also name the map page.
    auto seen = [&](UINT code) {
        for (const auto& n : m_parent->notifications)
            if (n.code == code && n.text.find(L"map.html") != std::wstring::npos)
                return true;
        return false;
    };
    EXPECT_TRUE(seen(MAPN_BEFORENAVIGATE));
    EXPECT_TRUE(seen(MAPN_NAVIGATECOMPLETE));
    EXPECT_TRUE(seen(MAPN_DOCUMENTCOMPLETE));
    EXPECT_GE(m_parent->Count(MAPN_TITLECHANGE), 1);
    // Offline and without a tile server: no tiles, the grid alone.
    EXPECT_FALSE(State(m_map)["tiles"].toBool());

    // Counted before and after, so the check is that destroying the window sends exactly one more
    // notification.
    const int before = m_parent->Count(MAPN_BROWSERDESTROY);
    DestroyWindow(m_map.m_hWnd);
    EXPECT_EQ(m_parent->Count(MAPN_BROWSERDESTROY), before + 1);
}

TEST_F(MapPageTest, CallsShowInThePagesState) {
    Load();
    // The correction database: one cell at (113.3, 22.5) shifting by (0.25, 0.5).
    const std::string dir = codec_test::Folder("map-page");
    // Same recipe as a real offset file: a plain SQLite table is built, then enciphered with the
    // default key so that Open can read it.
    const std::string plain = dir + "/plain.db", file = dir + "/MapData.dat";
    std::filesystem::remove(plain);
    ASSERT_EQ(codec_test::Shell("sqlite3 " + plain +
                                " 'CREATE TABLE MapData(LNG, LAT, OFFSET_LNG, OFFSET_LAT);"
                                "INSERT INTO MapData VALUES(113.3, 22.5, 0.25, 0.5);'"
                                " && echo made"),
              "made");
    int status = -1;
    codec_test::Shell(codec_test::PythonCipher() + " encipher '" + kDefaultMapDataKey + "' " +
                          plain + " " + file,
                      &status);
    ASSERT_EQ(status, 0);
    CMapCorrect::CreateInstance();
    ASSERT_TRUE(CMapCorrect::GetInstance()->Open(plat::Utf8ToWide(file).c_str()));

    // Contains both kinds of quote, an ampersand and a closing script tag. It is pure ASCII, so
    // its bytes mean the same in the ANSI code page and in UTF-8, and the comparison does not
    // depend on the code page.
    const char* tricky = "He said \"hi\" & 'bye' </script><b>x</b>";
    // Steps build on each other in order: trail counts add up, centring needs the vehicle selected
    // before it, and the delete step expects Bus to be there still. Moving or removing a step
    // changes what later ones see.
    struct Step {
        const char* what;
        std::function<void()> call;
        std::function<void(const QJsonObject&)> check;
    };
    const Step steps[] = {
        {"insert", [&] { m_map.InsertVehicle("Car"); },
         [](const QJsonObject& s) {
             EXPECT_FALSE(Vehicle(s, "Car").isEmpty());
             EXPECT_TRUE(Vehicle(s, "Car")["lng"].isNull()); // no position yet
         }},
        {"rename", [&] { m_map.SetVehicleName("Car", "Car"); },
         [](const QJsonObject& s) { EXPECT_EQ(Vehicle(s, "Car")["name"].toString(), "Car"); }},
        {"update without correction",
         [&] { m_map.UpdateVehicle("Car", 11315.1234, 2230.0, 12.34, FALSE); },
         [](const QJsonObject& s) {
             const QJsonObject v = Vehicle(s, "Car");
             EXPECT_DOUBLE_EQ(v["lng"].toDouble(), 113.2521);
             EXPECT_DOUBLE_EQ(v["lat"].toDouble(), 22.5);
             // The label is worked out from the rounded speed: 12.3 knots times 1.852 is 22.78,
             // shown as 22.8. For the second vehicle, 5.0 knots gives 9.26, shown as 9.3.
             EXPECT_DOUBLE_EQ(v["speed"].toDouble(), 12.3);
             // Knots from the recorder, km/h on the map as in the GPS list.
             EXPECT_EQ(v["label"].toString(), "Car  22.8km/h");
             EXPECT_EQ(v["trail"].toInt(), 1);
         }},
        {"update with correction",
         [&] { m_map.UpdateVehicle("Car", 11315.1234, 2230.0, 0.0, TRUE); },
         [](const QJsonObject& s) {
             const QJsonObject v = Vehicle(s, "Car");
             // The same input as the step before, now shifted by the cell: 113.2521 + 0.25 and
             // 22.5 + 0.5. The trail grows to 2 because the new position is added to the old one.
             EXPECT_DOUBLE_EQ(v["lng"].toDouble(), 113.5021);
             EXPECT_DOUBLE_EQ(v["lat"].toDouble(), 23.0);
             EXPECT_EQ(v["trail"].toInt(), 2);
         }},
        {"update outside every cell",
         [&] { m_map.UpdateVehicle("Car", 11000.0, 2300.0, 1.0, TRUE); },
         [](const QJsonObject& s) {
             // Correction is asked for, but 110.0 and 23.0 match no cell, so the plain degrees are
             // used.
             EXPECT_DOUBLE_EQ(Vehicle(s, "Car")["lng"].toDouble(), 110.0);
             EXPECT_DOUBLE_EQ(Vehicle(s, "Car")["lat"].toDouble(), 23.0);
         }},
        {"a second vehicle named with quotes and markup",
         [&] {
             m_map.InsertVehicle("Bus");
             m_map.SetVehicleName("Bus", tricky);
             m_map.UpdateVehicle("Bus", 11400.0, 2200.0, 5.0, FALSE);
         },
         [&](const QJsonObject& s) {
             const QJsonObject v = Vehicle(s, "Bus");
             EXPECT_EQ(v["name"].toString(), QString::fromUtf8(tricky));
             EXPECT_EQ(v["label"].toString(), QString::fromUtf8(tricky) + "  9.3km/h");
             EXPECT_EQ(v["labelElements"].toInt(), 0); // shown as text, not parsed
         }},
        {"select", [&] { m_map.SelectVehicle("Bus", TRUE); },
         [](const QJsonObject& s) {
             EXPECT_EQ(s["selected"].toString(), "Bus");
             // Centred on the vehicle, to the whole pixel the map pans by.
             const QJsonObject v = Vehicle(s, "Bus");
             // Half of the 640 by 480 pane, within one pixel.
             EXPECT_NEAR(v["x"].toDouble(), 320.0, 1.0);
             EXPECT_NEAR(v["y"].toDouble(), 240.0, 1.0);
         }},
        {"centre", [&] { m_map.SetCenter(13); },
         [](const QJsonObject& s) {
             EXPECT_EQ(s["zoom"].toInt(), 13);
             // SetCenter passes a zoom but no position, so the expected centre is that of the
             // selected vehicle, 11400.0 and 2200.0, or 114 and 22 degrees.
             EXPECT_NEAR(s["center"].toObject()["lng"].toDouble(), 114.0, 1e-3);
             EXPECT_NEAR(s["center"].toObject()["lat"].toDouble(), 22.0, 1e-3);
             // The selected vehicle sits in the middle of the pane.
             const QJsonObject v = Vehicle(s, "Bus");
             EXPECT_NEAR(v["x"].toDouble(), 320.0, 1.0);
             EXPECT_NEAR(v["y"].toDouble(), 240.0, 1.0);
         }},
        {"delete", [&] { m_map.DeleteVehicle("Car"); },
         [](const QJsonObject& s) {
             EXPECT_TRUE(Vehicle(s, "Car").isEmpty());
             EXPECT_FALSE(Vehicle(s, "Bus").isEmpty());
         }},
        {"tracks",
         [&] {
             m_map.TrackInsertTrack("T");
             m_map.TrackPushPoint("T", 11315.1234, 2230.0, FALSE);
             m_map.TrackPushPoint("T", 11316.0, 2231.0, TRUE);
             m_map.TrackSetColor("T");
             m_map.TrackDrawPoint("T");
         },
         [](const QJsonObject& s) {
             const QJsonObject t = s["tracks"].toArray().at(0).toObject();
             EXPECT_EQ(t["id"].toString(), "T");
             EXPECT_EQ(t["points"].toInt(), 2);
             // The window sends the colour as FF0000 without a leading #; the page's state shows
             // it with one.
             EXPECT_EQ(t["color"].toString(), "#FF0000");
             EXPECT_TRUE(t["drawn"].toBool());
         }},
        {"track deleted", [&] { m_map.TrackDeleteTrack("T"); },
         [](const QJsonObject& s) { EXPECT_TRUE(s["tracks"].toArray().isEmpty()); }},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.what);
        step.call();
        step.check(State(m_map));
    }
}

// A vehicle's trail shows only while the "GPS track" setting is on: as the page loads, and when
// the player switches it afterwards; the points are kept either way.
TEST_F(MapPageTest, TheTrailsFollowTheTrackSwitch) {
    for (const bool stored : {false, true}) {
        SCOPED_TRACE(stored ? "stored on" : "stored off");
        // Stored before the load, because the page gets its starting value from the track part of
        // its address.
        maptest::SetGpsTrack(stored);
        Load();
        m_map.UpdateVehicle("Car", 11315.1234, 2230.0, 10.0, FALSE);
        m_map.UpdateVehicle("Car", 11316.0, 2231.0, 10.0, FALSE);
        // The trail stays at 2 points whether shown or hidden, so the switch affects display
        // alone. Getting 2 again in the second pass also shows that loading anew starts with an
        // empty page and does not add to the old trail.
        auto expectShown = [&](bool shown) {
            const QJsonObject s = State(m_map);
            EXPECT_EQ(s["trackShown"].toBool(), shown);
            const QJsonObject v = Vehicle(s, "Car");
            EXPECT_EQ(v["trailShown"].toBool(), shown);
            EXPECT_EQ(v["trail"].toInt(), 2);
        };
        expectShown(stored); // as loaded
        // Switching away and back covers both directions, whichever value was stored.
        m_map.ShowTrack(!stored);
        expectShown(!stored);
        m_map.ShowTrack(stored);
        expectShown(stored);
        // A vehicle that comes later follows the switch too.
        m_map.ShowTrack(FALSE);
        m_map.UpdateVehicle("Bus", 11400.0, 2200.0, 5.0, FALSE);
        EXPECT_FALSE(Vehicle(State(m_map), "Bus")["trailShown"].toBool());
    }
    // The stored setting outlasts this test, so it is put back to off.
    maptest::SetGpsTrack(false);
}

TEST_F(MapPageTest, ACallBeforeTheLoadFailsQuietly) {
    // Load() is not used here because the calls have to fall between starting the load and its
    // completion.
    m_map.LoadMap(maptest::PlayerFolder());
    m_map.InsertVehicle("Early");
    m_map.UpdateVehicle("Early", 11315.1234, 2230.0, 1.0, FALSE);
    EXPECT_FALSE(m_map.CallScript(L"insertVehicle", {L"Early"}));
    EXPECT_FALSE(m_map.IsMapLoaded());
    ASSERT_TRUE(maptest::WaitLoaded(m_map));
    const QJsonObject state = State(m_map);
    // An empty list proves that the early calls were dropped and not queued for replay.
    EXPECT_TRUE(state["vehicles"].toArray().isEmpty());
    // After the load the next record moves the marker.
    m_map.UpdateVehicle("Early", 11315.1234, 2230.0, 1.0, FALSE);
    EXPECT_DOUBLE_EQ(Vehicle(State(m_map), "Early")["lng"].toDouble(), 113.2521);
}

TEST_F(MapPageTest, AMissingFunctionAnswersNotInvoked) {
    Load();
    // A name the page does not define still gets an answer, marked as not invoked, so a caller can
    // tell it from a function that ran.
    const ScriptAnswer missing = maptest::Ask(m_map, L"noSuchFunction", {L"x"});
    EXPECT_FALSE(missing.invoked);
    // A name that is script text is looked up as a name, never run.
    const ScriptAnswer injected = maptest::Ask(m_map, L"isLoadMapSuc(),alert");
    EXPECT_FALSE(injected.invoked);
    EXPECT_TRUE(maptest::Ask(m_map, L"isLoadMapSuc").invoked);
}

TEST_F(MapPageTest, APageWithoutTheMapIsNeverLoaded) {
    // A folder with no map page: the engine's error page has no "isLoadMapSuc".
    m_map.LoadMap(CString(L"/nonexistent-folder/"));
    // Waits for a call to be accepted, meaning that some document is ready for script. Without
    // this wait the polls below would be false merely because nothing had loaded yet.
    ASSERT_TRUE(qttest::PumpUntil([&] { return m_map.CallScript(L"isLoadMapSuc"); }, 30000));
    // A poll reports what an earlier query brought back, so a single FALSE would prove little.
    // Repeating it, with a full question and answer in between, gives those replies time to
    // arrive.
    for (int i = 0; i < 3; ++i) {
        EXPECT_FALSE(m_map.IsMapLoaded());
        EXPECT_FALSE(maptest::Ask(m_map, L"isLoadMapSuc").invoked);
    }
}

TEST_F(MapPageTest, OnlyANonEmptyPaneResizesThePage) {
    Load();
    // Taken as a baseline because the page may already have counted resizes while loading.
    const int before = State(m_map)["resizes"].toInt();
    SetWindowPos(m_map.m_hWnd, nullptr, 0, 0, 0, 0, SWP_NOZORDER | SWP_NOMOVE);
    EXPECT_EQ(State(m_map)["resizes"].toInt(), before);
    SetWindowPos(m_map.m_hWnd, nullptr, 0, 0, 320, 200, SWP_NOZORDER | SWP_NOMOVE);
    const QJsonObject state = State(m_map);
    // Exactly one more, although the window was sized twice: the empty size was not passed on.
    EXPECT_EQ(state["resizes"].toInt(), before + 1);
    EXPECT_EQ(state["size"].toObject()["x"].toInt(), 320);
    EXPECT_EQ(state["size"].toObject()["y"].toInt(), 200);
}

// Attributes are set before the window is created, and the flags are read from its host straight
// afterwards. The value 1, decimal or hexadecimal, adds bit 0x8 to 0x40004 and gives 0x4000C; 0
// and unreadable text leave the flags as they were.
TEST(MapHostTest, NoScrollBarGivesTheFlag) {
    const std::pair<const char*, DWORD> cases[] = {
        {"1", 0x4000Cu}, {"0x1", 0x4000Cu}, {"0", 0x40004u}, {"junk", 0x40004u}};
    MapParent parent(RECT{0, 0, 200, 200});
    for (const auto& [value, flags] : cases) {
        CWebMapWnd map;
        map.SetAttribute("NoScrollBar", value, TRUE);
        // The attribute is the negative of the host's setting: 0 here must come out as the context
        // menu being allowed, also in the web view's own policy.
        map.SetAttribute("NoContextMenu", "0", TRUE);
        ASSERT_TRUE(
            map.Create(parent.hwnd(), RECT{0, 0, 100, 100}, L"about:blank", WS_CHILD | WS_VISIBLE));
        DWORD got = 0;
        AtlAxGetHost(map.m_hWnd)->get_DocHostFlags(&got);
        EXPECT_EQ(got, flags) << value;
        VARIANT_BOOL menu = VARIANT_FALSE;
        AtlAxGetHost(map.m_hWnd)->get_AllowContextMenu(&menu);
        EXPECT_EQ(menu, VARIANT_TRUE);
        // The engine starts at the latest once the shown window's loop runs.
        ASSERT_TRUE(
            qttest::PumpUntil([&] { return plat::WebViewOf(map.m_hWnd) != nullptr; }, 20000));
        const auto* view = qobject_cast<QWebEngineView*>(plat::WebViewOf(map.m_hWnd));
        ASSERT_TRUE(view);
        EXPECT_EQ(view->contextMenuPolicy(), Qt::DefaultContextMenu);
    }
}

} // namespace
