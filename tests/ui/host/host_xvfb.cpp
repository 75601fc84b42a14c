// A host from a layout as a real window under Xvfb with openbox: the screen shows the painted
// tree at chosen pixels; a drag in the right sizing margin resizes the frameless window; the
// minimum size reaches the window manager and holds; a tool window and an application window
// get their window types; Alt+F4 closes the host; the tooltip popup is kept above and never
// takes the focus.

#include "platform/qt/xvfb_session.h"
#include "support/ScreenPath.h"
#include "ui/host/host_support.h"

#include <QImage>

#include <array>
#include <cstdio>
#include <filesystem>
#include <memory>

namespace {

using namespace ZeDiruvu;
using hosttest::RecordingHost;
using qttest::Settle;
using qttest::Xdo;
using qttest::XvfbDisplay;

// Returns what the command writes to standard output, or an empty string if it could not be
// started or wrote nothing. The timeout ends a hanging command after 30 seconds and kills it 5
// seconds later, so a stuck tool cannot hold up the tests.
std::string Output(const std::string& command) {
    std::string out;
    // The deleter closes the pipe on the way out and is not called for a null pipe.
    std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(("timeout -k 5 30 " + command).c_str(), "r"),
                                               pclose);
    if (!pipe)
        return out;
    std::array<char, 512> buffer;
    while (fgets(buffer.data(), buffer.size(), pipe.get()))
        out += buffer.data();
    return out;
}

// Allows a difference of 8 in each channel, so a wanted red of 200 accepts 192 to 208.
bool Near(QColor c, COLORREF want) {
    return std::abs(c.red() - GetRValue(want)) <= 8 && std::abs(c.green() - GetGValue(want)) <= 8 &&
           std::abs(c.blue() - GetBValue(want)) <= 8;
}

// Takes new screenshots until the pixel at (x, y) has the wanted colour, since the screen may lag
// behind the painting. When the time runs out it returns the last one anyway, or a null image if
// none could be loaded, so callers have to check the result again.
QImage ScreenshotShowing(const std::string& name, int x, int y, COLORREF want) {
    std::string path = testsupport::ScreenPath(name);
    QImage shot;
    qttest::PumpUntil([&] {
        if (!XvfbDisplay::Run("import -window root " + path))
            return false;
        shot = QImage(QString::fromStdString(path));
        return !shot.isNull() && Near(shot.pixelColor(x, y), want);
    });
    return shot;
}

void WaitExposed(HWND hwnd) {
    auto exposed = [&] { return plat::QtWindowOf(hwnd) && plat::QtWindowOf(hwnd)->isExposed(); };
    // If the window is not exposed within the short first wait, it is hidden and shown once more,
    // and the second wait decides. SW_SHOWNA shows it without activating it.
    if (qttest::PumpUntil(exposed, 2500))
        return;
    ShowWindow(hwnd, SW_HIDE);
    ShowWindow(hwnd, SW_SHOWNA);
    ASSERT_TRUE(qttest::PumpUntil(exposed));
}

// Tests depend on these values: the 6 pixel margins are where the drag starts, minsize is what the
// window manager must report, and the colours are what the screenshot is compared with.
const char kLayout[] =
    R"(<window width="300" height="200" resize="1" ncRect="6,6,6,6" minsize="250,150">
  <body crbg="303030">
    <div id="5" pos="10,10,110,60" crbg="c81e3c" tip="A tip"/>
    <div id="6" pos="150,10,250,60" crbg="0ab428"/>
  </body>
</window>)";

class HostXvfbTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(qttest::XvfbQtSession::Started()) << "Xvfb with openbox did not start";
        // Has to come before Create, which loads the layout through OnCreated.
        m_host.layout = kLayout;
        // Taken as edges, 100,120 to 400,320 is 300 by 200, the same size as the layout asks for.
        ASSERT_TRUE(m_host.Create(nullptr, L"host", WS_POPUP, 0, 100, 120, 400, 320, nullptr));
        ShowWindow(m_host.m_hWnd, SW_SHOWNORMAL);
        WaitExposed(m_host.m_hWnd);
        Settle();
    }
    void TearDown() override {
        // The Alt+F4 test has already closed its window by now.
        if (IsWindow(m_host.m_hWnd))
            DestroyWindow(m_host.m_hWnd);
        Settle(100);
    }

    hosttest::Framework m_framework;
    // Declared after m_framework, so it is destroyed first, while the managers still exist.
    RecordingHost m_host;
};

TEST_F(HostXvfbTest, ScreenShowsThePaintedTree) {
    RECT window;
    GetWindowRect(m_host.m_hWnd, &window);
    int x = window.left, y = window.top;
    // The screenshot covers the whole root window, so the window's origin is added to each point
    // of the layout.
    QImage shot = ScreenshotShowing("host-xvfb.png", x + 20, y + 20, RGB(0xc8, 0x1e, 0x3c));
    ASSERT_FALSE(shot.isNull());
    EXPECT_TRUE(Near(shot.pixelColor(x + 20, y + 20), RGB(0xc8, 0x1e, 0x3c)));
    EXPECT_TRUE(Near(shot.pixelColor(x + 200, y + 30), RGB(0x0a, 0xb4, 0x28)));
    EXPECT_TRUE(Near(shot.pixelColor(x + 150, y + 150), RGB(0x30, 0x30, 0x30)));
    shot.copy(x - 10, y - 10, 320, 220)
        .save(QString::fromStdString(testsupport::ScreenPath("host-xvfb-crop.png")));
}

TEST_F(HostXvfbTest, RightMarginResizesTheWindow) {
    RECT before;
    GetWindowRect(m_host.m_hWnd, &before);
    // Three pixels inside the right edge lies within the 6 pixel margin, and half the height keeps
    // clear of the corners, so the drag changes the width alone.
    int x = before.right - 3, y = (before.top + before.bottom) / 2;
    ASSERT_TRUE(Xdo("mousemove " + std::to_string(x) + " " + std::to_string(y)));
    Settle(200);
    ASSERT_TRUE(Xdo("mousedown 1"));
    Settle(200);
    // The drag goes in two steps with pauses, so that the motion is seen as a drag and not as one
    // jump.
    Xdo("mousemove " + std::to_string(x + 30) + " " + std::to_string(y));
    Settle(200);
    Xdo("mousemove " + std::to_string(x + 60) + " " + std::to_string(y));
    Settle(200);
    Xdo("mouseup 1");
    RECT after{};
    qttest::PumpUntil([&] {
        GetWindowRect(m_host.m_hWnd, &after);
        // The pointer travels 60 pixels, and 40 are asked for: a window 300 wide must reach at
        // least 340. The size arrives from the window manager later, hence the polling.
        return after.right - after.left >= (before.right - before.left) + 40;
    });
    EXPECT_GE(after.right - after.left, (before.right - before.left) + 40);
    RECT root;
    m_host.GetHostRect(&root);
    // The tree must have been laid out again to the new width, not just the real window resized.
    EXPECT_EQ(root.right, after.right - after.left);
}

TEST_F(HostXvfbTest, TooltipIsAboveAndTakesNoFocus) {
    CDxTipCtrl* tip = m_host.GetToolTip();
    ASSERT_TRUE(tip);
    tip->SetToolInfo(10, 10, 110, 60, L"A tip", TRUE);
    SetWindowPos(tip->m_hWnd, nullptr, 130, 200, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    // The timer handlers are called directly instead of waiting for the timers: TIMER_WAIT brings
    // the tip up, and TIMER_SHOW further down takes it away.
    tip->OnTimer(CDxTipCtrl::TIMER_WAIT);
    QWindow* qt = plat::QtWindowOf(tip->m_hWnd);
    ASSERT_TRUE(qt);
    ASSERT_TRUE(qttest::PumpUntil([&] { return qt->isExposed(); }));
    Settle();
    std::string id = std::to_string(qt->winId());
    std::string props = Output("xprop -id " + id + " _NET_WM_STATE _NET_WM_WINDOW_TYPE");
    EXPECT_NE(props.find("_NET_WM_STATE_ABOVE"), std::string::npos) << props;
    EXPECT_NE(props.find("TOOLTIP"), std::string::npos) << props;
    std::string focus = Output("xdotool getwindowfocus");
    // std::stoul throws on an empty string, so no output counts as window 0.
    EXPECT_NE(std::stoul(focus.empty() ? "0" : focus), qt->winId());
    tip->OnTimer(CDxTipCtrl::TIMER_SHOW);
    EXPECT_FALSE(tip->IsShown());
}

TEST_F(HostXvfbTest, MinimumSizeHolds) {
    QWindow* qt = plat::QtWindowOf(m_host.m_hWnd);
    ASSERT_TRUE(qt);
    const std::string id = std::to_string(qt->winId());
    std::string hints;
    // The hints reach the window manager some time after the window is shown, so they are read
    // until the minimum appears in the wording of xprop.
    qttest::PumpUntil([&] {
        hints = Output("xprop -id " + id + " WM_NORMAL_HINTS");
        return hints.find("minimum size: 250 by 150") != std::string::npos;
    });
    EXPECT_NE(hints.find("minimum size: 250 by 150"), std::string::npos) << hints;
    // 120 by 90 is below the minimum in both directions. There is no change to wait for when the
    // limit holds, so a fixed pause follows.
    ASSERT_TRUE(Xdo("windowsize " + id + " 120 90"));
    Settle(500);
    RECT after;
    GetWindowRect(m_host.m_hWnd, &after);
    EXPECT_GE(after.right - after.left, 250);
    EXPECT_GE(after.bottom - after.top, 150);
}

TEST_F(HostXvfbTest, ToolWindowAndApplicationWindowTypes) {
    struct Case {
        const char* layout;
        const char* type;
    };
    const Case cases[] = {
        {R"(<window width="120" height="80" toolwindow="1"><body crbg="203040"/></window>)",
         "_NET_WM_WINDOW_TYPE_UTILITY"},
        {R"(<window width="120" height="80" appwin="1"><body crbg="203040"/></window>)",
         "_NET_WM_WINDOW_TYPE_NORMAL"},
    };
    // Each window is destroyed before the next is made. The type is read from the X server, so it
    // shows what the window manager is told and not just the style bits.
    for (const Case& c : cases) {
        RecordingHost host;
        host.layout = c.layout;
        ASSERT_TRUE(host.Create(nullptr, L"typed", WS_POPUP, 0, 50, 50, 170, 130, nullptr));
        ShowWindow(host.m_hWnd, SW_SHOWNORMAL);
        WaitExposed(host.m_hWnd);
        Settle(200);
        const std::string id = std::to_string(plat::QtWindowOf(host.m_hWnd)->winId());
        std::string props = Output("xprop -id " + id + " _NET_WM_WINDOW_TYPE");
        EXPECT_NE(props.find(c.type), std::string::npos) << props;
        DestroyWindow(host.m_hWnd);
        Settle(100);
    }
}

TEST_F(HostXvfbTest, AltF4ClosesTheHost) {
    QWindow* qt = plat::QtWindowOf(m_host.m_hWnd);
    ASSERT_TRUE(qt);
    const std::string id = std::to_string(qt->winId());
    // The key goes to whichever window has the focus, so the host is activated first, and --sync
    // waits until that has happened.
    Xdo("windowactivate --sync " + id);
    Settle(200);
    ASSERT_TRUE(Xdo("key alt+F4"));
    EXPECT_TRUE(qttest::PumpUntil([&] { return !IsWindow(m_host.m_hWnd); }));
}

} // namespace
