// The frame's routing of raw input through a host: leave, hover and move in that order from one
// window to the next; capture keeps the moves and reports leaving and coming back; the
// non-client part of a window gets the NC variants (the wheel excepted); disabled windows get
// nothing and the arrow cursor.

#include "ui/host/host_support.h"

#include <platform/user_display.h>

namespace {

using namespace ZeDiruvu;
using hosttest::RecordingHost;

#ifndef WM_NCMOUSEHOVER
// For platform headers that lack it; it is the first value of the hover and leave range that
// RecBox records.
#define WM_NCMOUSEHOVER 0x02A0
#endif

struct Seen {
    UINT id;
    UINT message;
};

// One log shared by the boxes, so it keeps the order of messages between windows. It outlives a
// test, which is why SetUp clears it.
std::vector<Seen>& Log() {
    static std::vector<Seen> log;
    return log;
}

// Records the mouse messages it gets; its right 10 pixels are its non-client part.
class RecBox : public CDxWindow {
public:
    static LPCSTR GetTagName() { return "recbox"; }
    LPCSTR GetClassName() const override { return GetTagName(); }
    // For box 1, whose right edge is 100, x = 95 is non-client and x = 50 is client.
    BOOL IsNonClientPoint(POINT point) override { return point.x >= GetRect().right - 10; }
    // Logs first and then lets the base handle the message, so recording changes nothing in its
    // routing or capture.
    BOOL ProcessMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) override {
        // The ranges are the client mouse messages, their non-client variants, and hover and leave
        // of both kinds.
        bool mouse = (message >= 0x200 && message <= 0x20D) ||
                     (message >= 0xA0 && message <= 0xAD) || (message >= 0x2A0 && message <= 0x2A3);
        if (mouse)
            Log().push_back({GetID(), message});
        return CDxWindow::ProcessMessage(message, wParam, lParam, result);
    }
};

class FrameTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The factory must know the recbox tag before Create builds the layout.
        m_framework.managers.factories->RegisterFactory(CTplDxWindowFactory<RecBox>(), TRUE);
        m_host.layout = R"(<window width="300" height="200"><body>
            <recbox id="1" pos="0,0,100,100"/>
            <recbox id="2" pos="120,0,220,100"/>
            <recbox id="3" pos="0,120,100,180" state="16"/>
          </body></window>)";
        ASSERT_TRUE(m_host.Create(nullptr, L"frame", WS_POPUP, 0, 0, 0, 0, 0, nullptr));
        // Drops what was recorded while the window was created.
        Log().clear();
    }
    void Send(UINT message, int x, int y, WPARAM wParam = 0) {
        SendMessageW(m_host.m_hWnd, message, wParam, MAKELPARAM(x, y));
    }
    std::vector<UINT> Got(UINT id) {
        std::vector<UINT> out;
        for (const Seen& s : Log())
            if (s.id == id)
                out.push_back(s.message);
        return out;
    }
    // Returns pairs because they can be compared and Seen has no comparison of its own.
    std::vector<std::pair<UINT, UINT>> All() {
        std::vector<std::pair<UINT, UINT>> out;
        for (const Seen& s : Log())
            out.push_back({s.id, s.message});
        return out;
    }

    hosttest::Framework m_framework;
    RecordingHost m_host;
};

using Pairs = std::vector<std::pair<UINT, UINT>>;

TEST_F(FrameTest, LeaveHoverMoveInThatOrder) {
    Send(WM_MOUSEMOVE, 10, 10);
    EXPECT_EQ(All(), (Pairs{{1, WM_MOUSEHOVER}, {1, WM_MOUSEMOVE}}));
    Log().clear();
    Send(WM_MOUSEMOVE, 130, 10);
    EXPECT_EQ(All(), (Pairs{{1, WM_MOUSELEAVE}, {2, WM_MOUSEHOVER}, {2, WM_MOUSEMOVE}}));
    Log().clear();
    // Sent to the host window itself: the pointer has left it, so the frame has to tell the window
    // it remembered as hovered.
    SendMessageW(m_host.m_hWnd, WM_MOUSELEAVE, 0, 0);
    EXPECT_EQ(All(), (Pairs{{2, WM_MOUSELEAVE}}));
    EXPECT_EQ(m_host.GetHoverWindow(), 0);
}

TEST_F(FrameTest, CaptureKeepsMovesAndReportsLeavingAndReturning) {
    Send(WM_MOUSEMOVE, 10, 10);
    // Pressing the button is what captures the mouse; the test never asks for capture itself.
    Send(WM_LBUTTONDOWN, 10, 10, MK_LBUTTON);
    ASSERT_EQ(m_host.GetCapture(), m_host.FindChildById(1)->GetHandle());
    Log().clear();
    // x = 150 lies over box 2, but under capture box 1 gets both messages and box 2 no hover.
    Send(WM_MOUSEMOVE, 150, 10, MK_LBUTTON);
    EXPECT_EQ(All(), (Pairs{{1, WM_MOUSELEAVE}, {1, WM_MOUSEMOVE}}));
    Log().clear();
    Send(WM_MOUSEMOVE, 20, 20, MK_LBUTTON);
    EXPECT_EQ(All(), (Pairs{{1, WM_MOUSEHOVER}, {1, WM_MOUSEMOVE}}));
    Log().clear();
    // Also over box 2: the release still goes to box 1 and ends the capture.
    Send(WM_LBUTTONUP, 150, 10);
    EXPECT_EQ(All(), (Pairs{{1, WM_LBUTTONUP}}));
    EXPECT_EQ(m_host.GetCapture(), 0);
}

TEST_F(FrameTest, NonClientPartGetsTheNcVariantsButNotForTheWheel) {
    Send(WM_MOUSEMOVE, 10, 10);
    Log().clear();
    // Crossing from the client part into the border of the same box brings a non-client hover but
    // no client leave.
    Send(WM_MOUSEMOVE, 95, 10);
    EXPECT_EQ(All(), (Pairs{{1, WM_NCMOUSEHOVER}, {1, WM_NCMOUSEMOVE}}));
    Log().clear();
    Send(WM_LBUTTONDOWN, 95, 10, MK_LBUTTON);
    Send(WM_LBUTTONUP, 95, 10);
    EXPECT_EQ(All(), (Pairs{{1, WM_NCLBUTTONDOWN}, {1, WM_NCLBUTTONUP}}));
    Log().clear();
    // The wheel message carries screen coordinates, unlike the other mouse messages sent here.
    POINT screen{95, 10};
    ClientToScreen(m_host.m_hWnd, &screen);
    SendMessageW(m_host.m_hWnd, WM_MOUSEWHEEL, MAKEWPARAM(0, 120), MAKELPARAM(screen.x, screen.y));
    EXPECT_EQ(All(), (Pairs{{1, WM_MOUSEWHEEL}}));
    Log().clear();
    // The way back gives a non-client leave and then a plain move, with no new client hover.
    Send(WM_MOUSEMOVE, 50, 10);
    EXPECT_EQ(All(), (Pairs{{1, WM_NCMOUSELEAVE}, {1, WM_MOUSEMOVE}}));
}

TEST_F(FrameTest, DisabledWindowsGetNothingAndTheArrow) {
    // y = 130 lies in box 3, which its state disables. Neither a hover nor a press may reach it,
    // and the press must not capture.
    Send(WM_MOUSEMOVE, 10, 130);
    Send(WM_LBUTTONDOWN, 10, 130, MK_LBUTTON);
    Send(WM_LBUTTONUP, 10, 130);
    EXPECT_TRUE(Got(3).empty());
    EXPECT_EQ(m_host.GetCapture(), 0);
    // Cleared first, so the arrow found below must have been set by the routed message.
    SetCursor(nullptr);
    m_host.RouteMessage(WM_SETCURSOR, 0, MAKELPARAM(10, 130));
    // 32512 is the id of the standard arrow, IDC_ARROW.
    EXPECT_EQ(plat::CursorId(GetCursor()), 32512u);
}

} // namespace
