// The sound path into a private sound server (the test's PulseAudio server with its null sink):
// a looping 80 ms ring with 20 ms notifications, fed 20 ms at a time like the decoders feed it,
// played through PulseSoundSink. Counters:
//   cpu_ms_per_s      process CPU time per second of sound (the feeder, the sink's thread)
//   paplay_ms_per_s   paplay's CPU per second of the same PCM (default and low latency)
//   vs_paplay         ours over paplay at the same latency (goal: at most 1.5)
//   latency_ms        from a block's write to the play cursor reaching it (mean and max)
#include "platform/media/sound_server.h"

#include <platform/media/pulse_sound_sink.h>
#include <platform/sync.h>

#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstring>
#include <sys/resource.h>

using namespace qeltest;

namespace {

constexpr DWORD kRing = 1280;
constexpr DWORD kStep = 320;
constexpr int kSeconds = 5;

double CpuMs(const rusage& u) {
    return (u.ru_utime.tv_sec + u.ru_stime.tv_sec) * 1e3 +
           (u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e3;
}

double SelfCpuMs() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return CpuMs(u);
}

std::vector<uint8_t> Tone(size_t samples) {
    std::vector<uint8_t> out(samples * 2);
    for (size_t i = 0; i < samples; ++i) {
        const auto v = int16_t(std::lround(8000 * std::sin(2 * M_PI * 440.0 * double(i) / 8000)));
        out[2 * i] = uint8_t(v);
        out[2 * i + 1] = uint8_t(uint16_t(v) >> 8);
    }
    return out;
}

// paplay's CPU time in ms for the PCM file, from its rusage; -1 when it fails.
double PaplayCpuMs(const SoundServer& server, const std::string& file,
                   const std::vector<std::string>& extra) {
    std::vector<std::string> argv = {"paplay", "--raw", "--format=s16le", "--rate=8000",
                                     "--channels=1"};
    argv.insert(argv.end(), extra.begin(), extra.end());
    argv.push_back(file);
    pid_t pid = Spawn(argv, server.Env());
    if (pid <= 0)
        return -1;
    int status = 0;
    rusage u{};
    if (wait4(pid, &status, 0, &u) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return -1;
    return CpuMs(u);
}

struct Feed {
    double cpuMs = 0;
    double latencyMeanMs = 0;
    double latencyMaxMs = 0;
};

// Plays the PCM through a ring on `sink`, fed at each notification; measures the process's CPU
// and, for every block, the time from its write until the play cursor reaches it.
Feed PlayThroughRing(std::shared_ptr<plat::PulseSoundSink> sink, const std::vector<uint8_t>& pcm) {
    const WAVEFORMATEX format{WAVE_FORMAT_PCM, 1, 8000, 16000, 2, 16, 0};
    plat::SoundBuffer buffer(format, kRing, sink);
    HANDLE event = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    DSBPOSITIONNOTIFY points[4];
    for (DWORD i = 0; i < 4; ++i)
        points[i] = {i * kStep, event};
    buffer.SetNotificationPositions(4, points);

    using Clock = std::chrono::steady_clock;
    struct Pending {
        uint64_t at;
        Clock::time_point written;
    };
    std::vector<Pending> pending;
    std::vector<double> latencies;
    const double cpu0 = SelfCpuMs();
    buffer.Play(0, 0, DSBPLAY_LOOPING);
    DWORD play = 0, write = 0;
    buffer.GetCurrentPosition(&play, &write);
    DWORD cursor = write;
    uint64_t written = buffer.PlayedBytes() + (write + kRing - play) % kRing;
    auto settle = [&] {
        const uint64_t played = buffer.PlayedBytes();
        while (!pending.empty() && pending.front().at <= played) {
            latencies.push_back(
                std::chrono::duration<double, std::milli>(Clock::now() - pending.front().written)
                    .count());
            pending.erase(pending.begin());
        }
    };
    for (size_t off = 0; off < pcm.size(); off += kStep) {
        buffer.GetCurrentPosition(&play, &write);
        const uint64_t frontier = buffer.PlayedBytes() + (write + kRing - play) % kRing;
        if (written < frontier) {
            cursor = write;
            written = frontier;
        }
        void *p1, *p2;
        DWORD n1, n2;
        if (buffer.Lock(cursor, kStep, &p1, &n1, &p2, &n2, 0) == DS_OK) {
            std::memcpy(p1, pcm.data() + off, n1);
            if (n2)
                std::memcpy(p2, pcm.data() + off + n1, n2);
            buffer.Unlock(p1, n1, p2, n2);
        }
        pending.push_back({written, Clock::now()});
        cursor = (cursor + kStep) % kRing;
        written += kStep;
        WaitForSingleObject(event, 1000);
        settle();
    }
    while (!pending.empty() && buffer.PlayedBytes() < written) {
        WaitForSingleObject(event, 1000);
        settle();
    }
    buffer.Stop();
    Feed feed;
    feed.cpuMs = SelfCpuMs() - cpu0;
    for (double l : latencies) {
        feed.latencyMeanMs += l / double(latencies.size());
        feed.latencyMaxMs = std::max(feed.latencyMaxMs, l);
    }
    CloseHandle(event);
    return feed;
}

void BM_SoundPathAgainstPaplay(benchmark::State& state) {
    SoundServer server("sound-bench");
    if (!server.Start()) {
        state.SkipWithError("the sound server did not start");
        return;
    }
    plat::PulseSoundSink::Options options;
    options.server = server.Address();
    auto sink = std::make_shared<plat::PulseSoundSink>(options);
    if (!sink->Connected()) {
        state.SkipWithError("no connection to the sound server");
        return;
    }
    const auto pcm = Tone(size_t(kSeconds) * 8000);
    const std::string file = (server.Folder() / "tone.raw").string();
    WriteFile(file, pcm);
    Feed feed;
    double paplayDefault = 0, paplayLow = 0;
    for (auto _ : state) {
        feed = PlayThroughRing(sink, pcm);
        paplayDefault = PaplayCpuMs(server, file, {});
        paplayLow = PaplayCpuMs(server, file, {"--latency-msec=30", "--process-time-msec=5"});
    }
    state.counters["cpu_ms_per_s"] = feed.cpuMs / kSeconds;
    state.counters["paplay_ms_per_s"] = paplayDefault / kSeconds;
    state.counters["paplay_30ms_ms_per_s"] = paplayLow / kSeconds;
    state.counters["vs_paplay"] = paplayLow > 0 ? feed.cpuMs / paplayLow : 0;
    state.counters["vs_paplay_default"] = paplayDefault > 0 ? feed.cpuMs / paplayDefault : 0;
    state.counters["latency_ms"] = feed.latencyMeanMs;
    state.counters["latency_max_ms"] = feed.latencyMaxMs;
}
BENCHMARK(BM_SoundPathAgainstPaplay)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
