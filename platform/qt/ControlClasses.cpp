// The standard control classes: one table from class name to the adapter that makes its widget,
// and one window procedure for all of them. The widget lives in the control window's Qt peer (a
// native child window of the dialog's peer), sized to the control's client area; Esc and Enter
// pressed in a widget come back to our queue as WM_KEYDOWN for the dialog's keyboard interface.

#include "ControlAdapter.h"
#include "QtPump.h"

#include <platform/qt_display.h>
#include <platform/text.h>

#include <QEvent>
#include <QKeyEvent>
#include <QPointer>
#include <QWindow>

#include <map>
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

// Esc and Enter typed in a widget: the dialog's keys, not the widget's.
class DialogKeys final : public QObject {
public:
    DialogKeys(HWND hwnd, bool multiline) : m_hwnd(hwnd), m_multiline(multiline) {}

protected:
    bool eventFilter(QObject*, QEvent* e) override {
        if (e->type() != QEvent::KeyPress)
            return false;
        const int key = static_cast<QKeyEvent*>(e)->key();
        UINT vk = 0;
        if (key == Qt::Key_Escape)
            vk = VK_ESCAPE;
        else if ((key == Qt::Key_Return || key == Qt::Key_Enter) && !m_multiline)
            vk = VK_RETURN;
        if (!vk)
            return false;
        PostMessageW(m_hwnd, WM_KEYDOWN, vk, 1);
        return true;
    }

private:
    const HWND m_hwnd;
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
            control.keys = std::make_unique<DialogKeys>(hwnd, multiline);
            QWidget* widget = control.adapter->Widget();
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
        QWidget* widget = control.adapter->Widget();
        widget->removeEventFilter(control.keys.get());
        for (QWidget* child : widget->findChildren<QWidget*>())
            child->removeEventFilter(control.keys.get());
        controls.erase(it); // Qt's widgets guard their signals against their own deletion
        return DefWindowProcW(hwnd, message, wParam, lParam);
    }
    case WM_SETFOCUS:
        control.adapter->Widget()->setFocus(Qt::OtherFocusReason);
        break;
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
