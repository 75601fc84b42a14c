// TOSKPlayer's map column the first time the video and map page is chosen while a recording plays:
// the player on a private Xvfb with openbox whose screen is read straight from its file, many
// times a millisecond, from the click on "Video/Map" until the map page shows. Every picture the
// column shows meanwhile is its plain background or the page, never pieces of the video panes that
// had its place before (the web engine starts at that first show and holds the program for a
// moment). Pictures go to test-screens/ (player-map-column-*.png).
#include "bench/xvfb_screen.h"
#include "support/ScreenPath.h"

#include "RecordingWriter.h"

#include <platform/registry.h>

#include <gtest/gtest.h>

#include <QImage>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using namespace xvfb_screen;

// Starts under a sanitizer on a loaded machine take their time.
constexpr auto kLimit = std::chrono::seconds(90);

// Places on the 1280 x 800 main window (the layout is anchored to the top left and the bottom).
// The page button "Video/Map".
constexpr int kVideoMapX = 274, kVideoMapY = 64;
// Inside the map column of the video and map page (on the video page: inside panes 2 and 4).
constexpr Rect kColumn{980, 10, 1274, 690};
// The split's bar between the video and the map column, in the split's colour.
constexpr int kSplitBarX = 971;
constexpr uint32_t kSplitBar = 0x2A2F38;
// The page's own background (resources/Map/Web/map.css).
constexpr uint32_t kPageBackground = 0xEEF1E6;

void Wait(int ms) {
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

// The player's home: its runtime folder, its settings (the map without tiles: the page is its
// background and its grid, whatever the network) and a recording of four channels with GPS.
struct PlayerHome {
    explicit PlayerHome(const Screen& screen) : dir(screen.Dir() + "/home") {
        fs::create_directories(dir + "/runtime");
        fs::permissions(dir + "/runtime", fs::perms::owner_all);
        plat::SetSettingsRootForTesting(dir + "/config/qel-suite");
        HKEY key;
        if (RegCreateKeyExW(HKEY_LOCAL_MACHINE, L"Software\\TOSKPlayer", 0, nullptr, 0,
                            KEY_ALL_ACCESS, nullptr, &key, nullptr) == ERROR_SUCCESS) {
            const std::wstring none = L"none";
            tiles = RegSetValueExW(key, L"MapTileUrl", 0, REG_SZ,
                                   reinterpret_cast<const BYTE*>(none.c_str()),
                                   DWORD((none.size() + 1) * sizeof(wchar_t))) == ERROR_SUCCESS;
            RegCloseKey(key);
        }
        recwriter::RecordingSpec spec;
        spec.file.version = recwriter::kVersion300;
        spec.channels = 4;
        spec.seconds = 120;
        spec.audio = spec.gps = true;
        recording = dir + "/QEL_20240102_083000_N0_01.h264";
        recwriter::WriteRecording(recording, spec);
    }
    std::vector<std::string> Environment(const Screen& screen) const {
        std::vector<std::string> env = screen.Environment();
        env.insert(env.end(),
                   {"QT_QPA_PLATFORM=xcb", "XDG_RUNTIME_DIR=" + dir + "/runtime",
                    "XDG_CONFIG_HOME=" + dir + "/config", "XDG_DATA_HOME=" + dir + "/data",
                    "XDG_CACHE_HOME=" + dir + "/cache", "QEL_SOUND_OUTPUT=null"});
        return env;
    }

    std::string dir;
    std::string recording;
    bool tiles = false; // the tile setting was written
};

// The column's most common colour and its share of samples 3 pixels apart.
struct Colours {
    uint32_t common = 0;
    double share = 0;
};

Colours Count(const Screen& screen, const Rect& r) {
    std::map<uint32_t, int> counts;
    int samples = 0;
    for (int y = r.top; y < r.bottom; y += 3)
        for (int x = r.left; x < r.right; x += 3, ++samples)
            ++counts[screen.Pixel(x, y)];
    Colours c;
    for (const auto& [colour, n] : counts)
        if (n > c.share) {
            c.common = colour;
            c.share = n;
        }
    c.share /= samples > 0 ? samples : 1;
    return c;
}

// The split's bar stands where the map column begins: the video and map page is on the screen.
bool SplitBarShown(const Screen& screen) {
    for (int y = kColumn.top; y < kColumn.bottom; y += 10)
        if (screen.Pixel(kSplitBarX, y) != kSplitBar)
            return false;
    return true;
}

void Save(const Screen& screen, const Rect& r, const std::string& name) {
    QImage image(r.right - r.left, r.bottom - r.top, QImage::Format_RGB32);
    for (int y = r.top; y < r.bottom; ++y) {
        auto* row = reinterpret_cast<uint32_t*>(image.scanLine(y - r.top));
        for (int x = r.left; x < r.right; ++x)
            row[x - r.left] = screen.Pixel(x, y) | 0xFF000000u;
    }
    image.save(QString::fromStdString(testsupport::ScreenPath(name)));
}

// The column plays: it shows a picture of many colours that changes.
bool Playing(const Screen& screen) {
    const uint64_t before = screen.Hash(kColumn);
    Wait(400);
    return screen.Shows(kColumn) && screen.Hash(kColumn) != before;
}

bool RunToEnd(const std::vector<std::string>& argv, const std::vector<std::string>& env) {
    pid_t pid = Spawn(argv, env);
    int status = 0;
    return pid > 0 && waitpid(pid, &status, 0) == pid && WIFEXITED(status) &&
           WEXITSTATUS(status) == 0;
}

TEST(PlayerMapColumn, ShowsItsBackgroundUntilThePageHasPainted) {
    std::optional<Screen> started;
    Screen& screen = StartScreen(started);
    ASSERT_TRUE(screen.Ready()) << "Xvfb did not start";
    setenv("DISPLAY", screen.Display().c_str(), 1);
    const PlayerHome home(screen);
    ASSERT_TRUE(home.tiles);
    const std::vector<std::string> env = home.Environment(screen);
    pid_t player = Spawn({QEL_PLAYER, home.recording}, env);
    ASSERT_GT(player, 0);
    const auto playEnd = Clock::now() + kLimit;
    while (!Playing(screen) && Clock::now() < playEnd)
        Wait(100);
    ASSERT_TRUE(Playing(screen)) << "the recording does not play where the map column will be";
    Save(screen, kColumn, "player-map-column-before.png");

    ASSERT_TRUE(RunToEnd({"xdotool", "mousemove", std::to_string(kVideoMapX),
                          std::to_string(kVideoMapY), "click", "1"},
                         env));
    // From the moment the video and map page is on the screen (the split's bar shows) until the
    // map page has painted, each picture the column shows: read alike twice in a row, so that a
    // read that caught the X server half way through drawing is not taken for one.
    bool switched = false, first = true, page = false;
    uint64_t last = 0;
    std::optional<Colours> video;
    const auto end = Clock::now() + kLimit;
    while (!page && !video && Clock::now() < end) {
        Wait(1);
        switched = switched || SplitBarShown(screen);
        const uint64_t before = screen.Hash(kColumn);
        const Colours colours = Count(screen, kColumn);
        const uint64_t after = screen.Hash(kColumn);
        const bool picture = before == after && before == last;
        last = after;
        if (!switched || !picture)
            continue;
        if (first) {
            Save(screen, kColumn, "player-map-column-first.png");
            first = false;
        }
        // The plain background is one colour; the page is its background with a degree grid,
        // a few labels and the zoom buttons. Any piece of a video pane has many colours.
        if (colours.share < 0.9) {
            video = colours;
            Save(screen, kColumn, "player-map-column-video.png");
        } else if (colours.common == kPageBackground) {
            page = true;
        }
    }
    // The map page as it stays.
    Wait(2000);
    Save(screen, kColumn, "player-map-column-page.png");
    End(player);
    ASSERT_TRUE(switched) << "the video and map page never came on the screen";
    EXPECT_FALSE(video) << "the map column showed a picture of many colours (its most common "
                        << "colour on " << (video ? video->share : 0) * 100
                        << "% of it): test-screens/player-map-column-video.png";
    EXPECT_TRUE(page || video) << "the map page never showed";
}

} // namespace
