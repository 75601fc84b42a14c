// Sync group throughput at 704x576: four channel files of one recording in one group, played
// (1) key-frames-only at the fastest level and (2) every frame at normal speed. The pacing clock
// is a manual clock that a driver thread moves one tick on as soon as the channels' queues have
// drained, so the pace is set by decoding alone. Each sample pairs plays of the group (two plays,
// 2,000 pictures, with every frame; 30 plays with key frames) with four `ffmpeg -threads 1` at
// once, each decoding one of the four streams as many times (key frames only for (1)), and with one
// ffmpeg decoding the four streams one after another (counters ending in `_serial`); each side's
// CPU time is divided by the frames that side really decoded (the channels' picture counts;
// ffmpeg's own frame counts). Our side counts from Play to the end of the channels' threads, less
// the driver thread and the waiting main thread, which stand in for the real clock and the window.
// See decode_reference.h for the pairing and the counters (`vs_ffmpeg`: ours over ffmpeg's; goal:
// at most 1.3).
//
// Two more run on the real clock for a fixed wall time: (3) the group playing at the slowest level,
// which is idle between its rare frames, and (4) the group playing at normal speed. Counters: the
// share of one core the process used and the threads' context switches per second (voluntary
// ones are wake-ups). (5) does the same for a live network stream that gets no input, with and
// without sound. A loaded machine raises these figures; compare runs made side by side.
#include "decoder/common/CVideoChannel.h"
#include "decoder/common/MemUnit.h"
#include "decoder/qeldecoder/CSyncGroup.h"
#include "decoder/qeldecoder/CxNetStream.h"

#include "decode_reference.h"

#include <RecordingWriter.h>
#include <platform/clock.h>
#include <platform/files.h>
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
constexpr int kSeconds = 10;
// ffmpeg reads each stream this many times in one file (key frames only / every frame), so that its
// start-up weighs little.
constexpr int kKeyRepeats = 20;
constexpr int kAllRepeats = 2;
// Plays of the group per sample with key frames only: one play decodes few frames.
constexpr int kKeyPlays = 30;
// Plays of the group per sample with every frame: two plays decode as many frames as ffmpeg's file
// holds (2 x 4 x 250).
constexpr int kAllPlays = 2;
// Timed pairs per benchmark, after one warm-up pair.
constexpr int kPairs = 11;
constexpr int kFiles = 4;
constexpr UINT kEndMessage = 0x8401;

struct Fixture {
    std::filesystem::path dir;
    std::vector<std::filesystem::path> files;
    // For ffmpeg, each file's elementary stream repeated (kKeyRepeats times / kAllRepeats times),
    // one file per stream, and the four of them one after another in one file.
    std::vector<std::string> keyStreams, allStreams;
    std::string keyStream, allStream;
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
        std::vector<std::vector<uint8_t>> streams;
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
            streams.push_back(recwriter::ElementaryStream(layout, 1));
        }
        const auto write = [&](const std::filesystem::path& path, int first, int last,
                               int repeats) {
            std::ofstream out(path, std::ios::binary);
            for (int r = 0; r < repeats; ++r)
                for (int c = first; c <= last; ++c)
                    out.write(reinterpret_cast<const char*>(streams[size_t(c)].data()),
                              std::streamsize(streams[size_t(c)].size()));
            return path.string();
        };
        for (int c = 0; c < kFiles; ++c) {
            const std::string n = std::to_string(c + 1);
            f.keyStreams.push_back(write(f.dir / ("key" + n + ".h264"), c, c, kKeyRepeats));
            f.allStreams.push_back(write(f.dir / ("all" + n + ".h264"), c, c, kAllRepeats));
        }
        f.keyStream = write(f.dir / "key.h264", 0, kFiles - 1, kKeyRepeats);
        f.allStream = write(f.dir / "all.h264", 0, kFiles - 1, kAllRepeats);
        return f;
    }();
    return fixture;
}

using decode_reference::ProcessCpuSeconds;
using decode_reference::ThreadCpuSeconds;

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

struct Played {
    double cpuSeconds = 0; // the process, less the driver thread and the waiting main thread
    double frames = 0;     // pictures the four channels decoded
};

// Plays the four files once, to the end.
Played PlayOnce(bool keyOnly, int32_t level) {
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
        group->AddFile(plat::WidePathFromUtf8(p).c_str(), pane, &margins, nullptr);
    }
    group->SetKeyFramesOnly(keyOnly);
    group->SetSpeed(level);
    group->SetEndMessage(end.hwnd(), kEndMessage);
    std::atomic<bool> running{true};
    std::atomic<double> driverCpu{0};
    const double cpuBefore = ProcessCpuSeconds();
    const double mainBefore = ThreadCpuSeconds();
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
    running = false;
    driver.join();
    // The channels finish what they were given, then their threads end.
    Played played;
    for (int c = 1; c <= kFiles; ++c) {
        CVideoChannel& channel = group->File(c)->Channel();
        while (channel.QueueCount() > 0)
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        channel.StopThread();
        played.frames += double(channel.PictureCount());
    }
    played.cpuSeconds =
        ProcessCpuSeconds() - cpuBefore - driverCpu - (ThreadCpuSeconds() - mainBefore);
    group->Stop();
    group.reset();
    plat::SetClock(nullptr);
    return played;
}

void Run(benchmark::State& state, bool keyOnly, int32_t level, int32_t device) {
    CMemUnitPool::Init(40, nullptr);
    CVideoChannel::SetPreferredDeviceType(device);
    const Fixture& f = Files();
    const auto ours = [&] {
        decode_reference::Sample sample;
        const auto start = std::chrono::steady_clock::now();
        for (int i = 0; i < (keyOnly ? kKeyPlays : kAllPlays); ++i) {
            const Played one = PlayOnce(keyOnly, level);
            sample.cpuSeconds += one.cpuSeconds;
            sample.frames += one.frames;
        }
        sample.wallSeconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        return sample;
    };
    // The four streams each in its own ffmpeg at once, as our four channels decode them, and the
    // four one after another in one ffmpeg.
    const std::vector<decode_reference::Reference> references{
        {"",
         [&] {
             return decode_reference::FfmpegDecodeEach(keyOnly ? f.keyStreams : f.allStreams,
                                                       keyOnly);
         }},
        {"_serial",
         [&] {
             return decode_reference::FfmpegDecode(keyOnly ? f.keyStream : f.allStream, keyOnly);
         }},
    };
    decode_reference::RunPairs(state, ours, references);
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

// The process's share of a core and its threads' context switches over `seconds` of wall time.
struct Activity {
    double cpu = 0, wall = 0, voluntary = 0, involuntary = 0;
    void Measure(double seconds) {
        const auto switchesBefore = ContextSwitches();
        const double cpuBefore = ProcessCpuSeconds();
        const auto start = std::chrono::steady_clock::now();
        std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
        const auto switchesAfter = ContextSwitches();
        cpu += ProcessCpuSeconds() - cpuBefore;
        wall += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        voluntary += switchesAfter.first - switchesBefore.first;
        involuntary += switchesAfter.second - switchesBefore.second;
    }
    void Report(benchmark::State& state) const {
        state.counters["core_percent"] = 100.0 * cpu / wall;
        state.counters["wakeups_per_s"] = voluntary / wall;
        state.counters["preempted_per_s"] = involuntary / wall;
    }
};

// Plays the four files on the real clock at `level` for `seconds` of wall time.
void RunRealTime(benchmark::State& state, int32_t level, double seconds) {
    CMemUnitPool::Init(40, nullptr);
    const Fixture& f = Files();
    const VideoMargins margins{2, 15, 2, 2};
    Activity activity;
    for (auto _ : state) {
        auto group = std::make_unique<CSyncGroup>();
        for (int c = 0; c < kFiles; ++c) {
            const HWND pane = reinterpret_cast<HWND>(uintptr_t(0xB100 + 16 * c));
            plat::RemoveVideoTarget(pane);
            plat::VideoTargetFor(pane)->SetClientSize(720, 600);
            const std::string p = f.files[size_t(c)].string();
            group->AddFile(plat::WidePathFromUtf8(p).c_str(), pane, &margins, nullptr);
        }
        group->SetSpeed(level);
        group->Play();
        // Measured after the start, so that opening and the first pictures weigh nothing.
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        const double wallBefore = activity.wall;
        activity.Measure(seconds);
        state.SetIterationTime(activity.wall - wallBefore);
        group->Stop();
    }
    activity.Report(state);
}

// A live network stream that was opened and gets no input: nothing is due.
void BM_LiveStreamWithoutInput(benchmark::State& state) {
    CMemUnitPool::Init(40, nullptr);
    Activity activity;
    for (auto _ : state) {
        const VideoMargins margins{2, 15, 2, 2};
        const HWND pane = reinterpret_cast<HWND>(uintptr_t(0xB400));
        plat::RemoveVideoTarget(pane);
        plat::VideoTargetFor(pane)->SetClientSize(720, 600);
        CxNetStream stream(1, pane, &margins);
        const NetStreamInfo info{kWidth, kHeight, 25, uint8_t(state.range(0)), {0, 0}};
        if (!stream.Open(&info, int32_t(sizeof info))) {
            state.SkipWithError("the stream does not open");
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        const double wallBefore = activity.wall;
        activity.Measure(2.0);
        state.SetIterationTime(activity.wall - wallBefore);
        stream.Stop();
    }
    activity.Report(state);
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

BENCHMARK(BM_KeyFramesFastestRgb)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(kPairs);
BENCHMARK(BM_NormalSpeedRgb)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(kPairs);
BENCHMARK(BM_NormalSpeedYv12)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(kPairs);
BENCHMARK(BM_IdleSlowestLevel)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);
BENCHMARK(BM_LiveStreamWithoutInput)
    ->ArgName("audio")
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(3);
BENCHMARK(BM_PlayingNormalSpeed)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);

} // namespace

BENCHMARK_MAIN();
