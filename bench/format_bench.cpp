// Formatting a 32 GB card image: our formatter against mkfs.fat on the same sparse image.

#include "player/format/FormatVolume.h"
#include "player/format/ImageDevice.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <fcntl.h>
#include <string>
#include <unistd.h>

namespace {

// 32LL makes the whole product 64-bit: 34,359,738,368 bytes would overflow a plain int.
constexpr off_t kCardBytes = 32LL * 1024 * 1024 * 1024;

// Truncating drops the blocks the last run wrote, and ftruncate then grows the file as one hole,
// so both formatters start each iteration from an image that reads as zeros and occupies no data
// blocks. A failure aborts, since no timing would mean anything without the image.
std::string FreshImage() {
    const std::string path = "/tmp/format_bench.img";
    const int fd = open(path.c_str(), O_CREAT | O_TRUNC | O_WRONLY, 0644);
    if (fd < 0 || ftruncate(fd, kCardBytes) != 0)
        std::abort();
    close(fd);
    return path;
}

// Image creation falls in the paused stretch; opening the device, formatting and the device's
// destruction at the end of the loop body are timed.
void FormatVolumeFat32_32GB(benchmark::State& state) {
    for (auto _ : state) {
        state.PauseTiming();
        const std::string image = FreshImage();
        state.ResumeTiming();
        std::string error;
        auto device = ImageDevice::Open(image, &error);
        FormatReport report;
        if (!device || !FormatVolumeFat32(*device, {}, &report))
            state.SkipWithError("format failed");
    }
    unlink("/tmp/format_bench.img");
}
BENCHMARK(FormatVolumeFat32_32GB)->Unit(benchmark::kMillisecond)->UseRealTime();

void MkfsFat_32GB(benchmark::State& state) {
    for (auto _ : state) {
        state.PauseTiming();
        const std::string image = FreshImage();
        state.ResumeTiming();
        // mkfs.fat syncs nothing by itself; the sync makes it as durable as our formatter.
        if (std::system(("mkfs.fat -F 32 -s 32 " + image + " >/dev/null && sync " + image).c_str()))
            state.SkipWithError("mkfs.fat failed");
    }
    unlink("/tmp/format_bench.img");
}
// Wall time is needed here: mkfs.fat and sync run in child processes, whose CPU time is not
// counted as this thread's.
BENCHMARK(MkfsFat_32GB)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
