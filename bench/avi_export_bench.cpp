// CPU time of exporting a four-channel recording (60 s, or QEL_AVI_BENCH_SECONDS) to AVI, beside
// ffmpeg encoding the same 2x2 mosaic from the same four H.264 streams and the same sound with the
// same encoder settings (MPEG-4 Part 2, XVID tag, quantiser 2, one thread everywhere), in the same
// run. The export plays in real time, so each repetition takes the recording's length.
//
// Counters: export_cpu_s (this process's CPU time during the export: the decoder's threads, the
// mosaic and the encoder), ffmpeg_cpu_s (the child's CPU time) and vs_ffmpeg, their ratio (goal:
// at most 1.2). The repetitions' aggregates give the spread. BM_PlaybackOnly measures the
// decoder's own real-time playback of the recording, which the export includes.
#include "player/avi/AviConversion.h"

#include <RecordingWriter.h>
#include <platform/media/sound.h>
#include <platform/user.h>

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sys/resource.h>
#include <thread>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

double CpuSeconds(int who) {
    rusage u{};
    getrusage(who, &u);
    return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
           double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

std::wstring Wide(const fs::path& p) {
    const std::string s = p.string();
    return std::wstring(s.begin(), s.end());
}

struct Input {
    fs::path dir;
    fs::path recording;
    int seconds = 60;
};

const Input& Prepared() {
    static Input in = [] {
        Input i;
        if (const char* s = std::getenv("QEL_AVI_BENCH_SECONDS"))
            i.seconds = std::max(2, std::atoi(s));
        char pattern[] = "/tmp/qel-avi-bench-XXXXXX";
        i.dir = mkdtemp(pattern);
        i.recording = i.dir / "four.rec";
        recwriter::RecordingSpec spec;
        spec.file.version = recwriter::kVersion200;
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
        return i;
    }();
    return in;
}

constexpr UINT kProgress = 0x8402;
constexpr UINT kEnd = 0x8403;
HWND g_window = nullptr;

void BM_ExportVsFfmpeg(benchmark::State& state) {
    if (!g_window) {
        WNDCLASSW wc{};
        wc.lpfnWndProc = DefWindowProcW;
        wc.lpszClassName = L"AviBenchWindow";
        RegisterClassW(&wc);
        g_window = CreateWindowExW(0, L"AviBenchWindow", L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                                   nullptr, nullptr);
    }
    const Input& in = Prepared();
    auto sink = std::make_shared<plat::NullSoundSink>();
    plat::SetDefaultSoundSink(sink);
    QEL_InitDecoder(nullptr);
    double ours = 0, theirs = 0;
    for (auto _ : state) {
        const fs::path out = in.dir / "ours.avi";
        CAviConversion conversion;
        const double before = CpuSeconds(RUSAGE_SELF);
        if (!conversion.Start(Wide(in.recording), Wide(out), 1, g_window, kProgress, kEnd,
                              nullptr)) {
            state.SkipWithError("the export did not start");
            break;
        }
        // The worker ends by itself at the recording's end and posts kEnd.
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(in.seconds + 60);
        bool ended = false;
        while (!ended && std::chrono::steady_clock::now() < until) {
            MSG msg;
            while (PeekMessageW(&msg, g_window, 0, 0, PM_REMOVE))
                ended = ended || msg.message == kEnd;
            if (!ended)
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        const AviConversionResult result = conversion.Stop();
        ours = CpuSeconds(RUSAGE_SELF) - before;
        if (result.outcome != AviConversionOutcome::Finished) {
            state.SkipWithError("the export did not finish");
            break;
        }
        // The same sound for ffmpeg, taken out of our file (not measured).
        const std::string pcm = (in.dir / "sound.raw").string();
        std::system(("ffmpeg -nostdin -v error -y -i '" + out.string() + "' -map 0:a -f s16le '" +
                     pcm + "'")
                        .c_str());
        std::string cmd = "ffmpeg -nostdin -v error -y";
        for (int c = 1; c <= 4; ++c)
            cmd += " -threads 1 -f h264 -framerate 25 -i '" +
                   (in.dir / ("ch" + std::to_string(c) + ".h264")).string() + "'";
        cmd += " -f s16le -ar 8000 -ac 1 -i '" + pcm +
               "' -filter_threads 1 -filter_complex_threads 1 -filter_complex "
               "'[0:v][1:v]hstack[t];[2:v][3:v]hstack[b];[t][b]vstack,fps=10[v]'"
               " -map '[v]' -map 4:a -c:v mpeg4 -vtag XVID -qscale:v 2 -threads 1"
               " -c:a pcm_s16le -f avi '" +
               (in.dir / "ffmpeg.avi").string() + "'";
        const double childBefore = CpuSeconds(RUSAGE_CHILDREN);
        if (std::system(cmd.c_str()) != 0) {
            state.SkipWithError("ffmpeg failed");
            break;
        }
        theirs = CpuSeconds(RUSAGE_CHILDREN) - childBefore;
        state.SetIterationTime(ours);
    }
    QEL_ReleaseDecoder();
    plat::SetDefaultSoundSink(nullptr);
    state.counters["export_cpu_s"] = ours;
    state.counters["ffmpeg_cpu_s"] = theirs;
    state.counters["vs_ffmpeg"] = theirs > 0 ? ours / theirs : 0;
}

// The share of the decoder: the same recording only played by TOSKDecoder in real time into four
// windows, as the export plays it, without the mosaic and the encoder.
void BM_PlaybackOnly(benchmark::State& state) {
    const Input& in = Prepared();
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
    ->Unit(benchmark::kSecond)
    ->UseManualTime()
    ->Iterations(1)
    ->Repetitions(2);

BENCHMARK(BM_ExportVsFfmpeg)
    ->Unit(benchmark::kSecond)
    ->UseManualTime()
    ->Iterations(1)
    ->Repetitions(3);

} // namespace

BENCHMARK_MAIN();
