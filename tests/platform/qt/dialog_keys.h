// Keys typed into a modal dialog as the window system delivers them: to the window that has its
// focus, from inside the dialog's own loop (a Qt timer, where the window system's events come), one
// key after the other once the toolkit's focus has followed the dialog's.
#pragma once

#include "platform/qt/ControlAdapter.h"
#include "platform/qt/qt_test_support.h"

#include <platform/dialogs.h>

#include <QApplication>
#include <QGuiApplication>
#include <QTest>
#include <QTimer>

#include <functional>
#include <source_location>
#include <span>
#include <vector>

namespace qttest {

struct DialogKey {
    Qt::Key key;
    Qt::KeyboardModifiers modifiers = Qt::NoModifier;
};

// Where the keys go: the id of the control with the focus, when its widget has the window
// system's focus and the toolkit's; 0 otherwise (no control focused, or the keys go elsewhere).
inline int KeyboardControlId() {
    HWND focus = GetFocus();
    auto* adapter = plat::qt::AdapterOf(focus);
    if (!adapter)
        return 0;
    QWidget* widget = adapter->Widget();
    const bool hasKeys = widget->windowHandle() &&
                         widget->windowHandle() == QGuiApplication::focusWindow() &&
                         (widget->hasFocus() || widget->isAncestorOf(QApplication::focusWidget()));
    return hasKeys ? GetDlgCtrlID(focus) : 0;
}

// Presses a key as the window system would: to the window with its focus.
using KeyPress = std::function<void()>;
inline std::vector<KeyPress> QtKeys(const std::vector<DialogKey>& keys) {
    std::vector<KeyPress> presses;
    for (const DialogKey& key : keys)
        presses.push_back([key] {
            if (QWindow* focus = QGuiApplication::focusWindow())
                QTest::keyClick(focus, key.key, key.modifiers);
        });
    return presses;
}

// Keys for the next modal dialog: once it is up and its focus has settled, `look` is called with
// it; then each key is pressed and `look` called again once the focus has settled; then the dialog
// ends with `end`. A focus that does not settle is looked at as it is after a while (the test
// fails on it). Keys that reach the program later than the press returns (an outside tool's) are
// given `settleMs` first. Start it before the dialog's modal run and keep it until the run ends.
class DialogKeyScript {
public:
    DialogKeyScript(std::vector<KeyPress> keys, std::function<void(HWND)> look,
                    INT_PTR end = IDCANCEL, int settleMs = 0)
        : m_keys(std::move(keys)), m_look(std::move(look)), m_end(end), m_settleMs(settleMs) {}
    DialogKeyScript(const std::vector<DialogKey>& keys, std::function<void(HWND)> look,
                    INT_PTR end = IDCANCEL)
        : DialogKeyScript(QtKeys(keys), std::move(look), end) {}

    void Start() { Later(0); }

private:
    void Later(int ms) {
        QTimer::singleShot(ms, &m_context, [this] { Step(); });
    }
    void Step() {
        HWND dialog = GetActiveWindow();
        if ((!dialog || KeyboardControlId() == 0) && ++m_waits < 200) {
            Later(10);
            return;
        }
        m_waits = 0;
        m_look(dialog);
        if (m_next == m_keys.size()) {
            EndDialog(dialog, m_end);
            return;
        }
        m_keys[m_next++]();
        Later(m_settleMs);
    }

    const std::vector<KeyPress> m_keys;
    const std::function<void(HWND)> m_look;
    const INT_PTR m_end;
    const int m_settleMs;
    size_t m_next = 0;
    int m_waits = 0;
    QObject m_context; // timers die with the script
};

// A key, and the control that has the keys after it.
struct FocusStep {
    DialogKey key;
    int focus;
};

// Types the steps' keys into the modal dialog that `open` shows and returns from, and checks where
// the keys went: to `first` when the dialog opened, then after each key to its step's control; the
// dialog ends with IDCANCEL after the last. `look` is called with the dialog each time the focus is
// looked at, and the number of steps taken by then (0 when it opened). Failures name the caller.
inline void ExpectFocusWalk(std::span<const FocusStep> steps, int first,
                            const std::function<INT_PTR()>& open,
                            const std::function<void(HWND, size_t)>& look = {},
                            std::source_location caller = std::source_location::current()) {
    const testing::ScopedTrace trace(caller.file_name(), int(caller.line()), "the keys' walk");
    std::vector<DialogKey> keys;
    for (const FocusStep& step : steps)
        keys.push_back(step.key);
    std::vector<int> focus; // where the keys went, when it opened and after each step
    DialogKeyScript script(keys, [&](HWND dialog) {
        focus.push_back(KeyboardControlId());
        if (look)
            look(dialog, focus.size() - 1);
    });
    script.Start();
    EXPECT_EQ(open(), IDCANCEL);
    ASSERT_EQ(focus.size(), steps.size() + 1);
    EXPECT_EQ(focus[0], first) << "the first tab stop when it opens";
    for (size_t i = 0; i < steps.size(); ++i)
        EXPECT_EQ(focus[i + 1], steps[i].focus) << "step " << i;
}

} // namespace qttest
