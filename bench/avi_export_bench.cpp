// CPU time of exporting a four-channel recording (60 s, or QEL_AVI_BENCH_SECONDS) to AVI, beside
// ffmpeg making the same 2x2 mosaic from the same four H.264 streams and the same sound with the
// same encoder settings (MPEG-4 Part 2, XVID tag, quantiser 2, one thread everywhere), pair by pair
// in the same run (decode_reference.h: one warm-up pair, the side that goes first alternates). The
// export plays in real time, so each pair takes the recording's length.
//
// Both sides start from the recording's own streams: ffmpeg decodes the four channels' H.264 and
// the active channel's G.726 voice (the payloads the export's decoder plays, without their 4-byte
// headers), stacks the pictures (352x288 each into 704x576, channel 1 top left, 2 top right, 3
// bottom left, 4 bottom right, as the export's mosaic; D1 channels halved first, each pixel the
// mean of a 2 x 2 block, as the export does), takes 10 a second and encodes them with
// the sound as 16-bit PCM. ffmpeg's CPU is its own -benchmark figure (utime + stime of its work,
// from opening the decoders and the encoder to the finished file; loading the program is not
// counted); ours is this process's CPU from Start to the finished file (opening the recording, the
// decoder's threads, the mosaic, the encoder and the sound path), with the same frames.
//
// Each benchmark runs for channels of 352 x 288 (CIF, argument 352) and of 704 x 576 (D1, 704).
// Counters (decode_reference.h's RunPairs): cpu_ms_per_frame and ffmpeg_cpu_ms_per_frame (CPU per
// video frame of the AVI file), vs_ffmpeg, their ratio pair by pair (median, quartiles, extremes;
// goal: at most 1.5), vs_ffmpeg_quiet. BM_PlaybackOnly measures the decoder's own real-time
// playback of the recording into four shown windows (every picture converted and presented), which
// the export contains without the conversions of pictures it does not take.
#include "player/avi/AviConversion.h"

#include "decode_reference.h"

#include <RecordingWriter.h>
#include <platform/fs_path.h>
#include <platform/media/sound.h>
#include <platform/user.h>

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <sys/resource.h>
#include <thread>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using decode_reference::Sample;

double CpuSeconds(int who) {
    rusage u{};
    getrusage(who, &u);
    return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
           double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

std::wstring Wide(const fs::path& p) {
    return plat::WideFromPath(p);
}

// The channel whose sound the export writes.
constexpr int kAudioChannel = 1;

struct Input {
    fs::path dir;
    fs::path recording;
    int seconds = 60;
    int width = 352; // each channel's pictures: 352 x 288 (CIF) or 704 x 576 (D1)
    ~Input() {
        std::error_code ec;
        fs::remove_all(dir, ec);
    }
};

// The recording with channels of `width` (352: CIF, 704: D1, halved by the export's mosaic).
const Input& Prepared(int width) {
    static std::map<int, std::unique_ptr<Input>> made;
    std::unique_ptr<Input>& in = made[width];
    if (!in) {
        in = std::make_unique<Input>();
        Input& i = *in;
        i.width = width;
        if (const char* s = std::getenv("QEL_AVI_BENCH_SECONDS"))
            i.seconds = std::max(2, std::atoi(s));
        char pattern[] = "/tmp/qel-avi-bench-XXXXXX";
        i.dir = mkdtemp(pattern);
        i.recording = i.dir / "four.rec";
        recwriter::RecordingSpec spec;
        spec.file.version = recwriter::kVersion200;
        spec.file.width = uint16_t(width);
        spec.file.height = uint16_t(width == 704 ? 576 : 288);
        spec.file.channelEnabled = {1, 1, 1, 1};
        spec.channels = 4;
        spec.seconds = i.seconds;
        spec.audio = true;
        spec.distinctVoice = true;
        const recwriter::Layout layout = recwriter::WriteRecording(i.recording.string(), spec);
        for (uint8_t c = 1; c <= 4; ++c) {
            const auto es = recwriter::ElementaryStream(layout, c);
            std::ofstream(i.dir / ("ch" + std::to_string(c) + ".h264"), std::ios::binary)
                .write(reinterpret_cast<const char*>(es.data()), std::streamsize(es.size()));
        }
        // The active channel's voice as ffmpeg reads G.726: the code words after each frame's
        // 4-byte header, one frame after another.
        std::ofstream voice(i.dir / "voice.g726", std::ios::binary);
        for (const auto& frame : layout.frames)
            if (frame.kind == recwriter::kKindAudio && frame.channel == kAudioChannel &&
                frame.payload.size() > 4)
                voice.write(reinterpret_cast<const char*>(frame.payload.data()) + 4,
                            std::streamsize(frame.payload.size() - 4));
    }
    return *in;
}

constexpr UINT kProgress = 0x8402;
constexpr UINT kEnd = 0x8403;

HWND BenchWindow() {
    static const HWND window = [] {
        WNDCLASSW wc{};
        wc.lpfnWndProc = DefWindowProcW;
        wc.lpszClassName = L"AviBenchWindow";
        RegisterClassW(&wc);
        return CreateWindowExW(0, L"AviBenchWindow", L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                               nullptr, nullptr);
    }();
    return window;
}

// One export of the recording: its video frames, this process's CPU and the wall time from Start
// to the finished file. Nothing when it does not finish.
Sample Export(const Input& in) {
    const fs::path out = in.dir / "ours.avi";
    CAviConversion conversion;
    const auto wallStart = std::chrono::steady_clock::now();
    const double before = CpuSeconds(RUSAGE_SELF);
    if (!conversion.Start(Wide(in.recording), Wide(out), kAudioChannel, BenchWindow(), kProgress,
                          kEnd, nullptr))
        return {};
    // The worker ends by itself at the recording's end and posts kEnd.
    const auto until = wallStart + std::chrono::seconds(in.seconds + 60);
    bool ended = false;
    while (!ended && std::chrono::steady_clock::now() < until) {
        MSG msg;
        while (PeekMessageW(&msg, BenchWindow(), 0, 0, PM_REMOVE))
            ended = ended || msg.message == kEnd;
        if (!ended)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    const AviConversionResult result = conversion.Stop();
    Sample s;
    s.cpuSeconds = CpuSeconds(RUSAGE_SELF) - before;
    s.wallSeconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - wallStart).count();
    if (result.outcome == AviConversionOutcome::Finished)
        s.frames = result.videoFrames;
    return s;
}

// ffmpeg making the same file from the same streams.
Sample FfmpegMosaic(const Input& in) {
    std::string cmd = "ffmpeg -hide_banner -nostdin -benchmark -y";
    for (int c = 1; c <= 4; ++c)
        cmd += " -threads 1 -f h264 -framerate 25 -i '" +
               (in.dir / ("ch" + std::to_string(c) + ".h264")).string() + "'";
    cmd += " -f g726le -code_size 2 -sample_rate 8000 -i '" + (in.dir / "voice.g726").string() +
           "' -filter_threads 1 -filter_complex_threads 1 -filter_complex '";
    // D1 channels are halved to 352 x 288 first, each pixel the mean of a 2 x 2 block.
    const std::string half = in.width == 352 ? "" : "scale=352:288:flags=area,";
    for (int c = 0; c < 4; ++c)
        cmd += "[" + std::to_string(c) + ":v]" + half + "null[c" + std::to_string(c) + "];";
    cmd += "[c0][c1]hstack[t];[c2][c3]hstack[b];[t][b]vstack,fps=10[v]'"
           " -map '[v]' -map 4:a -c:v mpeg4 -vtag XVID -qscale:v 2 -threads 1"
           " -c:a pcm_s16le -f avi '" +
           (in.dir / "ffmpeg.avi").string() + "' 2>&1";
    return decode_reference::FfmpegFinish(popen(cmd.c_str(), "r"));
}

// Argument: the channels' picture width (352: CIF, 704: D1).
void BM_ExportVsFfmpeg(benchmark::State& state) {
    const Input& in = Prepared(int(state.range(0)));
    auto sink = std::make_shared<plat::NullSoundSink>();
    plat::SetDefaultSoundSink(sink);
    QEL_InitDecoder(nullptr);
    decode_reference::RunPairs(state, [&] { return Export(in); },
                               {decode_reference::Reference{"", [&] { return FfmpegMosaic(in); }}});
    QEL_ReleaseDecoder();
    plat::SetDefaultSoundSink(nullptr);
}

// The share of the decoder: the same recording only played by TOSKDecoder in real time into four
// windows, as the export plays it, without the mosaic and the encoder.
void BM_PlaybackOnly(benchmark::State& state) {
    const Input& in = Prepared(int(state.range(0)));
    auto sink = std::make_shared<plat::NullSoundSink>();
    plat::SetDefaultSoundSink(sink);
    QEL_InitDecoder(nullptr);
    WNDCLASSW wc{};
    wc.lpfnWndProc = DefWindowProcW;
    wc.lpszClassName = L"AviBenchPane";
    RegisterClassW(&wc);
    HWND panes[4];
    for (HWND& pane : panes)
        pane = CreateWindowExW(0, L"AviBenchPane", L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                               nullptr, nullptr);
    double cpu = 0;
    for (auto _ : state) {
        const double before = CpuSeconds(RUSAGE_SELF);
        QEL_OpenFile(Wide(in.recording).c_str(), nullptr, panes[0], panes[1], panes[2], panes[3]);
        QEL_SetFileEndMsg(panes[0], kEnd);
        QEL_SetVolume(0);
        QEL_Play();
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(in.seconds + 60);
        bool ended = false;
        while (!ended && std::chrono::steady_clock::now() < until) {
            MSG msg;
            ended = PeekMessageW(&msg, panes[0], kEnd, kEnd, PM_REMOVE);
            if (!ended)
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        QEL_Stop();
        QEL_CloseFile();
        cpu = CpuSeconds(RUSAGE_SELF) - before;
        state.SetIterationTime(cpu);
    }
    for (HWND pane : panes)
        DestroyWindow(pane);
    QEL_ReleaseDecoder();
    plat::SetDefaultSoundSink(nullptr);
    state.counters["playback_cpu_s"] = cpu;
}

BENCHMARK(BM_PlaybackOnly)
    ->Arg(352)
    ->Arg(704)
    ->Unit(benchmark::kSecond)
    ->UseManualTime()
    ->Iterations(1)
    ->Repetitions(2);

// Three timed pairs after the warm-up pair.
BENCHMARK(BM_ExportVsFfmpeg)
    ->Arg(352)
    ->Arg(704)
    ->Unit(benchmark::kSecond)
    ->UseManualTime()
    ->Iterations(3);

} // namespace

BENCHMARK_MAIN();
