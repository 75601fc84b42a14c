// Reading every frame of a 200 MB recording (704x576 H.264 with voice and GPS), paired with a
// plain sequential read() of the same file, in turn. Two files: one as the recorder writes it
// (trailer and index: opening reads the trailer), and one without either (opening estimates the
// duration from the file's last frames).
//
// Both sides read the same file from the page cache: it is written and flushed to disk before
// timing (no write-back runs meanwhile), read whole once, and each pair reads it once per side,
// the side going first alternating from pair to pair. Only the reading is compared: the raw side
// read()s the open file to its end in pieces of the reader's fill size into one buffer made like
// the reader's block (the same alignment and page size, so that the system's copy costs the same
// on both sides); the reader side takes every frame of an open reader as a unit of the pool,
// releasing it at once. Opening is timed apart (`open_ms`): the reader's open reads the trailer
// and the index, or, without a trailer, estimates the duration from the file's last 5 MB.
//
// Counters, pair by pair (median, _min, _max): `vs_raw`, the reader's speed as a fraction of the
// raw read's in wall time (goal: at least 0.9); `vs_raw_cpu`, the same in the thread's CPU time
// (user and system: both sides run on this thread only); `vs_plain_cpu`, the same against the
// reference earlier measurements used (1 MB reads into a plain heap buffer); `open_ms`, the time
// opening took.
// `frame_bytes` is the share of the file's bytes that the frames delivered (the rest is the
// file header, index and trailer).
#include "decoder/common/FileReader.h"
#include "decoder/common/ReadBlock.h"

#include "decode_reference.h"

#include <RecordingWriter.h>

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <sys/mman.h>
#include <unistd.h>
#include <vector>

namespace {

constexpr uint64_t kTargetSize = 200ull * 1000 * 1000;

// Ten seconds of recording, its frames repeated (timestamps going on) until the file holds
// 200 MB; with or without trailer and index. Removed at exit.
const std::string& RecordingPath(bool trailer) {
    static std::string paths[2];
    std::string& path = paths[trailer ? 1 : 0];
    if (!path.empty())
        return path;
    path = (std::filesystem::temp_directory_path() /
            ("qel_recording_bench_" + std::to_string(getpid()) + (trailer ? "_t" : "_n") + ".rec"))
               .string();
    recwriter::RecordingSpec spec;
    spec.file.version = recwriter::kVersion300;
    spec.file.width = 704;
    spec.file.height = 576;
    spec.file.trailer = trailer;
    spec.file.index = trailer ? recwriter::IndexPlace::Trailer : recwriter::IndexPlace::None;
    spec.seconds = 10;
    spec.audio = spec.gps = true;
    recwriter::Layout ten;
    recwriter::MakeRecordingWriter(spec).Write(path, &ten);
    recwriter::FileOptions options = spec.file;
    options.hasAudio = true;
    recwriter::RecordingWriter writer(options);
    uint64_t size = 0;
    for (uint64_t round = 0; size < kTargetSize; ++round)
        for (const recwriter::WrittenFrame& f : ten.frames) {
            writer.Add({f.kind, f.channel, f.key, f.timestampMs + round * 10000, f.payload});
            size += f.payload.size() + 32;
        }
    writer.Write(path, nullptr);
    // On disk before anything is timed: no write-back competes with the reads.
    if (int fd = open(path.c_str(), O_RDONLY); fd >= 0) {
        fsync(fd);
        close(fd);
    }
    static bool once = (std::atexit([] {
                            for (const std::string& p : paths)
                                if (!p.empty())
                                    std::filesystem::remove(p);
                        }),
                        true);
    (void)once;
    return path;
}

// The raw side reads in pieces of the reader's fill size, into a buffer made like the reader's
// block: a fresh mapping aligned to (and, where the system gives one, in) a huge page.
uint8_t* RawBuffer() {
    static uint8_t* buffer = [] {
        const size_t size = CReadBlock::kSize;
        void* mapped =
            mmap(nullptr, 2 * size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (mapped == MAP_FAILED)
            std::abort();
        auto* bytes = static_cast<uint8_t*>(mapped);
        bytes += (size - reinterpret_cast<uintptr_t>(bytes) % size) % size;
        madvise(bytes, size, MADV_HUGEPAGE);
        std::memset(bytes, 0, size);
        return bytes;
    }();
    return buffer;
}

uint64_t RawReadAll(int fd) {
    uint8_t* buffer = RawBuffer();
    uint64_t total = 0;
    ssize_t n;
    while ((n = read(fd, buffer, CReadBlock::kFillSize)) > 0)
        total += static_cast<uint64_t>(n);
    return total;
}

// The reference of earlier measurements, for comparison with them: 1 MB reads into a plain
// heap buffer (16 bytes off a cache line, small pages).
uint64_t PlainReadAll(int fd) {
    static std::vector<uint8_t> buffer(1 << 20);
    uint64_t total = 0;
    ssize_t n;
    while ((n = read(fd, buffer.data(), buffer.size())) > 0)
        total += static_cast<uint64_t>(n);
    return total;
}

// Every frame of an open reader, each unit released at once.
uint64_t ReadFrames(CxFileReader* reader, uint64_t* bytes) {
    CMemUnitPool* pool = CMemUnitPool::Get();
    CxMemUnit* unit = nullptr;
    uint64_t frames = 0;
    *bytes = 0;
    while (reader->ReadFrame(FALSE, &unit)) {
        ++frames;
        *bytes += static_cast<uint64_t>(unit->GetLength());
        pool->Release(&unit);
    }
    return frames;
}

// Wall and CPU time of one call.
struct Times {
    double wall = 0;
    double cpu = 0;
};

double ThreadCpuSeconds() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + 1e-9 * static_cast<double>(t.tv_nsec);
}

template <typename F> Times Measure(F&& work) {
    const auto wall = std::chrono::steady_clock::now();
    const double cpu = ThreadCpuSeconds();
    work();
    return {std::chrono::duration<double>(std::chrono::steady_clock::now() - wall).count(),
            ThreadCpuSeconds() - cpu};
}

void BM_RawRead(benchmark::State& state) {
    const std::string& path = RecordingPath(true);
    uint64_t bytes = 0;
    for (auto _ : state) {
        int fd = open(path.c_str(), O_RDONLY);
        bytes += RawReadAll(fd);
        close(fd);
    }
    state.SetBytesProcessed(static_cast<int64_t>(bytes));
}

void BM_ReadAllFrames(benchmark::State& state) {
    CMemUnitPool::Init(40, nullptr);
    const std::string& path = RecordingPath(state.range(0) != 0);
    const std::wstring wide(path.begin(), path.end());
    uint64_t fileBytes = 0;
    if (int fd = open(path.c_str(), O_RDONLY); fd >= 0) {
        fileBytes = RawReadAll(fd); // into the page cache
        close(fd);
    }
    uint64_t frames = 0, bytes = 0, pairs = 0;
    std::vector<double> ratios, cpuRatios, plainCpuRatios, opens;
    for (auto _ : state) {
        // Opening (and closing) is timed apart on both sides: the reader's open reads the
        // trailer and the index, or estimates the duration from the file's last 5 MB.
        state.PauseTiming();
        const auto openStart = std::chrono::steady_clock::now();
        std::unique_ptr<CxFileReader> reader = OpenReader(wide.c_str(), FALSE);
        opens.push_back(
            1000.0 *
            std::chrono::duration<double>(std::chrono::steady_clock::now() - openStart).count());
        const int fd = ::open(path.c_str(), O_RDONLY);
        if (!reader || fd < 0) {
            state.SkipWithError("cannot open the recording");
            if (fd >= 0)
                close(fd);
            break;
        }
        uint64_t frameBytes = 0;
        const int plainFd = ::open(path.c_str(), O_RDONLY);
        Times ours, raw, plain;
        const auto readFrames = [&] { frames += ReadFrames(reader.get(), &frameBytes); };
        const auto readRaw = [&] { benchmark::DoNotOptimize(RawReadAll(fd)); };
        const auto readPlain = [&] { benchmark::DoNotOptimize(PlainReadAll(plainFd)); };
        // Alternating which side goes first, so that neither always finds the other's traces.
        if (pairs++ % 2 == 0) {
            state.ResumeTiming();
            ours = Measure(readFrames);
            state.PauseTiming();
            raw = Measure(readRaw);
            plain = Measure(readPlain);
        } else {
            plain = Measure(readPlain);
            raw = Measure(readRaw);
            state.ResumeTiming();
            ours = Measure(readFrames);
            state.PauseTiming();
        }
        close(fd);
        if (plainFd >= 0)
            close(plainFd);
        reader.reset();
        state.ResumeTiming();
        ratios.push_back(raw.wall / ours.wall);
        cpuRatios.push_back(raw.cpu / ours.cpu);
        plainCpuRatios.push_back(plain.cpu / ours.cpu);
        bytes += frameBytes;
    }
    state.SetBytesProcessed(static_cast<int64_t>(bytes));
    state.counters["frames/s"] =
        benchmark::Counter(static_cast<double>(frames), benchmark::Counter::kIsRate);
    if (pairs && fileBytes)
        state.counters["frame_bytes"] =
            static_cast<double>(bytes) / static_cast<double>(pairs * fileBytes);
    decode_reference::SetSpread(state, "vs_raw", ratios);
    decode_reference::SetSpread(state, "vs_raw_cpu", cpuRatios);
    decode_reference::SetSpread(state, "vs_plain_cpu", plainCpuRatios);
    decode_reference::SetSpread(state, "open_ms", opens);
}

} // namespace

BENCHMARK(BM_RawRead)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadAllFrames)
    ->ArgName("trailer")
    ->Arg(1)
    ->Arg(0)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(21);
BENCHMARK_MAIN();
