// The Qt pump on the GUI thread: posts from other threads wake it, and inside a loop of Qt's own
// (a modal QDialog) our queue, our timers and socket notifications keep coming, including to a
// wait of ours nested inside that dialog, as an SDK call makes.

#include "platform/qt/qt_test_support.h"

#include <platform/sync.h>
#include <platform/winsock.h>

#include <QDialog>
#include <QTimer>

#include <atomic>
#include <thread>

namespace {

constexpr UINT kFromThread = WM_APP + 1;
constexpr UINT kOpenDialog = WM_APP + 2;
constexpr UINT kSocket = WM_APP + 3;
constexpr UINT_PTR kTimer = 7;

class QtPumpTest : public ::testing::Test {
protected:
    void SetUp() override { qttest::EnsureDisplay(); }
};

TEST_F(QtPumpTest, PostFromAnotherThreadWakesGetMessage) {
    DWORD gui = GetCurrentThreadId();
    std::thread poster([gui] { PostThreadMessageW(gui, kFromThread, 42, 0); });
    MSG msg{};
    ASSERT_EQ(GetMessageW(&msg, nullptr, 0, 0), TRUE);
    poster.join();
    EXPECT_EQ(msg.message, kFromThread);
    EXPECT_EQ(msg.wParam, 42u);
}

TEST_F(QtPumpTest, TimedWaitEndsOnItsDeadline) {
    EXPECT_EQ(plat::WaitMessageTimeout(20), FALSE);
}

TEST_F(QtPumpTest, ModalDialogKeepsQueueTimerAndNestedSocketWaitRunning) {
    SOCKET pair[2];
    ASSERT_TRUE(plat::CreateSocketPair(pair));
    qttest::GuiWindow window(WS_OVERLAPPEDWINDOW, 0, RECT{10, 10, 210, 110}, qttest::kNoPaint);
    HWND hwnd = window.hwnd();
    int postsSeen = 0, ticksInDialog = 0, socketEvents = 0;
    bool nestedWaitDone = false, dialogOpen = false;
    std::atomic<bool> stopPosting{false};
    QDialog dialog;
    std::thread peer;

    window.SetHandler(
        [&](HWND h, UINT message, WPARAM wParam, LPARAM lParam) -> std::optional<LRESULT> {
            switch (message) {
            case kOpenDialog:
                dialogOpen = true;
                SetTimer(h, kTimer, 10, nullptr);
                dialog.exec(); // Qt's own loop: ours must go on inside it
                dialogOpen = false;
                return 0;
            case kFromThread:
                if (dialogOpen)
                    ++postsSeen;
                return 0;
            case kSocket:
                if (WSAGETSELECTEVENT(lParam) == FD_READ && static_cast<SOCKET>(wParam) == pair[1])
                    ++socketEvents;
                return 0;
            case WM_TIMER:
                if (wParam != kTimer || !dialogOpen)
                    return 0;
                if (++ticksInDialog == 2) {
                    // An SDK-style call: wait in a loop of ours for the peer's answer on a socket.
                    WSAAsyncSelect(pair[1], h, kSocket, FD_READ);
                    peer = std::thread([&] { send(pair[0], "ok", 2, 0); });
                    MSG msg;
                    while (socketEvents == 0 && GetMessageW(&msg, nullptr, 0, 0) > 0) {
                        TranslateMessage(&msg);
                        DispatchMessageW(&msg);
                    }
                    nestedWaitDone = socketEvents > 0;
                }
                if (ticksInDialog >= 4 && postsSeen >= 3 && nestedWaitDone) {
                    KillTimer(h, kTimer);
                    dialog.done(QDialog::Accepted);
                }
                return 0;
            default:
                return std::nullopt;
            }
        });

    std::thread poster([&] {
        while (!stopPosting.load()) {
            PostMessageW(hwnd, kFromThread, 0, 0);
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    });
    PostMessageW(hwnd, kOpenDialog, 0, 0);
    bool finished = qttest::PumpUntil([&] { return ticksInDialog >= 4 && !dialogOpen; }, 20000);
    stopPosting = true;
    poster.join();
    if (peer.joinable())
        peer.join();
    EXPECT_TRUE(finished);
    EXPECT_GE(postsSeen, 3);
    EXPECT_GE(ticksInDialog, 4);
    EXPECT_TRUE(nestedWaitDone);
    EXPECT_EQ(socketEvents, 1);
    closesocket(pair[0]);
    closesocket(pair[1]);
}

// WM_QUIT posted while a Qt loop runs stays for the loop of ours that asked for it.
TEST_F(QtPumpTest, QuitPostedInsideQtLoopReachesTheOuterLoop) {
    QDialog dialog;
    QTimer::singleShot(0, [&] {
        PostQuitMessage(3);
        QTimer::singleShot(30, [&] { dialog.done(QDialog::Rejected); });
    });
    dialog.exec();
    MSG msg{};
    BOOL got;
    while ((got = GetMessageW(&msg, nullptr, 0, 0)) > 0)
        DispatchMessageW(&msg);
    EXPECT_EQ(got, FALSE);
    EXPECT_EQ(msg.wParam, 3u);
}

} // namespace
