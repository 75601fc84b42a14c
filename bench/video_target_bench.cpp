// A D1 picture (704x576, 24-bit) drawn scaled into a 32-bit image: into panes of a full-screen
// player (smaller than the picture), at the picture's own size, and shrunk more than 2.6 times
// (where neighbouring pixels lie too far apart for the permute path). Counter "mpixels_per_s".
#include <platform/media/video_target.h>

#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <vector>

namespace {

void BM_DrawScaled(benchmark::State& state) {
    const int w = 704, h = 576;
    const int dw = int(state.range(0)), dh = int(state.range(1));
    plat::VideoTarget target(reinterpret_cast<HWND>(uintptr_t(0x7000)));
    std::vector<uint8_t> bgr(size_t(w) * h * 3);
    for (size_t i = 0; i < bgr.size(); ++i)
        bgr[i] = uint8_t(i * 7 + i / 3);
    const RECT dest{0, 0, dw, dh};
    target.PresentBgr(bgr.data(), w, h, dest);
    std::vector<uint32_t> image(size_t(dw) * dh);
    for (auto _ : state) {
        target.DrawScaled(reinterpret_cast<uint8_t*>(image.data()), dw * 4, dw, dh, dest);
        benchmark::DoNotOptimize(image.data());
    }
    state.counters["mpixels_per_s"] =
        benchmark::Counter(double(state.iterations()) * dw * dh / 1e6, benchmark::Counter::kIsRate);
}

// The same with pictures not in the cache: the display draws each picture once, after the
// decoder's thread wrote it.
void BM_DrawScaledCold(benchmark::State& state) {
    const int w = 704, h = 576;
    const int dw = int(state.range(0)), dh = int(state.range(1));
    constexpr int kTargets = 48; // 58 MB of pictures
    std::vector<std::unique_ptr<plat::VideoTarget>> targets;
    std::vector<uint8_t> bgr(size_t(w) * h * 3);
    const RECT dest{0, 0, dw, dh};
    for (int t = 0; t < kTargets; ++t) {
        for (size_t i = 0; i < bgr.size(); ++i)
            bgr[i] = uint8_t(i * 7 + i / 3 + t);
        targets.push_back(
            std::make_unique<plat::VideoTarget>(reinterpret_cast<HWND>(uintptr_t(0x8000 + t))));
        targets.back()->PresentBgr(bgr.data(), w, h, dest);
    }
    std::vector<uint32_t> image(size_t(dw) * dh);
    size_t next = 0;
    for (auto _ : state) {
        targets[next]->DrawScaled(reinterpret_cast<uint8_t*>(image.data()), dw * 4, dw, dh, dest);
        next = (next + 1) % targets.size();
        benchmark::DoNotOptimize(image.data());
    }
    state.counters["mpixels_per_s"] =
        benchmark::Counter(double(state.iterations()) * dw * dh / 1e6, benchmark::Counter::kIsRate);
}

} // namespace

BENCHMARK(BM_DrawScaled)
    ->Args({420, 330})
    ->Args({704, 576})
    ->Args({200, 160})
    ->Unit(benchmark::kMicrosecond);

BENCHMARK(BM_DrawScaledCold)->Args({420, 330})->Args({704, 576})->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
