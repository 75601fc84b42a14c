// The reference for the decode benchmarks: `ffmpeg -threads 1` decoding an H.264 elementary
// stream to the null muxer, with the frames it really decoded (its last "frame=" report) and the
// CPU time it reports for itself (-benchmark's utime + stime). Raw H.264 input ignores
// -stream_loop, so a caller that wants more frames writes the stream several times into the file.
//
// Ratios are taken pair by pair (ours, then ffmpeg's, in turn) so that a machine whose speed drifts
// moves both sides of a pair alike; Spread gives the median with the smallest and largest.
#pragma once

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <sys/resource.h>
#include <vector>

namespace decode_reference {

struct Decoded {
    double frames = 0;
    double cpuSeconds = 0;
    bool ok() const { return frames > 0 && cpuSeconds > 0; }
};

// Decodes `path` once; key frames only when `keyOnly`.
inline Decoded FfmpegDecode(const std::string& path, bool keyOnly) {
    const std::string cmd = std::string("ffmpeg -hide_banner -nostdin -benchmark -threads 1 ") +
                            (keyOnly ? "-skip_frame nokey " : "") + "-f h264 -i '" + path +
                            "' -f null - 2>&1";
    Decoded result;
    FILE* p = popen(cmd.c_str(), "r");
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
    if (u != std::string::npos && s != std::string::npos)
        result.cpuSeconds = std::atof(text.c_str() + u + 6) + std::atof(text.c_str() + s + 6);
    return result;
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

// Sets name, name_min and name_max to the median, smallest and largest of `values`.
inline void SetSpread(benchmark::State& state, const std::string& name,
                      std::vector<double> values) {
    if (values.empty())
        return;
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    state.counters[name] = n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
    state.counters[name + "_min"] = values.front();
    state.counters[name + "_max"] = values.back();
}

} // namespace decode_reference
