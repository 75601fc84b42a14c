// The standard control classes: one table from class name to the adapter that makes its widget,
// and one window procedure for all of them. The widget lives in the control window's Qt peer (a
// native child window of the dialog's peer), sized to the control's client area; Esc, Enter and
// Tab pressed in a widget come back to our queue as WM_KEYDOWN for the dialog's keyboard
// interface; keys typed after one of them, before the dialog took it, wait their turn in our queue
// and go to the control that has the focus then. The toolkit's keyboard focus follows ours: the
// focused control's widget gets it while its dialog is active, and a widget the user clicks into
// makes its control the focus.

#include "ControlAdapter.h"
#include "QtBackend.h"
#include "QtPump.h"

#include <platform/qt_display.h>
#include <platform/text.h>

#include <QApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QPointer>
#include <QTimer>
#include <QWindow>

#include <deque>
#include <map>
#include <memory>
#include <vector>

namespace plat::qt {
namespace {

using Factory = std::unique_ptr<ControlAdapter> (*)(HWND, DWORD);

struct ControlClass {
    const wchar_t* name;
    Factory make;
};
constexpr ControlClass kClasses[] = {
    {L"Static", MakeStatic},
    {L"Button", MakeButton},
    {L"Edit", MakeEdit},
    {L"ComboBox", MakeComboBox},
    {L"SysListView32", MakeListView},
    {L"msctls_progress32", MakeProgress},
    {L"SysDateTimePick32", MakeDateTime},
    {L"SysTreeView32", MakeFolderTree},
};

// How long the window system is given to move its focus to a widget's window before it is asked
// again.
constexpr int kFocusRetryMs = 30;

// Keys typed ahead: a key pressed in a widget while a dialog key posted before it waits in our
// queue waits there too, behind it (a private message to the control for each, in order), and is
// handed to the focused control's widget when its turn comes, as the window system hands a key to
// the focus of the time it is taken. GUI thread only.
constexpr UINT kTypedAheadKey = 0x03FE;

struct TypedAhead {
    WPARAM turn;
    HWND hwnd;                      // the control whose message gives the turn
    std::unique_ptr<QKeyEvent> key; // null: a dialog key's turn
};

std::deque<TypedAhead>& TypedAheadKeys() {
    static std::deque<TypedAhead> keys;
    return keys;
}

WPARAM g_lastTurn = 0;
bool g_handingOver = false;

// Queues a turn behind what `hwnd`'s queue holds, with the key to hand over then (or none).
void QueueTurn(HWND hwnd, std::unique_ptr<QKeyEvent> key) {
    TypedAheadKeys().push_back(TypedAhead{++g_lastTurn, hwnd, std::move(key)});
    PostMessageW(hwnd, kTypedAheadKey, g_lastTurn, 0);
}

// The widget that takes keys for a control: the one of its widgets that has the toolkit's focus.
QWidget* KeyWidget(QWidget* widget) {
    QWidget* focus = QApplication::focusWidget();
    return focus && (focus == widget || widget->isAncestorOf(focus)) ? focus : widget;
}

// Esc, Enter and Tab typed in a widget: the dialog's keys, not the widget's. A click into a widget
// that takes the focus by clicks gives its control our focus, as on Windows.
class DialogKeys final : public QObject {
public:
    DialogKeys(HWND hwnd, QWidget* widget, bool multiline)
        : m_hwnd(hwnd), m_widget(widget), m_multiline(multiline) {}

protected:
    bool eventFilter(QObject*, QEvent* e) override {
        if (e->type() == QEvent::MouseButtonPress) {
            // Anywhere in the control (a list's rows are a part of it that takes no focus).
            if ((m_widget->focusPolicy() & Qt::ClickFocus) && GetFocus() != m_hwnd) {
                ProcedureScope scope;
                SetFocus(m_hwnd);
            }
            return false;
        }
        if (e->type() != QEvent::KeyPress || g_handingOver)
            return false;
        const auto* keyEvent = static_cast<QKeyEvent*>(e);
        const int key = keyEvent->key();
        const Qt::KeyboardModifiers modifiers = keyEvent->modifiers();
        UINT vk = 0;
        if (key == Qt::Key_Escape)
            vk = VK_ESCAPE;
        else if ((key == Qt::Key_Return || key == Qt::Key_Enter) && !m_multiline)
            vk = VK_RETURN;
        else if ((key == Qt::Key_Tab || key == Qt::Key_Backtab) &&
                 !(modifiers & Qt::ControlModifier))
            vk = VK_TAB;
        if (!vk) {
            if (TypedAheadKeys().empty())
                return false;
            QueueTurn(m_hwnd, std::unique_ptr<QKeyEvent>(keyEvent->clone()));
            return true;
        }
        // The dialog reads Shift for Tab from the key state, as it was when the key came.
        SetKeyDown(VK_SHIFT, key == Qt::Key_Backtab || (modifiers & Qt::ShiftModifier));
        SetKeyDown(VK_CONTROL, modifiers & Qt::ControlModifier);
        PostMessageW(m_hwnd, WM_KEYDOWN, vk, 1);
        QueueTurn(m_hwnd, nullptr);
        return true;
    }

private:
    const HWND m_hwnd;
    QWidget* const m_widget;
    const bool m_multiline;
};

struct Control {
    std::unique_ptr<ControlAdapter> adapter;
    std::unique_ptr<DialogKeys> keys;
    bool hosted = false;
};

std::map<HWND, Control>& Controls() {
    static std::map<HWND, Control> controls; // GUI thread only
    return controls;
}

// A turn has come: the key typed ahead goes to the widget of the control with the focus now (the
// one it was typed in when the focus is not on a control). Turns whose messages went with their
// window are over too.
void TakeTurn(HWND hwnd, WPARAM turn) {
    auto& keys = TypedAheadKeys();
    std::unique_ptr<QKeyEvent> key;
    while (!keys.empty() && keys.front().turn <= turn) {
        if (keys.front().turn == turn)
            key = std::move(keys.front().key);
        keys.pop_front();
    }
    if (!key)
        return;
    auto it = Controls().find(GetFocus());
    if (it == Controls().end())
        it = Controls().find(hwnd);
    QWidget* widget = KeyWidget(it->second.adapter->Widget());
    g_handingOver = true;
    QApplication::sendEvent(widget, key.get());
    g_handingOver = false;
}

// Puts the widget into the control's peer once the peer exists, and keeps its size.
void Host(HWND hwnd, Control& control) {
    QWidget* widget = control.adapter->Widget();
    if (!control.hosted) {
        QWindow* peer = QtWindowOf(hwnd);
        if (!peer)
            return;
        // The peers get their native windows first, the top-level one before its children:
        // reparenting into a peer that has none makes Qt create the peer's window twice under
        // xcb (once more while its parent shows its children), and the first one outlives the
        // peer and takes its events.
        QWindow* top = peer;
        while (top->parent())
            top = top->parent();
        top->create();
        peer->create();
        widget->setAttribute(Qt::WA_NativeWindow);
        widget->winId();
        widget->windowHandle()->setParent(peer);
        control.hosted = true;
    }
    RECT r{};
    GetClientRect(hwnd, &r);
    widget->setGeometry(0, 0, r.right - r.left, r.bottom - r.top);
    widget->setEnabled(IsWindowEnabled(hwnd));
    // Shown with the control's own style: the peers above it show and hide the dialog.
    widget->setVisible(GetWindowLongPtrW(hwnd, GWL_STYLE) & WS_VISIBLE);
}

void Unhost(Control& control) {
    QWidget* widget = control.adapter->Widget();
    widget->hide();
    if (control.hosted && widget->windowHandle())
        widget->windowHandle()->setParent(nullptr);
    control.hosted = false;
}

// Gives the control's widget the toolkit's focus, and its window the window system's when the
// control's dialog has it (keys go to the window system's focus window). The window system may
// pass over the request (X does, when the window manager has just focused the dialog with a later
// time than ours): it is made again a few times, shortly after, until the focus is there.
void FocusWidget(HWND hwnd, Control& control, int tries = 10) {
    QWidget* widget = control.adapter->Widget();
    widget->setFocus(Qt::OtherFocusReason);
    QWindow* top = QtWindowOf(TopLevelOf(hwnd));
    QWindow* focus = QGuiApplication::focusWindow();
    QWindow* own = widget->windowHandle();
    if (!control.hosted || !top || !focus || !own || own == focus ||
        (focus != top && !top->isAncestorOf(focus)))
        return;
    own->requestActivate();
    if (tries > 1)
        QTimer::singleShot(kFocusRetryMs, own, [hwnd, tries] {
            if (auto it = Controls().find(hwnd); it != Controls().end() && GetFocus() == hwnd)
                FocusWidget(hwnd, it->second, tries - 1);
        });
}

LRESULT CALLBACK ControlProcedure(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    auto& controls = Controls();
    if (message == WM_CREATE) {
        const auto* cs = reinterpret_cast<const CREATESTRUCTW*>(lParam);
        for (const auto& c : kClasses) {
            if (CompareNoCase(c.name, cs->lpszClass) != 0)
                continue;
            Control control;
            control.adapter = c.make(hwnd, static_cast<DWORD>(cs->style));
            if (!control.adapter)
                return -1;
            const bool multiline =
                (cs->style & ES_MULTILINE) && CompareNoCase(c.name, L"Edit") == 0;
            QWidget* widget = control.adapter->Widget();
            control.keys = std::make_unique<DialogKeys>(hwnd, widget, multiline);
            widget->installEventFilter(control.keys.get());
            for (QWidget* child : widget->findChildren<QWidget*>())
                child->installEventFilter(control.keys.get());
            if (cs->lpszName)
                control.adapter->SetText(cs->lpszName);
            controls[hwnd] = std::move(control);
            return DefWindowProcW(hwnd, message, wParam, lParam);
        }
        return -1;
    }
    auto it = controls.find(hwnd);
    if (it == controls.end())
        return DefWindowProcW(hwnd, message, wParam, lParam);
    Control& control = it->second;
    switch (message) {
    case WM_DESTROY:
        Unhost(control);
        break;
    case WM_NCDESTROY: {
        // Its turns' messages go with the window (a dialog that ended on its Enter): keys typed
        // after them must not wait for turns that never come.
        std::erase_if(TypedAheadKeys(), [hwnd](const TypedAhead& t) { return t.hwnd == hwnd; });
        QWidget* widget = control.adapter->Widget();
        widget->removeEventFilter(control.keys.get());
        for (QWidget* child : widget->findChildren<QWidget*>())
            child->removeEventFilter(control.keys.get());
        controls.erase(it); // Qt's widgets guard their signals against their own deletion
        return DefWindowProcW(hwnd, message, wParam, lParam);
    }
    case WM_SETFOCUS:
        FocusWidget(hwnd, control);
        break;
    case kTypedAheadKey:
        TakeTurn(hwnd, wParam);
        return 0;
    case WM_SIZE:
    case WM_SHOWWINDOW:
    case WM_WINDOWPOSCHANGED:
    case WM_ENABLE:
        break;
    default:
        if (LRESULT result = 0;
            HandleControlMessage(*control.adapter, message, wParam, lParam, &result)) {
            Host(hwnd, control);
            return result;
        }
    }
    const LRESULT result = DefWindowProcW(hwnd, message, wParam, lParam);
    if (message != WM_DESTROY && controls.count(hwnd))
        Host(hwnd, controls[hwnd]);
    return result;
}

} // namespace

bool IsAutoRadio(HWND hwnd) {
    return Controls().count(hwnd) &&
           (GetWindowLongPtrW(hwnd, GWL_STYLE) & BS_TYPEMASK) == BS_AUTORADIOBUTTON;
}

void UncheckGroupRadios(HWND hwnd) {
    // Handles grow with creation, so the map's order is the dialog's order: a group runs from a
    // WS_GROUP control to the next one.
    const HWND parent = GetParent(hwnd);
    std::vector<HWND> group;
    bool mine = false;
    for (auto& [other, control] : Controls()) {
        if (GetParent(other) != parent)
            continue;
        if (GetWindowLongPtrW(other, GWL_STYLE) & WS_GROUP) {
            if (mine)
                break;
            group.clear();
        }
        mine = mine || other == hwnd;
        group.push_back(other);
    }
    for (HWND other : group) {
        if (other != hwnd && IsAutoRadio(other))
            AdapterOf(other)->SetCheck(BST_UNCHECKED);
    }
}

void FocusControlWidget(HWND hwnd) {
    if (auto it = Controls().find(hwnd); it != Controls().end())
        FocusWidget(hwnd, it->second);
}

void FollowFocusWindow(QWindow* window) {
    for (auto& [hwnd, control] : Controls()) {
        QWidget* widget = control.adapter->Widget();
        if (!window || widget->windowHandle() != window)
            continue;
        if (hwnd == GetFocus()) {
            if (QApplication::activeWindow() != widget)
                QApplication::setActiveWindow(widget);
            // The widget is a window of its own, in which the toolkit saw no Tab: its focus is
            // shown as the keyboard's (a frame), as the dialog's focus is.
            widget->setAttribute(Qt::WA_KeyboardFocusChange);
            widget->update();
            return;
        }
        break; // a widget the window system activated by itself: the focus stays ours
    }
    FocusControlWidget(GetFocus());
}

ControlAdapter* AdapterOf(HWND hwnd) {
    auto it = Controls().find(hwnd);
    return it == Controls().end() ? nullptr : it->second.adapter.get();
}

void ControlAdapter::Command(int code) const {
    ProcedureScope scope;
    SendMessageW(GetParent(m_hwnd), WM_COMMAND,
                 MAKEWPARAM(static_cast<WORD>(GetDlgCtrlID(m_hwnd)), static_cast<WORD>(code)),
                 reinterpret_cast<LPARAM>(m_hwnd));
}

LRESULT ControlAdapter::Notify(NMHDR* header) const {
    ProcedureScope scope;
    header->hwndFrom = m_hwnd;
    header->idFrom = static_cast<UINT_PTR>(GetDlgCtrlID(m_hwnd));
    return SendMessageW(GetParent(m_hwnd), WM_NOTIFY, header->idFrom,
                        reinterpret_cast<LPARAM>(header));
}

void RegisterStandardControls() {
    static const bool done = [] {
        for (const auto& c : kClasses) {
            WNDCLASSW wc{};
            wc.style = CS_DBLCLKS;
            wc.lpfnWndProc = ControlProcedure;
            wc.hInstance = GetModuleHandleW(nullptr);
            wc.lpszClassName = c.name;
            RegisterClassW(&wc);
        }
        return true;
    }();
    (void)done;
}

QString ToQt(const std::wstring& text) {
    return QString::fromStdWString(text);
}

std::wstring FromQt(const QString& text) {
    return text.toStdWString();
}

} // namespace plat::qt
