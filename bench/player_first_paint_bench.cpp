// How long the player's window shows unpainted after it comes on the screen: TOSKPlayer started
// without a recording on a private Xvfb with openbox, the moment its window is mapped taken from
// the X server (xvfb_window_maps.h) and the screen read every millisecond from then on
// (first_pictures.h) for 4 s; the window is painted from the first read that shows it as it
// stays (once the screen stands still). Counters, in milliseconds from the map to that read:
//   map_to_paint_ms   median of the starts (_min, _max)
// once on a quiet machine and once beside one busy loop per core. QEL_START_PAIRS sets the number
// of starts (5 by default); one start before them is not counted (the first start of a program on
// the screen also starts what the desktop starts on demand).
#include "first_pictures.h"
#include "player/app/sound/busy_loops.h"
#include "xvfb_screen.h"
#include "xvfb_window_maps.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using namespace xvfb_screen;

constexpr int kStarts = 5;
constexpr int kWatchMs = 4000;
constexpr auto kMapLimit = std::chrono::seconds(30);

using qeltest::BusyLoops;

// Milliseconds from the map of the player's window to its first painted read; -1 when it did not
// come on the screen.
double MapToPaint(const Screen& screen, const std::string& runtime) {
    fs::remove_all(runtime);
    fs::create_directories(runtime);
    fs::permissions(runtime, fs::perms::owner_all);
    WindowMaps maps(screen.Display());
    std::vector<std::string> env = screen.Environment();
    env.insert(env.end(), {"QT_QPA_PLATFORM=xcb", "XDG_RUNTIME_DIR=" + runtime,
                           "XDG_CONFIG_HOME=" + runtime + "/cfg", "QEL_SOUND_OUTPUT=null"});
    const auto start = Clock::now();
    pid_t pid = Spawn({QEL_PLAYER}, env);
    double ms = -1;
    while (pid > 0 && maps.Ready() && Clock::now() - start < kMapLimit) {
        if (const auto map = maps.FirstMapSince(start)) {
            const std::vector<Picture> pictures = Watch(screen, kWatchMs);
            if (const Picture* painted = FirstPainted(pictures, Settled(screen)))
                ms = std::max(
                    0.0, std::chrono::duration<double, std::milli>(painted->at - map->at).count());
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    End(pid);
    std::this_thread::sleep_for(std::chrono::milliseconds(300)); // the screen empties
    return ms;
}

void BM_PlayerMapToFirstPaint(benchmark::State& state) {
    std::optional<Screen> started;
    Screen& screen = StartScreen(started);
    if (!screen.Ready()) {
        state.SkipWithError("Xvfb did not start");
        return;
    }
    int starts = kStarts;
    if (const char* n = std::getenv("QEL_START_PAIRS"))
        starts = std::max(1, std::atoi(n));
    const std::string runtime = screen.Dir() + "/runtime";
    for (auto _ : state) {
        BusyLoops busy(state.range(0) != 0);
        std::vector<double> times;
        for (int i = -1; i < starts; ++i) {
            const double ms = MapToPaint(screen, runtime);
            if (ms < 0) {
                state.SkipWithError("the player's window never came on the screen painted");
                return;
            }
            if (i >= 0)
                times.push_back(ms);
        }
        std::sort(times.begin(), times.end());
        state.counters["map_to_paint_ms"] = times[times.size() / 2];
        state.counters["map_to_paint_ms_min"] = times.front();
        state.counters["map_to_paint_ms_max"] = times.back();
    }
}
BENCHMARK(BM_PlayerMapToFirstPaint)
    ->ArgName("busy")
    ->Arg(0)
    ->Arg(1)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
