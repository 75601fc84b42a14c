// The player: start-up (application Init, the main frame, the scan of the recording's folder)
// until each of the four panes has shown its first picture, and the CPU the whole process uses
// while a four-channel D1 recording (704x576, 25 pictures a second each) plays at normal speed,
// against the decoders alone playing the same file into four hidden windows. Runs on the display
// the environment names (offscreen when there is none). Counters: "startup_ms", "cpu_percent"
// (of one core, over the measured seconds).
#include "player/app/TOSKPlayerApp.h"
#include "player/frame/MainFrame.h"
#include "player/panes/PlaybackDecoders.h"
#include "player/panes/VideoWnd.h"

#include "RecordingWriter.h"

#include <platform/media/video_target.h>
#include <platform/qt_display.h>
#include <platform/text.h>

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QEventLoop>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <sys/resource.h>

CTOSKPlayerApp _Module;

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr int kMeasureSeconds = 8;

int g_argc = 1;
char g_arg0[] = "player_bench";
char* g_argv[] = {g_arg0, nullptr};

double CpuSeconds() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
           double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

// Pumps the GUI thread's messages for `ms` or until `done`.
template <typename F> bool PumpUntil(F done, int ms) {
    const auto end = Clock::now() + std::chrono::milliseconds(ms);
    while (Clock::now() < end) {
        if (done())
            return true;
        MSG msg;
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&msg);
            DispatchMessageW(&msg);
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 5, QS_ALLINPUT);
    }
    return done();
}

// Four D1 channels in one single-file recording, long enough for the measurement.
const std::string& SampleFile() {
    static std::string path;
    if (path.empty()) {
        const fs::path dir = fs::temp_directory_path() / "qel-player-bench";
        fs::create_directories(dir);
        path = (dir / "QEL_20240102_083000_N0_01.h264").string();
        if (!fs::exists(path)) {
            recwriter::RecordingSpec spec;
            spec.file.version = recwriter::kVersion300;
            spec.file.width = 704;
            spec.file.height = 576;
            spec.channels = 4;
            spec.seconds = 30;
            spec.audio = spec.gps = true;
            recwriter::WriteRecording(path, spec);
        }
    }
    return path;
}

bool StartDisplay() {
    static bool started = false;
    if (!started) {
        if (!std::getenv("DISPLAY") && !std::getenv("WAYLAND_DISPLAY"))
            setenv("QT_QPA_PLATFORM", "offscreen", 0);
        started = plat::StartQtDisplay(g_argc, g_argv);
    }
    return started;
}

uint64_t FewestPresented(CVideoWnd* video) {
    uint64_t fewest = UINT64_MAX;
    for (int i = 1; i <= 4; ++i) {
        auto target = plat::FindVideoTarget(video->GetPane(i)->m_hWnd);
        fewest = std::min<uint64_t>(fewest, target ? target->PresentCount() : 0);
    }
    return fewest;
}

void BM_PlayerStartupAndPlayback(benchmark::State& state) {
    const std::string sample = SampleFile();
    if (!StartDisplay()) {
        state.SkipWithError("no display");
        return;
    }
    for (auto _ : state) {
        const auto t0 = Clock::now();
        if (!_Module.Init(nullptr, L"")) {
            state.SkipWithError("start-up failed");
            return;
        }
        double startupMs = 0, cpuPercent = 0;
        {
            CMessageLoop loop;
            CMainFrame frame;
            if (!frame.Create()) {
                state.SkipWithError("no main frame");
                return;
            }
            ShowWindow(frame.m_hWnd, SW_SHOW);
            const std::wstring arg = QuoteArgument(plat::Utf8ToWide(sample));
            frame.OpenCommandLine(arg.c_str());
            CVideoWnd* video = frame.GetVideoWnd();
            const bool shown =
                video && PumpUntil([&] { return FewestPresented(video) >= 1; }, 30000);
            startupMs = std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
            if (!shown) {
                state.SkipWithError("no pictures");
                DestroyWindow(frame.m_hWnd);
                return;
            }
            // Settle, then the CPU over the measured seconds.
            PumpUntil([] { return false; }, 1000);
            const double c0 = CpuSeconds();
            const auto w0 = Clock::now();
            const uint64_t p0 = FewestPresented(video);
            PumpUntil([] { return false; }, kMeasureSeconds * 1000);
            const double wall = std::chrono::duration<double>(Clock::now() - w0).count();
            cpuPercent = 100.0 * (CpuSeconds() - c0) / wall;
            state.counters["pictures_per_s"] = double(FewestPresented(video) - p0) / wall;
            DestroyWindow(frame.m_hWnd);
            PumpUntil([] { return false; }, 200);
        }
        _Module.Term();
        state.SetIterationTime(startupMs / 1000.0);
        state.counters["startup_ms"] = startupMs;
        state.counters["cpu_percent"] = cpuPercent;
    }
}

// The decoders alone: the same file into four hidden windows (their targets get the pictures;
// nothing is shown).
void BM_DecodersAlone(benchmark::State& state) {
    const std::string sample = SampleFile();
    if (!StartDisplay()) {
        state.SkipWithError("no display");
        return;
    }
    QEL_InitDecoder(nullptr);
    for (auto _ : state) {
        HWND panes[4];
        for (HWND& pane : panes)
            pane = CreateWindowExW(0, L"Static", L"", WS_POPUP, 0, 0, 352, 288, nullptr, nullptr,
                                   nullptr, nullptr);
        IPlaybackDecoders& decoders = LibraryDecoders();
        const std::wstring path = plat::Utf8ToWide(sample);
        if (!decoders.FileOpen(path.c_str(), nullptr, panes[0], panes[1], panes[2], panes[3])) {
            state.SkipWithError("open failed");
            return;
        }
        decoders.FilePlay();
        PumpUntil([] { return false; }, 1000);
        const double c0 = CpuSeconds();
        const auto w0 = Clock::now();
        PumpUntil([] { return false; }, kMeasureSeconds * 1000);
        const double wall = std::chrono::duration<double>(Clock::now() - w0).count();
        const double cpuPercent = 100.0 * (CpuSeconds() - c0) / wall;
        decoders.FileClose();
        for (HWND pane : panes)
            DestroyWindow(pane);
        state.SetIterationTime(wall);
        state.counters["cpu_percent"] = cpuPercent;
    }
    QEL_ReleaseDecoder();
}

} // namespace

BENCHMARK(BM_DecodersAlone)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);
BENCHMARK(BM_PlayerStartupAndPlayback)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(1);

BENCHMARK_MAIN();
