// The decode path at 704x576: libavcodec behind the decoder interface alone, the whole video
// channel (decode, colour conversion, presenting) on one channel and on four channels at once,
// each on its own decoding thread, and the colour conversion alone.
//
// Each channel sample pairs one run of the channels over the stream (kRepeats times in a row)
// with `ffmpeg -threads 1 -f null` decoding the same frames; each side's CPU time is divided by
// the frames it really decoded (the channels' picture counts; ffmpeg's frame count). Our side
// counts the channels' threads from the first unit pushed until they have ended. See
// decode_reference.h for the pairing and the counters (`vs_ffmpeg`: ours over ffmpeg's; goal: at
// most 1.2 per channel); `fps` is frames per second of wall time per channel.
#include "decoder/common/CVideoChannel.h"
#include "decoder/common/MediaFormat.h"
#include "decoder/common/MemUnit.h"
#include "decoder/common/YuvToRgb.h"

#include "decode_reference.h"

#include <RecordingWriter.h>
#include <platform/media/h264dec.h>
#include <platform/media/picture_memory.h>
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
// The stream is decoded this many times in a row per sample, by both sides.
constexpr int kRepeats = 12;
// Timed pairs per benchmark, after one warm-up pair.
constexpr int kPairs = 11;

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

// The stream kRepeats times in a row, for ffmpeg; removed at exit.
const std::string& StreamFile() {
    struct File {
        std::filesystem::path dir, path;
        ~File() {
            std::error_code ec;
            std::filesystem::remove_all(dir, ec);
        }
    };
    static const File file = [] {
        File f;
        f.dir = std::filesystem::temp_directory_path() / ("qel-bench-" + std::to_string(getpid()));
        std::filesystem::create_directories(f.dir);
        f.path = f.dir / "s.h264";
        std::ofstream out(f.path, std::ios::binary);
        for (int r = 0; r < kRepeats; ++r)
            for (const auto& u : Units())
                out.write(reinterpret_cast<const char*>(u.data.data()),
                          std::streamsize(u.data.size()));
        return f;
    }();
    static const std::string path = file.path.string();
    return path;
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
    state.counters["fps"] = benchmark::Counter(double(units.size()) * double(state.iterations()),
                                               benchmark::Counter::kIsRate);
}

// Decodes the stream kRepeats times on `channels` channels at once, each on its own thread.
void RunChannels(benchmark::State& state, int channels, int32_t deviceType) {
    CMemUnitPool::Init(40, L"");
    CVideoChannel::SetPreferredDeviceType(deviceType);
    const auto& units = Units();
    const VideoMargins margins{2, 15, 2, 2};
    const uint64_t pushed = uint64_t(units.size()) * kRepeats;
    double seconds = 0, framesPerChannel = 0;
    const auto ours = [&] {
        std::vector<std::unique_ptr<CVideoChannel>> list;
        for (int c = 0; c < channels; ++c) {
            const HWND pane = reinterpret_cast<HWND>(uintptr_t(0x9000 + 16 * c));
            plat::RemoveVideoTarget(pane);
            plat::VideoTargetFor(pane);
            list.push_back(std::make_unique<CVideoChannel>());
            list.back()->Open(25, kWidth, kHeight, pane, &margins);
        }
        decode_reference::Sample sample;
        const double cpuBefore = decode_reference::ProcessCpuSeconds();
        const double mainBefore = decode_reference::ThreadCpuSeconds();
        const auto start = std::chrono::steady_clock::now();
        for (int r = 0; r < kRepeats; ++r)
            for (int c = 0; c < channels; ++c)
                for (const auto& u : units)
                    list[size_t(c)]->Push(MakeUnit(u.data));
        for (auto& channel : list) {
            while (channel->DoneCount() < pushed)
                std::this_thread::sleep_for(std::chrono::microseconds(200));
            channel->StopThread();
            sample.frames += double(channel->PictureCount());
        }
        sample.wallSeconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        // The channels' threads: the process less this thread, which only pushed and waited.
        sample.cpuSeconds = decode_reference::ProcessCpuSeconds() - cpuBefore -
                            (decode_reference::ThreadCpuSeconds() - mainBefore);
        seconds += sample.wallSeconds;
        framesPerChannel += sample.frames / channels;
        return sample;
    };
    // One ffmpeg per channel, all at once, as the channels decode on threads of their own.
    const std::vector<std::string> streams(size_t(channels), StreamFile());
    decode_reference::RunPairs(
        state, ours, {{"", [&] { return decode_reference::FfmpegDecodeEach(streams, false); }}});
    if (seconds > 0)
        state.counters["fps"] = framesPerChannel / seconds;
    CVideoChannel::SetPreferredDeviceType(CxDrawDevice::kDeviceRgb);
}

void BM_ChannelRgb(benchmark::State& state) {
    RunChannels(state, int(state.range(0)), CxDrawDevice::kDeviceRgb);
}
void BM_ChannelYv12(benchmark::State& state) {
    RunChannels(state, int(state.range(0)), CxDrawDevice::kDeviceYv12);
}

// Into the two buffers of a video target in turn, from picture memory as the target's are.
void BM_ConvertRgb(benchmark::State& state) {
    std::vector<BYTE> y(768 * kHeight, 120), u(384 * kHeight / 2, 100), v(384 * kHeight / 2, 150);
    const size_t bytes = size_t(kWidth) * kHeight * 3;
    BYTE* out[2] = {plat::TakePictureMemory(bytes), plat::TakePictureMemory(bytes)};
    size_t turn = 0;
    for (auto _ : state) {
        ConvertYuvToBgrBottomUp(y.data(), u.data(), v.data(), 768, 384, kWidth, kHeight,
                                out[turn++ % 2]);
        benchmark::DoNotOptimize(out[0]);
    }
    for (BYTE* o : out)
        plat::GivePictureMemory(o, bytes);
    state.counters["fps"] =
        benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}

BENCHMARK(BM_ConvertRgb)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_AdapterOnly)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_ChannelRgb)
    ->Arg(1)
    ->Arg(4)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(kPairs);
BENCHMARK(BM_ChannelYv12)
    ->Arg(1)
    ->Arg(4)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(kPairs);

} // namespace

BENCHMARK_MAIN();
