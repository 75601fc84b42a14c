// The map pane on a real X server (Xvfb with openbox): after a drive along a track, a screenshot
// of the screen shows the vehicle's marker at the pixel where the page's projection (spherical
// Web Mercator, 256-pixel tiles) puts the last position, and the track through earlier points.
#include "map_page_support.h"
#include "support/KeepGlDrivers.h"
#include "support/ScreenPath.h"

#include "platform/qt/xvfb_display.h"

#include <QImage>
#include <QWindow>

#include <cmath>
#include <filesystem>

namespace {

using qttest::XvfbDisplay;

XvfbDisplay* g_x = nullptr;
bool g_started = false;

class XvfbEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
        maptest::PrepareEngine();
        g_x = new XvfbDisplay;
        if (!g_x->Start())
            return;
        setenv("QT_QPA_PLATFORM", "xcb", 1);
        qttest::EnsureDisplay("xcb");
        g_started = plat::QtDisplayRunning() && AtlAxWinInit();
    }
    void TearDown() override {
        testsupport::KeepGlDrivers();
        plat::StopQtDisplay();
        delete g_x;
        g_x = nullptr;
    }
};
const auto* const kEnvironment = ::testing::AddGlobalTestEnvironment(new XvfbEnvironment);

QImage Screenshot(const std::string& path) {
    EXPECT_TRUE(XvfbDisplay::Run("import -window root " + path));
    return QImage(QString::fromStdString(path));
}

// Web Mercator at `zoom`: world pixel of a position.
QPointF Project(double lng, double lat, int zoom) {
    const double scale = 256.0 * std::pow(2.0, zoom);
    const double pi = std::acos(-1.0);
    const double s = std::sin(lat * pi / 180.0);
    return {scale * (lng + 180.0) / 360.0, scale * (0.5 - std::log((1 + s) / (1 - s)) / (4 * pi))};
}

bool IsMarkerRed(QColor c) {
    return c.red() > 190 && c.green() < 60 && c.blue() < 60;
}

bool IsTrackBlue(QColor c) {
    return c.blue() > 150 && c.red() < 120 && c.blue() > c.red() + 60;
}

TEST(MapPaneXvfb, TheMarkerSitsWhereTheProjectionPutsIt) {
    ASSERT_TRUE(g_started) << "Xvfb with openbox did not start";
    maptest::MapParent parent(RECT{60, 40, 700, 520});
    CWebMapWnd map;
    ASSERT_TRUE(map.Create(parent.hwnd(), RECT{0, 0, 640, 480}, L"about:blank",
                           WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN, 0, 7));
    ASSERT_TRUE(qttest::PumpUntil(
        [&] { return parent.window().qt() && parent.window().qt()->isExposed(); }, 10000));
    // The "GPS track" switch on: the vehicle's trail shows.
    maptest::SetGpsTrack(true);
    map.LoadMap(maptest::PlayerFolder());
    ASSERT_TRUE(maptest::WaitLoaded(map));

    // A short drive north-east, then the main frame's calls: centre once, follow the vehicle.
    map.InsertVehicle("Car");
    map.SetVehicleName("Car", "Car");
    const double raw[][2] = {
        {11315.0, 2230.0}, {11315.6, 2230.3}, {11316.2, 2230.6}, {11316.8, 2230.9}};
    for (const auto& p : raw) {
        map.UpdateVehicle("Car", p[0], p[1], 20.0, FALSE);
        map.SelectVehicle("Car", FALSE);
    }
    map.SetCenter(14);
    const QJsonObject state = maptest::State(map);
    ASSERT_EQ(state["zoom"].toInt(), 14);
    const double centreLng = state["center"].toObject()["lng"].toDouble();
    const double centreLat = state["center"].toObject()["lat"].toDouble();

    // Where the projection puts the last position and an earlier point of the track, in the
    // pane's pixels: the centre of the pane is the map's centre.
    const QPointF centre = Project(centreLng, centreLat, 14);
    auto inPane = [&](double lng, double lat) {
        return Project(lng, lat, 14) - centre + QPointF(320.0, 240.0);
    };
    const double lastLng = 113.0 + 16.8 / 60.0, lastLat = 22.0 + 30.9 / 60.0;
    const QPointF marker =
        inPane(CWebMapWnd::RawToDegrees(11316.8), CWebMapWnd::RawToDegrees(2230.9));
    EXPECT_NEAR(CWebMapWnd::RawToDegrees(11316.8), lastLng, 1e-4);
    EXPECT_NEAR(CWebMapWnd::RawToDegrees(2230.9), lastLat, 1e-4);
    // The page agrees with the projection (within its whole-pixel rounding).
    const QJsonObject car = maptest::Vehicle(state, "Car");
    EXPECT_NEAR(car["x"].toDouble(), marker.x(), 1.5);
    EXPECT_NEAR(car["y"].toDouble(), marker.y(), 1.5);
    const QPointF a = inPane(CWebMapWnd::RawToDegrees(11315.6), CWebMapWnd::RawToDegrees(2230.3));
    const QPointF b = inPane(CWebMapWnd::RawToDegrees(11316.2), CWebMapWnd::RawToDegrees(2230.6));
    const QPointF between = (a + b) / 2.0;

    QWindow* pane = plat::QtWindowOf(map.m_hWnd);
    ASSERT_TRUE(pane);
    const QPoint origin = pane->mapToGlobal(QPoint(0, 0));
    const QPoint markerAt = origin + marker.toPoint();
    const QPoint trackAt = origin + between.toPoint();
    const std::string path = testsupport::ScreenPath("map-pane-xvfb.png");
    QImage shot;
    // The engine draws when it gets to it: take screenshots until the marker shows.
    qttest::PumpUntil(
        [&] {
            shot = Screenshot(path);
            return !shot.isNull() && IsMarkerRed(shot.pixelColor(markerAt));
        },
        30000);
    ASSERT_FALSE(shot.isNull());
    EXPECT_TRUE(IsMarkerRed(shot.pixelColor(markerAt)))
        << "marker expected at " << markerAt.x() << "," << markerAt.y() << " in " << path;
    // The dot is 12 pixels across: 10 pixels off the marker is no longer red.
    EXPECT_FALSE(IsMarkerRed(shot.pixelColor(markerAt + QPoint(0, 10))));
    EXPECT_FALSE(IsMarkerRed(shot.pixelColor(markerAt - QPoint(10, 0))));
    // The track (3 pixels wide) runs through the earlier points.
    auto trackShown = [&](const QImage& image) {
        for (int dx = -1; dx <= 1; ++dx)
            for (int dy = -1; dy <= 1; ++dy)
                if (IsTrackBlue(image.pixelColor(trackAt + QPoint(dx, dy))))
                    return true;
        return false;
    };
    EXPECT_TRUE(trackShown(shot)) << "track expected at " << trackAt.x() << "," << trackAt.y();
    // The switch turned off: the trail goes, the marker stays. The engine may still be redrawing
    // when the trail has gone: the first screenshot without it can lack the marker too.
    map.ShowTrack(FALSE);
    const std::string off = testsupport::ScreenPath("map-pane-xvfb-no-track.png");
    qttest::PumpUntil(
        [&] {
            shot = Screenshot(off);
            return !shot.isNull() && !trackShown(shot) && IsMarkerRed(shot.pixelColor(markerAt));
        },
        30000);
    EXPECT_FALSE(trackShown(shot)) << "no track expected at " << trackAt.x() << "," << trackAt.y();
    EXPECT_TRUE(IsMarkerRed(shot.pixelColor(markerAt)));
    maptest::SetGpsTrack(false);
    DestroyWindow(map.m_hWnd);
}

} // namespace
