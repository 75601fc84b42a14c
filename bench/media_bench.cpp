// Frames per second of the decode path at 704x576: libavcodec behind the decoder interface
// alone, the whole video channel (decode, colour conversion, presenting), four channels on four
// threads, and `ffmpeg -threads 1 -f null` on the same stream. The channel counters carry
// `vs_ffmpeg`: our time per frame over ffmpeg's (goal: at most 1.2).
#include "decoder/common/CVideoChannel.h"
#include "decoder/common/MediaFormat.h"
#include "decoder/common/MemUnit.h"
#include "decoder/common/YuvToRgb.h"

#include <RecordingWriter.h>
#include <platform/media/h264dec.h>
#include <platform/media/video_target.h>

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <unistd.h>

namespace {

constexpr int kWidth = 704;
constexpr int kHeight = 576;
constexpr int kFrames = 250;

const std::vector<recwriter::AccessUnit>& Units() {
    static const auto units = [] {
        recwriter::VideoOptions o;
        o.width = kWidth;
        o.height = kHeight;
        o.frames = kFrames;
        return recwriter::EncodeH264(o);
    }();
    return units;
}

// ffmpeg's own decode of the stream, single-threaded, in seconds per frame (0 when it fails).
double FfmpegSecondsPerFrame() {
    static const double value = [] {
        const auto dir =
            std::filesystem::temp_directory_path() / ("qel-bench-" + std::to_string(getpid()));
        std::filesystem::create_directories(dir);
        const auto path = dir / "s.h264";
        {
            std::ofstream out(path, std::ios::binary);
            for (const auto& u : Units())
                out.write(reinterpret_cast<const char*>(u.data.data()),
                          std::streamsize(u.data.size()));
        }
        double best = 0;
        for (int run = 0; run < 3; ++run) {
            // -benchmark reports the real time of decoding, without the program's start-up.
            const std::string cmd = "ffmpeg -hide_banner -nostats -benchmark -threads 1 -f h264 "
                                    "-i " +
                                    path.string() + " -f null - 2>&1";
            FILE* p = popen(cmd.c_str(), "r");
            if (!p)
                break;
            char line[512];
            double rtime = 0;
            while (fgets(line, sizeof line, p)) {
                const char* at = std::strstr(line, "rtime=");
                if (at)
                    rtime = std::atof(at + 6);
            }
            pclose(p);
            if (rtime > 0 && (best == 0 || rtime < best))
                best = rtime;
        }
        std::filesystem::remove_all(dir);
        return best / kFrames;
    }();
    return value;
}

CxMemUnit* MakeUnit(const std::vector<uint8_t>& payload) {
    CxMemUnit* unit = CMemUnitPool::Get()->Alloc();
    MediaFrameHeader h{};
    h.Magic1 = 0x55667788;
    h.Magic2 = 0x11223344;
    h.Type = 0x11;
    h.PayloadLength = uint16_t(payload.size());
    unit->Append(&h, sizeof h, 0);
    unit->Append(payload.data(), uint32_t(payload.size()), sizeof h);
    return unit;
}

void SetRatio(benchmark::State& state, double framesPerChannel) {
    state.counters["fps"] = benchmark::Counter(framesPerChannel, benchmark::Counter::kIsRate);
    const double ff = FfmpegSecondsPerFrame();
    state.counters["ffmpeg_fps"] = ff > 0 ? 1.0 / ff : 0;
}

void BM_AdapterOnly(benchmark::State& state) {
    const auto& units = Units();
    for (auto _ : state) {
        Hi264DecParams p{0, 0, 44, 36, 2, 16, nullptr, 0};
        HI264DEC d = Hi264DecCreate(&p);
        Hi264DecPicture pic{};
        for (const auto& u : units)
            benchmark::DoNotOptimize(
                Hi264DecAU(d, u.data.data(), UINT(u.data.size()), 0, 0, &pic, 0));
        Hi264DecDestroy(d);
    }
    SetRatio(state, double(units.size()) * double(state.iterations()));
}

// Decodes the whole stream on `channels` channels at once, each on its own decoding thread.
void RunChannels(benchmark::State& state, int channels, int32_t deviceType) {
    CMemUnitPool::Init(40, L"");
    CVideoChannel::SetPreferredDeviceType(deviceType);
    const auto& units = Units();
    const VideoMargins margins{2, 15, 2, 2};
    double seconds = 0;
    for (auto _ : state) {
        state.PauseTiming();
        std::vector<std::unique_ptr<CVideoChannel>> list;
        std::vector<std::shared_ptr<plat::VideoTarget>> targets;
        for (int c = 0; c < channels; ++c) {
            const HWND pane = reinterpret_cast<HWND>(uintptr_t(0x9000 + 16 * c));
            plat::RemoveVideoTarget(pane);
            targets.push_back(plat::VideoTargetFor(pane));
            list.push_back(std::make_unique<CVideoChannel>());
            list.back()->Open(25, kWidth, kHeight, pane, &margins);
        }
        state.ResumeTiming();
        const auto start = std::chrono::steady_clock::now();
        for (int c = 0; c < channels; ++c)
            for (const auto& u : units)
                list[c]->Push(MakeUnit(u.data));
        for (auto& t : targets)
            while (t->PresentCount() < units.size())
                std::this_thread::sleep_for(std::chrono::microseconds(200));
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        state.PauseTiming();
        list.clear();
        state.ResumeTiming();
    }
    // Per channel: with four channels on four cores each should keep the single-channel pace.
    const double framesPerChannel = double(units.size()) * double(state.iterations());
    SetRatio(state, framesPerChannel);
    const double ff = FfmpegSecondsPerFrame();
    if (ff > 0 && seconds > 0)
        state.counters["vs_ffmpeg"] = (seconds / framesPerChannel) / ff;
    CVideoChannel::SetPreferredDeviceType(CxDrawDevice::kDeviceRgb);
}

void BM_ChannelRgb(benchmark::State& state) {
    RunChannels(state, int(state.range(0)), CxDrawDevice::kDeviceRgb);
}
void BM_ChannelYv12(benchmark::State& state) {
    RunChannels(state, int(state.range(0)), CxDrawDevice::kDeviceYv12);
}

void BM_ConvertRgb(benchmark::State& state) {
    std::vector<BYTE> y(768 * kHeight, 120), u(384 * kHeight / 2, 100), v(384 * kHeight / 2, 150);
    std::vector<BYTE> out(size_t(kWidth) * kHeight * 3);
    for (auto _ : state) {
        ConvertYuvToBgrBottomUp(y.data(), u.data(), v.data(), 768, 384, kWidth, kHeight,
                                out.data());
        benchmark::DoNotOptimize(out.data());
    }
    state.counters["fps"] =
        benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}

BENCHMARK(BM_ConvertRgb)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_AdapterOnly)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_ChannelRgb)
    ->Arg(1)
    ->Arg(4)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(3);
BENCHMARK(BM_ChannelYv12)
    ->Arg(1)
    ->Arg(4)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(3);

} // namespace

BENCHMARK_MAIN();
