// Reading every frame of a 200 MB recording (704x576 H.264 with voice and GPS), compared with a
// plain sequential read of the same file in the same run. The counter "vs_raw" is the reader's
// speed as a fraction of the raw read's.
#include "decoder/common/FileReader.h"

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

// Ten seconds of recording, its frames repeated until the file holds 200 MB (timestamps repeat;
// the reader does not look at them).
const std::string& RecordingPath() {
    static const std::string path = [] {
        std::string p = (std::filesystem::temp_directory_path() /
                         ("qel_recording_bench_" + std::to_string(getpid()) + ".rec"))
                            .string();
        recwriter::RecordingSpec spec;
        spec.file.version = recwriter::kVersion300;
        spec.file.width = 704;
        spec.file.height = 576;
        spec.file.trailer = false;
        spec.file.index = recwriter::IndexPlace::None;
        spec.seconds = 10;
        spec.audio = spec.gps = true;
        std::vector<uint8_t> bytes = recwriter::MakeRecordingWriter(spec).Build();
        std::ofstream out(p, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(bytes.data()), 100);
        uint64_t size = 100;
        while (size < kTargetSize) {
            out.write(reinterpret_cast<const char*>(bytes.data()) + 100,
                      static_cast<std::streamsize>(bytes.size() - 100));
            size += bytes.size() - 100;
        }
        std::atexit([] { std::filesystem::remove(RecordingPath()); });
        return p;
    }();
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

uint64_t ReadFrames(const std::wstring& path, uint64_t* bytes) {
    std::unique_ptr<CxFileReader> reader = OpenReader(path.c_str(), FALSE);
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
    const std::string& path = RecordingPath();
    uint64_t bytes = 0;
    for (auto _ : state)
        bytes += RawRead(path);
    state.SetBytesProcessed(static_cast<int64_t>(bytes));
}

void BM_ReadAllFrames(benchmark::State& state) {
    CMemUnitPool::Init(40, nullptr);
    const std::string& path = RecordingPath();
    const std::wstring wide(path.begin(), path.end());
    RawRead(path); // into the page cache
    uint64_t frames = 0, bytes = 0;
    double readerSeconds = 0, rawSeconds = 0;
    for (auto _ : state) {
        auto t0 = std::chrono::steady_clock::now();
        uint64_t frameBytes = 0;
        frames += ReadFrames(wide, &frameBytes);
        auto t1 = std::chrono::steady_clock::now();
        state.PauseTiming();
        auto r0 = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(RawRead(path));
        auto r1 = std::chrono::steady_clock::now();
        state.ResumeTiming();
        readerSeconds += std::chrono::duration<double>(t1 - t0).count();
        rawSeconds += std::chrono::duration<double>(r1 - r0).count();
        bytes += frameBytes;
    }
    state.SetBytesProcessed(static_cast<int64_t>(bytes));
    state.counters["frames/s"] =
        benchmark::Counter(static_cast<double>(frames), benchmark::Counter::kIsRate);
    state.counters["vs_raw"] = readerSeconds > 0 ? rawSeconds / readerSeconds : 0;
}

} // namespace

BENCHMARK(BM_RawRead)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadAllFrames)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
