// A tree of 2,000 windows from a layout file on a host stand-in: layout plus a full paint per
// frame, and the repaint of one window's rectangle after it changed.
#include "ui/core/test_host.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>

namespace {

using namespace ZeDiruvu;

// 40 rows of 49 cells (plus the rows and the root): 2,001 windows, every seventh with a caption.
std::string MakeLayout() {
    std::string xml;
    for (int row = 0; row < 40; ++row) {
        xml += "<div pos=\"0," + std::to_string(row * 24) + ",-0," + std::to_string(row * 24 + 24) +
               "\" crbg=\"202830\">";
        for (int cell = 0; cell < 49; ++cell) {
            // Ids stay unique while a row has fewer than 100 cells. Row 20, cell 24 gets 2025, the
            // window that BM_RepaintOneWindow looks up.
            int id = row * 100 + cell + 1;
            xml += "<div id=\"" + std::to_string(id) + "\" width=\"38\" height=\"22\" sep=\"1\"";
            if (cell % 3 == 0)
                xml += " crbg=\"3a5f8a\" crborder=\"ffffff\"";
            else if (cell % 3 == 1)
                xml += " crbg=\"808080\" margin=\"2\"";
            // Independent of the colour choice above, so captions fall on all three cell styles:
            // cell 0 is blue, cell 7 grey with a margin, cell 14 has no background.
            if (cell % 7 == 0)
                xml += ">CH" + std::to_string(cell) + "</div>";
            else
                xml += "/>";
        }
        xml += "</div>";
    }
    return xml;
}

class Fixture {
public:
    Fixture() : host(1920, 980) {
        root = managers.factories->CreateWindow("div");
        host.Attach(root);
        root->AppendChildrenFromXml(MakeLayout().c_str());
    }
    ~Fixture() {
        root->SendMessage(WM_DESTROY);
        root->Release();
    }
    // Counts w itself plus its descendants, so w must not be null. A row gives 1 + 49 = 50, and
    // the root 1 + 40 * 50 = 2,001.
    int CountWindows(CDxWindow* w) {
        int n = 1;
        for (CDxWindow* c = w->GetWindow(DXGW_FIRSTCHILD); c; c = c->GetWindow(DXGW_NEXT))
            n += CountWindows(c);
        return n;
    }

    // Declared before host, so it is constructed first and destroyed last; root is released in the
    // destructor body, while both still exist.
    dxtest::Managers managers;
    dxtest::TestHost host;
    CDxWindow* root = nullptr;
};

void BM_LayoutAndFullPaint(benchmark::State& state) {
    Fixture f;
    state.counters["windows"] = f.CountWindows(f.root);
    for (auto _ : state) {
        f.root->LayoutChildren();
        f.host.Render(f.root);
    }
}
BENCHMARK(BM_LayoutAndFullPaint)->Unit(benchmark::kMillisecond);

void BM_RepaintOneWindow(benchmark::State& state) {
    Fixture f;
    // The first full paint happens here, outside the timed loop.
    f.host.Render(f.root);
    CDxWindow* w = f.root->FindChildById(2025);
    bool flip = false;
    for (auto _ : state) {
        flip = !flip;
        w->SetBkColor(flip ? RGB(255, 0, 0) : RGB(0, 0, 255));
        // Cleared after the colour change, so that the front entry is the one recorded by the
        // Invalidate call below. That call has to record at least one rectangle, since front()
        // needs a non-empty container.
        f.host.invalidated.clear();
        w->Invalidate();
        f.host.Render(f.root, &f.host.invalidated.front());
    }
}
BENCHMARK(BM_RepaintOneWindow)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
