// The reference for the decode benchmarks: `ffmpeg -threads 1` decoding an H.264 elementary
// stream to the null muxer, with the frames it really decoded (its last "frame=" report) and the
// CPU time it reports for itself (-benchmark's utime + stime). Raw H.264 input ignores
// -stream_loop, so a caller that wants more frames writes the stream several times into the file.
//
// What each side counts. -benchmark times ffmpeg's transcoding loop only: the decoder's opening,
// every frame, the flush at the end. Loading the program and its libraries, reading the options
// and probing the input come before it and are not counted; they are ~0.3 s of CPU here, as much
// as the loop itself for 1,000 D1 frames. Our side is timed the same way: from the moment its
// decoders are open and the first unit goes in until the last picture is out and its threads have
// ended; opening the files and decoders comes before.
//
// Same conditions on both sides. Where ours decodes several streams on threads of their own, the
// reference runs one ffmpeg per stream, all at once (FfmpegDecodeEach): both sides then have as
// many decoders sharing the processor's caches and memory, spread over as many cores. One ffmpeg
// decoding the streams one after another runs alone on one core, and on a shared machine the
// state of that one core (whether other work runs on it or beside it) moves its CPU time by up to
// half between runs a few seconds apart, while ours averages over four cores.
//
// Ratios are taken pair by pair, one run of each side close together in time, so that a machine
// whose speed drifts moves both sides of a pair alike. The side that goes first alternates, and
// one pair before the timed ones warms both up (the files in the page cache, the code and the
// picture memory touched) and is thrown away. ffmpeg inherits this process's CPU set. RunPairs
// reports the median with the quartiles and the extremes, and the load average around the pairs;
// with QEL_BENCH_PAIRS set in the environment every pair is also printed to stderr.
#pragma once

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <functional>
#include <string>
#include <sys/resource.h>
#include <vector>

namespace decode_reference {

// One run of one side: the frames it decoded, the CPU time it took, and its wall time.
struct Sample {
    double frames = 0;
    double cpuSeconds = 0;
    double wallSeconds = 0;
    bool ok() const { return frames > 0 && cpuSeconds > 0; }
    double MsPerFrame() const { return 1000.0 * cpuSeconds / frames; }
};

// One ffmpeg process decoding a file, started by FfmpegStart and read by FfmpegFinish.
inline FILE* FfmpegStart(const std::string& path, bool keyOnly) {
    const std::string cmd = std::string("ffmpeg -hide_banner -nostdin -benchmark -threads 1 ") +
                            (keyOnly ? "-skip_frame nokey " : "") + "-f h264 -i '" + path +
                            "' -f null - 2>&1";
    return popen(cmd.c_str(), "r");
}

inline Sample FfmpegFinish(FILE* p) {
    Sample result;
    if (!p)
        return result;
    // The progress lines end in '\r': read in chunks and look at every report.
    std::string text;
    char chunk[4096];
    size_t n = 0;
    while ((n = fread(chunk, 1, sizeof chunk, p)) > 0)
        text.append(chunk, n);
    if (pclose(p) != 0)
        return result;
    for (size_t at = text.find("frame="); at != std::string::npos; at = text.find("frame=", at + 6))
        result.frames = std::atof(text.c_str() + at + 6);
    const size_t u = text.rfind("utime=");
    const size_t s = text.rfind("stime=");
    const size_t r = text.rfind("rtime=");
    if (u != std::string::npos && s != std::string::npos)
        result.cpuSeconds = std::atof(text.c_str() + u + 6) + std::atof(text.c_str() + s + 6);
    if (r != std::string::npos)
        result.wallSeconds = std::atof(text.c_str() + r + 6);
    return result;
}

// Decodes `path` once; key frames only when `keyOnly`.
inline Sample FfmpegDecode(const std::string& path, bool keyOnly) {
    return FfmpegFinish(FfmpegStart(path, keyOnly));
}

// Decodes each of `paths` in its own ffmpeg process, all at the same time, as our channels decode
// their streams on threads of their own: the frames and the CPU times are added up, the wall time
// is the longest. Nothing when one of them fails.
inline Sample FfmpegDecodeEach(const std::vector<std::string>& paths, bool keyOnly) {
    std::vector<FILE*> running;
    for (const std::string& path : paths)
        running.push_back(FfmpegStart(path, keyOnly));
    Sample total;
    bool ok = true;
    for (FILE* p : running) {
        const Sample one = FfmpegFinish(p);
        ok = ok && one.ok();
        total.frames += one.frames;
        total.cpuSeconds += one.cpuSeconds;
        total.wallSeconds = std::max(total.wallSeconds, one.wallSeconds);
    }
    return ok ? total : Sample{};
}

// CPU seconds of the whole process (user + system).
inline double ProcessCpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// CPU seconds of the calling thread.
inline double ThreadCpuSeconds() {
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) / 1e9;
}

// The machine's load average over the last minute; 0 when it cannot be read.
inline double LoadAverage() {
    double load = 0;
    if (FILE* f = std::fopen("/proc/loadavg", "r")) {
        if (std::fscanf(f, "%lf", &load) != 1)
            load = 0;
        std::fclose(f);
    }
    return load;
}

// The value below which a share `q` (0..1) of `sorted` lies, linear between the nearest ranks.
inline double Quantile(const std::vector<double>& sorted, double q) {
    if (sorted.empty())
        return 0;
    const double rank = q * double(sorted.size() - 1);
    const size_t low = size_t(rank);
    const size_t high = std::min(low + 1, sorted.size() - 1);
    return sorted[low] + (rank - double(low)) * (sorted[high] - sorted[low]);
}

// Sets name, name_min and name_max to the median, smallest and largest of `values`, and name_q1
// and name_q3 to the quartiles (the middle half of the values lies between them).
inline void SetSpread(benchmark::State& state, const std::string& name,
                      std::vector<double> values) {
    if (values.empty())
        return;
    std::sort(values.begin(), values.end());
    state.counters[name] = Quantile(values, 0.5);
    state.counters[name + "_min"] = values.front();
    state.counters[name + "_max"] = values.back();
    state.counters[name + "_q1"] = Quantile(values, 0.25);
    state.counters[name + "_q3"] = Quantile(values, 0.75);
}

// A way of running ffmpeg for RunPairs: the suffix of its counters ("" for the main one) and the
// run itself.
struct Reference {
    std::string suffix;
    std::function<Sample()> run;
};

// One warm-up pair, then one pair per iteration of `state`: `ours()` returns a Sample, and each of
// `references` runs once per pair. Counters: `frames` (ours, per sample), `cpu_ms_per_frame`, and
// for each reference `ffmpeg_frames`, `ffmpeg_cpu_ms_per_frame`, `vs_ffmpeg` (ours over ffmpeg's
// CPU per frame, pair by pair: median, quartiles, extremes) and `vs_ffmpeg_quiet` (the first
// quartile of ours over the first quartile of ffmpeg's: each side in its less disturbed runs,
// since other work on the machine only ever adds CPU time), each name followed by the reference's
// suffix; `load` (the load average before and after, their mean). The iteration time is our
// side's wall time.
template <typename Ours>
void RunPairs(benchmark::State& state, Ours&& ours, const std::vector<Reference>& references) {
    const bool trace = std::getenv("QEL_BENCH_PAIRS") != nullptr;
    const double loadBefore = LoadAverage();
    bool warm = ours().ok();
    for (const Reference& r : references)
        warm = warm && r.run().ok();
    if (!warm) {
        state.SkipWithError("no frames decoded");
        return;
    }
    const size_t n = references.size();
    std::vector<double> mine;
    std::vector<std::vector<double>> theirs(n), ratios(n);
    Sample a;
    std::vector<Sample> b(n);
    size_t pair = 0;
    for (auto _ : state) {
        const bool oursFirst = pair++ % 2 == 0;
        if (oursFirst)
            a = ours();
        for (size_t i = 0; i < n; ++i)
            b[i] = references[i].run();
        if (!oursFirst)
            a = ours();
        state.SetIterationTime(std::max(a.wallSeconds, 1e-9));
        bool ok = a.ok();
        for (const Sample& one : b)
            ok = ok && one.ok();
        if (!ok) {
            state.SkipWithError("no frames decoded");
            return;
        }
        mine.push_back(a.MsPerFrame());
        if (trace)
            std::fprintf(stderr, "pair %zu%s: ours %.4f ms/frame (%.0f frames)", pair,
                         oursFirst ? "" : " (ffmpeg first)", mine.back(), a.frames);
        for (size_t i = 0; i < n; ++i) {
            theirs[i].push_back(b[i].MsPerFrame());
            ratios[i].push_back(mine.back() / theirs[i].back());
            if (trace)
                std::fprintf(stderr, ", ffmpeg%s %.4f (%.0f) ratio %.3f",
                             references[i].suffix.c_str(), theirs[i].back(), b[i].frames,
                             ratios[i].back());
        }
        if (trace)
            std::fprintf(stderr, ", load %.2f\n", LoadAverage());
    }
    state.counters["frames"] = a.frames;
    state.counters["load"] = (loadBefore + LoadAverage()) / 2;
    SetSpread(state, "cpu_ms_per_frame", mine);
    std::sort(mine.begin(), mine.end());
    for (size_t i = 0; i < n; ++i) {
        const std::string& suffix = references[i].suffix;
        state.counters["ffmpeg_frames" + suffix] = b[i].frames;
        SetSpread(state, "ffmpeg_cpu_ms_per_frame" + suffix, theirs[i]);
        SetSpread(state, "vs_ffmpeg" + suffix, ratios[i]);
        std::sort(theirs[i].begin(), theirs[i].end());
        state.counters["vs_ffmpeg_quiet" + suffix] =
            Quantile(mine, 0.25) / Quantile(theirs[i], 0.25);
    }
}

} // namespace decode_reference
