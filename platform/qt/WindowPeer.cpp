#include "WindowPeer.h"

#include "DropEvents.h"
#include "InputMessages.h"
#include "KeyMap.h"
#include "MapPicture.h"
#include "QtBackend.h"
#include "QtPump.h"
#include "XServer.h"

#include <platform/backing_store.h>
#include <platform/display_backend.h>
#include <platform/media/video_target.h>

#include <QGuiApplication>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QWheelEvent>

#include <algorithm>
#include <cstring>
#include <vector>

namespace plat::qt {
namespace {

DWORD Style(HWND hwnd) {
    return static_cast<DWORD>(GetWindowLongPtrW(hwnd, GWL_STYLE));
}
DWORD ExStyle(HWND hwnd) {
    return static_cast<DWORD>(GetWindowLongPtrW(hwnd, GWL_EXSTYLE));
}

// `owned`: a top-level window with an owner. It stays above its owner, so the window manager
// must know it belongs there: a plain Qt::Window is not marked transient for its parent (xcb sets
// WM_TRANSIENT_FOR only for dialogs, tools and popups), so an owned window is a dialog.
Qt::WindowFlags FlagsFor(DWORD style, DWORD ex, bool owned) {
    if (style & WS_CHILD)
        return Qt::Widget;
    Qt::WindowFlags flags = owned ? Qt::Dialog : Qt::Window;
    // A popup that never takes activation (tooltips) is an override-redirect window.
    if ((ex & WS_EX_TOOLWINDOW) && (ex & WS_EX_NOACTIVATE))
        flags = Qt::ToolTip;
    else if ((style & WS_POPUP) && (ex & WS_EX_TOOLWINDOW) && (ex & WS_EX_TOPMOST))
        flags = Qt::Popup; // drop-down lists: they take the pointer while open
    else if (ex & WS_EX_TOOLWINDOW)
        flags = Qt::Tool;
    if ((style & WS_CAPTION) == WS_CAPTION) {
        flags |= Qt::CustomizeWindowHint | Qt::WindowTitleHint;
        if (style & WS_SYSMENU)
            flags |= Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint;
        if (style & WS_MINIMIZEBOX)
            flags |= Qt::WindowMinimizeButtonHint;
        if (style & WS_MAXIMIZEBOX)
            flags |= Qt::WindowMaximizeButtonHint;
    } else {
        flags |= Qt::FramelessWindowHint;
    }
    if (ex & WS_EX_TOPMOST)
        flags |= Qt::WindowStaysOnTopHint;
    if (ex & WS_EX_NOACTIVATE)
        flags |= Qt::WindowDoesNotAcceptFocus;
    return flags;
}

// A window's largest size when it has no limit (Qt's own).
const QSize kUnlimited((1 << 24) - 1, (1 << 24) - 1);

// A top-level window that the window manager frames and places (not a popup or a tooltip).
bool ManagedTopLevel(Qt::WindowFlags flags) {
    const auto type = static_cast<Qt::WindowType>(int(flags & Qt::WindowType_Mask));
    return type == Qt::Window || type == Qt::Dialog || type == Qt::Tool;
}

// A child window that shows when its top-level window does (it and its parents up to the
// top-level one have WS_VISIBLE).
bool ShownInTopLevel(HWND hwnd) {
    for (; hwnd && (Style(hwnd) & WS_CHILD); hwnd = GetParent(hwnd))
        if (!(Style(hwnd) & WS_VISIBLE))
            return false;
    return hwnd != nullptr;
}

bool EnabledChain(HWND hwnd) {
    for (; hwnd; hwnd = (Style(hwnd) & WS_CHILD) ? GetParent(hwnd) : nullptr)
        if (!IsWindowEnabled(hwnd))
            return false;
    return true;
}

// The window's rectangle as Qt places it: the screen's for top-level windows, the parent's
// client area's for child windows.
QRect PlacedRect(HWND hwnd) {
    RECT r{};
    GetWindowRect(hwnd, &r);
    if (Style(hwnd) & WS_CHILD) {
        POINT origin{0, 0};
        ClientToScreen(GetParent(hwnd), &origin);
        r.left -= origin.x;
        r.right -= origin.x;
        r.top -= origin.y;
        r.bottom -= origin.y;
    }
    return QRect(r.left, r.top, r.right - r.left, r.bottom - r.top);
}

void SyncModifierKeys(Qt::KeyboardModifiers m) {
    SetKeyDown(VK_SHIFT, m & Qt::ShiftModifier);
    SetKeyDown(VK_CONTROL, m & Qt::ControlModifier);
    SetKeyDown(VK_MENU, m & Qt::AltModifier);
}

void PostAndRecord(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam,
                   const std::wstring& text) {
    MSG msg{hwnd, message, wParam, lParam, 0, POINT{0, 0}};
    if (message == WM_KEYDOWN || message == WM_SYSKEYDOWN)
        RecordKeyText(msg, text);
    PostMessageW(hwnd, message, wParam, lParam);
}

// A maximised window without a caption is maximised by its geometry: Qt keeps it in the normal
// state (see Sync), so a "normal" state from the window manager is not a restore.
bool MaximisedByGeometry(DWORD style) {
    return (style & WS_MAXIMIZE) && !(style & WS_MINIMIZE) && (style & WS_CAPTION) != WS_CAPTION;
}

} // namespace

WindowPeer::WindowPeer(HWND hwnd, QWindow* parent) : QWindow(parent), m_hwnd(hwnd), m_store(this) {
    setSurfaceType(QSurface::RasterSurface);
    if (ExStyle(hwnd) & WS_EX_LAYERED) {
        QSurfaceFormat format = this->format();
        format.setAlphaBufferSize(8);
        setFormat(format);
    }
    m_hover.setSingleShot(true);
    QObject::connect(&m_hover, &QTimer::timeout, [this] {
        if (!HoverTrackingTime(m_hwnd))
            return;
        EndHoverTracking(m_hwnd);
        PostMessageW(
            m_hwnd, WM_MOUSEHOVER,
            MouseKeyFlags(QGuiApplication::mouseButtons(), QGuiApplication::keyboardModifiers()),
            PointParam(m_hoverPoint.x(), m_hoverPoint.y()));
    });
    QObject::connect(this, &QWindow::windowStateChanged,
                     [this](Qt::WindowState state) { OnStateChanged(state); });
}

WindowPeer::~WindowPeer() = default;

void WindowPeer::Sync(bool activate) {
    m_syncing = true;
    DWORD style = Style(m_hwnd), ex = ExStyle(m_hwnd);
    HWND owner = (style & WS_CHILD) ? nullptr : GetParent(m_hwnd);
    WindowPeer* ownerPeer = owner ? EnsurePeer(owner) : nullptr;
    Qt::WindowFlags wanted = FlagsFor(style, ex, ownerPeer != nullptr);
    if (flags() != wanted)
        setFlags(wanted);
    if (!(style & WS_CHILD) && transientParent() != ownerPeer)
        setTransientParent(ownerPeer);
    if (!(style & WS_CHILD) && (style & WS_THICKFRAME)) {
        // The window manager keeps a resizable window at least its minimum tracking size.
        MINMAXINFO mmi{};
        SendMessageW(m_hwnd, WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&mmi));
        QSize minimum(std::max(0, static_cast<int>(mmi.ptMinTrackSize.x)),
                      std::max(0, static_cast<int>(mmi.ptMinTrackSize.y)));
        if (minimumSize() != minimum)
            setMinimumSize(minimum);
        if (maximumSize() != kUnlimited)
            setMaximumSize(kUnlimited);
    } else if (ManagedTopLevel(wanted)) {
        // Without a sizing border the window keeps the size it is given: the window manager
        // neither resizes nor maximises it. Before the geometry, which the window manager would
        // otherwise hold to the old size.
        const QSize size = PlacedRect(m_hwnd).size();
        if (!size.isEmpty() && (minimumSize() != size || maximumSize() != size)) {
            setMinimumSize(size);
            setMaximumSize(size);
        }
    }
    bool visible = (style & WS_VISIBLE) != 0;
    const bool captioned = (style & WS_CAPTION) == WS_CAPTION;
    // The window manager places a captioned window it maximises (a geometry asked for as well
    // would become the size it restores the window to).
    const bool managerPlaces = (style & WS_MAXIMIZE) && captioned;
    if (!(style & WS_MINIMIZE) && !managerPlaces) {
        QRect r = PlacedRect(m_hwnd);
        if (r.width() > 0 && r.height() > 0 && geometry() != r)
            setGeometry(r);
    }
    if (visible) {
        Qt::WindowStates state = (style & WS_MINIMIZE)                ? Qt::WindowMinimized
                                 : (style & WS_MAXIMIZE) && captioned ? Qt::WindowMaximized
                                                                      : Qt::WindowNoState;
        // A captioned window minimised from maximised stays maximised for the window manager,
        // which then brings it back maximised.
        WINDOWPLACEMENT placement{sizeof placement, 0, 0, {}, {}, {}};
        if ((style & WS_MINIMIZE) && captioned && GetWindowPlacement(m_hwnd, &placement) &&
            (placement.flags & WPF_RESTORETOMAXIMIZED))
            state |= Qt::WindowMaximized;
        // A top-level window about to come on the screen (shown, or back from minimised) shows
        // its own picture from the map on; so does a child window shown in a window that is on
        // the screen (the screen kept what it showed in its place, such as another window's
        // pictures, until the program drew it).
        const bool mapping = !(style & WS_CHILD) && !(state & Qt::WindowMinimized) &&
                             (!isVisible() || (windowStates() & Qt::WindowMinimized));
        if (mapping) {
            PrepareMap();
            m_mapping = true;
        } else if ((style & WS_CHILD) && !isVisible() && ShownInTopLevel(m_hwnd) &&
                   TopLevelOnScreen()) {
            PrepareMap();
        }
        if (windowStates() != state)
            setWindowStates(state);
        if (!isVisible()) {
            setVisible(true);
            InvalidateRect(m_hwnd, nullptr, TRUE);
        }
        // Activation is asked of the window manager only for a window on the screen: asking for
        // a window that is not on the screen (minimised, or iconified by the window manager
        // before its map reached us) would bring it back. A window still mapping asks once its
        // map has shown it (not every window manager focuses a new window, nor every type of
        // one); one iconified as it maps is never shown and never asks. Without a window manager
        // (the offscreen platform) nothing maps or iconifies a window, and the program's
        // activation is the only one there is.
        const bool wantsActivation =
            activate && !(style & (WS_CHILD | WS_MINIMIZE)) && !(ex & WS_EX_NOACTIVATE);
        if (wantsActivation && (isExposed() || !OnXServer()))
            requestActivate();
        else if (wantsActivation && m_mapping)
            m_activateWhenShown = true;
    } else if (isVisible()) {
        m_activateWhenShown = m_mapping = false;
        setVisible(false);
    }
    m_syncing = false;
}

// Paints the window and its shown child windows now and gives each one's picture to the X server,
// to be shown with the map (MapPicture.h). A child window that hosts a widget (a dialog's control,
// the browser once its view is there) is left to the widget, which draws itself.
void WindowPeer::PrepareMap() {
    if (!OnXServer() || (ExStyle(m_hwnd) & WS_EX_LAYERED))
        return;
    auto hostsWidget = [](const WindowPeer& peer) {
        const QList<QWindow*> inner = peer.findChildren<QWindow*>(Qt::FindDirectChildrenOnly);
        return !std::all_of(inner.begin(), inner.end(),
                            [](QWindow* w) { return dynamic_cast<WindowPeer*>(w) != nullptr; });
    };
    std::vector<WindowPeer*> peers;
    if (!(Style(m_hwnd) & WS_CHILD) || !hostsWidget(*this))
        peers.push_back(this);
    for (QWindow* child : findChildren<QWindow*>()) {
        auto* peer = dynamic_cast<WindowPeer*>(child);
        if (peer && ShownInTopLevel(peer->Hwnd()) && !hostsWidget(*peer))
            peers.push_back(peer);
    }
    for (WindowPeer* peer : peers) {
        InvalidateRect(peer->Hwnd(), nullptr, TRUE);
        UpdateWindow(peer->Hwnd());
        if (SetMapPicture(*peer, peer->Hwnd()))
            peer->m_mapPicture = true;
    }
}

// The top-level window this child window is in is shown and not minimised.
bool WindowPeer::TopLevelOnScreen() const {
    const QWindow* top = this;
    while (top->parent())
        top = top->parent();
    return top->isVisible() && !(top->windowStates() & Qt::WindowMinimized);
}

void WindowPeer::Present(const RECT& area) {
    QRect rect = QRect(QPoint(area.left, area.top), QPoint(area.right - 1, area.bottom - 1));
    Paint(rect, false);
}

void WindowPeer::PresentVideo() {
    Paint(QRect(), true);
}

// Shows `drawn` (an area of the backing store) and, when the window has a picture that the area
// touches or `video` asks for it, the picture over its destination. Only those areas are copied
// and flushed; the rest of the Qt backing store keeps what it showed.
void WindowPeer::Paint(QRect drawn, bool video) {
    if (!isExposed())
        return;
    const QSize size = this->size();
    if (size.isEmpty())
        return;
    const QRect all(QPoint(0, 0), size);
    if (m_store.size() != size) {
        m_store.resize(size);
        drawn = all; // a new store shows nothing yet
    }
    drawn &= all;
    auto target = FindVideoTarget(m_hwnd);
    QRect picture;
    if (target && target->HasPicture()) {
        const RECT d = target->LastDestination();
        picture = QRect(QPoint(d.left, d.top), QPoint(d.right - 1, d.bottom - 1));
        if (picture.isEmpty())
            picture = all;
        picture &= all;
        if (picture != m_shownPicture && !m_shownPicture.isEmpty())
            drawn |= m_shownPicture; // the old place shows the backing store again
        if (!video && picture == m_shownPicture && !drawn.intersects(picture))
            picture = QRect(); // the picture on screen is untouched
    } else if (!m_shownPicture.isEmpty()) {
        drawn |= m_shownPicture; // the picture went: its place shows the backing store again
        m_shownPicture = QRect();
    }
    QRegion region;
    if (!drawn.isEmpty())
        region += drawn;
    if (!picture.isEmpty())
        region += picture;
    if (region.isEmpty())
        return;
    m_store.beginPaint(region);
    QPaintDevice* device = m_store.paintDevice();
    QImage* image = device->devType() == QInternal::Image ? static_cast<QImage*>(device) : nullptr;
    const bool direct = image && image->depth() == 32 && image->size() == size;
    QImage staging;
    if (!direct) {
        staging = QImage(size, QImage::Format_ARGB32_Premultiplied);
        image = &staging;
    }
    if (!drawn.isEmpty())
        CopyBackingStore(*image, drawn);
    uint64_t drawnPresent = 0;
    if (!picture.isEmpty() && DrawVideo(*target, *image, picture, &drawnPresent)) {
        m_shownPicture = picture;
    }
    if (!direct) {
        QPainter painter(device);
        painter.setCompositionMode(QPainter::CompositionMode_Source);
        for (const QRect& r : region)
            painter.drawImage(r, staging, r);
    }
    m_store.endPaint();
    m_store.flush(region);
    // The picture is on the screen: a presenter waiting for it goes on.
    if (drawnPresent)
        target->MarkShown(drawnPresent);
}

void WindowPeer::CopyBackingStore(QImage& image, const QRect& area) {
    const bool keepAlpha = m_perPixelAlpha && image.hasAlphaChannel();
    ReadBackingStore(m_hwnd, [&](const BackingStoreBits& bits) {
        QRect r = area & QRect(0, 0, bits.Width, bits.Height) & image.rect();
        for (int y = r.top(); y <= r.bottom(); ++y) {
            auto* src = reinterpret_cast<const uint32_t*>(bits.Row(y)) + r.left();
            auto* dst = reinterpret_cast<uint32_t*>(image.scanLine(y)) + r.left();
            if (keepAlpha) {
                std::memcpy(dst, src, size_t(r.width()) * 4);
            } else {
                // GDI leaves alpha 0 in what it draws: on an opaque window every pixel shows.
                for (int x = 0; x < r.width(); ++x)
                    dst[x] = src[x] | 0xFF000000u;
            }
        }
    });
}

// The target's last whole picture, scaled into `where` straight from the target's buffer.
bool WindowPeer::DrawVideo(const VideoTarget& target, QImage& image, const QRect& where,
                           uint64_t* drawnPresent) {
    const RECT dest{where.left(), where.top(), where.right() + 1, where.bottom() + 1};
    return target.DrawScaled(image.bits(), image.bytesPerLine(), image.width(), image.height(),
                             dest, drawnPresent);
}

void WindowPeer::SetLayered(BYTE alpha, bool perPixelAlpha) {
    m_perPixelAlpha = perPixelAlpha;
    setOpacity(alpha / 255.0);
    RECT all{0, 0, width(), height()};
    Present(all);
}

void WindowPeer::SetCursorShape(Qt::CursorShape shape) {
    setCursor(QCursor(shape));
}

void WindowPeer::exposeEvent(QExposeEvent*) {
    if (!isExposed()) {
        m_grabbing = false;
        return;
    }
    // An open popup takes the pointer and the keys, so a press anywhere outside reaches it.
    if (IsPopup() && !m_grabbing && QGuiApplication::platformName() != QLatin1String("offscreen")) {
        setMouseGrabEnabled(true);
        setKeyboardGrabEnabled(true);
        m_grabbing = true;
    }
    RECT all{0, 0, width(), height()};
    Present(all);
    // The window shows its own picture now: the one given for its map goes.
    if (m_mapPicture) {
        ClearMapPicture(*this);
        m_mapPicture = false;
    }
    m_mapping = false;
    if (m_activateWhenShown) {
        m_activateWhenShown = false;
        // Not when the window manager has focused the new window itself, or iconified it as it
        // mapped: its expose can reach us after that, and asking would bring the window back.
        if (!(Style(m_hwnd) & WS_MINIMIZE) && !FocusedOrIconifiedByManager(*this))
            requestActivate();
    }
}

void WindowPeer::resizeEvent(QResizeEvent*) {
    ReportPlacement();
}

void WindowPeer::moveEvent(QMoveEvent*) {
    ReportPlacement();
}

// The display moved or sized the window (the user, or the window manager): tell ours.
void WindowPeer::ReportPlacement() {
    if (m_syncing || (Style(m_hwnd) & WS_MINIMIZE))
        return;
    QRect mine = PlacedRect(m_hwnd);
    QRect now = geometry();
    if (now == mine || now.isEmpty())
        return;
    QPoint origin = parent() ? parent()->mapToGlobal(now.topLeft()) : now.topLeft();
    ProcedureScope scope;
    DisplayPlaced(
        m_hwnd, RECT{origin.x(), origin.y(), origin.x() + now.width(), origin.y() + now.height()});
    RECT all{0, 0, now.width(), now.height()};
    Present(all);
}

void WindowPeer::OnStateChanged(Qt::WindowStates states) {
    if (m_syncing)
        return;
    DWORD style = Style(m_hwnd);
    ProcedureScope scope;
    if ((states & Qt::WindowMinimized) && !(style & WS_MINIMIZE))
        DisplayShowState(m_hwnd, SW_MINIMIZE);
    else if ((states & Qt::WindowMaximized) && !(style & WS_MAXIMIZE))
        DisplayShowState(m_hwnd, SW_MAXIMIZE);
    else if (!(states & (Qt::WindowMinimized | Qt::WindowMaximized)) &&
             (style & (WS_MINIMIZE | WS_MAXIMIZE)) && !MaximisedByGeometry(style))
        DisplayShowState(m_hwnd, SW_RESTORE);
}

HWND WindowPeer::MouseTarget(const QPoint& local, const QPoint& global, POINT* client) const {
    HWND capture = GetCapture();
    if (capture && capture != m_hwnd) {
        *client = POINT{global.x(), global.y()};
        ScreenToClient(capture, client);
        return capture;
    }
    *client = POINT{local.x(), local.y()};
    return m_hwnd;
}

bool WindowPeer::IsPopup() const {
    return (flags() & Qt::WindowType_Mask) == Qt::Popup;
}

void WindowPeer::mousePressEvent(QMouseEvent* e) {
    QPoint global = e->globalPosition().toPoint();
    NoteMouse(this, global);
    // A loop whose release never reached us is over.
    TakeLoopRelease(e->button());
    if (IsPopup() && !QRect(QPoint(0, 0), size()).contains(e->position().toPoint())) {
        // A press outside an open popup gives the focus back to its owner (which closes a
        // drop-down list); the press itself goes no further.
        HWND owner = GetParent(m_hwnd);
        if (owner && IsWindow(owner))
            SetActiveWindow(owner);
        else
            SetFocus(nullptr);
        return;
    }
    if (!EnabledChain(m_hwnd)) {
        MessageBeep(0);
        // A press on a window disabled by a modal dialog brings the dialog to the front.
        if (HWND top = TopLevelOf(m_hwnd); !IsWindowEnabled(top)) {
            ProcedureScope scope;
            DisplayActivated(top);
        }
        return;
    }
    SetKeyDown(ButtonVirtualKey(e->button()), true);
    SyncModifierKeys(e->modifiers());
    POINT client;
    HWND target = MouseTarget(e->position().toPoint(), global, &client);
    ProcedureScope scope;
    if (target == m_hwnd) {
        LRESULT hit = SendMessageW(m_hwnd, WM_NCHITTEST, 0, PointParam(global.x(), global.y()));
        SendMessageW(m_hwnd, WM_SETCURSOR, reinterpret_cast<WPARAM>(m_hwnd),
                     MAKELPARAM(static_cast<WORD>(hit), WM_LBUTTONDOWN));
        HWND top = TopLevelOf(m_hwnd);
        if (top != GetActiveWindow() && !(ExStyle(top) & WS_EX_NOACTIVATE))
            SetActiveWindow(top);
        if (hit != HTCLIENT) {
            // The frame of a frameless host: WM_NCLBUTTONDOWN starts the system move or resize
            // in DefWindowProc.
            if (e->button() == Qt::LeftButton)
                PostMessageW(m_hwnd, WM_NCLBUTTONDOWN, static_cast<WPARAM>(hit),
                             PointParam(global.x(), global.y()));
            return;
        }
    }
    ButtonAction action = ButtonAction::Down;
    ulong now = e->timestamp();
    int slop = GetSystemMetrics(SM_CXDOUBLECLK);
    if ((GetClassLongPtrW(target, GCL_STYLE) & CS_DBLCLKS) && e->button() == m_lastButton &&
        now - m_lastPressTime <= static_cast<ulong>(GetDoubleClickTime()) &&
        std::abs(global.x() - m_lastPress.x()) <= slop &&
        std::abs(global.y() - m_lastPress.y()) <= slop) {
        action = ButtonAction::DoubleClick;
        m_lastButton = Qt::NoButton;
    } else {
        m_lastButton = e->button();
        m_lastPress = global;
        m_lastPressTime = now;
    }
    WORD xButton = 0;
    UINT message = ButtonMessage(e->button(), action, &xButton);
    if (!message)
        return;
    WPARAM keys = MouseKeyFlags(e->buttons(), e->modifiers()) | (WPARAM(xButton) << 16);
    PostMessageW(target, message, keys, PointParam(client.x, client.y));
}

void WindowPeer::mouseDoubleClickEvent(QMouseEvent*) {
    // Double clicks are told apart in mousePressEvent by the class's CS_DBLCLKS.
}

void WindowPeer::mouseReleaseEvent(QMouseEvent* e) {
    QPoint global = e->globalPosition().toPoint();
    NoteMouse(this, global);
    SetKeyDown(ButtonVirtualKey(e->button()), false);
    // The release that ends the window manager's move or size belongs to that loop: a control
    // under the pointer would take it for a click.
    if (TakeLoopRelease(e->button()))
        return;
    if (!EnabledChain(m_hwnd) && GetCapture() != m_hwnd)
        return;
    POINT client;
    HWND target = MouseTarget(e->position().toPoint(), global, &client);
    WORD xButton = 0;
    UINT message = ButtonMessage(e->button(), ButtonAction::Up, &xButton);
    if (!message)
        return;
    WPARAM keys = MouseKeyFlags(e->buttons(), e->modifiers()) | (WPARAM(xButton) << 16);
    PostMessageW(target, message, keys, PointParam(client.x, client.y));
}

void WindowPeer::mouseMoveEvent(QMouseEvent* e) {
    QPoint global = e->globalPosition().toPoint();
    NoteMouse(this, global);
    if (!EnabledChain(m_hwnd) && GetCapture() != m_hwnd)
        return;
    POINT client;
    HWND target = MouseTarget(e->position().toPoint(), global, &client);
    if (target == m_hwnd) {
        ProcedureScope scope;
        LRESULT hit = SendMessageW(m_hwnd, WM_NCHITTEST, 0, PointParam(global.x(), global.y()));
        SendMessageW(m_hwnd, WM_SETCURSOR, reinterpret_cast<WPARAM>(m_hwnd),
                     MAKELPARAM(static_cast<WORD>(hit), WM_MOUSEMOVE));
    }
    if (DWORD hover = HoverTrackingTime(target); hover && target == m_hwnd) {
        m_hoverPoint = QPoint(client.x, client.y);
        m_hover.start(static_cast<int>(hover));
    }
    PostMessageW(target, WM_MOUSEMOVE, MouseKeyFlags(e->buttons(), e->modifiers()),
                 PointParam(client.x, client.y));
}

void WindowPeer::wheelEvent(QWheelEvent* e) {
    QPoint global = e->globalPosition().toPoint();
    NoteMouse(this, global);
    if (!EnabledChain(m_hwnd))
        return;
    // Qt's angle delta is in eighths of a degree: 120 per notch, as WHEEL_DELTA.
    QPoint delta = e->angleDelta();
    HWND target = GetCapture() ? GetCapture() : m_hwnd;
    WPARAM keys = MouseKeyFlags(e->buttons(), e->modifiers());
    LPARAM where = PointParam(global.x(), global.y());
    if (delta.y())
        PostMessageW(target, WM_MOUSEWHEEL,
                     keys | (WPARAM(static_cast<WORD>(static_cast<SHORT>(delta.y()))) << 16),
                     where);
    if (delta.x())
        PostMessageW(target, WM_MOUSEHWHEEL,
                     keys | (WPARAM(static_cast<WORD>(static_cast<SHORT>(-delta.x()))) << 16),
                     where);
}

HWND WindowPeer::KeyTarget() const {
    HWND focus = GetFocus();
    if (focus && TopLevelOf(focus) == TopLevelOf(m_hwnd))
        return focus;
    return m_hwnd;
}

void WindowPeer::Key(QKeyEvent* e, bool down) {
    if (!down && e->isAutoRepeat())
        return; // Windows repeats key downs only
    UINT vk = VirtualKeyOf(e->key(), e->modifiers() & Qt::KeypadModifier);
    HWND target = KeyTarget();
    if (!EnabledChain(target))
        return;
    bool wasDown = (GetKeyState(static_cast<int>(vk)) & 0x8000) != 0 || e->isAutoRepeat();
    SyncModifierKeys(e->modifiers());
    if (!vk) {
        // A key with no virtual key that typed text (another layout): the text alone.
        if (down)
            for (wchar_t c : ToWide(e->text()))
                PostMessageW(target, WM_CHAR, static_cast<WPARAM>(c), 1);
        return;
    }
    SetKeyDown(static_cast<int>(vk), down);
    bool alt = GetKeyState(VK_MENU) & 0x8000, ctrl = GetKeyState(VK_CONTROL) & 0x8000;
    bool shift = GetKeyState(VK_SHIFT) & 0x8000, caps = GetKeyState(VK_CAPITAL) & 1;
    if (vk == VK_MENU && down && !wasDown)
        m_altChord = false;
    else if (vk != VK_MENU && down && alt)
        m_altChord = true;
    KeyMessage m = MakeKeyMessage(vk, down, down && wasDown, alt, ctrl);
    if (vk == VK_MENU && !down && m_altChord)
        m.message = WM_KEYUP;
    std::wstring text = down ? TypedText(vk, e->text(), shift, ctrl, caps) : std::wstring();
    PostAndRecord(target, m.message, vk, m.lParam, text);
}

void WindowPeer::keyPressEvent(QKeyEvent* e) {
    Key(e, true);
}

void WindowPeer::keyReleaseEvent(QKeyEvent* e) {
    Key(e, false);
}

void WindowPeer::InputMethod(QInputMethodEvent* e) {
    HWND target = KeyTarget();
    for (wchar_t c : ToWide(e->commitString()))
        PostMessageW(target, WM_CHAR, static_cast<WPARAM>(c), 1);
    e->accept();
}

void WindowPeer::AnswerInputMethodQuery(QInputMethodQueryEvent* e) {
    HWND caretWindow = nullptr;
    RECT caret{};
    QRect cursor;
    if (GetCaretRect(&caretWindow, &caret)) {
        POINT a{caret.left, caret.top};
        MapWindowPoints(caretWindow, m_hwnd, &a, 1);
        cursor = QRect(a.x, a.y, caret.right - caret.left, caret.bottom - caret.top);
    }
    Qt::InputMethodQueries queries = e->queries();
    if (queries & Qt::ImEnabled)
        e->setValue(Qt::ImEnabled, true);
    if (queries & Qt::ImCursorRectangle)
        e->setValue(Qt::ImCursorRectangle, cursor);
    if (queries & Qt::ImHints)
        e->setValue(Qt::ImHints, int(Qt::ImhNone));
    e->accept();
}

bool WindowPeer::event(QEvent* e) {
    if (HandleDragEvent(m_hwnd, e))
        return true;
    switch (e->type()) {
    case QEvent::Leave:
        if (TakeMouseLeaveTracking(m_hwnd))
            PostMessageW(m_hwnd, WM_MOUSELEAVE, 0, 0);
        m_hover.stop();
        return true;
    case QEvent::InputMethod:
        InputMethod(static_cast<QInputMethodEvent*>(e));
        return true;
    case QEvent::InputMethodQuery:
        AnswerInputMethodQuery(static_cast<QInputMethodQueryEvent*>(e));
        return true;
    case QEvent::Close:
        // The window manager's close button: the window decides (DefWindowProc destroys it).
        e->ignore();
        PostMessageW(m_hwnd, WM_SYSCOMMAND, SC_CLOSE, 0);
        return true;
    default:
        return QWindow::event(e);
    }
}

} // namespace plat::qt
