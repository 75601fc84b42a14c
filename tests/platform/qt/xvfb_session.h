// The X session of a real-window test program: a private Xvfb with openbox, and our Qt display
// on it (xcb), started once before the first test and stopped after the last. Starting must not
// fail quietly: each test asserts XvfbQtSession::Started() in its set-up (not in a helper, whose
// assertion would end only the helper) and fails, not skips, without it.
#pragma once

#include "platform/qt/qt_test_support.h"
#include "platform/qt/xvfb_display.h"

#include <platform/qt_display.h>

#include <gtest/gtest.h>

#include <cstdlib>

namespace qttest {

class XvfbQtSession : public ::testing::Environment {
public:
    static bool Started() { return s_started; }

    void SetUp() override {
        s_display = new XvfbDisplay;
        if (!s_display->Start())
            return;
        setenv("QT_QPA_PLATFORM", "xcb", 1);
        EnsureDisplay("xcb");
        s_started = plat::QtDisplayRunning();
    }
    void TearDown() override {
        plat::StopQtDisplay();
        delete s_display;
        s_display = nullptr;
    }

private:
    static inline XvfbDisplay* s_display = nullptr;
    static inline bool s_started = false;
};

// One session per test program, however many of its source files include this.
inline const auto* const kXvfbQtSession = ::testing::AddGlobalTestEnvironment(new XvfbQtSession);

} // namespace qttest
