// The tree control with 10,000 devices under 100 departments on a host stand-in: inserting them
// all, expanding every department, paging the view (with the repaint of the view), and the
// repaint after a selection change by mouse.
#include "ui/core/test_host.h"

#include <ui/controls/DxControls.h>
#include <ui/controls/DxTreeCtrl.h>

#include <benchmark/benchmark.h>

#include <vector>

namespace {

using namespace ZeDiruvu;

class Fixture {
public:
    Fixture() : host(400, 600) {
        DxRegisterControls();
        root = managers.factories->CreateWindow("div");
        host.Attach(root);
        root->AppendChildrenFromXml(R"(<treectrl id="5" pos="0,0,400,600" itemheight="21"/>)");
        tree = static_cast<CDxTreeCtrl*>(root->FindChildById(5));
    }
    ~Fixture() {
        root->SendMessage(WM_DESTROY);
        root->Release();
    }
    void Fill() {
        departments.clear();
        for (int d = 0; d < 100; ++d) {
            CStringW name;
            name.Format(L"Department %d", d);
            HTREEITEM dep = tree->InsertItem(name.GetString());
            departments.push_back(dep);
            for (int i = 0; i < 100; ++i) {
                CStringW device;
                device.Format(L"Device %d-%d", d, i);
                tree->InsertItem(device.GetString(), dep);
            }
        }
    }
    void ExpandAll() {
        for (HTREEITEM dep : departments)
            tree->Expand(dep, TVE_EXPAND);
    }

    dxtest::Managers managers;
    dxtest::TestHost host;
    CDxWindow* root = nullptr;
    CDxTreeCtrl* tree = nullptr;
    std::vector<HTREEITEM> departments;
};

void BM_TreeInsertAll(benchmark::State& state) {
    Fixture f;
    for (auto _ : state) {
        state.PauseTiming();
        f.tree->DeleteAllItems();
        state.ResumeTiming();
        f.Fill();
    }
    state.counters["items"] = 10100;
}
BENCHMARK(BM_TreeInsertAll)->Unit(benchmark::kMillisecond);

void BM_TreeExpandAll(benchmark::State& state) {
    Fixture f;
    f.Fill();
    for (auto _ : state) {
        state.PauseTiming();
        for (HTREEITEM dep : f.departments)
            f.tree->Expand(dep, TVE_COLLAPSE);
        state.ResumeTiming();
        f.ExpandAll();
    }
    state.counters["rows"] = f.tree->GetVisibleCount();
}
BENCHMARK(BM_TreeExpandAll)->Unit(benchmark::kMillisecond);

// One page down (back to the top at the end) and the repaint of the view.
void BM_TreeScrollPage(benchmark::State& state) {
    Fixture f;
    f.Fill();
    f.ExpandAll();
    RECT view = f.tree->GetRect();
    f.host.Render(f.root);
    for (auto _ : state) {
        int before = f.tree->GetOrigin().y;
        f.tree->PageDown();
        if (f.tree->GetOrigin().y == before)
            f.tree->OnScroll(TRUE, SB_TOP, 0);
        f.host.Render(f.root, &view);
    }
}
BENCHMARK(BM_TreeScrollPage)->Unit(benchmark::kMicrosecond);

// A click on another row far down the tree: both rows redrawn at once through a window DC.
void BM_TreeRepaintAfterSelection(benchmark::State& state) {
    Fixture f;
    f.Fill();
    f.ExpandAll();
    f.tree->OnScroll(TRUE, SB_THUMBPOSITION, 9000 * 21);
    f.host.Render(f.root);
    bool flip = false;
    for (auto _ : state) {
        flip = !flip;
        LPARAM at = MAKELPARAM(100, flip ? 30 : 90);
        f.tree->SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, at);
        f.tree->SendMessage(WM_LBUTTONUP, 0, at);
    }
}
BENCHMARK(BM_TreeRepaintAfterSelection)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
