// A list control of 10,000 rows and 6 columns on a host stand-in: filling it, scrolling by one
// page (the scroll plus the repaint of the rows area), and the repaint after a selection change
// made with the mouse (the two rows drawn at once, outside the paint pass).
#include "ui/core/test_host.h"

#include <ui/controls/DxControls.h>
#include <ui/controls/DxListCtrl.h>

#include <benchmark/benchmark.h>

#include <string>

namespace {

using namespace ZeDiruvu;

constexpr int kRows = 10000;
constexpr int kColumns = 6;

// The header must have kColumns items, as Fill writes cells up to column kColumns - 1; the id is
// the one Fixture looks up.
const char kLayout[] = R"(<listctrl id="1" pos="0,0,800,600">
  <header><items><item width="160">Name</item><item width="120">Date</item>
  <item width="100">Time</item><item width="120">Alarm</item><item width="120">Size</item>
  <item width="100">Channel</item></items></header></listctrl>)";

// A host with one list control in it. The order of construction matters: controls are registered
// before the factory and the XML need them, and the root is attached before its children are made.
// `managers` and `host` are members, so they outlive the destructor's body, where the window is
// still using them.
class Fixture {
public:
    Fixture() : host(1024, 768) {
        DxRegisterControls();
        root = managers.factories->CreateWindow("div");
        host.Attach(root);
        root->AppendChildrenFromXml(kLayout);
        list = static_cast<CDxListCtrl*>(root->FindChildById(1));
    }
    ~Fixture() {
        root->SendMessage(WM_DESTROY);
        root->Release();
    }
    // Expects an empty list: SetItemText addresses rows by the loop counter, which matches only
    // while each insertion at -1 lands at the end. Cell texts differ by row and column, e.g. row
    // 3, column 2 holds 3 * 7 + 2 = 23.
    void Fill() {
        std::wstring cell;
        for (int row = 0; row < kRows; ++row) {
            cell = L"recording_" + std::to_wstring(row) + L".h264";
            list->InsertItem(-1, cell.c_str(), -1, FALSE);
            for (int column = 1; column < kColumns; ++column) {
                cell = std::to_wstring(row * 7 + column);
                list->SetItemText(row, column, cell.c_str());
            }
        }
        list->UpdateScrollBars();
        // Drops the areas recorded during the fill so that they don't carry over into what is
        // measured next.
        host.invalidated.clear();
    }

    dxtest::Managers managers;
    dxtest::TestHost host;
    CDxWindow* root = nullptr;
    CDxListCtrl* list = nullptr;
};

void BM_Fill(benchmark::State& state) {
    for (auto _ : state) {
        state.PauseTiming();
        // On the heap, so that its teardown can be placed in a paused stretch too; only Fill and
        // the item count are timed.
        auto f = std::make_unique<Fixture>();
        state.ResumeTiming();
        f->Fill();
        benchmark::DoNotOptimize(f->list->GetItemCount());
        state.PauseTiming();
        f.reset();
        state.ResumeTiming();
    }
    state.counters["rows"] = kRows;
}
BENCHMARK(BM_Fill)->Unit(benchmark::kMillisecond);

void BM_ScrollOnePage(benchmark::State& state) {
    Fixture f;
    f.Fill();
    // A full first paint outside the timing, so that one-time drawing work is not charged to the
    // first scroll.
    f.host.Render(f.root);
    RECT area = f.list->GetRowsArea();
    for (auto _ : state) {
        int before = f.list->GetScrollOffset().y;
        f.list->OnScroll(TRUE, SB_PAGEDOWN, 0);
        // An unmoved offset means the end was reached; going back to the top makes the next
        // iterations scroll again.
        if (f.list->GetScrollOffset().y == before)
            f.list->OnScroll(TRUE, SB_TOP, 0);
        f.host.invalidated.clear();
        f.host.Render(f.root, &area);
    }
    state.counters["visible_rows"] = f.list->GetVisibleRows(TRUE);
}
BENCHMARK(BM_ScrollOnePage)->Unit(benchmark::kMicrosecond);

void BM_SelectionChange(benchmark::State& state) {
    Fixture f;
    f.Fill();
    f.host.Render(f.root);
    int row = 0;
    for (auto _ : state) {
        // 7 and 25 share no factor, so this visits all 25 rows (7, 14, 21, 3, 10, ...) before
        // repeating, and every click lands on a different row than the last.
        row = (row + 7) % 25;
        // The middle of a 20-pixel row below a 20-pixel header: row 7 gives 170, and the highest,
        // row 24, gives 510, inside the 600-pixel control.
        int y = 20 + row * 20 + 10;
        f.list->SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(200, y));
        f.list->SendMessage(WM_LBUTTONUP, 0, MAKELPARAM(200, y));
    }
    f.host.notifications.clear();
}
BENCHMARK(BM_SelectionChange)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
