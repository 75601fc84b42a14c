// The player's start-up as a whole process: from the exec of TOSKPlayer with a four-channel D1
// recording on its command line to pictures in all four panes on the screen, read from a private
// Xvfb's frame buffer (-fbdir: the screen as a file, polled every millisecond, no X client in the
// way). The reference is ffplay (FFmpeg's player) from its exec to its first picture of one of
// the same D1 channels. Pairs alternate the order (player first in even pairs). Counters:
//   player_ms, reference_ms   medians of the start-ups (_min, _max)
//   ratio                      the median of the pairs' ratios, player over reference (_min, _max)
// A second benchmark starts the player on the same D1 recording in a folder that also holds 100
// or 10,000 other recordings (hard links to one 2 s CIF recording), in alternated pairs:
//   small_ms, big_ms           medians of the start-ups with 100 and with 10,000 (_min, _max)
//   big_over_small             the median of the pairs' ratios (_min, _max)
// Each benchmark starts with one pair that is not counted (the first start of a program on the
// screen also starts what the desktop starts on demand); QEL_START_PAIRS sets the number of
// counted pairs (3 and 5 by default).
// A pane shows a picture when 12 x 12 samples of it hold more than 8 colours (the panes are black
// or one colour before). The panes' places are the player's layout on a 1280 x 800 screen.
#include "RecordingWriter.h"
#include "d1_recording.h"
#include "xvfb_screen.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr int kPairs = 3;
constexpr int kTimeoutMs = 30000;

using xvfb_screen::End;
using xvfb_screen::Rect;
using xvfb_screen::Screen;
using xvfb_screen::Spawn;

// The four panes of the player's maximised window on 1280 x 800.
constexpr Rect kPanes[4] = {
    {380, 30, 810, 340}, {830, 30, 1270, 340}, {380, 380, 810, 700}, {830, 380, 1270, 700}};
// ffplay full screen shows the 704 x 576 picture centred.
constexpr Rect kReference[1] = {{500, 300, 780, 500}};

// Milliseconds from the exec of `argv` until every region shows a picture; -1 on a time-out.
template <size_t N>
double StartUp(const Screen& screen, const std::vector<std::string>& argv, const Rect (&regions)[N],
               const std::string& runtime) {
    fs::remove_all(runtime);
    fs::create_directories(runtime);
    fs::permissions(runtime, fs::perms::owner_all);
    const auto start = Clock::now();
    std::vector<std::string> env = screen.Environment();
    env.insert(env.end(), {"QT_QPA_PLATFORM=xcb", "XDG_RUNTIME_DIR=" + runtime,
                           "XDG_CONFIG_HOME=" + runtime + "/cfg", "QEL_SOUND_OUTPUT=null",
                           "SDL_AUDIODRIVER=dummy"});
    pid_t pid = Spawn(argv, env);
    double ms = -1;
    while (pid > 0 && Clock::now() - start < std::chrono::milliseconds(kTimeoutMs)) {
        if (std::all_of(std::begin(regions), std::end(regions),
                        [&](const Rect& r) { return screen.Shows(r); })) {
            ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    End(pid);
    // The screen goes back to the root window before the next start.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    return ms;
}

double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

// `pairs` pairs of one start of each side, the order swapped each pair; each side's start-up
// times go to the counters `<name>_ms` (median), `_min` and `_max`, and the median of the pairs'
// ratios (second over first) to `ratioName`, their range to `_min` and `_max`. False, with the
// error set, when a start showed nothing.
bool AlternatedPairs(benchmark::State& state, int pairs, const std::string& firstName,
                     const std::function<double()>& first, const std::string& secondName,
                     const std::function<double()>& second, const char* ratioName) {
    if (const char* n = std::getenv("QEL_START_PAIRS"))
        pairs = std::max(1, std::atoi(n));
    std::vector<double> a, b, ratios;
    for (int pair = -1; pair < pairs; ++pair) { // pair -1: the warm-up
        double x = 0, y = 0;
        for (int side = 0; side < 2; ++side) {
            if ((side == 0) == (pair % 2 == 0))
                x = first();
            else
                y = second();
        }
        if (x < 0 || y < 0) {
            state.SkipWithError(
                ("the start of " + (x < 0 ? firstName : secondName) + " showed no pictures")
                    .c_str());
            return false;
        }
        if (pair < 0)
            continue;
        a.push_back(x);
        b.push_back(y);
        ratios.push_back(y / x);
    }
    const auto medianAndRange = [&state](const std::string& name, const std::vector<double>& v) {
        state.counters[name] = Median(v);
        state.counters[name + "_min"] = *std::min_element(v.begin(), v.end());
        state.counters[name + "_max"] = *std::max_element(v.begin(), v.end());
    };
    medianAndRange(firstName + "_ms", a);
    medianAndRange(secondName + "_ms", b);
    medianAndRange(ratioName, ratios);
    return true;
}

// The D1 recording both benchmarks open: four channels with voice and GPS, 10 s.
recwriter::Layout WriteD1Recording(const std::string& path) {
    return recwriter::WriteRecording(path, D1RecordingSpec(10));
}

void BM_PlayerStartOverReference(benchmark::State& state) {
    Screen screen;
    if (!screen.Ready()) {
        state.SkipWithError("Xvfb did not start");
        return;
    }
    const std::string recording = screen.Dir() + "/QEL_20240102_083000_N0_01.h264";
    const std::string stream = screen.Dir() + "/channel1.h264";
    const auto layout = WriteD1Recording(recording);
    const auto es = recwriter::ElementaryStream(layout, 1);
    std::ofstream(stream, std::ios::binary)
        .write(reinterpret_cast<const char*>(es.data()), std::streamsize(es.size()));
    const std::string runtime = screen.Dir() + "/runtime";
    for (auto _ : state) {
        // The ratio is the player's time over the reference's.
        AlternatedPairs(
            state, kPairs, "reference",
            [&] {
                return StartUp(screen,
                               {"ffplay", "-loglevel", "quiet", "-fs", "-an", "-f", "h264", stream},
                               kReference, runtime);
            },
            "player",
            [&] {
                return StartUp(screen, {QEL_PLAYER, recording}, kPanes, runtime);
            },
            "ratio");
    }
}
BENCHMARK(BM_PlayerStartOverReference)->Iterations(1)->Unit(benchmark::kMillisecond);

constexpr int kFolderPairs = 5;

// A folder holding `count` recordings of one day (hard links to `cif`) and the D1 recording;
// returns the D1 recording's path in it.
std::string RecordingFolder(const std::string& folder, const std::string& cif,
                            const std::string& d1, int count) {
    fs::create_directories(folder);
    for (int i = 0; i < count; ++i) {
        char name[40];
        std::snprintf(name, sizeof name, "QEL_20240101_%02d%02d%02d_N0_01.h264", i / 3600,
                      i / 60 % 60, i % 60);
        fs::create_hard_link(cif, folder + "/" + name);
    }
    const std::string opened = folder + "/" + fs::path(d1).filename().string();
    fs::create_hard_link(d1, opened);
    return opened;
}

void BM_PlayerStartBigFolder(benchmark::State& state) {
    Screen screen;
    if (!screen.Ready()) {
        state.SkipWithError("Xvfb did not start");
        return;
    }
    const std::string d1 = screen.Dir() + "/QEL_20240102_083000_N0_01.h264";
    WriteD1Recording(d1);
    const std::string cif = screen.Dir() + "/cif.h264";
    recwriter::WriteRecording(cif, recwriter::RecordingSpec{});
    const std::string small = RecordingFolder(screen.Dir() + "/small", cif, d1, 100);
    const std::string big = RecordingFolder(screen.Dir() + "/big", cif, d1, 10000);
    const std::string runtime = screen.Dir() + "/runtime";
    for (auto _ : state) {
        AlternatedPairs(
            state, kFolderPairs, "small",
            [&] {
                return StartUp(screen, {QEL_PLAYER, small}, kPanes, runtime);
            },
            "big",
            [&] {
                return StartUp(screen, {QEL_PLAYER, big}, kPanes, runtime);
            },
            "big_over_small");
    }
}
BENCHMARK(BM_PlayerStartBigFolder)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
