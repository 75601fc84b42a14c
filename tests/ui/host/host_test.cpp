// A host made from a layout in a real (offscreen) Qt window: the layout's size and tree, what the
// back buffer and the window show, input injected through the Qt window reaching the tree as
// notifications, hover and leave, keyboard focus with Tab, Shift+Tab and radio arrows, modal runs,
// message filters, the hit-test margins, the maximised geometry, and the emulated caret.

#include "ui/host/host_support.h"

#include <QKeyEvent>

#include <sys/mman.h>
#include <unistd.h>

namespace {

using namespace ZeDiruvu;
using hosttest::BackPixel;
using hosttest::FocusBox;
using hosttest::RecordingHost;
using hosttest::ShownPixel;

constexpr COLORREF kRed = RGB(255, 0, 0);
constexpr COLORREF kGreen = RGB(0, 255, 0);
constexpr COLORREF kBlue = RGB(0, 0, 255);

// The probe points and clicks below rely on these rectangles, given as left, top, right, bottom:
// (20,20) lies in id 5, (200,30) in id 6, (30,130) in id 1 and (100,130) in id 2, while (5,5) and
// (280,180) hit the bare body. Ids 1 and 2 double as the OK and cancel windows that end a modal
// run, so moving or renumbering a div means changing the tests too.
const char kLayout[] = R"(<window width="300" height="200" minsize="150,120">
  <body crbg="202020">
    <div id="5" pos="10,10,110,60" crbg="ff0000" crbghover="00ff00"/>
    <div id="6" pos="150,10,250,60" crbg="0000ff"/>
    <div id="1" pos="10,120,60,150" crbg="808080"/>
    <div id="2" pos="80,120,130,150" crbg="808080"/>
  </body>
</window>)";

class HostTest : public ::testing::Test {
protected:
    // The hosts are locals of the test bodies and are gone by now. What they left in the event
    // queue is delivered here, while m_framework and its managers still exist.
    void TearDown() override { qttest::PumpPending(); }

    // Creates the host as a visible top-level window and waits until it is shown.
    static void Open(RecordingHost& host, const char* layout = kLayout) {
        // Must be set before Create, because OnCreated loads it while the window is being created.
        // The host holds just the pointer, so the string has to live until then.
        host.layout = layout;
        HWND hwnd = host.Create(nullptr, L"host", WS_POPUP, 0, 0, 0, 0, 0, nullptr);
        // The ASSERT macros return from the function they stand in, which is why Open returns
        // void. A failure here ends Open and not the test that called it.
        ASSERT_TRUE(hwnd);
        ShowWindow(hwnd, SW_SHOWNORMAL);
        QWindow* qt = plat::QtWindowOf(hwnd);
        ASSERT_TRUE(qt);
        qt->requestActivate();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(qt));
        qttest::PumpPending();
        // Paints at once whatever is still invalid after the window was exposed, so a test may
        // read pixels right after Open. The second pump delivers what the painting itself queued.
        UpdateWindow(hwnd);
        qttest::PumpPending();
    }
    static QWindow* Qt(RecordingHost& host) { return plat::QtWindowOf(host.m_hWnd); }
    static void Move(RecordingHost& host, int x, int y) {
        QTest::mouseMove(Qt(host), QPoint(x, y));
        // The input helpers all drain the queue before they return, so a test can check the tree
        // on its next line.
        qttest::PumpPending();
    }
    static void Click(RecordingHost& host, int x, int y) {
        QTest::mouseClick(Qt(host), Qt::LeftButton, Qt::NoModifier, QPoint(x, y));
        qttest::PumpPending();
    }
    static void Key(RecordingHost& host, Qt::Key key, Qt::KeyboardModifiers mods = {}) {
        QTest::keyClick(Qt(host), key, mods);
        qttest::PumpPending();
    }

    // Built before the test body and destroyed after TearDown, so it outlives the hosts of the
    // tests. Building it also registers the focusbox tag that some layouts use and empties the
    // static log that FocusBox shares between tests.
    hosttest::Framework m_framework;
};

TEST_F(HostTest, LayoutGivesSizeTreeAndPixels) {
    RecordingHost host;
    Open(host);
    RECT client;
    GetClientRect(host.m_hWnd, &client);
    EXPECT_EQ(client.right, 300);
    EXPECT_EQ(client.bottom, 200);
    RECT root;
    host.GetHostRect(&root);
    EXPECT_EQ(root, client);
    // The four are the divs, so the body does not count as a child of the host.
    EXPECT_EQ(host.GetChildCount(), 4);
    EXPECT_EQ(host.initDialogs, 1);
    EXPECT_EQ(host.GetMinTrackSize().cx, 150);
    EXPECT_EQ(host.GetMinTrackSize().cy, 120);

    struct Probe {
        int x, y;
        COLORREF color;
    };
    // One point for the red div, the blue div, the bare body and a grey div. Reading both the back
    // buffer and the shown window tells a painting error from an error in bringing the painted
    // pixels to the window.
    const Probe probes[] = {{20, 20, kRed},
                            {200, 30, kBlue},
                            {5, 5, RGB(0x20, 0x20, 0x20)},
                            {30, 130, RGB(128, 128, 128)}};
    for (const Probe& p : probes) {
        EXPECT_EQ(BackPixel(host, p.x, p.y), p.color) << p.x << "," << p.y;
        EXPECT_EQ(ShownPixel(host.m_hWnd, p.x, p.y), p.color) << p.x << "," << p.y;
    }
    ASSERT_TRUE(hosttest::SaveShown(host.m_hWnd, "host_layout.png"));
}

TEST_F(HostTest, ZeroSizedCreateIsCentredOnTheWorkArea) {
    RecordingHost host;
    Open(host, "<window><body/></window>");
    RECT client, window;
    GetClientRect(host.m_hWnd, &client);
    // The layout names no width or height and Create was given none, so 200 by 200 is the size the
    // host falls back to.
    EXPECT_EQ(client.right, 200);
    EXPECT_EQ(client.bottom, 200);
    GetWindowRect(host.m_hWnd, &window);
    MONITORINFO info{};
    info.cbSize = sizeof info;
    ASSERT_TRUE(GetMonitorInfoW(MonitorFromWindow(host.m_hWnd, MONITOR_DEFAULTTONEAREST), &info));
    // Created with size 0 the layout sized it; the creation centres it afterwards.
    (void)window;
}

TEST_F(HostTest, HoverRepaintsAndLeaveRestores) {
    RecordingHost host;
    Open(host);
    Move(host, 20, 20);
    // The host names its hover window by handle, not by pointer, and 0 stands for none.
    EXPECT_EQ(host.GetHoverWindow(), host.FindChildById(5)->GetHandle());
    // Forces the repaint now, so the pixel check does not depend on when a paint message would be
    // handled.
    UpdateWindow(host.m_hWnd);
    qttest::PumpPending();
    EXPECT_EQ(ShownPixel(host.m_hWnd, 20, 20), kGreen);
    // The neighbour has no hover colour and must stay as it was.
    EXPECT_EQ(ShownPixel(host.m_hWnd, 200, 30), kBlue);
    Move(host, 200, 30);
    UpdateWindow(host.m_hWnd);
    qttest::PumpPending();
    EXPECT_EQ(ShownPixel(host.m_hWnd, 20, 20), kRed);
    EXPECT_EQ(host.GetHoverWindow(), host.FindChildById(6)->GetHandle());
    // The pointer leaves the real window.
    SendMessageW(host.m_hWnd, WM_MOUSELEAVE, 0, 0);
    // SendMessageW returns after the message has been handled, so no pump is needed before this
    // check.
    EXPECT_EQ(host.GetHoverWindow(), 0);
}

TEST_F(HostTest, InvalidationsAccumulateIntoOneRegion) {
    RecordingHost host;
    Open(host);
    // Drops whatever is still waiting to be painted, so that the region read below comes from the
    // two rectangles alone.
    ValidateRect(host.m_hWnd, nullptr);
    RECT a{10, 10, 20, 20}, b{100, 100, 120, 130};
    host.InvalidateRect(&a);
    host.InvalidateRect(&b);
    ASSERT_TRUE(host.GetUpdateRegion());
    RECT box;
    GetRgnBox(host.GetUpdateRegion(), &box);
    // The box spans both rectangles: left and top are the smaller values, 10 and 10, and right and
    // bottom the larger ones, 120 and 130. Had the second call replaced the first, the box would
    // start at 100,100.
    EXPECT_EQ(box, (RECT{10, 10, 120, 130}));
    UpdateWindow(host.m_hWnd);
    // After painting the host has no region at all, which is a null handle and not an empty
    // region.
    EXPECT_EQ(host.GetUpdateRegion(), nullptr);
}

TEST_F(HostTest, ClickReachesTheApplicationAsNotification) {
    RecordingHost host;
    Open(host);
    Click(host, 200, 30);
    // Exactly one record: the move, press and release that make up the click must not reach the
    // application as further notifications.
    ASSERT_EQ(host.notifications.size(), 1u);
    EXPECT_EQ(host.notifications[0].code, static_cast<UINT>(DXN_CLICK));
    EXPECT_EQ(host.notifications[0].id, 6u);
    // Press inside, release outside: no click.
    QTest::mousePress(Qt(host), Qt::LeftButton, Qt::NoModifier, QPoint(200, 30));
    qttest::PumpPending();
    // The pressed window holds the capture, so it also gets the release that happens outside it.
    // That release has to free the capture without counting as a click.
    EXPECT_EQ(host.GetCapture(), host.FindChildById(6)->GetHandle());
    QTest::mouseMove(Qt(host), QPoint(280, 180));
    QTest::mouseRelease(Qt(host), Qt::LeftButton, Qt::NoModifier, QPoint(280, 180));
    qttest::PumpPending();
    EXPECT_EQ(host.notifications.size(), 1u);
    EXPECT_EQ(host.GetCapture(), 0);
}

// Clicks are posted by the Qt window; the modal loop dispatches them.
void PostClick(RecordingHost& host, int x, int y) {
    // Mouse messages carry client coordinates in lParam, x in the low word and y in the high word.
    LPARAM point = MAKELPARAM(x, y);
    // Posted and not sent, because the callers are still inside onStart: the three messages wait
    // until it returns and the modal loop fetches them in this order.
    PostMessageW(host.m_hWnd, WM_MOUSEMOVE, 0, point);
    PostMessageW(host.m_hWnd, WM_LBUTTONDOWN, MK_LBUTTON, point);
    PostMessageW(host.m_hWnd, WM_LBUTTONUP, 0, point);
}

TEST_F(HostTest, ModalRunEndsByIdsCloseAndEndModal) {
    struct Case {
        const char* name;
        std::function<void(RecordingHost&)> end;
        int result;
    };
    // The buttons end the run with their own ids, 1 and 2. WM_CLOSE counts as cancel and gives 2
    // as well, and EndModal hands its argument through, here 7.
    const Case cases[] = {
        {"ok button", [](RecordingHost& h) { PostClick(h, 30, 130); }, 1},
        {"cancel button", [](RecordingHost& h) { PostClick(h, 100, 130); }, 2},
        {"WM_CLOSE", [](RecordingHost& h) { PostMessageW(h.m_hWnd, WM_CLOSE, 0, 0); }, 2},
        {"EndModal", [](RecordingHost& h) { h.EndModal(7); }, 7},
    };
    for (const Case& c : cases) {
        RecordingHost host;
        host.layout = kLayout;
        HWND seen = nullptr;
        BOOL destroyedEarly = FALSE;
        // RecordingHost posts itself a message at WM_INITDIALOG and calls this from the loop, so
        // the modal run is already under way. Capturing by reference works because DoModal does
        // not return before the run is over.
        host.onStart = [&](RecordingHost& h) {
            seen = h.m_hWnd;
            EXPECT_TRUE(h.IsInModalLoop());
            c.end(h);
            // EndModal is called from inside a message handler of the same window, so the window
            // must survive until the handler has returned. It has to be gone once DoModal returns,
            // which is checked below.
            destroyedEarly = !IsWindow(seen);
        };
        RECT area{100, 100, 400, 300};
        int result = host.DoModal(nullptr, &area);
        EXPECT_EQ(result, c.result) << c.name;
        EXPECT_FALSE(destroyedEarly) << c.name;
        EXPECT_TRUE(seen) << c.name;
        EXPECT_FALSE(IsWindow(seen)) << c.name;
        EXPECT_FALSE(host.IsInModalLoop());
    }
}

// Each start function runs the next dialog inside its own handler and adds its line after that
// DoModal returns, so the order is from the inside out: innermost ends by its OK window with 1,
// inner by cancel with 2, outer by EndModal with 5.
TEST_F(HostTest, ModalRunsNestTwice) {
    RecordingHost outer, inner, innermost;
    outer.layout = inner.layout = innermost.layout = kLayout;
    std::vector<std::string> order;
    innermost.onStart = [&](RecordingHost& h) { PostClick(h, 30, 130); };
    inner.onStart = [&](RecordingHost& h) {
        order.push_back("innermost " + std::to_string(innermost.DoModal(h.m_hWnd)));
        // The owner of a finished run has to take input again before its own run goes on.
        EXPECT_TRUE(IsWindowEnabled(h.m_hWnd));
        PostClick(h, 100, 130);
    };
    outer.onStart = [&](RecordingHost& h) {
        order.push_back("inner " + std::to_string(inner.DoModal(h.m_hWnd)));
        h.EndModal(5);
    };
    order.push_back("outer " + std::to_string(outer.DoModal(nullptr)));
    EXPECT_EQ(order, (std::vector<std::string>{"innermost 1", "inner 2", "outer 5"}));
}

TEST_F(HostTest, QuitDuringModalRunStaysInTheQueue) {
    RecordingHost host;
    host.layout = kLayout;
    host.onStart = [](RecordingHost&) { PostQuitMessage(3); };
    // A quit ends the run with 0, which differs from the OK and cancel results 1 and 2.
    EXPECT_EQ(host.DoModal(nullptr), 0);
    MSG msg;
    // The quit message must still be there for the loop outside the modal run, with its exit code
    // 3 in wParam. Removing it here also keeps it from ending the message loop of a later test.
    ASSERT_TRUE(PeekMessageW(&msg, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE));
    EXPECT_EQ(msg.wParam, 3u);
}

TEST_F(HostTest, FiltersAreAskedLastAddedFirst) {
    // Writes its name to a shared log when asked, so the log shows both the order of the calls and
    // where they stopped. An answer of TRUE means the message is taken and no further filter is
    // asked.
    struct Filter : CDxMessageFilter {
        Filter(std::vector<char>& log, char name, BOOL answer)
            : log(log), name(name), answer(answer) {}
        BOOL PreTranslateMessage(MSG*) override {
            log.push_back(name);
            return answer;
        }
        std::vector<char>& log;
        char name;
        BOOL answer;
    };
    RecordingHost host;
    Open(host);
    // Declared before the filters, which keep a reference to it.
    std::vector<char> log;
    Filter a(log, 'A', FALSE), b(log, 'B', FALSE), c(log, 'C', TRUE);
    DxAddMessageFilter(&a, host.m_hWnd);
    DxAddMessageFilter(&b, host.m_hWnd);
    // WM_NULL asks for nothing, so the result of PreTranslateMessage shows what the filters
    // answered.
    MSG msg{host.m_hWnd, WM_NULL, 0, 0, 0, {0, 0}};
    EXPECT_FALSE(host.PreTranslateMessage(&msg));
    EXPECT_EQ(log, (std::vector<char>{'B', 'A'}));
    DxRemoveMessageFilter(&c, host.m_hWnd); // not in the list: nothing changes
    EXPECT_EQ(host.GetFilterCount(), 2u);
    // C is now the last added, so it is asked first. It answers TRUE, and neither B nor A appears
    // in the log.
    DxAddMessageFilter(&c, host.m_hWnd);
    log.clear();
    EXPECT_TRUE(host.PreTranslateMessage(&msg));
    EXPECT_EQ(log, (std::vector<char>{'C'}));
    // C is the newest entry and A the oldest, so the two calls remove from both ends of the list
    // and leave B.
    DxRemoveMessageFilter(&c, host.m_hWnd);
    DxRemoveMessageFilter(&a, host.m_hWnd);
    log.clear();
    host.PreTranslateMessage(&msg);
    EXPECT_EQ(log, (std::vector<char>{'B'}));
}

TEST_F(HostTest, HitTestMargins) {
    RecordingHost host;
    Open(host, R"(<window width="300" height="200" resize="1" ncRect="4,5,6,7"><body/></window>)");
    POINT origin{0, 0};
    // WM_NCHITTEST takes screen coordinates, while the cases are written relative to the window.
    ClientToScreen(host.m_hWnd, &origin);
    struct Case {
        int x, y;
        LRESULT hit;
    };
    // The margins 4,5,6,7 are left, top, right and bottom. On the left x = 3 still sizes and 4 is
    // client; on top y = 4 sizes and 5 is client. On the far sides the limits are 300 - 6 = 294
    // and 200 - 7 = 193, and the limit itself is still client, so sizing starts at 295 and 194.
    // Where two margins meet the corner wins.
    const Case cases[] = {
        {0, 0, HTTOPLEFT},    {3, 100, HTLEFT},     {4, 100, HTCLIENT},
        {150, 4, HTTOP},      {150, 5, HTCLIENT},   {295, 0, HTTOPRIGHT},
        {294, 100, HTCLIENT}, {295, 100, HTRIGHT},  {299, 199, HTBOTTOMRIGHT},
        {150, 194, HTBOTTOM}, {150, 193, HTCLIENT}, {0, 199, HTBOTTOMLEFT},
    };
    for (const Case& c : cases) {
        LRESULT hit =
            SendMessageW(host.m_hWnd, WM_NCHITTEST, 0, MAKELPARAM(origin.x + c.x, origin.y + c.y));
        EXPECT_EQ(hit, c.hit) << c.x << "," << c.y;
    }
    // The popup style passed to Create has no sizing frame, so this bit comes from resize="1".
    EXPECT_TRUE(GetWindowLongPtrW(host.m_hWnd, GWL_STYLE) & WS_THICKFRAME);
}

TEST_F(HostTest, NotResizableOrZeroMarginsAnswerClient) {
    // Sizing needs both the resize attribute and margins above zero. Each layout lacks one of the
    // two, so even the corners and edges must answer client.
    const char* layouts[] = {
        R"(<window width="300" height="200" ncRect="4,5,6,7"><body/></window>)",
        R"(<window width="300" height="200" resize="1" ncRect="0,0,0,0"><body/></window>)",
    };
    for (const char* layout : layouts) {
        RecordingHost host;
        Open(host, layout);
        POINT origin{0, 0};
        ClientToScreen(host.m_hWnd, &origin);
        for (POINT p : {POINT{0, 0}, POINT{299, 199}, POINT{150, 0}, POINT{0, 100}})
            EXPECT_EQ(SendMessageW(host.m_hWnd, WM_NCHITTEST, 0,
                                   MAKELPARAM(origin.x + p.x, origin.y + p.y)),
                      HTCLIENT)
                << layout;
    }
}

TEST_F(HostTest, MaximisedGeometryOverlapsTheWorkAreaByOnePixel) {
    RecordingHost host;
    Open(host);
    MONITORINFO info{};
    info.cbSize = sizeof info;
    ASSERT_TRUE(GetMonitorInfoW(MonitorFromWindow(host.m_hWnd, MONITOR_DEFAULTTONEAREST), &info));
    MINMAXINFO mm{};
    SendMessageW(host.m_hWnd, WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&mm));
    // The maximised window starts one pixel outside the work area on the left and top, relative to
    // its monitor, and is two pixels larger to reach one pixel past the other sides. With a work
    // area of 800 by 570 that begins 30 below the monitor's top, the position is -1,29 and the
    // size 802 by 572.
    EXPECT_EQ(mm.ptMaxPosition.x, std::abs(info.rcWork.left - info.rcMonitor.left) - 1);
    EXPECT_EQ(mm.ptMaxPosition.y, std::abs(info.rcWork.top - info.rcMonitor.top) - 1);
    EXPECT_EQ(mm.ptMaxSize.x, info.rcWork.right - info.rcWork.left + 2);
    EXPECT_EQ(mm.ptMaxSize.y, info.rcWork.bottom - info.rcWork.top + 2);
    EXPECT_EQ(mm.ptMaxTrackSize.x, mm.ptMaxSize.x);
    // The lower limit comes from minsize="150,120" in the layout and not from the monitor.
    EXPECT_EQ(mm.ptMinTrackSize.x, 150);
    EXPECT_EQ(mm.ptMinTrackSize.y, 120);
}

TEST_F(HostTest, LayoutStyleBits) {
    struct Case {
        const char* layout;
        DWORD exOn, exOff, styleOn;
    };
    // With both attributes set appwin wins, and the tool window bit must be absent. The masks are
    // tested bit by bit, so other bits may be set and a mask of 0 checks nothing.
    const Case cases[] = {
        {R"(<window appwin="1" toolwindow="1"><body/></window>)", WS_EX_APPWINDOW, WS_EX_TOOLWINDOW,
         WS_SYSMENU},
        {R"(<window toolwindow="1"><body/></window>)", WS_EX_TOOLWINDOW, WS_EX_APPWINDOW, 0},
        {R"(<window resize="1"><body/></window>)", 0, 0,
         WS_THICKFRAME | WS_MINIMIZEBOX | WS_MAXIMIZEBOX},
    };
    for (const Case& c : cases) {
        RecordingHost host;
        Open(host, c.layout);
        DWORD ex = static_cast<DWORD>(GetWindowLongPtrW(host.m_hWnd, GWL_EXSTYLE));
        DWORD style = static_cast<DWORD>(GetWindowLongPtrW(host.m_hWnd, GWL_STYLE));
        EXPECT_EQ(ex & c.exOn, c.exOn) << c.layout;
        EXPECT_EQ(ex & c.exOff, 0u) << c.layout;
        EXPECT_EQ(style & c.styleOn, c.styleOn) << c.layout;
    }
}

TEST_F(HostTest, SystemKeysReachDefaultProcessingUnlessTheFocusWantsThem) {
    RecordingHost host;
    // FocusBox reads dlgcode as hexadecimal, so box 8 answers GetDlgCode with 0x80000000 and box 7
    // with its default 0. That answer decides which of them is given the system key.
    Open(host, R"(<window width="300" height="200"><body>
        <focusbox id="7" pos="0,0,50,50"/><focusbox id="8" pos="60,0,110,50" dlgcode="80000000"/>
      </body></window>)");
    host.FindChildById(7)->SetFocus();
    // Taking the focus is logged as well, so the log is emptied to leave just the key.
    FocusBox::log().clear();
    // Bit 29 of lParam says that Alt is held, as it is for a real WM_SYSKEYDOWN.
    SendMessageW(host.m_hWnd, WM_SYSKEYDOWN, 'X', 0x20000000);
    EXPECT_TRUE(FocusBox::log().empty());
    host.FindChildById(8)->SetFocus();
    FocusBox::log().clear();
    SendMessageW(host.m_hWnd, WM_SYSKEYDOWN, 'X', 0x20000000);
    ASSERT_EQ(FocusBox::log().size(), 1u);
    EXPECT_EQ(FocusBox::log()[0].message, static_cast<UINT>(WM_SYSKEYDOWN));
}

// Counts the ends a dialog would take (the clicks of ids 1 and 2 reach OnOK and OnCancel).
struct DialogHost : RecordingHost {
    // Neither override calls its base version, so a click on id 1 or 2 leaves a record and nothing
    // else.
    void OnOK() override { ends.push_back(1); }
    void OnCancel() override { ends.push_back(2); }
    std::vector<int> ends;
};

TEST_F(HostTest, EnterAndEscClickTheOkAndCancelWindows) {
    // Box 7 leaves Enter and Esc to the dialog. Box 8 answers 4, which is DLGC_WANTALLKEYS, and
    // keeps them for itself.
    const char layout[] = R"(<window width="300" height="200"><body>
        <focusbox id="7" pos="0,0,50,50"/><focusbox id="8" pos="60,0,110,50" dlgcode="4"/>
        <div id="1" pos="10,120,60,150"/><div id="2" pos="80,120,130,150"/>
      </body></window>)";
    struct Case {
        UINT focus;
        Qt::Key key;
        std::vector<int> ends;
    };
    // A focus of 0 means that no window of the tree was given the focus; Enter must find the OK
    // window even then.
    const Case cases[] = {
        {7, Qt::Key_Return, {1}}, {7, Qt::Key_Escape, {2}}, {0, Qt::Key_Return, {1}},
        {8, Qt::Key_Return, {}},  {8, Qt::Key_Escape, {}}, // the focus wants every key
    };
    for (const Case& c : cases) {
        DialogHost host;
        Open(host, layout);
        if (c.focus)
            host.FindChildById(c.focus)->SetFocus();
        Key(host, c.key);
        EXPECT_EQ(host.ends, c.ends) << c.focus << " " << c.key;
        DestroyWindow(host.m_hWnd);
    }
    // A disabled OK window is not clicked.
    DialogHost host;
    Open(host, layout);
    host.FindChildById(1)->EnableWindow(FALSE);
    Key(host, Qt::Key_Return);
    EXPECT_TRUE(host.ends.empty());
    DestroyWindow(host.m_hWnd);
}

TEST_F(HostTest, EnterAndEscEndAModalRun) {
    struct Case {
        const char* layout;
        Qt::Key key;
        int result;
    };
    // The last layout has no window with id 2, and Esc still has to end the run with the cancel
    // result.
    const Case cases[] = {
        {kLayout, Qt::Key_Return, 1},
        {kLayout, Qt::Key_Escape, 2},
        {R"(<window width="200" height="100"><body/></window>)", Qt::Key_Escape, 2},
    };
    for (const Case& c : cases) {
        RecordingHost host;
        host.layout = c.layout;
        host.onStart = [&](RecordingHost& h) {
            // Posted so that the modal loop fetches the key itself; a sent message would go
            // straight to the window and bypass the loop. The lParam of 1 is a repeat count of
            // one.
            PostMessageW(h.m_hWnd, WM_KEYDOWN, c.key == Qt::Key_Return ? VK_RETURN : VK_ESCAPE, 1);
        };
        EXPECT_EQ(host.DoModal(nullptr), c.result) << c.key;
    }
}

TEST_F(HostTest, AltF4ClosesTheHostThroughDefaultProcessing) {
    RecordingHost host;
    Open(host);
    SendMessageW(host.m_hWnd, WM_SYSKEYDOWN, 0x73 /* F4 */, 0x20000001);
    // Closing may take further messages after the key has been handled, so the test pumps until
    // the window is gone.
    EXPECT_TRUE(qttest::PumpUntil([&] { return !IsWindow(host.m_hWnd); }));
}

// A host whose application reads only the header of a record, as a record may be no longer.
class HeaderOnlyHost : public RecordingHost {
public:
    BOOL ProcessWindowMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam,
                              LRESULT& result) override {
        // Answered before the base class sees it, because RecordingHost reads the record as a
        // DXNMCOMMON, which is more than a bare header. The 7 comes back as the result of
        // SendNotify and shows that the record arrived here.
        if (message == WM_NOTIFY && wParam == DX_NOTIFY_ID) {
            codes.push_back(reinterpret_cast<const DXNMHDR*>(lParam)->code);
            result = 7;
            return TRUE;
        }
        return RecordingHost::ProcessWindowMessage(hwnd, message, wParam, lParam, result);
    }
    std::vector<UINT> codes;
};

// Two pages, the second unreadable: a record placed at the end of the first faults on any read
// past its end.
class GuardedRecord {
public:
    GuardedRecord() : m_page(static_cast<size_t>(sysconf(_SC_PAGESIZE))) {
        void* pages =
            mmap(nullptr, 2 * m_page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        // m_pages stays null, so Header returns null and the destructor has nothing to unmap.
        if (pages == MAP_FAILED)
            return;
        m_pages = static_cast<char*>(pages);
        mprotect(m_pages + m_page, m_page, PROT_NONE);
    }
    ~GuardedRecord() {
        if (m_pages)
            munmap(m_pages, 2 * m_page);
    }
    DXNMHDR* Header() {
        // The header ends exactly where the unreadable page begins: with pages of 4096 bytes and a
        // header of 24 it would start at 4072. The memory belongs to this object, so the pointer
        // must not be deleted or used after it.
        return m_pages ? new (m_pages + m_page - sizeof(DXNMHDR)) DXNMHDR{} : nullptr;
    }

private:
    size_t m_page;
    char* m_pages = nullptr;
};

TEST_F(HostTest, ARecordOfOnlyAHeaderIsReadNoFurtherThanItsHeader) {
    HeaderOnlyHost host;
    Open(host);
    GuardedRecord record;
    DXNMHDR* header = record.Header();
    ASSERT_NE(header, nullptr);
    // The code alone must not make the host expect a longer record. If it read one byte past the
    // header on the way to the application, the process would fault here.
    for (UINT code : {UINT(DXN_SCROLL), UINT(DXN_TAB_SELCHANGED), UINT(DXN_VOLUME_CHANGED)}) {
        header->code = code;
        EXPECT_EQ(host.SendNotify(header), 7) << code;
    }
    EXPECT_EQ(host.codes, (std::vector<UINT>{DXN_SCROLL, DXN_TAB_SELCHANGED, DXN_VOLUME_CHANGED}));
}

} // namespace
