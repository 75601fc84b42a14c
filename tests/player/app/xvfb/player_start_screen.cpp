// TOSKPlayer's window as it comes on the screen: the player started on a private Xvfb with openbox
// whose screen is read straight from its file, the moments of the window's maps taken from the X
// server. The first picture the screen shows after the map is the window's frame painted, as it
// stays once the start is over (not an empty block, nor the screen as it was). Started iconified
// by the window manager, the window stays off the screen through its whole start; a second start
// that hands over to it brings it back, painted from its map on.
// Screenshots go to the test's output folder (player-first-picture*.png).
#include "bench/first_pictures.h"
#include "bench/xvfb_screen.h"
#include "bench/xvfb_window_maps.h"

#include <gtest/gtest.h>

#include <QImage>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using namespace xvfb_screen;

// Starts under a sanitizer on a loaded machine take their time.
constexpr auto kLimit = std::chrono::seconds(90);

void Wait(int ms) {
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

std::vector<std::string> PlayerEnvironment(const Screen& screen) {
    const std::string home = screen.Dir() + "/home";
    fs::create_directories(home + "/runtime");
    fs::permissions(home + "/runtime", fs::perms::owner_all);
    std::vector<std::string> env = screen.Environment();
    env.insert(env.end(), {"QT_QPA_PLATFORM=xcb", "XDG_RUNTIME_DIR=" + home + "/runtime",
                           "XDG_CONFIG_HOME=" + home + "/config", "XDG_DATA_HOME=" + home + "/data",
                           "XDG_CACHE_HOME=" + home + "/cache", "QEL_SOUND_OUTPUT=null"});
    return env;
}

// The first map since `since`, once the X server has drawn it.
std::optional<WindowMaps::Event> WaitForMap(const WindowMaps& maps, Clock::time_point since) {
    const auto end = Clock::now() + kLimit;
    while (Clock::now() < end) {
        if (auto map = maps.FirstMapSince(since)) {
            maps.Sync();
            return map;
        }
        Wait(1);
    }
    return std::nullopt;
}

// The whole screen as a picture.
QImage Grab(const Screen& screen) {
    QImage image(screen.Width(), screen.Height(), QImage::Format_RGB32);
    for (int y = 0; y < screen.Height(); ++y) {
        auto* row = reinterpret_cast<uint32_t*>(image.scanLine(y));
        for (int x = 0; x < screen.Width(); ++x)
            row[x] = screen.Pixel(x, y) | 0xFF000000u;
    }
    return image;
}

// What the screen shows from a map on: the first read right after it, and the picture as the
// window stays. The first read is saved as `name`.
struct AfterMap {
    Picture first;
    Picture settled;
};

AfterMap ReadAfterMap(const Screen& screen, const std::string& name) {
    AfterMap after{Sample(screen), {}};
    Grab(screen).save(QString::fromStdString(name));
    after.settled = Settled(screen);
    Grab(screen).save(QString::fromStdString("settled-" + name));
    return after;
}

// The processor time a process has used, in clock ticks.
long CpuTicks(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(in)), {});
    const size_t close = text.rfind(')');
    if (close == std::string::npos)
        return -1;
    std::istringstream fields(text.substr(close + 2));
    std::string field;
    long utime = 0, stime = 0;
    for (int i = 3; i <= 15 && fields >> field; ++i) {
        if (i == 14)
            utime = std::stol(field);
        if (i == 15)
            stime = std::stol(field);
    }
    return utime + stime;
}

// Waits until the process has been all but idle (under a tenth of a core) for half a second: its
// start is over.
bool WaitQuiet(pid_t pid) {
    const auto end = Clock::now() + kLimit;
    long before = CpuTicks(pid);
    while (Clock::now() < end && before >= 0) {
        Wait(500);
        const long now = CpuTicks(pid);
        if (now >= 0 && now - before <= sysconf(_SC_CLK_TCK) / 20)
            return true;
        before = now;
    }
    return false;
}

// The exit code, -1 when the process has not ended within the limit.
int WaitExit(pid_t pid) {
    const auto end = Clock::now() + kLimit;
    while (Clock::now() < end) {
        int status = 0;
        if (waitpid(pid, &status, WNOHANG) == pid)
            return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        Wait(50);
    }
    return -1;
}

TEST(PlayerStartScreen, TheWindowComesOnTheScreenPainted) {
    std::optional<Screen> started;
    Screen& screen = StartScreen(started);
    ASSERT_TRUE(screen.Ready()) << "Xvfb did not start";
    WindowMaps maps(screen.Display());
    ASSERT_TRUE(maps.Ready());
    const auto start = Clock::now();
    pid_t player = Spawn({QEL_PLAYER}, PlayerEnvironment(screen));
    ASSERT_GT(player, 0);
    ASSERT_TRUE(WaitForMap(maps, start)) << "the player's window never came on the screen";
    const AfterMap after = ReadAfterMap(screen, "player-first-picture.png");
    EXPECT_GE(Alike(after.first, after.settled), kPainted)
        << "the first picture after the map is not the window painted";
    End(player);
}

TEST(PlayerStartScreen, AWindowIconifiedAtItsMapStaysIconifiedThroughTheStart) {
    std::optional<Screen> started;
    Screen& screen = StartScreen(started);
    ASSERT_TRUE(screen.Ready()) << "Xvfb did not start";
    WindowMaps maps(screen.Display(), true);
    ASSERT_TRUE(maps.Ready());
    const std::vector<std::string> env = PlayerEnvironment(screen);
    const auto start = Clock::now();
    pid_t player = Spawn({QEL_PLAYER}, env);
    ASSERT_GT(player, 0);
    const auto map = WaitForMap(maps, start);
    ASSERT_TRUE(map) << "the player's window never came on the screen";
    // The start is over when the player has gone idle.
    ASSERT_TRUE(WaitQuiet(player));
    Wait(500);
    int mapped = 0, unmapped = 0;
    for (const WindowMaps::Event& e : maps.Events())
        (e.mapped ? mapped : unmapped) += e.at >= start;
    ASSERT_GE(unmapped, 1) << "the window was not iconified";
    EXPECT_EQ(mapped, 1) << "the iconified window came back on the screen during the start";

    // A second start hands over to it: now the program asks for its window, which comes back
    // painted.
    const auto handOver = Clock::now();
    pid_t second = Spawn({QEL_PLAYER}, env);
    ASSERT_GT(second, 0);
    EXPECT_EQ(WaitExit(second), 0);
    ASSERT_TRUE(WaitForMap(maps, handOver)) << "the hand-over did not show the window";
    const AfterMap after = ReadAfterMap(screen, "player-first-picture-restored.png");
    EXPECT_GE(Alike(after.first, after.settled), kPainted)
        << "the first picture after the map is not the window painted";
    End(player);
}

} // namespace
