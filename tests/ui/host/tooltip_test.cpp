// The host's tooltip on a manual clock: shown half a second after the mouse rests on a window
// with a "tip", 24 pixels below the cursor, hidden after five seconds, on leaving the tool or on
// a button press; moves inside the tool restart the wait; double-clicks leave it alone; no tip
// text, no tooltip; long texts wrap at 500 pixels.

#include "ui/host/host_support.h"

#include <platform/clock.h>

namespace {

using namespace ZeDiruvu;
using hosttest::RecordingHost;

const char kLayout[] = R"(<window width="300" height="200"><body>
    <div id="5" pos="10,10,110,60" tip="Hello there"/>
    <div id="6" pos="150,10,250,60"/>
    <div id="7" pos="10,100,110,150" tip="aaaa bbbb cccc dddd eeee ffff gggg hhhh iiii jjjj kkkk llll mmmm nnnn oooo pppp qqqq rrrr ssss tttt uuuu vvvv wwww xxxx yyyy zzzz aaaa bbbb cccc dddd eeee ffff gggg hhhh iiii jjjj kkkk llll mmmm nnnn oooo pppp qqqq rrrr ssss tttt uuuu vvvv wwww xxxx yyyy zzzz"/>
  </body></window>)";

class TooltipTest : public ::testing::Test {
protected:
    void SetUp() override {
        plat::SetClock(&m_clock);
        m_host.layout = kLayout;
        ASSERT_TRUE(m_host.Create(nullptr, L"tips", WS_POPUP, 0, 100, 100, 400, 300, nullptr));
        ShowWindow(m_host.m_hWnd, SW_SHOWNORMAL);
        Pump();
        ASSERT_TRUE(m_host.GetToolTip());
    }
    void TearDown() override {
        DestroyWindow(m_host.m_hWnd);
        Pump();
        plat::SetClock(nullptr);
    }
    // The application's loop: the host sees every message first. (Qt's own event processing
    // would drain the queue past PreTranslateMessage.)
    void Pump() {
        MSG msg;
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
            if (!m_host.PreTranslateMessage(&msg)) {
                TranslateMessage(&msg);
                DispatchMessageW(&msg);
            }
        }
    }
    void Post(UINT message, int x, int y, WPARAM keys = 0) {
        PostMessageW(m_host.m_hWnd, message, keys, MAKELPARAM(x, y));
        Pump();
    }
    void Wait(int ms) {
        m_clock.AdvanceMs(ms);
        Pump();
    }
    bool Shown() { return m_host.GetToolTip()->IsShown(); }

    plat::ManualClock m_clock;
    hosttest::Framework m_framework;
    RecordingHost m_host;
};

TEST_F(TooltipTest, ShownAfterTheDelayBelowTheCursorAndHiddenAfterFiveSeconds) {
    Post(WM_MOUSEMOVE, 20, 20); // loads the tool
    Post(WM_MOUSEMOVE, 22, 22); // starts the wait
    Wait(400);
    EXPECT_FALSE(Shown());
    Wait(150);
    ASSERT_TRUE(Shown());
    EXPECT_EQ(m_host.GetToolTip()->GetText(), CStringW(L"Hello there"));
    RECT tip;
    GetWindowRect(m_host.GetToolTip()->m_hWnd, &tip);
    POINT cursor{22, 22};
    ClientToScreen(m_host.m_hWnd, &cursor);
    EXPECT_EQ(tip.left, cursor.x);
    EXPECT_EQ(tip.top, cursor.y + 24);
    EXPECT_TRUE(GetWindowLongPtrW(m_host.GetToolTip()->m_hWnd, GWL_EXSTYLE) & WS_EX_NOACTIVATE);
    Wait(4900);
    EXPECT_TRUE(Shown());
    Wait(200);
    EXPECT_FALSE(Shown());
}

TEST_F(TooltipTest, MovesInsideTheToolRestartTheWait) {
    Post(WM_MOUSEMOVE, 20, 20);
    Post(WM_MOUSEMOVE, 22, 22);
    for (int i = 0; i < 3; ++i) {
        Wait(300);
        Post(WM_MOUSEMOVE, 24 + i, 22);
    }
    EXPECT_FALSE(Shown());
    Wait(550);
    EXPECT_TRUE(Shown());
}

TEST_F(TooltipTest, LeavingPressingHideDoubleClickDoesNot) {
    struct Case {
        const char* name;
        UINT message;
        int x, y;
        bool shownAfter;
    };
    const Case cases[] = {
        {"leave the tool", WM_MOUSEMOVE, 200, 30, false},
        {"press", WM_LBUTTONDOWN, 22, 22, false},
        {"right release", WM_RBUTTONUP, 22, 22, false},
        {"double-click", WM_LBUTTONDBLCLK, 22, 22, true},
    };
    for (const Case& c : cases) {
        Post(WM_MOUSEMOVE, 200, 150); // nowhere: hidden, no tool
        Post(WM_MOUSEMOVE, 20, 20);
        Post(WM_MOUSEMOVE, 22, 22);
        Wait(600);
        ASSERT_TRUE(Shown()) << c.name;
        Post(c.message, c.x, c.y);
        EXPECT_EQ(Shown(), c.shownAfter) << c.name;
    }
}

TEST_F(TooltipTest, NoTipTextNoTooltip) {
    Post(WM_MOUSEMOVE, 160, 20);
    Post(WM_MOUSEMOVE, 162, 22);
    Wait(6000);
    EXPECT_FALSE(Shown());
}

TEST_F(TooltipTest, LongTextWrapsAt500Pixels) {
    Post(WM_MOUSEMOVE, 20, 110);
    Post(WM_MOUSEMOVE, 22, 112);
    Wait(600);
    ASSERT_TRUE(Shown());
    RECT tip;
    GetWindowRect(m_host.GetToolTip()->m_hWnd, &tip);
    EXPECT_LE(tip.right - tip.left, 510);
    EXPECT_GT(tip.right - tip.left, 400);
    EXPECT_GT(tip.bottom - tip.top, 30); // more than one line
}

} // namespace
