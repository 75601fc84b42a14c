// A 704x576 4:2:0 picture presented into a pane and shown: the target's conversion to BGRA, the
// peer's scaled draw into the window and the flush, all per picture. The need: 25 pictures a
// second in each of 4 panes = 100 a second ("items_per_second" must stay well above it).

#include <platform/media/video_target.h>
#include <platform/qt_display.h>
#include <platform/user.h>

#include <QCoreApplication>

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <vector>

namespace {

LRESULT CALLBACK PaneProc(HWND h, UINT m, WPARAM w, LPARAM l) {
    return DefWindowProcW(h, m, w, l);
}

void BM_PresentToPane(benchmark::State& state) {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    setenv("XDG_RUNTIME_DIR", "/tmp", 0);
    static int argc = 1;
    static char name[] = "qt_bench";
    static char* argv[] = {name, nullptr};
    if (!plat::StartQtDisplay(argc, argv)) {
        state.SkipWithError("no Qt display");
        return;
    }
    WNDCLASSW wc{};
    wc.lpfnWndProc = &PaneProc;
    wc.lpszClassName = L"BenchPane";
    RegisterClassW(&wc);
    const int paneW = static_cast<int>(state.range(0)), paneH = static_cast<int>(state.range(1));
    HWND pane = CreateWindowExW(0, L"BenchPane", L"", WS_POPUP | WS_VISIBLE, 0, 0, paneW, paneH,
                                nullptr, nullptr, nullptr, nullptr);
    QCoreApplication::processEvents();
    auto target = plat::VideoTargetFor(pane);
    const int w = 704, h = 576;
    std::vector<uint8_t> y(size_t(w) * h), u(size_t(w) * h / 4, 90), v(size_t(w) * h / 4, 200);
    for (size_t i = 0; i < y.size(); ++i)
        y[i] = static_cast<uint8_t>(i * 7);
    plat::YuvPlanes planes{y.data(), u.data(), v.data(), w, w / 2, w / 2};
    uint64_t shown = 0;
    for (auto _ : state) {
        target->PresentYuv(planes, w, h, RECT{0, 0, paneW, paneH});
        // The present is shown by the GUI thread's next round: run it.
        QCoreApplication::processEvents();
        ++shown;
    }
    state.SetItemsProcessed(static_cast<int64_t>(shown));
    plat::RemoveVideoTarget(pane);
    DestroyWindow(pane);
}

} // namespace

// A quarter of a 1280x800 window (four panes), and the picture at its own size.
BENCHMARK(BM_PresentToPane)->Args({640, 400})->Args({704, 576})->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
