// Message queue semantics: order, filters, send versus post, many posting threads, cross-thread
// sends, nested loops and WM_QUIT, posts to destroyed windows, exceptions in procedures.

#include "platform/user_test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <latch>
#include <map>
#include <stdexcept>
#include <thread>

using usertest::TestWindow;

namespace {

// Reads messages back from the queue of the thread that runs the test and checks which arrive, in
// what order and with what results. Some tests peek messages out without dispatching, which shows
// what the queue holds. Others run a GetMessage and DispatchMessage loop, so that the handler of a
// TestWindow sees them. Where a second thread takes part, latches fix the order of events, and a
// pump can report the moment that thread starts to wait inside a send. The tests share a thread's
// queue, so the fixture drains it before and after each one; otherwise a leftover post or quit
// would show up in the next.
class UserQueue : public ::testing::Test {
protected:
    void SetUp() override { usertest::DrainQueue(); }
    void TearDown() override { usertest::DrainQueue(); }
};

// Takes every message that passes the filter, in order, without dispatching.
std::vector<std::pair<HWND, UINT>> TakeAll(HWND filter, UINT min, UINT max) {
    std::vector<std::pair<HWND, UINT>> out;
    MSG msg;
    // With both bounds 0 no message is filtered out, so a pending quit is taken too and listed as
    // WM_QUIT with a null window. PeekMessage returns TRUE for it, unlike GetMessage, so quit does
    // not end this loop.
    while (PeekMessageW(&msg, filter, min, max, PM_REMOVE))
        out.emplace_back(msg.hwnd, msg.message);
    return out;
}

// ---------------------------------------------------------------- order and filters

struct OrderCase {
    // Becomes part of the test's name, so it must be unique in the table and hold only letters,
    // digits and underscores.
    const char* name;
    // Posts in this order: target 'A', 'B' (windows) or 'T' (thread message), 'Q' = quit.
    std::vector<std::pair<char, UINT>> posts;
    char filterWindow; // 0 = all, 'A', 'B', 'T' = thread messages only
    // Both ends are included; 0 and 0 together mean no range.
    UINT min, max;
    // Same letters as in posts, except that a 'Q' entry here holds the message WM_QUIT and not an
    // exit code.
    std::vector<std::pair<char, UINT>> expected;
};
// GoogleTest finds this function by the argument's namespace and prints the parameter with it;
// without it a failure would show the struct as raw bytes.
void PrintTo(const OrderCase& c, std::ostream* os) {
    *os << c.name;
}

class UserQueueOrder : public UserQueue, public ::testing::WithParamInterface<OrderCase> {};

// The rows name windows by letter because the handles exist only once the two windows have been
// created here. The body posts a row's messages, takes back what its filter lets through, and
// compares the whole list, so an extra, missing or misplaced message fails the row.
TEST_P(UserQueueOrder, RetrievesInPostOrderThroughTheFilter) {
    const OrderCase& c = GetParam();
    TestWindow a, b;
    // Turns a letter into a window for posting or into a filter for peeking. As a filter, -1 asks
    // for thread messages only, and the 0 of a row without a filter falls through to null, which
    // matches everything.
    auto handleOf = [&](char t) -> HWND {
        switch (t) {
        case 'A':
            return a.hwnd();
        case 'B':
            return b.hwnd();
        case 'T':
            return reinterpret_cast<HWND>(static_cast<intptr_t>(-1));
        default:
            return nullptr;
        }
    };
    // For 'Q' the number is the exit code: {'Q', 3} calls PostQuitMessage(3). Thread messages need
    // their own call because -1 is a filter value and not a window to post to.
    for (auto [target, message] : c.posts) {
        if (target == 'Q')
            PostQuitMessage(static_cast<int>(message));
        else if (target == 'T')
            ASSERT_TRUE(PostThreadMessageW(plat::CurrentThreadIdForQueue(), message, 0, 0));
        else
            ASSERT_TRUE(PostMessageW(handleOf(target), message, 0, 0));
    }
    std::vector<std::pair<HWND, UINT>> expected;
    // Thread messages and quit both come back with a null window, so these two letters expect
    // nullptr here and not the -1 that handleOf gives for 'T'.
    for (auto [target, message] : c.expected)
        expected.emplace_back(target == 'T' || target == 'Q' ? nullptr : handleOf(target), message);
    EXPECT_EQ(TakeAll(handleOf(c.filterWindow), c.min, c.max), expected);
}

const UINT U = WM_USER;

// The rows with 'Q' post the quit first, to show that it has no place in the order of posts: it
// comes last, and only when the filter admits it. A window filter does not, nor does the range U
// to U + 10, since WM_QUIT lies below WM_USER. In MessageRange, U + 1 to U + 2 lets through the
// first and third posts and drops U + 0x100 and U + 3.
INSTANTIATE_TEST_SUITE_P(
    Table, UserQueueOrder,
    ::testing::Values(
        OrderCase{"FifoAcrossWindowsAndThread",
                  {{'A', U + 1}, {'T', U + 2}, {'B', U + 3}, {'A', U + 4}},
                  0,
                  0,
                  0,
                  {{'A', U + 1}, {'T', U + 2}, {'B', U + 3}, {'A', U + 4}}},
        OrderCase{"WindowFilterSkipsOthers",
                  {{'A', U + 1}, {'B', U + 2}, {'A', U + 3}, {'T', U + 4}},
                  'A',
                  0,
                  0,
                  {{'A', U + 1}, {'A', U + 3}}},
        OrderCase{"ThreadOnlyFilter",
                  {{'A', U + 1}, {'T', U + 2}, {'B', U + 3}, {'T', U + 4}},
                  'T',
                  0,
                  0,
                  {{'T', U + 2}, {'T', U + 4}}},
        OrderCase{"MessageRange",
                  {{'A', U + 1}, {'A', U + 0x100}, {'B', U + 2}, {'T', U + 3}},
                  0,
                  U + 1,
                  U + 2,
                  {{'A', U + 1}, {'B', U + 2}}},
        OrderCase{"QuitComesAfterPostedMessages",
                  {{'Q', 3}, {'A', U + 1}, {'T', U + 2}},
                  0,
                  0,
                  0,
                  {{'A', U + 1}, {'T', U + 2}, {'Q', WM_QUIT}}},
        OrderCase{
            "WindowFilterDoesNotTakeQuit", {{'Q', 3}, {'A', U + 1}}, 'A', 0, 0, {{'A', U + 1}}},
        OrderCase{"RangeWithoutQuitDoesNotTakeQuit",
                  {{'Q', 3}, {'T', U + 1}},
                  0,
                  U,
                  U + 10,
                  {{'T', U + 1}}}),
    [](const auto& info) { return std::string(info.param.name); });

// One message of one window taken out of the queue (as a caller drops the notices of something it
// ended): those posted before the loop last looked (which it has taken over from the shared
// queue) and those posted since; everything else stays, in its order.
TEST_F(UserQueue, AWindowAndARangeTogetherTakeOnlyThoseAndLeaveTheRestInOrder) {
    TestWindow a, b;
    const UINT U = WM_USER;
    // wParam numbers the five posts, so the results show which post was taken and not just which
    // message.
    ASSERT_TRUE(PostMessageW(a.hwnd(), U + 1, 1, 0));
    ASSERT_TRUE(PostMessageW(b.hwnd(), U + 1, 2, 0));
    ASSERT_TRUE(PostMessageW(a.hwnd(), U + 2, 3, 0));
    MSG msg;
    ASSERT_TRUE(PeekMessageW(&msg, nullptr, 0, 0, PM_NOREMOVE)); // the loop looks
    // Posts 1 to 3 were made before the peek, 4 and 5 after it. The filter (window a, U + 1)
    // matches 1 and 4, one from each side; 2 fails on the window, 3 on the message and 5 on both.
    ASSERT_TRUE(PostMessageW(a.hwnd(), U + 1, 4, 0));
    ASSERT_TRUE(PostMessageW(b.hwnd(), U + 3, 5, 0));
    std::vector<WPARAM> taken, rest;
    while (PeekMessageW(&msg, a.hwnd(), U + 1, U + 1, PM_REMOVE))
        taken.push_back(msg.wParam);
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE))
        rest.push_back(msg.wParam);
    EXPECT_EQ(taken, (std::vector<WPARAM>{1, 4}));
    EXPECT_EQ(rest, (std::vector<WPARAM>{2, 3, 5}));
}

// An inner loop may look at the quit and return without taking it, so that the loop around it ends
// as well. That works only if PM_NOREMOVE leaves both the quit and its exit code in place.
TEST_F(UserQueue, QuitCanBePeekedAndLeftForAnOuterLoop) {
    PostQuitMessage(7);
    MSG msg;
    // The second round is the real check: it finds the quit again only if the first peek left it
    // there.
    for (int i = 0; i < 2; ++i) {
        ASSERT_TRUE(PeekMessageW(&msg, nullptr, 0, 0, PM_NOREMOVE));
        EXPECT_EQ(msg.message, static_cast<UINT>(WM_QUIT));
        EXPECT_EQ(msg.wParam, 7u);
    }
    // GetMessage returns 0 for quit but still fills in the message, which is how the exit code
    // reaches the caller.
    EXPECT_EQ(GetMessageW(&msg, nullptr, 0, 0), 0);
    EXPECT_EQ(msg.wParam, 7u);
    EXPECT_FALSE(PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)); // taken once, gone
}

// A WM_QUIT posted like any other message must end a loop too, with its wParam as the exit code.
// Several tests below depend on this to stop a loop from another thread, because PostQuitMessage
// acts only on the thread that calls it.
TEST_F(UserQueue, PostingWmQuitDirectlyEndsGetMessage) {
    ASSERT_TRUE(PostThreadMessageW(plat::CurrentThreadIdForQueue(), WM_QUIT, 4, 0));
    MSG msg;
    EXPECT_EQ(GetMessageW(&msg, nullptr, 0, 0), 0);
    EXPECT_EQ(msg.wParam, 4u);
}

// A post with a null window goes to the calling thread's own queue, as PostThreadMessage to itself
// would.
TEST_F(UserQueue, NullWindowPostIsAThreadMessage) {
    ASSERT_TRUE(PostMessageA(nullptr, 0x1C88, 0, 0));
    MSG msg;
    ASSERT_TRUE(PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE));
    EXPECT_EQ(msg.hwnd, nullptr);
    EXPECT_EQ(msg.message, 0x1C88u);
    EXPECT_EQ(DispatchMessageA(&msg), 0); // no procedure to run
}

TEST_F(UserQueue, GetMessageWithADeadWindowFilterFails) {
    // Keeps the handle value after the TestWindow in the inner scope has destroyed its window.
    HWND dead;
    {
        TestWindow w;
        dead = w.hwnd();
    }
    MSG msg;
    // A dead filter window gives -1, which is not the 0 of quit. The loops in these tests compare
    // with > 0, so they stop on either; a loop that tested only for non-zero would take the error
    // for a message.
    EXPECT_EQ(GetMessageW(&msg, dead, 0, 0), -1);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_WINDOW_HANDLE));
    EXPECT_EQ(GetMessageW(nullptr, nullptr, 0, 0), -1);
}

TEST_F(UserQueue, PostThreadMessageToAThreadWithoutQueueFails) {
    // The test relies on no running thread having this id.
    EXPECT_FALSE(PostThreadMessageW(0xFFFFFFF0u, WM_USER, 0, 0));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_THREAD_ID));
}

// ---------------------------------------------------------------- destroyed windows

TEST_F(UserQueue, PostToADestroyedWindowIsDropped) {
    // Held by pointer so that reset() can destroy the window in the middle of the test while hwnd
    // keeps the old handle.
    auto w = std::make_unique<TestWindow>();
    HWND hwnd = w->hwnd();
    ASSERT_TRUE(PostMessageW(hwnd, WM_USER + 1, 0, 0)); // queued before the window goes
    w.reset();
    EXPECT_FALSE(IsWindow(hwnd));
    EXPECT_FALSE(PostMessageW(hwnd, WM_USER + 2, 0, 0));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_WINDOW_HANDLE));
    EXPECT_TRUE(TakeAll(nullptr, 0, 0).empty()); // the queued one went with the window
    // A send to a dead window returns 0 at once; there is no owner to wait for.
    EXPECT_EQ(SendMessageW(hwnd, WM_USER, 0, 0), 0);
}

TEST_F(UserQueue, PostFromAnotherThreadToADestroyedWindowIsDropped) {
    auto w = std::make_unique<TestWindow>();
    HWND hwnd = w->hwnd();
    w.reset();
    // Starts as TRUE so that only the failing call can turn it to FALSE. The join before the check
    // makes the write by the other thread visible here.
    BOOL posted = TRUE;
    std::thread([&] { posted = PostMessageW(hwnd, WM_USER, 0, 0); }).join();
    EXPECT_FALSE(posted);
    EXPECT_TRUE(TakeAll(nullptr, 0, 0).empty());
}

// ---------------------------------------------------------------- many posting threads

TEST_F(UserQueue, EightThreadsPostingAtOnceLoseNothingAndKeepTheirOrder) {
    constexpr int kThreads = 8;
    // Each thread posts 5,000 messages to the window and 5,000 to the thread, so 8 * 5,000 * 2 =
    // 80,000 must arrive.
    constexpr int kEach = 5000;
    // Last number seen from each sender. The handler runs only on this thread, through
    // DispatchMessage or the direct call in the loop, so neither this map nor the two values below
    // need a lock.
    std::map<WPARAM, LPARAM> lastSeq;
    int received = 0;
    bool inOrder = true;
    TestWindow w([&](HWND, UINT m, WPARAM sender, LPARAM seq) -> std::optional<LRESULT> {
        if (m != WM_APP)
            return std::nullopt;
        // Each sender counts up from 0, so its next number must be the last one plus 1. A gap, a
        // repeat or a swap clears inOrder.
        auto it = lastSeq.find(sender);
        if (it != lastSeq.end() && seq != it->second + 1)
            inOrder = false;
        lastSeq[sender] = seq;
        // The loop ends by count: the 80,000th message posts the quit.
        if (++received == kThreads * kEach * 2)
            PostQuitMessage(0);
        return 0;
    });
    DWORD self = plat::CurrentThreadIdForQueue();
    std::latch start(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            // Holds every thread until all eight are running, so that the posts really compete
            // instead of coming one thread after another.
            start.arrive_and_wait();
            for (int i = 0; i < kEach; ++i) {
                // Window posts and thread posts interleave; each keeps its own sequence.
                EXPECT_TRUE(PostMessageW(w.hwnd(), WM_APP, t, i));
                // Adding kThreads gives thread posts the sender ids 8 to 15, apart from the 0 to 7
                // of window posts. Order is therefore checked within each kind and not between the
                // two.
                EXPECT_TRUE(PostThreadMessageW(self, WM_APP + 1, t + kThreads, i));
            }
        });
    }
    MSG msg;
    while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
        // Changing the message to WM_APP sends these through the same sequence check and count as
        // the window's own messages.
        if (msg.message == WM_APP + 1) {
            // Thread messages reach no procedure: count them here.
            TestWindow::Proc(w.hwnd(), WM_APP, msg.wParam, msg.lParam);
            continue;
        }
        DispatchMessageW(&msg);
    }
    for (auto& t : threads)
        t.join();
    EXPECT_EQ(received, kThreads * kEach * 2);
    EXPECT_TRUE(inOrder);
    // Eight threads with two sequences each make 16 senders; each must have ended at 4,999.
    ASSERT_EQ(lastSeq.size(), static_cast<size_t>(kThreads * 2));
    for (auto& [sender, seq] : lastSeq)
        EXPECT_EQ(seq, kEach - 1) << "sender " << sender;
}

// ---------------------------------------------------------------- send versus post

TEST_F(UserQueue, SendOnTheSameThreadCallsTheProcedureAtOnce) {
    TestWindow w([](HWND, UINT m, WPARAM wp, LPARAM) -> std::optional<LRESULT> {
        if (m == WM_USER)
            return static_cast<LRESULT>(wp * 2);
        return std::nullopt;
    });
    // Puts a post in the queue before the send, to show that the send neither waits for it nor
    // runs it. The result 42 is 21 * 2, straight from the handler with no loop running.
    ASSERT_TRUE(PostMessageW(w.hwnd(), WM_USER + 1, 0, 0));
    EXPECT_EQ(SendMessageW(w.hwnd(), WM_USER, 21, 0), 42);
    EXPECT_EQ(w.Messages().back(), static_cast<UINT>(WM_USER)); // the post still waits
    EXPECT_EQ(TakeAll(nullptr, 0, 0).size(), 1u);
}

TEST_F(UserQueue, CrossThreadSendReturnsTheResultFromTheOwnerThread) {
    std::thread::id handledOn;
    TestWindow w([&](HWND, UINT m, WPARAM wp, LPARAM lp) -> std::optional<LRESULT> {
        if (m != WM_USER)
            return std::nullopt;
        handledOn = std::this_thread::get_id();
        return static_cast<LRESULT>(wp + static_cast<WPARAM>(lp));
    });
    LRESULT result = 0;
    // The send blocks this thread until the owner runs the handler inside its message loop, and
    // brings back 40 + 2 = 42. The quit is posted only after the send has returned, so the owner's
    // loop cannot end before it has answered.
    std::thread sender([&] {
        result = SendMessageW(w.hwnd(), WM_USER, 40, 2);
        PostMessageW(w.hwnd(), WM_QUIT, 0, 0);
    });
    MSG msg;
    while (GetMessageW(&msg, nullptr, 0, 0) > 0)
        DispatchMessageW(&msg);
    sender.join();
    EXPECT_EQ(result, 42);
    EXPECT_EQ(handledOn, std::this_thread::get_id());
}

// The receiving thread has a posted message waiting when a send arrives: its next GetMessage
// runs the sent message first.
TEST_F(UserQueue, GetMessageHandlesSentMessagesBeforePostedOnes) {
    std::vector<UINT> order;
    TestWindow w([&](HWND, UINT m, WPARAM, LPARAM) -> std::optional<LRESULT> {
        // Keeps the messages of window creation out of the list; they lie below WM_USER.
        if (m >= WM_USER)
            order.push_back(m);
        return std::nullopt;
    });
    std::latch senderWaiting(1);
    std::thread sender([&] {
        // Must be installed on the sending thread and before the send, because it is this thread's
        // wait that it reports.
        plat::InstallThreadPump(std::make_unique<usertest::ReportingPump>(senderWaiting));
        PostMessageW(w.hwnd(), WM_USER + 1, 0, 0);
        SendMessageW(w.hwnd(), WM_USER + 2, 0, 0); // reports when it starts to wait
        PostMessageW(w.hwnd(), WM_QUIT, 0, 0);
    });
    // Once the latch opens, the post and the send are both pending here. The first GetMessage
    // therefore finds the two together, and the order does not depend on how the threads were
    // scheduled.
    senderWaiting.wait();
    MSG msg;
    while (GetMessageW(&msg, nullptr, 0, 0) > 0)
        DispatchMessageW(&msg);
    sender.join();
    EXPECT_EQ(order, (std::vector<UINT>{WM_USER + 2, WM_USER + 1}));
}

// A thread that waits in SendMessage handles what is sent to it meanwhile (so two threads that
// send to each other do not deadlock) but leaves its posted messages for its loop.
TEST_F(UserQueue, ThreadWaitingInSendHandlesSendsButNotPosts) {
    std::vector<UINT> order;
    TestWindow mine([&](HWND, UINT m, WPARAM, LPARAM) -> std::optional<LRESULT> {
        // Creation messages go to DefWindowProc; a handler that answered them with 0 would make
        // window creation fail.
        if (m < WM_USER)
            return std::nullopt;
        order.push_back(m);
        return m == WM_USER + 2 ? 7 : 0;
    });
    HWND mineHwnd = mine.hwnd();
    // Guards `theirs`: the other thread writes it before the count down and this one reads it
    // after the wait.
    std::latch ready(1);
    HWND theirs = nullptr;
    std::thread other([&] {
        TestWindow w([&](HWND, UINT m, WPARAM, LPARAM) -> std::optional<LRESULT> {
            if (m != WM_USER)
                return std::nullopt;
            // The post goes out before the send, so it is already waiting when this thread,
            // blocked in its own send, handles WM_USER + 2.
            PostMessageW(mineHwnd, WM_USER + 1, 0, 0);
            return SendMessageW(mineHwnd, WM_USER + 2, 0, 0) + 1; // back while we wait
        });
        theirs = w.hwnd();
        ready.count_down();
        MSG msg;
        while (GetMessageW(&msg, nullptr, 0, 0) > 0)
            DispatchMessageW(&msg);
    });
    ready.wait();
    // The other thread's handler sends WM_USER + 2 back, gets 7 from inside this wait and adds 1,
    // which gives 8. Without handling sends here, each thread would wait for the other.
    EXPECT_EQ(SendMessageW(theirs, WM_USER, 0, 0), 8);
    EXPECT_EQ(order, (std::vector<UINT>{WM_USER + 2}));
    // Dispatches the post that the wait left alone, so it now follows the sent message in the
    // list.
    usertest::DrainQueue();
    EXPECT_EQ(order, (std::vector<UINT>{WM_USER + 2, WM_USER + 1}));
    // The other loop ends only on a quit in its own queue, so its thread id is looked up from its
    // window.
    PostThreadMessageW(GetWindowThreadProcessId(theirs, nullptr), WM_QUIT, 0, 0);
    other.join();
    // Its TestWindow went out of scope as the thread function returned, which destroyed the window
    // on the thread that owned it.
    EXPECT_FALSE(IsWindow(theirs));
}

// WaitMessage and PeekMessage that find nothing to return still run what other threads send.
TEST_F(UserQueue, WaitMessageAndAnEmptyPeekHandleSends) {
    int handled = 0;
    TestWindow w([&](HWND, UINT m, WPARAM, LPARAM) -> std::optional<LRESULT> {
        if (m == WM_USER)
            ++handled;
        return std::nullopt;
    });
    // One round for each call; each must run exactly one send, so handled ends at 2.
    for (bool useWait : {true, false}) {
        std::latch senderWaiting(1);
        std::thread sender([&] {
            plat::InstallThreadPump(std::make_unique<usertest::ReportingPump>(senderWaiting));
            SendMessageW(w.hwnd(), WM_USER, 0, 0);
            // A sent message alone does not make WaitMessage return, so that round needs a post.
            // It follows the send, so the send has been answered by the time the wait ends.
            if (useWait)
                PostMessageW(w.hwnd(), WM_USER + 1, 0, 0); // lets WaitMessage return
        });
        senderWaiting.wait();
        MSG msg;
        if (useWait) {
            EXPECT_TRUE(WaitMessage());
        } else {
            // Nothing matches WM_APP, so the peek returns FALSE, yet it must run the send on the
            // way. If it did not, the join below would never finish.
            EXPECT_FALSE(PeekMessageW(&msg, nullptr, WM_APP, WM_APP, PM_REMOVE));
        }
        sender.join();
        // Takes out the post of the first round, so that the second starts with an empty queue.
        usertest::DrainQueue();
    }
    EXPECT_EQ(handled, 2);
}

std::atomic<int> g_plainHandled{0};

// A bare procedure in place of a TestWindow, whose destructor would destroy the window; this test
// needs the window still alive when its thread ends.
LRESULT CALLBACK PlainProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_USER)
        ++g_plainHandled;
    return DefWindowProcW(hwnd, message, wParam, lParam);
}

// The owner thread ends with its window alive and a send from another thread unhandled: the
// window goes with the thread and the sender gets 0 instead of waiting for ever.
TEST_F(UserQueue, SendToAWindowWhoseThreadEndsUnhandledReturnsZero) {
    WNDCLASSW wc{};
    wc.lpfnWndProc = &PlainProc;
    wc.lpszClassName = L"UserTestPlain";
    RegisterClassW(&wc);
    // `created` lets the send start only once the window exists; `senderWaiting` lets the owner
    // thread end only once the send is pending.
    std::latch created(1), senderWaiting(1);
    HWND hwnd = nullptr;
    std::thread owner([&] {
        hwnd = CreateWindowExW(0, L"UserTestPlain", nullptr, 0, 0, 0, 0, 0, nullptr, nullptr,
                               nullptr, nullptr);
        created.count_down();
        senderWaiting.wait(); // ends without running a loop or destroying the window
    });
    created.wait();
    ASSERT_NE(hwnd, nullptr);
    // Starts at -1 so that the 0 checked below can only come from the send.
    LRESULT result = -1;
    std::thread sender([&] {
        plat::InstallThreadPump(std::make_unique<usertest::ReportingPump>(senderWaiting));
        result = SendMessageW(hwnd, WM_USER, 0, 0);
    });
    // This join can finish only because the end of the owner thread releases the sender.
    sender.join();
    owner.join();
    EXPECT_EQ(result, 0);
    // Shows that the 0 was given in place of an answer and that the procedure never ran.
    EXPECT_EQ(g_plainHandled.load(), 0);
    EXPECT_FALSE(IsWindow(hwnd));
    EXPECT_FALSE(PostMessageW(hwnd, WM_USER, 0, 0));
}

// ---------------------------------------------------------------- nested loops

// A modal loop as the UI runs it: peek without removing, stop at WM_QUIT and leave it.
void ModalLoop() {
    MSG msg;
    for (;;) {
        // Looks before taking, because GetMessage would remove a quit that the outer loop still
        // needs.
        if (!PeekMessageW(&msg, nullptr, 0, 0, PM_NOREMOVE)) {
            WaitMessage();
            continue;
        }
        // Leaves the quit in the queue, so the loop around this one finds it next and ends in
        // turn.
        if (msg.message == WM_QUIT)
            return;
        if (GetMessageW(&msg, nullptr, 0, 0) <= 0)
            return;
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
}

class UserQueueNesting : public UserQueue, public ::testing::WithParamInterface<int> {};

// Nests window procedures, each inside the modal loop of the level before. For depth 2 the trace
// is enter 1, enter 2, leave 2, leave 1: the one quit posted at level 2 ends the modal loop of
// level 1 and then, with its code 9 intact, the outer loop.
TEST_P(UserQueueNesting, QuitPostedInTheInnermostLoopEndsEveryLoopOutToTheOuterOne) {
    const int depth = GetParam();
    std::vector<std::string> trace;
    TestWindow w;
    w.SetHandler([&](HWND h, UINT m, WPARAM level, LPARAM) -> std::optional<LRESULT> {
        if (m != WM_USER)
            return std::nullopt;
        int lvl = static_cast<int>(level);
        trace.push_back("enter " + std::to_string(lvl));
        if (lvl < depth) {
            // Posts the next level and then runs a loop that dispatches it, so that level runs
            // while this handler is still on the stack. wParam carries the level number.
            PostMessageW(h, WM_USER, lvl + 1, 0);
            ModalLoop();
        } else {
            PostQuitMessage(9);
            PostMessageW(h, WM_USER + 1, 0, 0); // still handled: posted messages come before quit
        }
        trace.push_back("leave " + std::to_string(lvl));
        return 0;
    });
    ASSERT_TRUE(PostMessageW(w.hwnd(), WM_USER, 1, 0));
    MSG msg;
    int result;
    // Level 1 runs inside the first dispatch, and with it every deeper level. Only this loop takes
    // the quit out of the queue.
    while ((result = GetMessageW(&msg, nullptr, 0, 0)) > 0)
        DispatchMessageW(&msg);
    EXPECT_EQ(result, 0);
    EXPECT_EQ(msg.wParam, 9u);
    std::vector<std::string> expected;
    for (int i = 1; i <= depth; ++i)
        expected.push_back("enter " + std::to_string(i));
    for (int i = depth; i >= 1; --i)
        expected.push_back("leave " + std::to_string(i));
    EXPECT_EQ(trace, expected);
    auto all = w.Messages();
    // The post made after the quit must be handled exactly once. The innermost level runs no loop
    // of its own, so the modal loop one level out handles it, or the outer loop when the depth is
    // 1.
    EXPECT_EQ(std::count(all.begin(), all.end(), static_cast<UINT>(WM_USER + 1)), 1);
}

// Depth 1 runs no modal loop at all, so the quit goes straight to the outer loop.
INSTANTIATE_TEST_SUITE_P(Depths, UserQueueNesting, ::testing::Values(1, 2, 3, 6));

// A wait that takes the quit message itself (as a synchronous request's wait does) leaves none
// behind for the outer loop.
TEST_F(UserQueue, InnerGetMessageConsumesQuit) {
    PostQuitMessage(1);
    MSG msg;
    // GetMessage takes the quit, unlike ModalLoop, which only peeks; a loop that must not swallow
    // it has to look first.
    EXPECT_EQ(GetMessageW(&msg, nullptr, 0, 0), 0);
    EXPECT_FALSE(PeekMessageW(&msg, nullptr, 0, 0, PM_NOREMOVE));
}

// ---------------------------------------------------------------- exceptions

TEST_F(UserQueue, ExceptionInAWindowProcedureEndsInDispatch) {
    TestWindow w([](HWND, UINT m, WPARAM, LPARAM) -> std::optional<LRESULT> {
        if (m == WM_USER)
            throw std::runtime_error("secret 1234");
        if (m == WM_USER + 1)
            return 5;
        return std::nullopt;
    });
    PostMessageW(w.hwnd(), WM_USER, 0, 0);
    PostMessageW(w.hwnd(), WM_USER + 1, 0, 0);
    MSG msg;
    ASSERT_TRUE(GetMessageW(&msg, nullptr, 0, 0));
    // The dispatch swallows the exception and gives 0, the result of a message nobody answered.
    EXPECT_EQ(DispatchMessageW(&msg), 0);
    ASSERT_TRUE(GetMessageW(&msg, nullptr, 0, 0));
    EXPECT_EQ(DispatchMessageW(&msg), 5); // the loop goes on
    // The same holds for a direct send, which reaches the procedure without a dispatch.
    EXPECT_EQ(SendMessageW(w.hwnd(), WM_USER, 0, 0), 0);
    EXPECT_TRUE(IsWindow(w.hwnd()));
}

// The exception is thrown while this thread answers the send. It must neither leave the loop here
// nor keep the sender waiting, so the sender gets 0. The handler throws an int, which a catch for
// std::exception alone would let through.
TEST_F(UserQueue, ExceptionInAProcedureRunForAnotherThreadsSendReturnsZeroToTheSender) {
    TestWindow w([](HWND, UINT m, WPARAM, LPARAM) -> std::optional<LRESULT> {
        if (m == WM_USER)
            throw 42;
        return std::nullopt;
    });
    LRESULT result = -1;
    std::thread sender([&] {
        result = SendMessageW(w.hwnd(), WM_USER, 0, 0);
        PostMessageW(w.hwnd(), WM_QUIT, 0, 0);
    });
    MSG msg;
    while (GetMessageW(&msg, nullptr, 0, 0) > 0)
        DispatchMessageW(&msg);
    sender.join();
    EXPECT_EQ(result, 0);
}

} // namespace
