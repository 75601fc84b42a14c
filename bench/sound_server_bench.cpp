// The sound path into a private sound server (the test's PulseAudio server with its null sink,
// offering shared memory as a desktop's server does): a looping 80 ms ring with 20 ms
// notifications, fed 20 ms at a time at each notification, and fed 40 ms at every second one as
// the decoders feed it the recordings' 40 ms voice frames, played through PulseSoundSink, and
// paplay playing the same PCM, in alternated pairs (ours first, then paplay first). Both sides are
// measured in their steady state: from 1 s after the sound started to 1 s before it ends, so
// neither side's start (paplay's process start, our stream's creation) is counted. Counters:
//   sink_ms_per_s        CPU of the sink's thread ("sound-server") per second of sound
//   sink_wakeups_per_s   the times that thread slept and was woken per second (goal: under 50)
//   sink_ms_per_s_40ms, sink_wakeups_per_s_40ms  the same fed 40 ms at a time
//   feeder_ms_per_s      CPU of the rest of the process (the feeding thread) per second
//   paplay_ms_per_s      paplay's CPU per second in its steady state, at 80 ms latency and 20 ms
//   requests (as ours)
//                        and at its default latency (_default)
//   paplay_wakeups_per_s the same for paplay's threads
//   vs_paplay            the sink's thread over paplay at the same latency (goal: at most 1.5)
//   latency_ms           from a block's write to the play cursor reaching it (mean and max)
#include "first_sound.h"
#include "platform/media/sound_server.h"

#include <platform/media/pulse_sound_sink.h>
#include <platform/sync.h>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <dirent.h>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <sstream>
#include <sys/resource.h>
#include <thread>

using namespace qeltest;

namespace {

constexpr DWORD kRing = 1280;
constexpr DWORD kStep = 320;
constexpr int kSeconds = 6;
constexpr int kSteadyFrom = 1; // seconds after the start
constexpr int kSteadyTo = kSeconds - 1;
constexpr int kPairs = 2;

// CPU time (/proc/<pid>/task/<tid>/schedstat) and wake-ups (voluntary context switches) of a
// thread.
struct TaskUse {
    double cpuMs = 0;
    uint64_t runs = 0;
    TaskUse& operator+=(const TaskUse& o) {
        cpuMs += o.cpuMs;
        runs += o.runs;
        return *this;
    }
    TaskUse operator-(const TaskUse& o) const { return {cpuMs - o.cpuMs, runs - o.runs}; }
};

TaskUse ReadTask(const std::string& taskDir) {
    TaskUse use;
    std::ifstream stat(taskDir + "/schedstat");
    uint64_t ns = 0;
    if (stat >> ns)
        use.cpuMs = double(ns) / 1e6;
    // Wake-ups: the times the task went to sleep of its own accord (and was woken again).
    std::ifstream status(taskDir + "/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind("voluntary_ctxt_switches:", 0) == 0)
            use.runs = std::stoull(line.substr(line.find(':') + 1));
    return use;
}

std::string TaskName(const std::string& taskDir) {
    std::ifstream in(taskDir + "/comm");
    std::string name;
    std::getline(in, name);
    return name;
}

// Every task of a process: `named` the tasks whose name is `name`, `other` the rest.
struct ProcessUse {
    TaskUse named, other;
};

ProcessUse ReadProcess(pid_t pid, const std::string& name) {
    ProcessUse use;
    const std::string root = "/proc/" + std::to_string(pid) + "/task";
    DIR* dir = opendir(root.c_str());
    if (!dir)
        return use;
    while (dirent* e = readdir(dir)) {
        if (e->d_name[0] == '.')
            continue;
        const std::string task = root + "/" + e->d_name;
        (TaskName(task) == name ? use.named : use.other) += ReadTask(task);
    }
    closedir(dir);
    return use;
}

double CpuMs(const rusage& u) {
    return (u.ru_utime.tv_sec + u.ru_stime.tv_sec) * 1e3 +
           (u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e3;
}

double SelfCpuMs() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return CpuMs(u);
}

std::vector<uint8_t> Tone(size_t samples, double amplitude = 8000) {
    std::vector<uint8_t> out(samples * 2);
    for (size_t i = 0; i < samples; ++i) {
        const auto v =
            int16_t(std::lround(amplitude * std::sin(2 * M_PI * 440.0 * double(i) / 8000)));
        out[2 * i] = uint8_t(v);
        out[2 * i + 1] = uint8_t(uint16_t(v) >> 8);
    }
    return out;
}

// paplay playing the PCM file: its threads' use over the steady window; -1 CPU when it fails.
TaskUse PaplaySteady(const SoundServer& server, const std::string& file,
                     const std::vector<std::string>& extra) {
    std::vector<std::string> argv = {"paplay", "--raw", "--format=s16le", "--rate=8000",
                                     "--channels=1"};
    argv.insert(argv.end(), extra.begin(), extra.end());
    argv.push_back(file);
    const auto started = std::chrono::steady_clock::now();
    pid_t pid = Spawn(argv, server.Env());
    if (pid <= 0)
        return {-1, 0};
    std::this_thread::sleep_until(started + std::chrono::seconds(kSteadyFrom));
    const TaskUse from = ReadProcess(pid, "").other;
    std::this_thread::sleep_until(started + std::chrono::seconds(kSteadyTo));
    const TaskUse to = ReadProcess(pid, "").other;
    int status = 0;
    if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return {-1, 0};
    return to - from;
}

struct Feed {
    TaskUse sink, feeder; // over the steady window
    double cpuMs = 0;
    double latencyMeanMs = 0;
    double latencyMaxMs = 0;
};

// Plays the PCM through a ring on `sink`, fed `block` bytes (a multiple of a notification step)
// once every block's worth of notifications; measures the process's CPU and, for every block,
// the time from its write until the play cursor reaches it.
Feed PlayThroughRing(std::shared_ptr<plat::PulseSoundSink> sink, const std::vector<uint8_t>& pcm,
                     DWORD block) {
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
    ProcessUse steadyFrom, steadyTo;
    for (size_t off = 0; off + block <= pcm.size(); off += block) {
        if (off == size_t(kSteadyFrom) * 16000)
            steadyFrom = ReadProcess(getpid(), "sound-server");
        if (off == size_t(kSteadyTo) * 16000)
            steadyTo = ReadProcess(getpid(), "sound-server");
        buffer.GetCurrentPosition(&play, &write);
        const uint64_t frontier = buffer.PlayedBytes() + (write + kRing - play) % kRing;
        if (written < frontier) {
            cursor = write;
            written = frontier;
        }
        void *p1, *p2;
        DWORD n1, n2;
        if (buffer.Lock(cursor, block, &p1, &n1, &p2, &n2, 0) == DS_OK) {
            std::memcpy(p1, pcm.data() + off, n1);
            if (n2)
                std::memcpy(p2, pcm.data() + off + n1, n2);
            buffer.Unlock(p1, n1, p2, n2);
        }
        pending.push_back({written, Clock::now()});
        cursor = (cursor + block) % kRing;
        written += block;
        for (DWORD step = 0; step < block / kStep; ++step) {
            WaitForSingleObject(event, 1000);
            settle();
        }
    }
    while (!pending.empty() && buffer.PlayedBytes() < written) {
        WaitForSingleObject(event, 1000);
        settle();
    }
    buffer.Stop();
    Feed feed;
    feed.cpuMs = SelfCpuMs() - cpu0;
    feed.sink = steadyTo.named - steadyFrom.named;
    feed.feeder = steadyTo.other - steadyFrom.other;
    for (double l : latencies) {
        feed.latencyMeanMs += l / double(latencies.size());
        feed.latencyMaxMs = std::max(feed.latencyMaxMs, l);
    }
    CloseHandle(event);
    return feed;
}

void BM_SoundPathAgainstPaplay(benchmark::State& state) {
    SoundServer server("sound-bench", /*sharedMemory=*/true);
    if (!server.Start()) {
        state.SkipWithError("the sound server did not start");
        return;
    }
    plat::PulseSoundSink::Options options;
    options.server = server.Address();
    auto pulse = std::make_shared<plat::PulseSoundSink>(options);
    if (!pulse->WaitConnected(5000)) {
        state.SkipWithError("no connection to the sound server");
        return;
    }
    const auto pcm = Tone(size_t(kSeconds) * 8000);
    const std::string file = (server.Folder() / "tone.raw").string();
    WriteFile(file, pcm);
    // Pairs in alternated order; the sums make the means.
    TaskUse sink, sink40, feeder, paplay, paplayDefault;
    double latencyMean = 0, latencyMax = 0;
    bool failed = false;
    for (auto _ : state) {
        for (int pair = 0; pair < kPairs; ++pair) {
            for (int side = 0; side < 2; ++side) {
                if ((side == 0) == (pair % 2 == 0)) {
                    const Feed feed = PlayThroughRing(pulse, pcm, kStep);
                    sink += feed.sink;
                    sink40 += PlayThroughRing(pulse, pcm, 2 * kStep).sink;
                    feeder += feed.feeder;
                    latencyMean += feed.latencyMeanMs / kPairs;
                    latencyMax = std::max(latencyMax, feed.latencyMaxMs);
                } else {
                    const TaskUse low =
                        PaplaySteady(server, file, {"--latency-msec=80", "--process-time-msec=20"});
                    const TaskUse high = PaplaySteady(server, file, {});
                    failed |= low.cpuMs < 0 || high.cpuMs < 0;
                    paplay += low;
                    paplayDefault += high;
                }
            }
        }
    }
    if (failed) {
        state.SkipWithError("paplay failed");
        return;
    }
    const double seconds = double(kPairs) * (kSteadyTo - kSteadyFrom);
    state.counters["sink_ms_per_s"] = sink.cpuMs / seconds;
    state.counters["sink_wakeups_per_s"] = double(sink.runs) / seconds;
    state.counters["sink_ms_per_s_40ms"] = sink40.cpuMs / seconds;
    state.counters["sink_wakeups_per_s_40ms"] = double(sink40.runs) / seconds;
    state.counters["feeder_ms_per_s"] = feeder.cpuMs / seconds;
    state.counters["paplay_ms_per_s"] = paplay.cpuMs / seconds;
    state.counters["paplay_wakeups_per_s"] = double(paplay.runs) / seconds;
    state.counters["paplay_default_ms_per_s"] = paplayDefault.cpuMs / seconds;
    state.counters["paplay_default_wakeups_per_s"] = double(paplayDefault.runs) / seconds;
    state.counters["vs_paplay"] = paplay.cpuMs > 0 ? sink.cpuMs / paplay.cpuMs : 0;
    state.counters["latency_ms"] = latencyMean;
    state.counters["latency_max_ms"] = latencyMax;
}
BENCHMARK(BM_SoundPathAgainstPaplay)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// ---- The first sound of a buffer that starts
// ----------------------------------------------------

// Plays `pcm` from a buffer's Play as the decoders play their voice: Play, then a 40 ms block at
// the write cursor at once and the next each time at most a notification of what was written is
// left. Stops once `heard` tells a time (when given) or the PCM ends.
void PlayFromStart(plat::SoundBuffer& buffer, HANDLE event, const std::vector<uint8_t>& pcm,
                   const std::function<bool()>& heard) {
    buffer.SetCurrentPosition(0);
    buffer.Play(0, 0, DSBPLAY_LOOPING);
    DWORD play = 0, write = 0;
    buffer.GetCurrentPosition(&play, &write);
    DWORD cursor = write;
    uint64_t written = buffer.PlayedBytes() + (write + kRing - play) % kRing;
    bool done = false;
    for (size_t off = 0; off + 2 * kStep <= pcm.size() && !done; off += 2 * kStep) {
        buffer.GetCurrentPosition(&play, &write);
        const uint64_t frontier = buffer.PlayedBytes() + (write + kRing - play) % kRing;
        if (written < frontier) {
            cursor = write;
            written = frontier;
        }
        void *p1, *p2;
        DWORD n1, n2;
        if (buffer.Lock(cursor, 2 * kStep, &p1, &n1, &p2, &n2, 0) == DS_OK) {
            std::memcpy(p1, pcm.data() + off, n1);
            if (n2)
                std::memcpy(p2, pcm.data() + off + n1, n2);
            buffer.Unlock(p1, n1, p2, n2);
        }
        cursor = (cursor + 2 * kStep) % kRing;
        written += 2 * kStep;
        do {
            WaitForSingleObject(event, 5);
            done = heard && heard();
            buffer.GetCurrentPosition(&play, &write);
        } while (!done && written > buffer.PlayedBytes() + (write + kRing - play) % kRing + kStep);
    }
}

// The time from a buffer's Play (PlayFromStart) to its first sound on the sink's monitor (recorded
// at 20 ms), a tone. `restart`: the buffer played a quiet tone for half a second and was stopped
// (a seek: the decoders stop the output and start it again at the new position).
double FirstSoundOfAStartingBuffer(std::shared_ptr<plat::PulseSoundSink> sink,
                                   const SoundServer& server, const std::string& name,
                                   bool restart = false) {
    MonitorRecorder monitor(server, name, 20);
    if (!monitor.WaitStarted())
        return -1;
    const WAVEFORMATEX format{WAVE_FORMAT_PCM, 1, 8000, 16000, 2, 16, 0};
    plat::SoundBuffer buffer(format, kRing, sink);
    HANDLE event = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    DSBPOSITIONNOTIFY points[4];
    for (DWORD i = 0; i < 4; ++i)
        points[i] = {i * kStep, event};
    buffer.SetNotificationPositions(4, points);
    for (int i = 0; i < 500 && !sink->OnServer(&buffer); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    constexpr int kLoud = 300;
    if (restart) {
        PlayFromStart(buffer, event, Tone(4000, kLoud / 2), nullptr);
        buffer.Stop();
    }
    FirstLoudSample first(monitor.Path(), kLoud);
    std::optional<std::chrono::steady_clock::time_point> heard;
    const auto t0 = std::chrono::steady_clock::now();
    PlayFromStart(buffer, event, Tone(8000), [&] { return (heard = first.Look()).has_value(); });
    for (int i = 0; i < 500 && !heard; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
        heard = first.Look();
    }
    buffer.Stop();
    CloseHandle(event);
    return heard ? std::chrono::duration<double, std::milli>(*heard - t0).count() : -1;
}

// paplay started on the tone file: the time from its start to its first sound on the monitor.
double FirstSoundOfPaplay(const SoundServer& server, const std::string& file,
                          const std::string& name) {
    MonitorRecorder monitor(server, name, 20);
    if (!monitor.WaitStarted())
        return -1;
    FirstLoudSample first(monitor.Path(), 300);
    const auto t0 = std::chrono::steady_clock::now();
    pid_t pid = Spawn({"paplay", "--raw", "--format=s16le", "--rate=8000", "--channels=1",
                       "--latency-msec=20", file},
                      server.Env());
    std::optional<std::chrono::steady_clock::time_point> heard;
    for (int i = 0; i < 1000 && !heard; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        heard = first.Look();
    }
    EndChild(pid, SIGTERM);
    return heard ? std::chrono::duration<double, std::milli>(*heard - t0).count() : -1;
}

// A buffer that starts (a new stream; the stream a released buffer left; a buffer stopped and
// started again) beside paplay, in
// alternated turns: milliseconds from the start to the first sound, the median of each. The
// decoders' pictures go to the screen as their sound starts, so what this adds to a plain
// client's start is how much later than its steady offset the first sound of a start, a seek and a
// change of recording comes after its pictures.
void BM_FirstSoundAfterPlay(benchmark::State& state) {
    SoundServer server("first-sound-bench");
    if (!server.Start()) {
        state.SkipWithError("the sound server did not start");
        return;
    }
    const std::string file = (server.Folder() / "tone.raw").string();
    WriteFile(file, Tone(8000));
    std::map<std::string, std::vector<double>> ms;
    for (auto _ : state) {
        for (int turn = 0; turn < 6; ++turn) {
            for (const DWORD keepMs : {DWORD(0), DWORD(10000)}) {
                plat::PulseSoundSink::Options options;
                options.server = server.Address();
                options.keepMs = keepMs;
                auto sink = std::make_shared<plat::PulseSoundSink>(options);
                if (!sink->WaitConnected(5000)) {
                    state.SkipWithError("no connection to the sound server");
                    return;
                }
                // The kept stream: the first buffer leaves it, the second takes it.
                if (keepMs > 0)
                    FirstSoundOfAStartingBuffer(sink, server, "kept0.raw");
                const double sinkMs = FirstSoundOfAStartingBuffer(sink, server, "start.raw");
                ms[keepMs > 0 ? "kept_stream_ms" : "new_stream_ms"].push_back(sinkMs);
                if (keepMs == 0)
                    ms["restarted_ms"].push_back(
                        FirstSoundOfAStartingBuffer(sink, server, "restart.raw", true));
            }
            ms["paplay_ms"].push_back(FirstSoundOfPaplay(server, file, "paplay.raw"));
        }
    }
    for (auto& [name, v] : ms) {
        if (std::count(v.begin(), v.end(), -1.0) > 0) {
            state.SkipWithError(("no sound: " + name).c_str());
            return;
        }
        std::sort(v.begin(), v.end());
        state.counters[name] = v[v.size() / 2];
        state.counters[name + "_min"] = v.front();
        state.counters[name + "_max"] = v.back();
    }
}
BENCHMARK(BM_FirstSoundAfterPlay)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
