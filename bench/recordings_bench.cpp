// The folder scan of 10,000 recording files in 500 folders, and `find -name '*.h264'` over the
// same tree in the same run (the goal: the scan within twice find's time); and grouping 10,000
// recordings (per-channel files, four to a recording, and single files), with the heap the groups
// hold per recording file (`heap_bytes_per_file`).

#include "player/recordings/FolderScan.h"
#include "player/recordings/ScanTree.h"

#include <platform/files.h>

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <malloc.h>
#include <string>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

const fs::path& Tree() {
    // The first caller builds the tree and later callers share it, so both tree benchmarks walk
    // the same files. Each calls this before its timed loop, which keeps the building out of the
    // figures.
    static const fs::path root = [] {
        const fs::path r =
            fs::temp_directory_path() / ("recordings-bench-" + std::to_string(getpid()));
        fs::remove_all(r);
        scantree::MakeRecordingTree(r, 500, 20);
        std::atexit([] { fs::remove_all(Tree()); });
        return r;
    }();
    return root;
}

void ScanFolderTree10000(benchmark::State& state) {
    ScanCondition condition;
    condition.rootPath = plat::WidePathFromUtf8(Tree().string()).c_str();
    for (auto _ : state) {
        RecordGroupList groups;
        CFolderScanner scanner(condition, groups);
        // The expected count is the 500 folders times 20 files that Tree() asks for, so the two
        // must change together.
        if (!scanner.Run() || scanner.FilesTaken() != 10000)
            state.SkipWithError("scan incomplete");
        benchmark::DoNotOptimize(groups.data());
    }
}
BENCHMARK(ScanFolderTree10000)->Unit(benchmark::kMillisecond)->UseRealTime();

void FindNameH264_10000(benchmark::State& state) {
    const std::string command = "find " + Tree().string() + " -name '*.h264' > /dev/null";
    for (auto _ : state)
        if (std::system(command.c_str()) != 0)
            state.SkipWithError("find failed");
}
// Wall time is needed here: find runs in a child process, whose CPU time this process's own clock
// does not include.
BENCHMARK(FindNameH264_10000)->Unit(benchmark::kMillisecond)->UseRealTime();

void GroupRecordings10000(benchmark::State& state) {
    std::vector<std::wstring> names;
    // Even n adds four names and odd n one, so two rounds add five: 4, 5, 9, 10 and so on,
    // reaching exactly 10,000 after n = 3999. The size is checked only between rounds, so another
    // limit could be overshot.
    for (int n = 0; names.size() < 10000; ++n) {
        if (n % 2 == 0) {
            for (const char* c : {"C1", "C2", "C3", "C4"})
                names.push_back(plat::WidePathFromUtf8(scantree::RecordingName(n, c)));
        } else {
            names.push_back(plat::WidePathFromUtf8(scantree::RecordingName(n, "N0")));
        }
    }
    const std::wstring folder = L"/media/card/2013";
    double heapPerFile = 0;
    for (auto _ : state) {
        const size_t before = mallinfo2().uordblks;
        RecordGroupList groups;
        {
            // The scanner's scope ends before the heap is read again, so what it frees on
            // destruction is not charged to the groups, which are still alive.
            CFolderScanner scanner(ScanCondition{}, groups);
            for (const std::wstring& name : names)
                scanner.AddRecording(folder, name);
        }
        // Overwritten on each pass, so the counter reports the last one.
        heapPerFile = double(mallinfo2().uordblks - before) / double(names.size());
        benchmark::DoNotOptimize(groups.data());
    }
    state.counters["heap_bytes_per_file"] = heapPerFile;
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(names.size()));
}
BENCHMARK(GroupRecordings10000)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
