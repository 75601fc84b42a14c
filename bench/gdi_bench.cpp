// BitBlt SRCCOPY and AlphaBlend of 1280x800 against memcpy of the same bytes in the same run
// (BitBlt also in alternated pairs with memcpy);
// a window repaint (fill + 40 text lines + 20 image blits with alpha) per second; a 704x576
// picture into a DC as a video pane's redraw does it.

#include <platform/gdi.h>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr int kWidth = 1280;
constexpr int kHeight = 800;
constexpr size_t kBytes = size_t(kWidth) * kHeight * 4;

// A memory DC with a 32-bit DIB section selected into it. The pixels behind `bits` belong to the
// bitmap, so they are valid only as long as the Dib lives.
struct Dib {
    Dib(int w, int h, uint32_t fill) {
        BITMAPINFO info{};
        // A positive height makes the rows bottom-up; with one fill value for the whole surface
        // the order makes no difference.
        info.bmiHeader = {sizeof(BITMAPINFOHEADER), w, h, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
        dc = CreateCompatibleDC(nullptr);
        bitmap = CreateDIBSection(dc, &info, DIB_RGB_COLORS, reinterpret_cast<void**>(&bits),
                                  nullptr, 0);
        SelectObject(dc, bitmap);
        // At 32 bits a pixel the rows have no padding, so w x h values cover the section exactly.
        // Writing them also touches the memory before any timing starts.
        std::fill_n(bits, size_t(w) * size_t(h), fill);
    }
    ~Dib() {
        // The DC goes first: GDI does not delete a bitmap that is still selected into a DC.
        DeleteDC(dc);
        DeleteObject(bitmap);
    }
    HDC dc = nullptr;
    HBITMAP bitmap = nullptr;
    uint32_t* bits = nullptr;
};

void Memcpy(benchmark::State& state) {
    std::vector<uint8_t> from(kBytes, 1), to(kBytes, 0);
    for (auto _ : state) {
        std::memcpy(to.data(), from.data(), kBytes);
        // The copied bytes are never read, so without this and the clobber below the compiler
        // could drop the memcpy.
        benchmark::DoNotOptimize(to.data());
        benchmark::ClobberMemory();
    }
    // One iteration counts 1280 x 800 x 4 = 4,096,000 bytes, the same as in the blit benchmarks,
    // so their bytes per second compare directly.
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kBytes));
}
BENCHMARK(Memcpy);

void BitBltSrcCopy(benchmark::State& state) {
    Dib src(kWidth, kHeight, 0x80FF0000u), dest(kWidth, kHeight, 0);
    for (auto _ : state) {
        BitBlt(dest.dc, 0, 0, kWidth, kHeight, src.dc, 0, 0, SRCCOPY);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kBytes));
}
BENCHMARK(BitBltSrcCopy);

// BitBlt SRCCOPY over memcpy of the same bytes, in alternated pairs (memcpy first in even pairs,
// BitBlt first in odd ones) so that both sides meet the same machine: each side copies the frame
// kCopies times; "ratio" is the median of the pairs' ratios (_min, _max beside it).
void BitBltOverMemcpyPairs(benchmark::State& state) {
    constexpr int kPairs = 15;
    constexpr int kCopies = 40;
    Dib src(kWidth, kHeight, 0x80FF0000u), dest(kWidth, kHeight, 0);
    std::vector<uint8_t> from(kBytes, 1), to(kBytes, 0);
    // Returns the seconds that kCopies runs of `copy` take together: 40 frames, about 164 MB,
    // which makes the clock's own cost negligible.
    auto time = [](auto&& copy) {
        const auto start = std::chrono::steady_clock::now();
        for (int i = 0; i < kCopies; ++i) {
            copy();
            benchmark::ClobberMemory();
        }
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    };
    std::vector<double> ratios;
    for (auto _ : state) {
        // Only one iteration's ratios may reach the statistics after the loop.
        ratios.clear();
        for (int pair = 0; pair < kPairs; ++pair) {
            double blit = 0, plain = 0;
            auto doBlit = [&] {
                blit = time([&] { BitBlt(dest.dc, 0, 0, kWidth, kHeight, src.dc, 0, 0, SRCCOPY); });
            };
            auto doPlain = [&] {
                plain = time([&] {
                    std::memcpy(to.data(), from.data(), kBytes);
                    benchmark::DoNotOptimize(to.data());
                });
            };
            if (pair % 2 == 0) {
                doPlain();
                doBlit();
            } else {
                doBlit();
                doPlain();
            }
            ratios.push_back(blit / plain);
        }
    }
    // Sorting puts the median in the middle: of 15 ratios, index 7 has seven on either side.
    // kPairs must stay odd for that, and above zero for front() and back().
    std::sort(ratios.begin(), ratios.end());
    state.counters["ratio"] = ratios[ratios.size() / 2];
    state.counters["ratio_min"] = ratios.front();
    state.counters["ratio_max"] = ratios.back();
}
// One iteration already holds 15 pairs of 40 copies a side. The result is in the counters; the
// reported time is that of all the pairs together.
BENCHMARK(BitBltOverMemcpyPairs)->Iterations(1)->Unit(benchmark::kMillisecond);

void AlphaBlendPerPixel(benchmark::State& state) {
    // AC_SRC_ALPHA takes premultiplied colour, so no channel may exceed the alpha: here red 0x40
    // under alpha 0x80. The destination is not reset between iterations: its blue goes from 255 to
    // about 127, then about 63, while its alpha stays at 255.
    Dib src(kWidth, kHeight, 0x80400000u), dest(kWidth, kHeight, 0xFF0000FFu);
    const BLENDFUNCTION blend{AC_SRC_OVER, 0, 255, AC_SRC_ALPHA};
    for (auto _ : state) {
        AlphaBlend(dest.dc, 0, 0, kWidth, kHeight, src.dc, 0, 0, kWidth, kHeight, blend);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kBytes));
}
BENCHMARK(AlphaBlendPerPixel);

void WindowRepaint(benchmark::State& state) {
    Dib back(kWidth, kHeight, 0);
    Dib icon(64, 64, 0x80402010u);
    LOGFONTW lf{};
    // A negative height asks for 12 pixels of character height, without the internal leading a
    // positive one would include.
    lf.lfHeight = -12;
    std::wcscpy(lf.lfFaceName, L"Tahoma");
    HFONT font = CreateFontIndirectW(&lf);
    SelectObject(back.dc, font);
    SetBkMode(back.dc, TRANSPARENT);
    HBRUSH brush = CreateSolidBrush(RGB(240, 240, 240));
    const BLENDFUNCTION blend{AC_SRC_OVER, 0, 255, AC_SRC_ALPHA};
    // The strings are built ahead of the loop so that only drawing is timed.
    std::vector<std::wstring> lines;
    for (int i = 0; i < 40; ++i)
        lines.push_back(L"Channel " + std::to_wstring(i) + L"  2026-12-12 23:20:00  record.264");
    for (auto _ : state) {
        RECT all{0, 0, kWidth, kHeight};
        FillRect(back.dc, &all, brush);
        for (int i = 0; i < 40; ++i) {
            // Lines are 18 pixels apart; the last (i = 39) spans 710 to 728, still inside the 800
            // rows. Text ends at x = 600, left of the icons.
            RECT r{8, 8 + i * 18, 600, 26 + i * 18};
            DrawTextW(back.dc, lines[size_t(i)].c_str(), -1, &r,
                      DT_SINGLELINE | DT_VCENTER | DT_END_ELLIPSIS);
        }
        // Five icons a row in four rows, 120 pixels apart: i = 19 lands at (1120, 360) and ends at
        // (1184, 424), so none is clipped.
        for (int i = 0; i < 20; ++i)
            AlphaBlend(back.dc, 640 + (i % 5) * 120, (i / 5) * 120, 64, 64, icon.dc, 0, 0, 64, 64,
                       blend);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(int64_t(state.iterations()));
    DeleteObject(brush);
    DeleteObject(font);
}
BENCHMARK(WindowRepaint)->Unit(benchmark::kMillisecond);

void PictureIntoDc(benchmark::State& state) {
    constexpr int w = 704, h = 576;
    Dib pane(w, h, 0);
    std::vector<uint32_t> picture(size_t(w) * h, 0xFF808080u);
    BITMAPINFO info{};
    // The negative height marks the picture as top-down: its first row in memory is the top one.
    info.bmiHeader = {sizeof(BITMAPINFOHEADER), w, -h, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
    for (auto _ : state) {
        SetDIBitsToDevice(pane.dc, 0, 0, w, h, 0, 0, 0, h, picture.data(), &info, DIB_RGB_COLORS);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(int64_t(state.iterations()));
}
BENCHMARK(PictureIntoDc)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    // Qt reads this when its application object is made, so it has to be set before a benchmark
    // runs. The final 0 keeps a value already in the environment.
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
