// The Qt display backend: peers for shown windows, the backing-store and video hooks, screens,
// the cursor, and starting and stopping the display on the GUI thread.

#include "ControlAdapter.h"
#include "QtBackend.h"
#include "QtMenus.h"
#include "QtPump.h"
#include "QtShellUi.h"
#include "WindowFrame.h"
#include "WindowIcon.h"
#include "WindowPeer.h"

#include <platform/backing_store.h>
#include <platform/media/video_target.h>
#include <platform/qt_display.h>
#include <platform/shell.h>
#include <platform/sync.h>

#include <QApplication>
#include <QCursor>
#include <QPointer>
#include <QScreen>
#include <QStyleHints>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <iterator>
#include <memory>
#include <mutex>
#include <unordered_map>
#include <utility>
#include <vector>

namespace plat::qt {
namespace {

struct CursorShape {
    UINT id;
    Qt::CursorShape shape;
};

// A top-level window's title for its QWindow, asked of the window's own thread only (a send to
// another thread would wait for it).
QString WindowTitleOf(HWND hwnd) {
    if (GetWindowThreadProcessId(hwnd, nullptr) != GetCurrentThreadId())
        return {};
    std::wstring text(size_t(GetWindowTextLengthW(hwnd)) + 1, L'\0');
    text.resize(size_t(GetWindowTextW(hwnd, text.data(), int(text.size()))));
    return QString::fromWCharArray(text.data(), qsizetype(text.size()));
}

constexpr CursorShape kCursors[] = {
    {32512, Qt::ArrowCursor},     {32513, Qt::IBeamCursor},     {32514, Qt::WaitCursor},
    {32515, Qt::CrossCursor},     {32516, Qt::UpArrowCursor},   {32642, Qt::SizeFDiagCursor},
    {32643, Qt::SizeBDiagCursor}, {32644, Qt::SizeHorCursor},   {32645, Qt::SizeVerCursor},
    {32646, Qt::SizeAllCursor},   {32648, Qt::ForbiddenCursor}, {32649, Qt::PointingHandCursor},
    {32650, Qt::BusyCursor},      {32651, Qt::WhatsThisCursor},
};

struct EdgeCode {
    int hit;
    Qt::Edges edges;
};

constexpr EdgeCode kEdges[] = {
    {HTLEFT, Qt::LeftEdge},
    {HTRIGHT, Qt::RightEdge},
    {HTTOP, Qt::TopEdge},
    {HTTOPLEFT, Qt::TopEdge | Qt::LeftEdge},
    {HTTOPRIGHT, Qt::TopEdge | Qt::RightEdge},
    {HTBOTTOM, Qt::BottomEdge},
    {HTBOTTOMLEFT, Qt::BottomEdge | Qt::LeftEdge},
    {HTBOTTOMRIGHT, Qt::BottomEdge | Qt::RightEdge},
};

class QtBackend;
QtBackend* Backend();

class QtBackend final : public IDisplayBackend {
public:
    explicit QtBackend(DWORD guiThread) : m_guiThread(guiThread) {}

    ~QtBackend() override {
        // Children first: a child QWindow goes with its parent.
        while (!m_peers.empty()) {
            auto it = std::find_if(m_peers.begin(), m_peers.end(), [&](const auto& entry) {
                return std::none_of(m_peers.begin(), m_peers.end(), [&](const auto& other) {
                    return other.second && other.second->parent() == entry.second.data();
                });
            });
            if (it == m_peers.end())
                it = m_peers.begin();
            delete it->second.data();
            m_peers.erase(it);
        }
    }

    bool OnGuiThread() const { return GetCurrentThreadId() == m_guiThread; }

    WindowPeer* Find(HWND hwnd) const {
        auto it = m_peers.find(hwnd);
        return it == m_peers.end() ? nullptr : it->second.data();
    }

    WindowPeer* Ensure(HWND hwnd) {
        if (!IsWindow(hwnd) || !OnGuiThread())
            return nullptr;
        if (WindowPeer* peer = Find(hwnd))
            return peer;
        QWindow* parent = nullptr;
        if (GetWindowLongPtrW(hwnd, GWL_STYLE) & WS_CHILD) {
            parent = Ensure(GetParent(hwnd));
            if (!parent)
                return nullptr;
        }
        auto* peer = new WindowPeer(hwnd, parent);
        m_peers[hwnd] = peer;
        // The window manager minimised or restored a window (after the peer has told ours).
        QObject::connect(peer, &QWindow::windowStateChanged, [] { TrackVisibility(); });
        if (!parent) {
            peer->setIcon(WindowIconOf(hwnd));
            peer->setTitle(WindowTitleOf(hwnd));
        }
        if (auto target = FindVideoTarget(hwnd))
            WatchTarget(*target);
        peer->Sync(false);
        return peer;
    }

    static void WatchTarget(VideoTarget& target) {
        HWND hwnd = target.Window();
        target.SetListener([hwnd](VideoTarget&) { VideoDue(hwnd); });
        target.SetVisible(OnScreen(hwnd));
        target.SetShownByDisplay(true);
    }

    // Whether the screen can show a window: it and every ancestor are shown and mapped (none
    // minimised). A child of a hidden or minimised window is not on the screen, whatever its own
    // style says.
    static bool OnScreen(HWND hwnd) {
        if (!IsWindow(hwnd))
            return false;
        for (;;) {
            const DWORD style = static_cast<DWORD>(GetWindowLongPtrW(hwnd, GWL_STYLE));
            if (!(style & WS_VISIBLE) || (style & WS_MINIMIZE))
                return false;
            if (!(style & WS_CHILD) || !(hwnd = GetParent(hwnd)))
                return true;
        }
    }

    // A window's visibility or show state changed, which may hide or show any window below it:
    // every target learns again whether the screen shows its window. There are few targets.
    static void TrackVisibility() {
        for (const auto& target : AllVideoTargets())
            target->SetVisible(OnScreen(target->Window()));
    }

    // Any thread: the window's target has a new picture. Pictures are shown in rounds: the first
    // new picture after a round wakes the GUI thread, which shows every picture that came by
    // then a little later (kRoundDelayMs, and never sooner than a display frame after the last
    // round), so the panes of one moment are drawn together and at most at the display's rate.
    static void VideoDue(HWND hwnd) {
        DueVideo& due = Due();
        bool first = false;
        {
            std::lock_guard<std::mutex> lock(due.lock);
            first = due.windows.empty();
            if (std::find(due.windows.begin(), due.windows.end(), hwnd) == due.windows.end())
                due.windows.push_back(hwnd);
        }
        if (!first)
            return;
        if (QCoreApplication* app = QCoreApplication::instance())
            QMetaObject::invokeMethod(
                app,
                [] {
                    if (QtBackend* b = Backend())
                        b->ArmVideoRound();
                },
                Qt::QueuedConnection);
    }

    void ArmVideoRound() {
        if (!m_round) {
            m_round = std::make_unique<QTimer>();
            m_round->setSingleShot(true);
            m_round->setTimerType(Qt::PreciseTimer);
            QObject::connect(m_round.get(), &QTimer::timeout, [this] { VideoRound(); });
        }
        if (m_round->isActive())
            return;
        const auto now = std::chrono::steady_clock::now();
        const auto frame = std::chrono::duration_cast<std::chrono::milliseconds>(
            m_lastRound + FrameInterval() - now);
        m_round->start(
            std::clamp<int>(int(frame.count()), kRoundDelayMs, int(FrameInterval().count())));
    }

    void VideoRound() {
        m_lastRound = std::chrono::steady_clock::now();
        std::vector<HWND> windows;
        {
            DueVideo& due = Due();
            std::lock_guard<std::mutex> lock(due.lock);
            windows.swap(due.windows);
        }
        for (HWND hwnd : windows)
            if (WindowPeer* peer = Find(hwnd))
                peer->PresentVideo();
    }

    static std::chrono::milliseconds FrameInterval() {
        const QScreen* screen = QGuiApplication::primaryScreen();
        const double rate = screen ? screen->refreshRate() : 0.0;
        return std::chrono::milliseconds(rate >= 10.0 ? int(1000.0 / rate) : 16);
    }

    static void ForgetDueVideo() {
        DueVideo& due = Due();
        std::lock_guard<std::mutex> lock(due.lock);
        due.windows.clear();
    }

    void WindowChanged(HWND hwnd, bool activate) override {
        if (!OnGuiThread())
            return;
        TrackVisibility();
        WindowPeer* peer = Find(hwnd);
        if (!peer && !(GetWindowLongPtrW(hwnd, GWL_STYLE) & WS_VISIBLE))
            return;
        if (!peer)
            peer = Ensure(hwnd);
        if (peer)
            peer->Sync(activate);
        if (auto target = FindVideoTarget(hwnd)) {
            RECT client{};
            GetClientRect(hwnd, &client);
            target->SetClientSize(client.right, client.bottom);
        }
    }

    void WindowDestroyed(HWND hwnd) override {
        auto it = m_peers.find(hwnd);
        if (it == m_peers.end())
            return;
        QPointer<WindowPeer> peer = it->second;
        m_peers.erase(it);
        if (m_mouseWindow == peer)
            m_mouseWindow = nullptr;
        delete peer.data();
    }

    void WindowDrawn(HWND hwnd, const RECT& area) override {
        if (WindowPeer* peer = Find(hwnd))
            peer->Present(area);
    }

    void WindowLayered(HWND hwnd, BYTE alpha, bool perPixel) override {
        if (WindowPeer* peer = Ensure(hwnd))
            peer->SetLayered(alpha, perPixel);
    }

    void WindowIconChanged(HWND hwnd) override {
        if (!OnGuiThread())
            return;
        if (WindowPeer* peer = Find(hwnd))
            peer->setIcon(WindowIconOf(hwnd));
    }

    void WindowTitleChanged(HWND hwnd) override {
        if (!OnGuiThread())
            return;
        if (WindowPeer* peer = Find(hwnd))
            peer->setTitle(WindowTitleOf(hwnd));
    }

    void CaptureChanged(HWND capture) override {
        if (m_grabbing)
            m_grabbing->setMouseGrabEnabled(false);
        m_grabbing = capture ? Find(TopLevelOf(capture)) : nullptr;
        if (m_grabbing)
            m_grabbing->setMouseGrabEnabled(true);
    }

    void FocusChanged(HWND) override {
        if (QGuiApplication::inputMethod())
            QGuiApplication::inputMethod()->update(Qt::ImQueryAll);
    }

    void CursorChanged(HCURSOR cursor) override {
        UINT id = CursorId(cursor);
        auto it = std::find_if(std::begin(kCursors), std::end(kCursors),
                               [id](const CursorShape& c) { return c.id == id; });
        Qt::CursorShape shape = it != std::end(kCursors) ? it->shape : Qt::ArrowCursor;
        if (m_mouseWindow)
            m_mouseWindow->SetCursorShape(shape);
    }

    bool StartSystemMoveOrResize(HWND hwnd, int hit) override {
        WindowPeer* peer = Find(TopLevelOf(hwnd));
        if (!peer)
            return false;
        auto edge = std::find_if(std::begin(kEdges), std::end(kEdges),
                                 [hit](const EdgeCode& e) { return e.hit == hit; });
        bool started = false;
        if (hit == HTCAPTION)
            started = peer->startSystemMove();
        else if (edge != std::end(kEdges))
            started = peer->startSystemResize(edge->edges);
        // The window manager's loop follows the held left button and ends at its release, which
        // Qt still hands to the window: that release is the loop's, as in the system's modal
        // move and size loop, and no window's button-up.
        if (started && (GetKeyState(VK_LBUTTON) & 0x8000))
            m_loopOwnsRelease = true;
        return started;
    }

    // True once, for the left button's release that ends a move or size loop.
    bool TakeLoopRelease(Qt::MouseButton button) {
        if (button != Qt::LeftButton || !m_loopOwnsRelease)
            return false;
        m_loopOwnsRelease = false;
        return true;
    }

    std::vector<DisplayScreen> Screens() override {
        std::vector<DisplayScreen> out;
        if (!OnGuiThread())
            return m_lastScreens;
        QScreen* primary = QGuiApplication::primaryScreen();
        for (QScreen* s : QGuiApplication::screens()) {
            QRect g = s->geometry(), a = s->availableGeometry();
            out.push_back(DisplayScreen{RECT{g.left(), g.top(), g.right() + 1, g.bottom() + 1},
                                        RECT{a.left(), a.top(), a.right() + 1, a.bottom() + 1},
                                        s == primary});
        }
        m_lastScreens = out;
        return out;
    }

    bool CursorPos(POINT* point) override {
        QPoint p = m_seenMouse ? m_lastMouse : QCursor::pos();
        *point = POINT{p.x(), p.y()};
        return true;
    }

    void Beep() override {
        if (OnGuiThread())
            QApplication::beep();
    }

    void NoteMouse(WindowPeer* peer, const QPoint& global) {
        m_mouseWindow = peer;
        m_lastMouse = global;
        m_seenMouse = true;
    }

    std::unordered_map<HWND, QPointer<WindowPeer>> m_peers;

private:
    struct DueVideo {
        std::mutex lock;
        std::vector<HWND> windows;
    };
    static DueVideo& Due() {
        static DueVideo due;
        return due;
    }
    // How long a round waits for the other panes' pictures of the same moment.
    static constexpr int kRoundDelayMs = 4;

    const DWORD m_guiThread;
    std::unique_ptr<QTimer> m_round;
    std::chrono::steady_clock::time_point m_lastRound{};
    QPointer<WindowPeer> m_mouseWindow;
    QPointer<WindowPeer> m_grabbing;
    QPoint m_lastMouse;
    bool m_seenMouse = false;
    bool m_loopOwnsRelease = false;
    std::vector<DisplayScreen> m_lastScreens;
};

struct Display {
    std::unique_ptr<QApplication> ownApp;
    std::unique_ptr<QtBackend> backend;
    std::unique_ptr<IShellUi> shell;
    std::unique_ptr<WindowFrames> frames;
    QMetaObject::Connection focusWatch;
};

Display* g_display = nullptr;

QtBackend* Backend() {
    return g_display ? g_display->backend.get() : nullptr;
}

void OnVideoTargetCreated(VideoTarget& target) {
    QtBackend::WatchTarget(target);
}

} // namespace

WindowPeer* PeerOf(HWND hwnd) {
    QtBackend* b = Backend();
    return b && b->OnGuiThread() ? b->Find(hwnd) : nullptr;
}

WindowPeer* EnsurePeer(HWND hwnd) {
    QtBackend* b = Backend();
    return b ? b->Ensure(hwnd) : nullptr;
}

void NoteMouse(WindowPeer* peer, const QPoint& global) {
    if (QtBackend* b = Backend())
        b->NoteMouse(peer, global);
}

bool TakeLoopRelease(Qt::MouseButton button) {
    QtBackend* b = Backend();
    return b && b->TakeLoopRelease(button);
}

HWND TopLevelOf(HWND hwnd) {
    while (hwnd && (GetWindowLongPtrW(hwnd, GWL_STYLE) & WS_CHILD)) {
        HWND parent = GetParent(hwnd);
        if (!parent)
            break;
        hwnd = parent;
    }
    return hwnd;
}

} // namespace plat::qt

namespace plat {

bool StartQtDisplay(int& argc, char** argv) {
    using namespace plat::qt;
    if (g_display)
        return g_display->backend->OnGuiThread();
    auto display = std::make_unique<Display>();
    if (!QCoreApplication::instance())
        display->ownApp = std::make_unique<QApplication>(argc, argv);
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        return false;
    InstallThreadPump(CreateQtPump());
    display->backend = std::make_unique<QtBackend>(GetCurrentThreadId());
    display->frames = std::make_unique<WindowFrames>();
    // Activation as the window system sees it: a peer's top-level window got or lost focus. A
    // widget hosted in a peer (a dialog control, the browser) counts as its peer's window; the
    // focused control of a dialog takes the focus on, so that the keys typed reach its widget.
    display->focusWatch =
        QObject::connect(qApp, &QGuiApplication::focusWindowChanged, [](QWindow* window) {
            WindowPeer* peer = nullptr;
            for (QWindow* w = window; w && !peer; w = w->parent())
                peer = dynamic_cast<WindowPeer*>(w);
            HWND top = peer ? TopLevelOf(peer->Hwnd()) : nullptr;
            ProcedureScope scope;
            if (top != GetActiveWindow())
                DisplayActivated(top);
            if (peer)
                FollowFocusWindow(window);
        });
    g_display = display.release();
    SetBackingStoreListener([](HWND hwnd, const RECT& area) {
        if (QtBackend* b = Backend(); b && b->OnGuiThread())
            b->WindowDrawn(hwnd, area);
    });
    SetVideoTargetCreatedHook(&OnVideoTargetCreated);
    SetDisplayBackend(g_display->backend.get());
    // The desktop's double-click time: what tells a double click from two clicks here, and what
    // windows ask for.
    SetDoubleClickTime(
        static_cast<UINT>(QGuiApplication::styleHints()->mouseDoubleClickInterval()));
    RegisterStandardControls();
    g_display->shell = CreateQtShellUi();
    SetShellUi(g_display->shell.get());
    SetMenuTracker(&TrackMenuWithQt);
    return true;
}

void StopQtDisplay() {
    using namespace plat::qt;
    if (!g_display)
        return;
    SetDisplayBackend(nullptr);
    // No display shows the targets any more: nobody waits for the screen.
    for (const auto& target : AllVideoTargets())
        target->SetShownByDisplay(false);
    if (ShellUi() == g_display->shell.get())
        SetShellUi(nullptr);
    SetVideoTargetCreatedHook(nullptr);
    SetBackingStoreListener(nullptr);
    SetMenuTracker(nullptr);
    QObject::disconnect(g_display->focusWatch);
    Display* display = g_display;
    g_display = nullptr;
    display->backend.reset();
    display->frames.reset();
    QtBackend::ForgetDueVideo();
    InstallThreadPump(CreateEpollPump());
    display->ownApp.reset();
    delete display;
}

bool QtDisplayRunning() {
    return plat::qt::g_display != nullptr;
}

QWindow* QtWindowOf(HWND hwnd) {
    return plat::qt::PeerOf(hwnd);
}

} // namespace plat
