// How soon the scan thread ends after a stop request, on a tree of 10,000 files in 500 folders
// (measured in real time: runs alone).

#include "player/recordings/PostedPayload.h"
#include "player/recordings/ScanTree.h"
#include "player/recordings/ScanWorker.h"

#include "platform/temp_folder.h"
#include "platform/user_test_support.h"

#include <platform/files.h>

#include <gtest/gtest.h>

#include <chrono>

namespace {

TEST(ScanStop, TheThreadEndsWithin100MsOfTheRequest) {
    testing_support::TempFolder dir;
    scantree::MakeRecordingTree(dir.path(), 500, 20);
    for (int round = 0; round < 5; ++round) {
        SCOPED_TRACE(round);
        RecordGroupList groups;
        ScanCondition condition;
        condition.rootPath = plat::WidePathFromUtf8(dir.path()).c_str();
        CScanWorker worker(condition, groups);
        int folders = 0;
        usertest::TestWindow window(
            [&](HWND, UINT message, WPARAM wParam, LPARAM) -> std::optional<LRESULT> {
                if (message == WM_SCAN_FOLDER) {
                    // Taking the text over frees it, as the result is dropped at once; only the
                    // number of messages matters here.
                    TakePosted<std::wstring>(wParam);
                    ++folders;
                    return 0;
                }
                return std::nullopt;
            });
        ASSERT_TRUE(worker.Start(window.hwnd()));
        MSG msg;
        // Each round stops later, after 20, 40, up to 100 folder messages. With 500 folders in the
        // tree the walk is then meant to be still under way, which the check for an incomplete
        // scan relies on.
        while (folders < 20 * (round + 1) && GetMessageW(&msg, nullptr, 0, 0) > 0)
            DispatchMessageW(&msg);
        // The time runs from just before the request until Join returns, so it covers the thread's
        // real end and not only the request.
        const auto asked = std::chrono::steady_clock::now();
        worker.RequestStop();
        worker.Join();
        const auto took = std::chrono::steady_clock::now() - asked;
        EXPECT_LT(took, std::chrono::milliseconds(100));
        EXPECT_FALSE(worker.Completed());
        worker.Shutdown();
        // Clears what this round left in the thread's queue, so that the next round starts without
        // old messages.
        usertest::DrainQueue();
    }
}

} // namespace
