// Waiting for the window manager of a real-window test to map a window.
#pragma once

#include "platform/qt/qt_test_support.h"

#include <gtest/gtest.h>

namespace qttest {

// Waits until the window manager has mapped the window. A window mapped while the freshly
// started window manager was still settling may never be exposed: it is mapped again once.
inline void WaitExposed(const GuiWindow& w) {
    auto exposed = [&] { return w.qt() && w.qt()->isExposed(); };
    if (PumpUntil(exposed, 2500))
        return;
    ShowWindow(w.hwnd(), SW_HIDE);
    ShowWindow(w.hwnd(), SW_SHOWNA);
    ASSERT_TRUE(PumpUntil(exposed));
}

} // namespace qttest
