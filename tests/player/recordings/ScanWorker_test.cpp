// The scan thread against a plain window standing in for the scan dialog: what it posts, that the
// receiver owns each folder text, that a window ending in the middle of a scan frees what is still
// queued for it and that posts after its end are freed by the sender (ASan runs these), and how
// soon a stop request ends the thread.

#include "player/recordings/PostedPayload.h"
#include "player/recordings/ScanTree.h"
#include "player/recordings/ScanWorker.h"

#include "platform/temp_folder.h"
#include "platform/user_test_support.h"

#include <platform/files.h>

#include <gtest/gtest.h>

#include <chrono>

namespace {

using usertest::TestWindow;

class ScanWorkerTest : public ::testing::Test {
protected:
    void SetUp() override { m_recordings = scantree::MakeRecordingTree(m_dir.path(), 60, 12); }
    void TearDown() override { usertest::DrainQueue(); }

    ScanCondition Condition() const {
        ScanCondition c;
        c.rootPath = plat::WidePathFromUtf8(m_dir.path()).c_str();
        return c;
    }
    // Runs the thread's messages until `done`.
    static void Pump(const std::function<bool()>& done) {
        MSG msg;
        while (!done() && GetMessageW(&msg, nullptr, 0, 0) > 0)
            DispatchMessageW(&msg);
    }

    testing_support::TempFolder m_dir;
    int m_recordings = 0;
};

TEST_F(ScanWorkerTest, PostsEachFolderThenTheEnd) {
    RecordGroupList groups;
    CScanWorker worker(Condition(), groups);
    std::vector<std::wstring> folders;
    bool finished = false;
    TestWindow window([&](HWND, UINT message, WPARAM wParam, LPARAM) -> std::optional<LRESULT> {
        if (message == WM_SCAN_FOLDER) {
            EXPECT_FALSE(finished);
            folders.push_back(*TakePosted<std::wstring>(wParam));
            return 0;
        }
        if (message == WM_SCAN_FINISHED) {
            finished = true;
            return 0;
        }
        return std::nullopt;
    });
    ASSERT_TRUE(worker.Start(window.hwnd()));
    EXPECT_FALSE(worker.Start(window.hwnd()));
    Pump([&] { return finished; });
    worker.Join();
    EXPECT_TRUE(worker.Completed());
    EXPECT_EQ(int(groups.size()), m_recordings);
    EXPECT_EQ(folders.size(), 60u + 25u + 1u); // the leaves, their 25 parents and the root
    EXPECT_EQ(folders.front(), plat::WidePathFromUtf8(m_dir.path()) + L"/*.*");
}

// A scan started before its window exists finds what a scan with a window finds; the window it is
// told about later gets the last folder read and then the end, once, whether the walk had ended
// before or ends after.
TEST_F(ScanWorkerTest, AScanStartedAheadTellsItsWindowTheLastFolderAndTheEnd) {
    for (const bool endedFirst : {true, false}) {
        SCOPED_TRACE(endedFirst);
        RecordGroupList groups;
        CScanWorker worker(Condition(), groups);
        std::vector<std::wstring> folders;
        int finished = 0;
        TestWindow window([&](HWND, UINT message, WPARAM wParam, LPARAM) -> std::optional<LRESULT> {
            if (message == WM_SCAN_FOLDER) {
                EXPECT_EQ(finished, 0);
                folders.push_back(*TakePosted<std::wstring>(wParam));
                return 0;
            }
            if (message == WM_SCAN_FINISHED) {
                ++finished;
                return 0;
            }
            return std::nullopt;
        });
        ASSERT_TRUE(worker.StartAhead());
        EXPECT_TRUE(worker.Started());
        EXPECT_FALSE(worker.Start(window.hwnd()));
        if (endedFirst)
            worker.Join();
        worker.Tell(window.hwnd());
        Pump([&] { return finished > 0; });
        worker.Join();
        MSG msg; // anything still queued reaches the window
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE))
            DispatchMessageW(&msg);
        EXPECT_EQ(finished, 1);
        EXPECT_TRUE(worker.Completed());
        EXPECT_EQ(int(groups.size()), m_recordings);
        ASSERT_FALSE(folders.empty());
        if (endedFirst)
            EXPECT_EQ(folders.size(), 1u); // only where the walk was last
    }
}

TEST_F(ScanWorkerTest, AWindowThatEndsMidScanFreesWhatIsQueuedForIt) {
    RecordGroupList groups;
    CScanWorker worker(Condition(), groups);
    int received = 0;
    std::optional<TestWindow> window;
    window.emplace([&](HWND, UINT message, WPARAM wParam, LPARAM) -> std::optional<LRESULT> {
        if (message == WM_SCAN_FOLDER) {
            TakePosted<std::wstring>(wParam);
            ++received;
            return 0;
        }
        if (message == WM_DESTROY) // as the dialog does
            worker.Shutdown();
        return std::nullopt;
    });
    const HWND hwnd = window->hwnd();
    ASSERT_TRUE(worker.Start(hwnd));
    Pump([&] { return received >= 3; });
    window.reset(); // destroyed while the thread may still post
    EXPECT_FALSE(worker.Running());
    EXPECT_FALSE(IsWindow(hwnd));
}

TEST_F(ScanWorkerTest, PostsToAWindowAlreadyGoneAreFreedBySender) {
    RecordGroupList groups;
    CScanWorker worker(Condition(), groups);
    HWND gone = nullptr;
    {
        TestWindow window;
        gone = window.hwnd();
    }
    ASSERT_TRUE(worker.Start(gone));
    worker.Join();
    EXPECT_TRUE(worker.Completed());
    EXPECT_EQ(int(groups.size()), m_recordings);
    EXPECT_FALSE(PostOwned(gone, WM_SCAN_FOLDER, std::make_unique<std::wstring>(L"x")));
}

} // namespace
