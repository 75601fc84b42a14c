// A pane's video target on the real X server: the display counts the pane as on the screen only
// while the pane and every window above it are shown and mapped. A pane whose parent was never
// shown, that is hidden itself, or whose top-level window is minimised (by the program, by the
// window manager, or from the start) is not on the screen, so a presenter does not wait for its
// pictures; shown again, its pictures reach the screen.

#include "platform/qt/qt_test_support.h"
#include "platform/qt/xvfb_exposed.h"
#include "platform/qt/xvfb_session.h"

#include <platform/media/video_target.h>

#include <QWindow>

#include <functional>
#include <string>
#include <vector>

namespace {

using qttest::GuiWindow;
using qttest::Xdo;
using qttest::XvfbDisplay;

// What the window manager says of a top-level window's state: its WM_STATE property.
bool WindowManagerSaysIconic(const GuiWindow& w) {
    return XvfbDisplay::Run("xprop -id " + std::to_string(w.qt()->winId()) +
                            " WM_STATE | grep -q 'window state: Iconic'");
}

class XvfbVideoTarget : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(qttest::XvfbQtSession::Started()) << "Xvfb with openbox did not start";
    }
};

TEST_F(XvfbVideoTarget, APaneIsOnTheScreenOnlyWhileItAndTheWindowsAboveItAreShownAndMapped) {
    GuiWindow host(WS_OVERLAPPEDWINDOW, 0, RECT{80, 80, 480, 380}, RGB(60, 60, 60));
    GuiWindow pane(WS_CHILD | WS_VISIBLE, 0, RECT{10, 10, 210, 160}, RGB(0, 0, 0), host.hwnd());
    auto target = plat::VideoTargetFor(pane.hwnd());
    auto exposed = [&] { return host.qt() && host.qt()->isExposed(); };
    auto iconic = [&] { return IsIconic(host.hwnd()) != FALSE; };
    auto windowId = [&] { return std::to_string(host.qt()->winId()); };

    struct Step {
        const char* name;
        std::function<void()> act;
        bool onScreen;
    };
    const std::vector<Step> steps = {
        {"parent never shown", [] {}, false},
        {"parent shown",
         [&] {
             ShowWindow(host.hwnd(), SW_SHOWNORMAL);
             qttest::WaitExposed(host);
         },
         true},
        {"pane hidden", [&] { ShowWindow(pane.hwnd(), SW_HIDE); }, false},
        {"pane shown", [&] { ShowWindow(pane.hwnd(), SW_SHOW); }, true},
        {"minimised by the window manager",
         [&] {
             ASSERT_TRUE(Xdo("windowminimize " + windowId()));
             ASSERT_TRUE(qttest::PumpUntil(iconic));
         },
         false},
        {"restored by the window manager",
         [&] {
             ASSERT_TRUE(Xdo("windowactivate " + windowId()));
             ASSERT_TRUE(qttest::PumpUntil([&] { return !iconic() && exposed(); }));
         },
         true},
        {"minimised by the program",
         [&] {
             ShowWindow(host.hwnd(), SW_MINIMIZE);
             ASSERT_TRUE(qttest::PumpUntil([&] { return !exposed(); }));
         },
         false},
        {"restored by the program",
         [&] {
             ShowWindow(host.hwnd(), SW_RESTORE);
             ASSERT_TRUE(qttest::PumpUntil(exposed));
         },
         true},
        {"parent hidden", [&] { ShowWindow(host.hwnd(), SW_HIDE); }, false},
        {"shown minimised",
         [&] {
             ShowWindow(host.hwnd(), SW_SHOWMINIMIZED);
             // The window manager keeps it iconic: it is not mapped.
             ASSERT_TRUE(qttest::PumpUntil([&] { return WindowManagerSaysIconic(host); }));
         },
         false},
        {"then restored by the window manager",
         [&] {
             ASSERT_TRUE(Xdo("windowactivate " + windowId()));
             ASSERT_TRUE(qttest::PumpUntil([&] { return !iconic() && exposed(); }));
         },
         true},
    };
    std::vector<uint8_t> picture(size_t(16) * 16 * 3, 0x80);
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        step.act();
        if (HasFatalFailure())
            return;
        qttest::PumpPending();
        EXPECT_EQ(target->ShownByDisplay(), step.onScreen);
        ASSERT_TRUE(target->PresentBgr(picture.data(), 16, 16, RECT{}));
        const uint64_t present = target->PresentCount();
        if (step.onScreen) {
            // The picture reaches the screen.
            EXPECT_TRUE(qttest::PumpUntil([&] { return target->ShownCount() >= present; }));
        } else {
            // A presenter that must not run ahead of the screen does not wait for it.
            EXPECT_TRUE(target->WaitShown(present, 0));
        }
    }
    plat::RemoveVideoTarget(pane.hwnd());
}

} // namespace
