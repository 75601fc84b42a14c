#include "QtPump.h"

#include "InputFence.h"
#include "XServer.h"

#include <platform/clock.h>
#include <platform/user.h>

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QSocketNotifier>
#include <QTimer>

#include <climits>
#include <unordered_map>

namespace plat::qt {
namespace {

// How many of our waits run on this thread (a nested GetMessage inside a procedure counts
// again). Zero while a Qt loop of its own runs: then the awake hook drains our queue.
thread_local int t_ourWaits = 0;

// Messages handled per dispatcher round while draining, so that Qt's own events keep flowing.
constexpr int kDrainBatch = 64;

// The longest FetchInput waits for the X server's answer.
constexpr int kFetchLimitMs = 200;

int MillisUntil(uint64_t deadlineMicros) {
    IClock& clock = Clock();
    uint64_t now = clock.NowMicros();
    if (now >= deadlineMicros)
        return 0;
    uint64_t ms = (deadlineMicros - now + 999) / 1000;
    return ms > static_cast<uint64_t>(INT_MAX) ? INT_MAX : static_cast<int>(ms);
}

class QtPump final : public IMessagePump {
public:
    QtPump() : m_dispatcher(QAbstractEventDispatcher::instance()) {
        m_deadline.setSingleShot(true);
        m_deadline.setTimerType(Qt::PreciseTimer);
        m_modalTimer.setSingleShot(true);
        m_modalTimer.setTimerType(Qt::PreciseTimer);
        m_awake =
            QObject::connect(m_dispatcher, &QAbstractEventDispatcher::awake, [this] { OnAwake(); });
    }

    ~QtPump() override {
        QObject::disconnect(m_awake);
        m_watches.clear();
    }

    void Wait(uint64_t deadlineMicros) override {
        // A manual clock is woken by its listeners: no timer for it.
        bool timed = deadlineMicros != kNoDeadline && !Clock().IsManual();
        if (timed) {
            int ms = MillisUntil(deadlineMicros);
            if (ms == 0)
                return;
            m_deadline.start(ms);
        }
        ++t_ourWaits;
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
        --t_ourWaits;
        if (timed)
            m_deadline.stop();
    }

    void Wake() override { m_dispatcher->wakeUp(); }

    void FetchInput() override {
        xcb_connection_t* connection = XConnection();
        if (!connection)
            return; // the offscreen platform hands input over as it is made
        // A window of its own each time: none outlives the application's connection.
        InputFence fence(connection);
        // Counts as one of our waits: the awake hook must not run our queue meanwhile.
        ++t_ourWaits;
        fence.Pass(kFetchLimitMs);
        --t_ourWaits;
    }

    bool WatchFd(int fd, uint32_t events, FdCallback callback) override {
        if (fd < 0 || !callback || m_watches.count(fd))
            return false;
        auto watch = std::make_unique<Watch>();
        watch->callback = std::move(callback);
        watch->fd = fd;
        m_watches[fd] = std::move(watch);
        return ModifyFd(fd, events);
    }

    bool ModifyFd(int fd, uint32_t events) override {
        auto it = m_watches.find(fd);
        if (it == m_watches.end())
            return false;
        Watch& w = *it->second;
        w.Set(w.read, QSocketNotifier::Read, (events & (kFdReadable | kFdPeerClosed)) != 0);
        w.Set(w.write, QSocketNotifier::Write, (events & kFdWritable) != 0);
        w.Set(w.error, QSocketNotifier::Exception, (events & kFdPriority) != 0);
        return true;
    }

    bool UnwatchFd(int fd) override {
        auto it = m_watches.find(fd);
        if (it == m_watches.end())
            return false;
        // A callback may remove its own watch: the notifiers go once it has returned.
        it->second->Disable();
        m_retired.push_back(std::move(it->second));
        m_watches.erase(it);
        QTimer::singleShot(0, [this] { m_retired.clear(); });
        return true;
    }

private:
    struct Watch {
        int fd = -1;
        FdCallback callback;
        std::unique_ptr<QSocketNotifier> read, write, error;

        void Set(std::unique_ptr<QSocketNotifier>& n, QSocketNotifier::Type type, bool on) {
            if (!on) {
                if (n)
                    n->setEnabled(false);
                return;
            }
            if (!n) {
                n = std::make_unique<QSocketNotifier>(fd, type);
                uint32_t ready = type == QSocketNotifier::Read    ? kFdReadable
                                 : type == QSocketNotifier::Write ? kFdWritable
                                                                  : kFdPriority;
                QObject::connect(n.get(), &QSocketNotifier::activated,
                                 [this, ready] { callback(ready); });
            }
            n->setEnabled(true);
        }
        void Disable() {
            for (auto* n : {read.get(), write.get(), error.get()})
                if (n)
                    n->setEnabled(false);
        }
    };

    // A Qt loop of its own is running (no wait of ours below on this stack level): serve our
    // queue as GetMessage would, leaving WM_QUIT to the loop that asked for it.
    void OnAwake() {
        if (t_ourWaits > 0 || m_draining)
            return;
        m_draining = true;
        MSG msg;
        int handled = 0;
        while (handled < kDrainBatch && PeekMessageW(&msg, nullptr, 0, 0, PM_NOREMOVE)) {
            if (msg.message == WM_QUIT)
                break;
            if (!PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE))
                break;
            ++handled;
            m_draining = false; // a procedure may open another Qt loop, which drains again
            TranslateMessage(&msg);
            DispatchMessageW(&msg);
            m_draining = true;
        }
        m_draining = false;
        if (handled == kDrainBatch) {
            m_dispatcher->wakeUp();
            return;
        }
        uint64_t due = ArmThreadPumpWake();
        if (due == 0 && !(handled == 0 && msg.message == WM_QUIT)) {
            m_dispatcher->wakeUp();
        } else if (due != kNoDeadline && !Clock().IsManual()) {
            m_modalTimer.start(MillisUntil(due));
        }
    }

    QAbstractEventDispatcher* m_dispatcher;
    QMetaObject::Connection m_awake;
    QTimer m_deadline;   // ends a timed Wait
    QTimer m_modalTimer; // wakes a Qt loop for our next timer
    bool m_draining = false;
    std::unordered_map<int, std::unique_ptr<Watch>> m_watches;
    std::vector<std::unique_ptr<Watch>> m_retired;
};

} // namespace

std::unique_ptr<IMessagePump> CreateQtPump() {
    return std::make_unique<QtPump>();
}

ProcedureScope::ProcedureScope() : m_saved(t_ourWaits) {
    t_ourWaits = 0;
}

ProcedureScope::~ProcedureScope() {
    t_ourWaits = m_saved;
}

} // namespace plat::qt
