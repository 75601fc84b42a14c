// Reading every frame of a 200 MB recording (704x576 H.264 with voice and GPS), paired with a
// plain sequential read of the same file, in turn. Two files: one as the recorder writes it
// (trailer and index: opening reads the trailer), and one without either (opening estimates the
// duration from the file's last frames). Counters: `vs_raw`, the reader's speed as a fraction of
// the raw read's, pair by pair (median, _min, _max; goal: at least 0.9), and `open_ms`, the time
// opening took (median).
#include "decoder/common/FileReader.h"

#include "decode_reference.h"

#include <RecordingWriter.h>

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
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
    static bool once = (std::atexit([] {
                            for (const std::string& p : paths)
                                if (!p.empty())
                                    std::filesystem::remove(p);
                        }),
                        true);
    (void)once;
    return path;
}

uint64_t RawRead(const std::string& path) {
    int fd = open(path.c_str(), O_RDONLY);
    static std::vector<uint8_t> buffer(1 << 20);
    uint64_t total = 0;
    ssize_t n;
    while ((n = read(fd, buffer.data(), buffer.size())) > 0)
        total += static_cast<uint64_t>(n);
    close(fd);
    return total;
}

uint64_t ReadFrames(const std::wstring& path, uint64_t* bytes, double* openSeconds) {
    const auto start = std::chrono::steady_clock::now();
    std::unique_ptr<CxFileReader> reader = OpenReader(path.c_str(), FALSE);
    *openSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    CMemUnitPool* pool = CMemUnitPool::Get();
    CxMemUnit* unit = nullptr;
    uint64_t frames = 0;
    *bytes = 0;
    while (reader && reader->ReadFrame(FALSE, &unit)) {
        ++frames;
        *bytes += static_cast<uint64_t>(unit->GetLength());
        pool->Release(&unit);
    }
    return frames;
}

void BM_RawRead(benchmark::State& state) {
    const std::string& path = RecordingPath(true);
    uint64_t bytes = 0;
    for (auto _ : state)
        bytes += RawRead(path);
    state.SetBytesProcessed(static_cast<int64_t>(bytes));
}

void BM_ReadAllFrames(benchmark::State& state) {
    CMemUnitPool::Init(40, nullptr);
    const std::string& path = RecordingPath(state.range(0) != 0);
    const std::wstring wide(path.begin(), path.end());
    RawRead(path); // into the page cache
    uint64_t frames = 0, bytes = 0;
    std::vector<double> ratios, opens;
    for (auto _ : state) {
        auto t0 = std::chrono::steady_clock::now();
        uint64_t frameBytes = 0;
        double open = 0;
        frames += ReadFrames(wide, &frameBytes, &open);
        auto t1 = std::chrono::steady_clock::now();
        state.PauseTiming();
        auto r0 = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(RawRead(path));
        auto r1 = std::chrono::steady_clock::now();
        state.ResumeTiming();
        ratios.push_back(std::chrono::duration<double>(r1 - r0).count() /
                         std::chrono::duration<double>(t1 - t0).count());
        opens.push_back(1000.0 * open);
        bytes += frameBytes;
    }
    state.SetBytesProcessed(static_cast<int64_t>(bytes));
    state.counters["frames/s"] =
        benchmark::Counter(static_cast<double>(frames), benchmark::Counter::kIsRate);
    decode_reference::SetSpread(state, "vs_raw", ratios);
    decode_reference::SetSpread(state, "open_ms", opens);
}

} // namespace

BENCHMARK(BM_RawRead)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadAllFrames)
    ->ArgName("trailer")
    ->Arg(1)
    ->Arg(0)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(7);
BENCHMARK_MAIN();
