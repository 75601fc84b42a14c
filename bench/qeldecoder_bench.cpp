// Sync group throughput at 704x576: four channel files of one recording in one group, played
// (1) key-frames-only at the fastest level and (2) every frame at normal speed. The pacing clock
// is a manual clock that a driver thread moves one tick on as soon as the channels' queues have
// drained, so the pace is set by decoding alone. Counters: frames decoded per second (all four
// files), CPU time per frame (the process, less the driver thread), and the same for
// `ffmpeg -threads 1` decoding the four streams (key frames only for (1)); `vs_ffmpeg` is our CPU
// time per frame over ffmpeg's (goal: at most 1.3).
//
// Two more run on the real clock for a fixed wall time: (3) the group playing at the slowest level,
// which is idle between its rare frames, and (4) the group playing at normal speed. Counters: the
// share of one core the process used and the threads' context switches per second (voluntary
// ones are wake-ups). A loaded machine raises both; compare runs made side by side.
#include "decoder/common/CVideoChannel.h"
#include "decoder/common/MemUnit.h"
#include "decoder/qeldecoder/CSyncGroup.h"

#include <RecordingWriter.h>
#include <platform/clock.h>
#include <platform/sync.h>
#include <platform/user.h>

#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <dirent.h>
#include <filesystem>
#include <fstream>
#include <string>
#include <sys/resource.h>
#include <thread>
#include <unistd.h>

namespace {

constexpr int kWidth = 704;
constexpr int kHeight = 576;
constexpr int kSeconds = 30;
constexpr int kFiles = 4;
constexpr UINT kEndMessage = 0x8401;

struct Fixture {
    std::filesystem::path dir;
    std::vector<std::filesystem::path> files;
    std::vector<std::filesystem::path> streams; // elementary streams for ffmpeg
    size_t framesPerFile = 0;
    size_t keyReadsPerFile = 0; // key frames a key-frames-only play reads (index entries 1..)
    ~Fixture() {
        std::error_code ec;
        std::filesystem::remove_all(dir, ec);
    }
};

const Fixture& Files() {
    static const Fixture fixture = [] {
        Fixture f;
        f.dir =
            std::filesystem::temp_directory_path() / ("qel-groupbench-" + std::to_string(getpid()));
        std::filesystem::create_directories(f.dir);
        for (int c = 0; c < kFiles; ++c) {
            recwriter::RecordingSpec spec;
            spec.file.version = recwriter::kVersion300;
            spec.file.width = kWidth;
            spec.file.height = kHeight;
            spec.seconds = kSeconds;
            // One pattern per file: MakeRecordingWriter uses the channel number, so write each
            // file's frames by hand.
            recwriter::FileOptions options = spec.file;
            recwriter::RecordingWriter writer(options);
            const auto units = recwriter::EncodeH264({kWidth, kHeight, 25, 25, kSeconds * 25, c});
            for (size_t i = 0; i < units.size(); ++i)
                writer.Add(
                    {recwriter::kKindVideo, 1, units[i].key, spec.startMs + i * 40, units[i].data});
            recwriter::Layout layout;
            const auto path = f.dir / ("ch" + std::to_string(c + 1) + ".rec");
            writer.Write(path.string(), &layout);
            f.files.push_back(path);
            f.framesPerFile = units.size();
            f.keyReadsPerFile = layout.index.empty() ? 0 : layout.index.size() - 1;
            const auto es = f.dir / ("ch" + std::to_string(c + 1) + ".h264");
            std::ofstream out(es, std::ios::binary);
            const auto bytes = recwriter::ElementaryStream(layout, 1);
            out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
            f.streams.push_back(es);
        }
        return f;
    }();
    return fixture;
}

double ProcessCpuSeconds(int who) {
    rusage usage{};
    getrusage(who, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

double ThreadCpuSeconds() {
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) / 1e9;
}

// ffmpeg's CPU seconds per decoded frame over the four streams (each decoded `loops` times so
// that start-up weighs little).
double FfmpegCpuPerFrame(bool keyOnly, size_t framesPerStream) {
    const Fixture& f = Files();
    const int loops = keyOnly ? 20 : 2;
    const double before = ProcessCpuSeconds(RUSAGE_CHILDREN);
    for (const auto& es : f.streams) {
        const std::string cmd = std::string("ffmpeg -v error -threads 1 ") +
                                (keyOnly ? "-skip_frame nokey " : "") + "-stream_loop " +
                                std::to_string(loops - 1) + " -f h264 -i " + es.string() +
                                " -f null - 2>/dev/null";
        if (std::system(cmd.c_str()) != 0)
            return 0;
    }
    const double cpu = ProcessCpuSeconds(RUSAGE_CHILDREN) - before;
    return cpu / double(framesPerStream * size_t(loops) * f.streams.size());
}

class EndWindow {
public:
    EndWindow() {
        static const ATOM atom = [] {
            WNDCLASSW wc{};
            wc.lpfnWndProc = DefWindowProcW;
            wc.lpszClassName = L"QelBenchEnd";
            return RegisterClassW(&wc);
        }();
        (void)atom;
        m_hwnd = CreateWindowExW(0, L"QelBenchEnd", L"", 0, 0, 0, 0, 0, nullptr, nullptr, nullptr,
                                 nullptr);
    }
    ~EndWindow() { DestroyWindow(m_hwnd); }
    HWND hwnd() const { return m_hwnd; }
    bool Ended() {
        MSG msg;
        return PeekMessageW(&msg, m_hwnd, kEndMessage, kEndMessage, PM_REMOVE) != FALSE;
    }

private:
    HWND m_hwnd;
};

// Plays the four files once; returns wall seconds and CPU seconds (less the driver's).
std::pair<double, double> PlayOnce(bool keyOnly, int32_t level) {
    const Fixture& f = Files();
    plat::ManualClock clock;
    plat::SetClock(&clock);
    const VideoMargins margins{2, 15, 2, 2};
    EndWindow end;
    auto group = std::make_unique<CSyncGroup>();
    for (int c = 0; c < kFiles; ++c) {
        const HWND pane = reinterpret_cast<HWND>(uintptr_t(0xB000 + 16 * c));
        plat::RemoveVideoTarget(pane);
        plat::VideoTargetFor(pane)->SetClientSize(720, 600);
        const std::string p = f.files[size_t(c)].string();
        group->AddFile(std::wstring(p.begin(), p.end()).c_str(), pane, &margins, nullptr);
    }
    group->SetKeyFramesOnly(keyOnly);
    group->SetSpeed(level);
    group->SetEndMessage(end.hwnd(), kEndMessage);
    std::atomic<bool> running{true};
    std::atomic<double> driverCpu{0};
    const double cpuBefore = ProcessCpuSeconds(RUSAGE_SELF);
    const auto start = std::chrono::steady_clock::now();
    group->Play();
    std::thread driver([&] {
        const double mine = ThreadCpuSeconds();
        while (running) {
            bool drained = true;
            for (int c = 1; c <= kFiles; ++c)
                if (group->File(c)->Channel().QueueCount() > 1)
                    drained = false;
            if (drained)
                clock.AdvanceMs(40);
            std::this_thread::sleep_for(std::chrono::microseconds(100));
        }
        driverCpu = ThreadCpuSeconds() - mine;
    });
    while (!end.Ended())
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    for (int c = 1; c <= kFiles; ++c)
        while (group->File(c)->Channel().QueueCount() > 0)
            std::this_thread::sleep_for(std::chrono::microseconds(200));
    running = false;
    driver.join();
    group->Stop(); // joins the decoding threads after their last picture
    const double wall =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const double cpu = ProcessCpuSeconds(RUSAGE_SELF) - cpuBefore - driverCpu;
    group.reset();
    plat::SetClock(nullptr);
    return {wall, cpu};
}

void Run(benchmark::State& state, bool keyOnly, int32_t level, int32_t device) {
    CMemUnitPool::Init(40, nullptr);
    CVideoChannel::SetPreferredDeviceType(device);
    const Fixture& f = Files();
    const size_t perFile = keyOnly ? f.keyReadsPerFile : f.framesPerFile;
    const size_t frames = perFile * kFiles;
    double wall = 0, cpu = 0;
    for (auto _ : state) {
        const auto [w, c] = PlayOnce(keyOnly, level);
        state.SetIterationTime(w);
        wall += w;
        cpu += c;
    }
    const double iterations = double(state.iterations());
    state.counters["frames"] = double(frames);
    state.counters["fps"] = double(frames) * iterations / wall;
    state.counters["cpu_ms_per_frame"] = 1000.0 * cpu / (double(frames) * iterations);
    const double ff = FfmpegCpuPerFrame(keyOnly, keyOnly ? size_t(kSeconds) : f.framesPerFile);
    state.counters["ffmpeg_cpu_ms_per_frame"] = 1000.0 * ff;
    if (ff > 0)
        state.counters["vs_ffmpeg"] = (cpu / (double(frames) * iterations)) / ff;
    CVideoChannel::SetPreferredDeviceType(CxDrawDevice::kDeviceRgb);
}

// Context switches of every thread of the process so far: {voluntary, involuntary}.
std::pair<double, double> ContextSwitches() {
    double voluntary = 0, involuntary = 0;
    DIR* tasks = opendir("/proc/self/task");
    if (!tasks)
        return {0, 0};
    while (const dirent* entry = readdir(tasks)) {
        if (entry->d_name[0] == '.')
            continue;
        std::ifstream status(std::string("/proc/self/task/") + entry->d_name + "/status");
        std::string line;
        while (std::getline(status, line)) {
            if (line.rfind("voluntary_ctxt_switches:", 0) == 0)
                voluntary += std::stod(line.substr(24));
            else if (line.rfind("nonvoluntary_ctxt_switches:", 0) == 0)
                involuntary += std::stod(line.substr(27));
        }
    }
    closedir(tasks);
    return {voluntary, involuntary};
}

// Plays the four files on the real clock at `level` for `seconds` of wall time.
void RunRealTime(benchmark::State& state, int32_t level, double seconds) {
    CMemUnitPool::Init(40, nullptr);
    const Fixture& f = Files();
    const VideoMargins margins{2, 15, 2, 2};
    double cpu = 0, wall = 0, voluntary = 0, involuntary = 0;
    for (auto _ : state) {
        auto group = std::make_unique<CSyncGroup>();
        for (int c = 0; c < kFiles; ++c) {
            const HWND pane = reinterpret_cast<HWND>(uintptr_t(0xB100 + 16 * c));
            plat::RemoveVideoTarget(pane);
            plat::VideoTargetFor(pane)->SetClientSize(720, 600);
            const std::string p = f.files[size_t(c)].string();
            group->AddFile(std::wstring(p.begin(), p.end()).c_str(), pane, &margins, nullptr);
        }
        group->SetSpeed(level);
        group->Play();
        // Measured after the start, so that opening and the first pictures weigh nothing.
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        const auto switchesBefore = ContextSwitches();
        const double cpuBefore = ProcessCpuSeconds(RUSAGE_SELF);
        const auto start = std::chrono::steady_clock::now();
        std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
        const auto switchesAfter = ContextSwitches();
        cpu += ProcessCpuSeconds(RUSAGE_SELF) - cpuBefore;
        const double w =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        wall += w;
        voluntary += switchesAfter.first - switchesBefore.first;
        involuntary += switchesAfter.second - switchesBefore.second;
        state.SetIterationTime(w);
        group->Stop();
    }
    state.counters["core_percent"] = 100.0 * cpu / wall;
    state.counters["wakeups_per_s"] = voluntary / wall;
    state.counters["preempted_per_s"] = involuntary / wall;
}

void BM_IdleSlowestLevel(benchmark::State& state) {
    RunRealTime(state, kPlaySpeedMin, 3.0);
}
void BM_PlayingNormalSpeed(benchmark::State& state) {
    RunRealTime(state, 0, 3.0);
}

void BM_KeyFramesFastestRgb(benchmark::State& state) {
    Run(state, true, kPlaySpeedMax, CxDrawDevice::kDeviceRgb);
}
void BM_NormalSpeedRgb(benchmark::State& state) {
    Run(state, false, 0, CxDrawDevice::kDeviceRgb);
}
void BM_NormalSpeedYv12(benchmark::State& state) {
    Run(state, false, 0, CxDrawDevice::kDeviceYv12);
}

BENCHMARK(BM_KeyFramesFastestRgb)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);
BENCHMARK(BM_NormalSpeedRgb)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(2);
BENCHMARK(BM_NormalSpeedYv12)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(2);
BENCHMARK(BM_IdleSlowestLevel)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);
BENCHMARK(BM_PlayingNormalSpeed)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);

} // namespace

BENCHMARK_MAIN();
