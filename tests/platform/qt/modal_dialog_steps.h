// Drives a modal dialog of ours (class "#32770") the way a user does: a call that opens one runs
// while the steps run in turn on the open dialog, the dialog's own loop running between two steps
// (so the keys that it handles itself, Enter and Esc, take effect before the next step).
#pragma once

#include "platform/qt/qt_test_support.h"

#include <QApplication>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <vector>

namespace qttest {

using DialogStep = std::function<void(HWND dialog)>;

// Runs `open` (which shows the dialog and returns when it ends) with `steps`; a dialog still open
// after the last step is closed as its close box does. A call that shows no dialog of ours fails
// the test and has its modal toolkit window closed.
template <typename Open>
auto WithModalDialog(const std::vector<DialogStep>& steps, Open open) -> decltype(open()) {
    QObject timers; // no step outlives the call
    size_t next = 0;
    int waits = 0;
    std::function<void()> tick = [&] {
        HWND dialog = FindWindowW(L"#32770", nullptr);
        if (!dialog || !IsWindowVisible(dialog)) {
            if (next > 0)
                return; // ended
            if (++waits < 200) {
                QTimer::singleShot(10, &timers, tick);
            } else if (QWidget* other = QApplication::activeModalWidget()) {
                ADD_FAILURE() << "no dialog of ours opened";
                other->close();
            }
            return;
        }
        if (next < steps.size()) {
            steps[next++](dialog);
            QTimer::singleShot(0, &timers, tick);
        } else {
            ++next;
            PostMessageW(dialog, WM_CLOSE, 0, 0);
        }
    };
    QTimer::singleShot(0, &timers, tick);
    return open();
}

} // namespace qttest
