// A host window (Qt offscreen) with a 1280x800 layout of 300 windows: the repaint after a mouse
// move that changes one hover state (goal: under 2 ms), and a full repaint (goal: under 16 ms).
// Each repaint renders the invalid part into the back buffer and presents it to the window.
#include "ui/core/test_host.h"

#include <ui/host/DxHostWindow.h>

#include <platform/qt_display.h>

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>

namespace {

using namespace ZeDiruvu;

// 15 rows of 20 cells of 60x48 with 4-px gaps; each cell changes colour under the mouse, every
// third one carries a caption.
std::string MakeLayout() {
    std::string xml = R"(<window width="1280" height="800"><body crbg="202830">)";
    for (int row = 0; row < 15; ++row) {
        for (int cell = 0; cell < 20; ++cell) {
            const int x = 8 + cell * 63, y = 8 + row * 52;
            xml += "<div id=\"" + std::to_string(row * 100 + cell + 1) + "\" pos=\"" +
                   std::to_string(x) + "," + std::to_string(y) + "," + std::to_string(x + 60) +
                   "," + std::to_string(y + 48) +
                   "\" crbg=\"3a5f8a\" crbghover=\"5a8fca\" crborder=\"ffffff\"";
            xml += cell % 3 == 0 ? ">Cell " + std::to_string(cell) + "</div>" : "/>";
        }
    }
    return xml + "</body></window>";
}

class Host : public CDxHostWindow {
public:
    void OnCreated() override {
        static const std::string layout = MakeLayout();
        LoadLayoutFromMemory(layout.data(), layout.size());
    }
};

struct Fixture {
    Fixture() {
        host.Create(nullptr, L"bench", WS_POPUP, 0, 0, 0, 1280, 800, nullptr);
        ShowWindow(host.m_hWnd, SW_SHOWNORMAL);
        Pump();
        UpdateWindow(host.m_hWnd);
        Pump();
    }
    ~Fixture() {
        DestroyWindow(host.m_hWnd);
        Pump();
    }
    static void Pump() {
        MSG msg;
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&msg);
            DispatchMessageW(&msg);
        }
    }
    void MoveMouse(int x, int y) { SendMessageW(host.m_hWnd, WM_MOUSEMOVE, 0, MAKELPARAM(x, y)); }

    dxtest::Managers managers;
    Host host;
};

void BM_HoverRepaint(benchmark::State& state) {
    Fixture f;
    // Between a cell's centre and the gap beside it: one window's hover state changes per move.
    bool inside = false;
    for (auto _ : state) {
        inside = !inside;
        f.MoveMouse(inside ? 38 : 70, 30);
        UpdateWindow(f.host.m_hWnd);
    }
    f.Pump();
}
BENCHMARK(BM_HoverRepaint)->Unit(benchmark::kMillisecond);

void BM_FullRepaint(benchmark::State& state) {
    Fixture f;
    for (auto _ : state) {
        f.host.InvalidateAll();
        UpdateWindow(f.host.m_hWnd);
    }
    f.Pump();
}
BENCHMARK(BM_FullRepaint)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    plat::StartQtDisplay(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    plat::StopQtDisplay();
    return 0;
}
