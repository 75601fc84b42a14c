// Message round trip and throughput through the window manager's queues, each next to the same
// hand-off done with a plain mutex + condition variable, measured in the same run.

#include <platform/user.h>

#include <benchmark/benchmark.h>

#include <condition_variable>
#include <deque>
#include <latch>
#include <mutex>
#include <semaphore>
#include <thread>

namespace {

// The producer and the consumer must use the same count, or the consumer would wait for items that
// never come. A new batch is released only after the previous one is drained, so at most this many
// items are queued.
constexpr int kBatch = 10000;

// A mailbox as one would write it without a message system.
struct Mailbox {
    std::mutex lock;
    std::condition_variable ready;
    std::deque<int> items;

    void Put(int v) {
        {
            std::lock_guard g(lock);
            items.push_back(v);
        }
        // Notifies after the lock is released, so that the woken thread does not run straight into
        // a held mutex.
        ready.notify_one();
    }
    int Take() {
        std::unique_lock g(lock);
        // The condition covers spurious wakeups and items that were put before the wait began.
        ready.wait(g, [&] { return !items.empty(); });
        int v = items.front();
        items.pop_front();
        return v;
    }
};

struct Echo {
    DWORD replyTo;
};

// Answers WM_USER with a thread message carrying the same wParam. The window's user data must
// already point to an Echo by then; the throughput sink has none and is sent only WM_USER + 2.
LRESULT CALLBACK EchoProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_USER) {
        auto* echo = reinterpret_cast<Echo*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
        PostThreadMessageW(echo->replyTo, WM_USER + 1, wParam, 0);
        return 0;
    }
    if (message == WM_USER + 2)
        return 0; // throughput sink
    return DefWindowProcW(hwnd, message, wParam, lParam);
}

// Runs again for each LoopThread and each message throughput run. The result is ignored, as one
// successful registration is enough.
void RegisterEcho() {
    WNDCLASSW wc{};
    wc.lpfnWndProc = &EchoProc;
    wc.lpszClassName = L"BenchEcho";
    RegisterClassW(&wc);
}

// A thread with a window and a message loop.
class LoopThread {
public:
    explicit LoopThread(DWORD replyTo) : m_echo{replyTo} {
        RegisterEcho();
        std::latch created(1);
        m_thread = std::thread([&] {
            // Created on the new thread because a window's messages go to the queue of the thread
            // that created it.
            m_hwnd = CreateWindowExW(0, L"BenchEcho", nullptr, 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                                     nullptr, nullptr);
            SetWindowLongPtrW(m_hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(&m_echo));
            created.count_down();
            MSG msg;
            // GetMessageW returns 0 for WM_QUIT and -1 on an error, so both end the loop.
            while (GetMessageW(&msg, nullptr, 0, 0) > 0)
                DispatchMessageW(&msg);
            DestroyWindow(m_hwnd);
        });
        // Holds the constructor until the handle and the user data are set, so that hwnd() is
        // valid and the first WM_USER finds its Echo.
        created.wait();
    }
    ~LoopThread() {
        PostMessageW(m_hwnd, WM_QUIT, 0, 0);
        // The thread uses m_echo and m_hwnd, so it has to end before the members are destroyed.
        m_thread.join();
    }
    HWND hwnd() const { return m_hwnd; }

private:
    Echo m_echo;
    HWND m_hwnd = nullptr;
    std::thread m_thread;
};

// This thread needs a queue before the peer replies, since a thread message cannot be posted to a
// thread without one and GetMessageW would then block for good. One message is in flight at a
// time.
void BM_RoundTrip_Messages(benchmark::State& state) {
    MSG msg;
    PeekMessageW(&msg, nullptr, 0, 0, PM_NOREMOVE); // make this thread's queue
    LoopThread peer(plat::CurrentThreadIdForQueue());
    for (auto _ : state) {
        PostMessageW(peer.hwnd(), WM_USER, 1, 0);
        GetMessageW(&msg, nullptr, 0, 0);
        benchmark::DoNotOptimize(msg.wParam);
    }
}

void BM_RoundTrip_CondVar(benchmark::State& state) {
    Mailbox toPeer, back;
    std::thread peer([&] {
        for (;;) {
            int v = toPeer.Take();
            // A negative value is the stop signal; the timed loop sends only 1.
            if (v < 0)
                return;
            back.Put(v);
        }
    });
    for (auto _ : state) {
        toPeer.Put(1);
        benchmark::DoNotOptimize(back.Take());
    }
    toPeer.Put(-1);
    peer.join();
}

// One producer thread posts batches to a window of the benchmark thread, which runs the loop.
void BM_Throughput_Messages(benchmark::State& state) {
    RegisterEcho();
    HWND sink = CreateWindowExW(0, L"BenchEcho", nullptr, 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                                nullptr, nullptr);
    std::counting_semaphore<> go(0);
    // A plain bool is enough: it is written before the final release and read after the matching
    // acquire, which orders the two accesses.
    bool stop = false;
    std::thread producer([&] {
        for (;;) {
            go.acquire();
            if (stop)
                return;
            for (int i = 0; i < kBatch; ++i)
                PostMessageW(sink, WM_USER + 2, i, 0);
        }
    });
    MSG msg;
    for (auto _ : state) {
        go.release();
        for (int i = 0; i < kBatch; ++i) {
            GetMessageW(&msg, nullptr, 0, 0);
            DispatchMessageW(&msg);
        }
    }
    stop = true;
    go.release();
    // Joined before the window is destroyed, because the producer posts to it.
    producer.join();
    DestroyWindow(sink);
    // Each iteration moves a whole batch, so 50 iterations count as 500,000 messages.
    state.SetItemsProcessed(state.iterations() * kBatch);
}

void BM_Throughput_CondVar(benchmark::State& state) {
    Mailbox box;
    std::counting_semaphore<> go(0);
    bool stop = false;
    std::thread producer([&] {
        for (;;) {
            go.acquire();
            if (stop)
                return;
            for (int i = 0; i < kBatch; ++i)
                box.Put(i);
        }
    });
    for (auto _ : state) {
        go.release();
        for (int i = 0; i < kBatch; ++i)
            benchmark::DoNotOptimize(box.Take());
    }
    // Set before the release, so the producer wakes, sees it and returns instead of filling
    // another batch.
    stop = true;
    go.release();
    producer.join();
    state.SetItemsProcessed(state.iterations() * kBatch);
}

// Wall time is used because the benchmark thread sleeps while the other thread works, and its own
// CPU time would miss that.
BENCHMARK(BM_RoundTrip_Messages)->UseRealTime();
BENCHMARK(BM_RoundTrip_CondVar)->UseRealTime();
BENCHMARK(BM_Throughput_Messages)->UseRealTime();
BENCHMARK(BM_Throughput_CondVar)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
