// Real windows on an X server with a window manager: what the screen shows (a screenshot taken
// with ImageMagick's import), activation, a topmost popup that never takes activation, moving a
// frameless window from its WM_NCHITTEST caption code, mouse leave and capture across windows,
// a window minimised from maximised coming back maximised, a dialog that stays above the owner it
// disabled (transient for it, brought back by a click on the owner), a dialog's tab stops and
// typing (a burst of text and Tabs typed ahead too), all driven with xdotool as a user would, a
// message box's frame (a close button only, its caption whole), and what the window manager offers
// for windows of each style and for the shell's dialogs (minimise, maximise and resize only where
// asked for).

#include "platform/qt/dialog_keys.h"
#include "platform/qt/qt_test_support.h"
#include "platform/qt/when_modal.h"
#include "platform/qt/xvfb_exposed.h"
#include "platform/qt/xvfb_session.h"
#include "support/ScreenPath.h"

#include <platform/shell.h>
#include <platform/text.h>

#include <QAbstractButton>
#include <QFileDialog>
#include <QGuiApplication>
#include <QImage>
#include <QMessageBox>
#include <QTest>
#include <QTimer>

#include <xcb/xcb.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace {

using qttest::GuiWindow;
using qttest::Settle;
using qttest::WaitExposed;
using qttest::Xdo;
using qttest::XvfbDisplay;

// Lets the X server, the window manager and our loop settle for `ms` milliseconds.
QImage Screenshot(const std::string& name) {
    std::string path = testsupport::ScreenPath(name);
    EXPECT_TRUE(XvfbDisplay::Run("import -window root " + path));
    return QImage(QString::fromStdString(path));
}

bool Near(QColor c, COLORREF want) {
    return std::abs(c.red() - GetRValue(want)) <= 8 && std::abs(c.green() - GetGValue(want)) <= 8 &&
           std::abs(c.blue() - GetBValue(want)) <= 8;
}

// A screenshot once the pixel at (x, y) shows `want` (the server draws when it gets to it), or
// the last one taken.
QImage ScreenshotShowing(const std::string& name, int x, int y, COLORREF want) {
    QImage shot;
    qttest::PumpUntil([&] {
        shot = Screenshot(name);
        return !shot.isNull() && Near(shot.pixelColor(x, y), want);
    });
    return shot;
}

void ExpectColour(const QImage& image, int x, int y, COLORREF want) {
    QColor c = image.pixelColor(x, y);
    EXPECT_NEAR(c.red(), GetRValue(want), 8) << x << "," << y;
    EXPECT_NEAR(c.green(), GetGValue(want), 8) << x << "," << y;
    EXPECT_NEAR(c.blue(), GetBValue(want), 8) << x << "," << y;
}

class XvfbTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(qttest::XvfbQtSession::Started()) << "Xvfb with openbox did not start";
    }
};

TEST_F(XvfbTest, ScreenShowsWhatTheWindowsPainted) {
    const COLORREF red = RGB(200, 30, 60), green = RGB(10, 180, 40);
    GuiWindow host(WS_POPUP | WS_VISIBLE, 0, RECT{100, 120, 400, 320}, red);
    GuiWindow pane(WS_CHILD | WS_VISIBLE, 0, RECT{40, 50, 140, 110}, green, host.hwnd());
    WaitExposed(host);
    QImage shot = ScreenshotShowing("qt-xvfb-paint.png", 145, 175, green);
    ASSERT_FALSE(shot.isNull());
    ExpectColour(shot, 110, 130, red);
    ExpectColour(shot, 390, 310, red);
    ExpectColour(shot, 100 + 40 + 5, 120 + 50 + 5, green);
    ExpectColour(shot, 100 + 139, 120 + 109, green);
    ExpectColour(shot, 100 + 150, 120 + 120, red);

    // A repaint with another colour reaches the screen.
    host.SetColour(RGB(20, 40, 220));
    InvalidateRect(host.hwnd(), nullptr, TRUE);
    UpdateWindow(host.hwnd());
    ExpectColour(ScreenshotShowing("qt-xvfb-repaint.png", 110, 130, RGB(20, 40, 220)), 110, 130,
                 RGB(20, 40, 220));
}

TEST_F(XvfbTest, ActivationFollowsTheWindowSystem) {
    GuiWindow a(WS_POPUP | WS_VISIBLE, 0, RECT{50, 50, 250, 200}, RGB(50, 50, 50));
    GuiWindow b(WS_POPUP | WS_VISIBLE, 0, RECT{400, 50, 600, 200}, RGB(90, 90, 90));
    WaitExposed(a);
    WaitExposed(b);
    Settle();
    SetActiveWindow(b.hwnd());
    ASSERT_TRUE(qttest::PumpUntil([&] { return QGuiApplication::focusWindow() == b.qt(); }));
    EXPECT_EQ(GetActiveWindow(), b.hwnd());
    a.ClearLog();
    // A click on the other window activates it, as the window manager decides.
    Xdo("mousemove 150 120 click 1");
    ASSERT_TRUE(qttest::PumpUntil([&] { return GetActiveWindow() == a.hwnd(); }));
    auto activates = a.Only(WM_ACTIVATE, WM_ACTIVATE);
    ASSERT_FALSE(activates.empty());
    EXPECT_NE(LOWORD(activates.back().wParam), WA_INACTIVE);
    EXPECT_FALSE(b.Only(WM_ACTIVATE, WM_ACTIVATE).empty());
}

TEST_F(XvfbTest, TopmostNoActivatePopupLeavesActivationAlone) {
    GuiWindow owner(WS_POPUP | WS_VISIBLE, 0, RECT{50, 300, 350, 500}, RGB(60, 60, 60));
    WaitExposed(owner);
    SetActiveWindow(owner.hwnd());
    ASSERT_TRUE(qttest::PumpUntil([&] { return QGuiApplication::focusWindow() == owner.qt(); }));
    const COLORREF tip = RGB(250, 240, 120);
    GuiWindow popup(WS_POPUP | WS_VISIBLE, WS_EX_TOOLWINDOW | WS_EX_NOACTIVATE | WS_EX_TOPMOST,
                    RECT{100, 350, 220, 380}, tip, owner.hwnd());
    WaitExposed(popup);
    QImage shot = ScreenshotShowing("qt-xvfb-popup.png", 110, 360, tip);
    EXPECT_EQ(GetActiveWindow(), owner.hwnd());
    EXPECT_EQ(QGuiApplication::focusWindow(), owner.qt());
    EXPECT_TRUE(popup.Only(WM_ACTIVATE, WM_ACTIVATE).empty());
    ExpectColour(shot, 110, 360, tip);
}

TEST_F(XvfbTest, FramelessWindowMovesFromItsCaptionHitCode) {
    GuiWindow host(WS_POPUP | WS_VISIBLE, 0, RECT{200, 200, 400, 350}, RGB(0, 120, 120));
    WaitExposed(host);
    host.SetHandler([](HWND, UINT m, WPARAM, LPARAM l) -> std::optional<LRESULT> {
        if (m == WM_NCHITTEST) // the top 30 pixels are the caption
            return GET_Y_LPARAM(l) < 230 ? HTCAPTION : HTCLIENT;
        return std::nullopt;
    });
    Settle();
    Xdo("mousemove 250 210 mousedown 1");
    Settle(200);
    for (int step = 1; step <= 10; ++step)
        Xdo("mousemove " + std::to_string(250 + step * 10) + " " + std::to_string(210 + step * 5));
    Settle(200);
    Xdo("mouseup 1");
    RECT r{};
    ASSERT_TRUE(qttest::PumpUntil([&] {
        GetWindowRect(host.hwnd(), &r);
        return r.left >= 280;
    }));
    EXPECT_NEAR(r.left, 300, 5);
    EXPECT_NEAR(r.top, 250, 5);
    EXPECT_TRUE(host.Only(WM_LBUTTONDOWN, WM_LBUTTONDOWN).empty());
    EXPECT_FALSE(host.Only(WM_MOVE, WM_MOVE).empty());
}

TEST_F(XvfbTest, MouseLeaveAndCaptureAcrossWindows) {
    GuiWindow a(WS_POPUP | WS_VISIBLE, 0, RECT{600, 400, 700, 500}, RGB(30, 30, 30));
    GuiWindow b(WS_POPUP | WS_VISIBLE, 0, RECT{800, 400, 900, 500}, RGB(30, 30, 30));
    WaitExposed(a);
    WaitExposed(b);
    Settle();
    Xdo("mousemove 650 450");
    Settle(200);
    TRACKMOUSEEVENT track{sizeof track, TME_LEAVE, a.hwnd(), 0};
    ASSERT_TRUE(TrackMouseEvent(&track));
    Xdo("mousemove 750 450");
    ASSERT_TRUE(qttest::PumpUntil([&] { return !a.Only(WM_MOUSELEAVE, WM_MOUSELEAVE).empty(); }));

    Xdo("mousemove 650 450");
    Settle(200);
    SetCapture(a.hwnd());
    a.ClearLog();
    Xdo("mousemove 850 470"); // over b: a gets it, in its own coordinates
    ASSERT_TRUE(qttest::PumpUntil([&] {
        auto moves = a.Only(WM_MOUSEMOVE, WM_MOUSEMOVE);
        return !moves.empty() && GET_X_LPARAM(moves.back().lParam) == 250;
    }));
    EXPECT_EQ(GET_Y_LPARAM(a.Only(WM_MOUSEMOVE, WM_MOUSEMOVE).back().lParam), 70);
    ReleaseCapture();
}

// What the X server holds down now, asked on a connection of the test's own: the pointer's
// buttons, and whether any key is down.
struct ServerInput {
    bool button1 = false;
    bool anyKey = false;
};
ServerInput AskServer() {
    ServerInput held;
    xcb_connection_t* c = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(c)) {
        xcb_disconnect(c);
        return held;
    }
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
    if (auto* p = xcb_query_pointer_reply(c, xcb_query_pointer(c, root), nullptr)) {
        held.button1 = (p->mask & XCB_BUTTON_MASK_1) != 0;
        std::free(p);
    }
    if (auto* k = xcb_query_keymap_reply(c, xcb_query_keymap(c), nullptr)) {
        held.anyKey =
            std::any_of(std::begin(k->keys), std::end(k->keys), [](uint8_t b) { return b; });
        std::free(k);
    }
    xcb_disconnect(c);
    return held;
}

// A press and a key the X server took while the thread ran no loop (as while a procedure works):
// GetInputState finds them, their messages queued for the window, and runs none of them.
TEST_F(XvfbTest, GetInputStateCountsInputTheServerTookWhileTheLoopWasBusy) {
    GuiWindow w(WS_POPUP | WS_VISIBLE, 0, RECT{300, 600, 500, 700}, RGB(40, 40, 40));
    WaitExposed(w);
    SetActiveWindow(w.hwnd());
    ASSERT_TRUE(qttest::PumpUntil([&] { return QGuiApplication::focusWindow() == w.qt(); }));
    Xdo("mousemove 400 650");
    Settle(200);
    const struct {
        const char* name;
        const char* down;
        const char* up;
        UINT message;
        bool ServerInput::*held;
    } kInputs[] = {
        {"a press", "mousedown 1", "mouseup 1", WM_LBUTTONDOWN, &ServerInput::button1},
        {"a key", "keydown a", "keyup a", WM_KEYDOWN, &ServerInput::anyKey},
    };
    for (const auto& input : kInputs) {
        SCOPED_TRACE(input.name);
        Settle(100);
        EXPECT_FALSE(GetInputState());
        w.ClearLog();
        Xdo(input.down);
        // The server has it: from here on this thread runs no loop until GetInputState.
        for (int i = 0; i < 500 && !(AskServer().*input.held); ++i)
            usleep(2000);
        ASSERT_TRUE(AskServer().*input.held) << "the X server never took the input";
        EXPECT_TRUE(GetInputState());
        MSG msg;
        EXPECT_TRUE(PeekMessageW(&msg, w.hwnd(), input.message, input.message, PM_NOREMOVE));
        EXPECT_TRUE(w.Only(input.message, input.message).empty()) << "a message already ran";
        Xdo(input.up);
        Settle(200);
        EXPECT_EQ(w.Only(input.message, input.message).size(), 1u);
    }
}

// The window's WM_TRANSIENT_FOR as the window manager reads it (xprop), 0 without one.
unsigned long TransientFor(const QWindow* w) {
    const std::string out =
        (std::filesystem::temp_directory_path() / ("qt-xvfb-transient-" + std::to_string(getpid())))
            .string();
    XvfbDisplay::Run("xprop -id " + std::to_string(w->winId()) + " WM_TRANSIENT_FOR > " + out +
                     " 2>/dev/null");
    std::ifstream in(out);
    std::string line;
    std::getline(in, line);
    std::filesystem::remove(out);
    const size_t hash = line.find('#');
    return hash == std::string::npos ? 0 : std::stoul(line.substr(hash + 1), nullptr, 16);
}

// The X window that has the input focus as the window manager says (_NET_ACTIVE_WINDOW).
unsigned long ActiveXWindow() {
    const std::string out =
        (std::filesystem::temp_directory_path() / ("qt-xvfb-active-" + std::to_string(getpid())))
            .string();
    XvfbDisplay::Run("xdotool getactivewindow > " + out + " 2>/dev/null");
    std::ifstream in(out);
    unsigned long id = 0;
    in >> id;
    std::filesystem::remove(out);
    return id;
}

// A modal dialog (owner disabled, as a modal run leaves it) is transient for its owner: clicks on
// the owner leave the dialog above it and active, and reach the owner not at all.
TEST_F(XvfbTest, AModalDialogStaysAboveTheOwnerItDisabled) {
    const COLORREF ownerColour = RGB(70, 70, 140), dialogColour = RGB(230, 160, 30);
    GuiWindow owner(WS_POPUP | WS_VISIBLE, 0, RECT{100, 100, 700, 600}, ownerColour);
    WaitExposed(owner);
    Settle();
    GuiWindow dialog(WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_VISIBLE, WS_EX_DLGMODALFRAME,
                     RECT{250, 250, 550, 450}, dialogColour, owner.hwnd());
    EnableWindow(owner.hwnd(), FALSE);
    WaitExposed(dialog);
    Settle();
    EXPECT_EQ(TransientFor(dialog.qt()), owner.qt()->winId());
    ASSERT_TRUE(qttest::PumpUntil([&] { return ActiveXWindow() == dialog.qt()->winId(); }));

    owner.ClearLog();
    for (int click = 0; click < 2; ++click) {
        Xdo("mousemove 150 150 click 1");
        Settle(500);
        EXPECT_TRUE(qttest::PumpUntil([&] {
            return ActiveXWindow() == dialog.qt()->winId() && GetActiveWindow() == dialog.hwnd();
        })) << "click "
            << click;
    }
    EXPECT_TRUE(owner.Only(WM_LBUTTONDOWN, WM_LBUTTONUP).empty());
    // Where the two overlap, the screen shows the dialog.
    const QImage shot = ScreenshotShowing("qt-xvfb-modal-dialog.png", 400, 400, dialogColour);
    ExpectColour(shot, 400, 400, dialogColour);
    ExpectColour(shot, 150, 150, ownerColour);
    EnableWindow(owner.hwnd(), TRUE);
}

// A window maximised, then minimised, comes back maximised, whether the user brings it back
// through the window manager (activation, as a task bar does) or the program restores it; a
// second restore makes it normal. Captioned windows are maximised by the window manager,
// frameless ones by their geometry.
TEST_F(XvfbTest, MinimisedFromMaximisedComesBackMaximised) {
    struct Kind {
        const char* name;
        DWORD style;
        bool byWindowManager;
    };
    const Kind kinds[] = {
        {"captioned-wm", WS_OVERLAPPEDWINDOW, true},
        {"captioned-restore", WS_OVERLAPPEDWINDOW, false},
        {"frameless-wm", WS_POPUP | WS_THICKFRAME, true},
        {"frameless-restore", WS_POPUP | WS_THICKFRAME, false},
    };
    const RECT normal{120, 100, 520, 400};
    const COLORREF colour = RGB(40, 150, 90);
    for (const Kind& k : kinds) {
        SCOPED_TRACE(k.name);
        GuiWindow w(k.style | WS_VISIBLE, 0, normal, colour);
        WaitExposed(w);
        Settle();
        auto exposed = [&] { return w.qt() && w.qt()->isExposed(); };
        auto wide = [&] {
            RECT r{};
            GetWindowRect(w.hwnd(), &r);
            return r.right - r.left > 900 && r.bottom - r.top > 600;
        };
        ShowWindow(w.hwnd(), SW_MAXIMIZE);
        ASSERT_TRUE(qttest::PumpUntil([&] { return wide() && w.qt()->geometry().width() > 900; }));
        Settle();
        ShowWindow(w.hwnd(), SW_MINIMIZE);
        ASSERT_TRUE(qttest::PumpUntil([&] { return !exposed(); }));
        EXPECT_TRUE(IsIconic(w.hwnd()));
        WINDOWPLACEMENT placement{};
        placement.length = sizeof placement;
        ASSERT_TRUE(GetWindowPlacement(w.hwnd(), &placement));
        EXPECT_EQ(placement.showCmd, static_cast<UINT>(SW_SHOWMINIMIZED));
        EXPECT_EQ(placement.flags, static_cast<UINT>(WPF_RESTORETOMAXIMIZED));
        Settle();

        if (k.byWindowManager)
            Xdo("windowactivate " + std::to_string(w.qt()->winId()));
        else
            ShowWindow(w.hwnd(), SW_RESTORE);
        ASSERT_TRUE(qttest::PumpUntil([&] { return exposed() && !IsIconic(w.hwnd()); }));
        Settle(500);
        EXPECT_TRUE(IsZoomed(w.hwnd()));
        EXPECT_TRUE(wide());
        EXPECT_GT(w.qt()->geometry().width(), 900);
        // The screen shows the window over the whole work area, far from its normal rectangle.
        const std::string shot = std::string("qt-xvfb-restored-") + k.name + ".png";
        ExpectColour(ScreenshotShowing(shot, 900, 700, colour), 900, 700, colour);

        // Restoring the maximised window makes it normal again.
        ShowWindow(w.hwnd(), SW_RESTORE);
        ASSERT_TRUE(qttest::PumpUntil([&] { return !wide(); }));
        Settle(300);
        EXPECT_FALSE(IsZoomed(w.hwnd()));
        RECT r{};
        GetWindowRect(w.hwnd(), &r);
        EXPECT_EQ(r.right - r.left, normal.right - normal.left);
        EXPECT_EQ(r.bottom - r.top, normal.bottom - normal.top);
    }
}

// A dialog on the real X server, driven with xdotool: it opens with the focus on its first tab
// stop, Tab and Shift+Tab walk its tab stops (a list view among them), a click moves the focus,
// and what is typed reaches the focused control.
TEST_F(XvfbTest, DialogTabStopsAndTypingWithTheKeyboard) {
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("xvfb-dialog-" + std::to_string(getpid()));
    std::filesystem::create_directories(folder);
    std::ofstream(folder / "501.dlg") << R"(dialog 501 "Keys" 320 220
static 10 "Name" 16 20 60 20
edit 11 "" 80 16 200 24
checkbox 12 "Keep" 80 48 120 22
edit 13 "" 80 80 200 24
listview 14 "" 80 112 200 60
defbutton 1 "OK" 120 184 80 26
button 2 "Cancel" 220 184 80 26
)";
    plat::SetDialogTemplateFolder(folder);
    // A click on a control, where it is on the screen.
    const auto clickOn = [](int id) {
        return [id] {
            RECT r{};
            GetWindowRect(GetDlgItem(GetActiveWindow(), id), &r);
            return "mousemove --sync " + std::to_string(r.left + 20) + " " +
                   std::to_string(r.bottom - 8) + " click 1";
        };
    };
    const auto command = [](const char* text) { return [text] { return std::string(text); }; };
    struct Step {
        std::function<std::string()> xdotool;
        int focus; // afterwards
    };
    const Step steps[] = {
        // The window manager may keep the focus from a window mapped while it settles (the
        // first of the session): the dialog is activated as a click on it would.
        {command("search --name ^Keys$ windowactivate"), 11},
        {command("type ab"), 11},
        {command("key Tab"), 12},
        {command("key Tab"), 13},
        {command("type cd"), 13},
        {command("key shift+Tab"), 12},
        {command("key shift+Tab"), 11},
        {command("key shift+Tab"), 2},
        {command("key Tab"), 11},
        {clickOn(13), 13},
        {command("type e"), 13},
        {clickOn(14), 14}, // into the list's rows, which take no focus themselves
        {command("key Tab"), 1},
    };
    std::vector<qttest::KeyPress> presses;
    for (const Step& step : steps)
        presses.push_back([&step] { Xdo(step.xdotool()); });
    std::vector<int> focus; // when it opened (not asked: the window manager's), after each step
    std::wstring first, second;
    qttest::DialogKeyScript script(
        presses,
        [&](HWND dialog) {
            focus.push_back(qttest::KeyboardControlId());
            wchar_t text[32];
            GetDlgItemTextW(dialog, 11, text, 32);
            first = text;
            GetDlgItemTextW(dialog, 13, text, 32);
            second = text;
        },
        IDCANCEL, 300);
    script.Start();
    auto procedure = [](HWND, UINT message, WPARAM, LPARAM) -> INT_PTR {
        return message == WM_INITDIALOG ? TRUE : FALSE;
    };
    EXPECT_EQ(DialogBoxParamW(nullptr, MAKEINTRESOURCEW(501), nullptr, procedure, 0), IDCANCEL);
    std::filesystem::remove_all(folder);
    ASSERT_EQ(focus.size(), std::size(steps) + 1);
    for (size_t i = 0; i < std::size(steps); ++i)
        EXPECT_EQ(focus[i + 1], steps[i].focus) << "step " << i;
    EXPECT_EQ(first, L"ab");
    EXPECT_EQ(second, L"cde");
}

// Text and Tabs typed in one burst into a dialog's edits (xdotool types the whole of it while the
// program does not pump, so the keys are read in one go, as when a user types ahead of a busy
// program): each Tab moves the focus before the keys typed after it are taken.
TEST_F(XvfbTest, DialogTakesTextAndTabsTypedAheadInOrder) {
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("xvfb-ahead-" + std::to_string(getpid()));
    std::filesystem::create_directories(folder);
    std::ofstream(folder / "502.dlg") << R"(dialog 502 "Ahead" 320 160
edit 11 "" 20 16 280 24
edit 12 "" 20 48 280 24
edit 13 "" 20 80 280 24
defbutton 1 "OK" 120 120 80 26
)";
    plat::SetDialogTemplateFolder(folder);
    std::vector<qttest::KeyPress> presses = {
        [] { Xdo("search --name ^Ahead$ windowactivate"); },
        [] { Xdo("type --delay 5 'u3\tpass\tok'"); },
    };
    std::wstring texts[3];
    qttest::DialogKeyScript script(
        presses,
        [&](HWND dialog) {
            wchar_t text[32];
            for (int i = 0; i < 3; ++i) {
                GetDlgItemTextW(dialog, 11 + i, text, 32);
                texts[i] = text;
            }
        },
        IDCANCEL, 300);
    script.Start();
    auto procedure = [](HWND, UINT message, WPARAM, LPARAM) -> INT_PTR {
        return message == WM_INITDIALOG ? TRUE : FALSE;
    };
    EXPECT_EQ(DialogBoxParamW(nullptr, MAKEINTRESOURCEW(502), nullptr, procedure, 0), IDCANCEL);
    std::filesystem::remove_all(folder);
    EXPECT_EQ(texts[0], L"u3");
    EXPECT_EQ(texts[1], L"pass");
    EXPECT_EQ(texts[2], L"ok");
}

// A property of an X window as xprop prints it ("NAME(TYPE) = value"), empty without one.
std::string XProperty(WId window, const std::string& name) {
    const std::string out =
        (std::filesystem::temp_directory_path() / ("qt-xvfb-xprop-" + std::to_string(getpid())))
            .string();
    XvfbDisplay::Run("xprop -id " + std::to_string(window) + " " + name + " > " + out +
                     " 2>/dev/null");
    std::ifstream in(out);
    std::string line;
    std::getline(in, line);
    std::filesystem::remove(out);
    return line.find('=') == std::string::npos ? std::string() : line;
}

// Where the window manager's title bar of a framed window is, and what is written in it.
struct TitleBar {
    QRect label;                         // between the frame's icon and its first button
    std::vector<std::vector<bool>> text; // [column][row]: a pixel of the caption's text
};

// The title bar of `window` on the screen `shot`, with `buttons` buttons at its right end: the
// columns where the caption's letters stand out from the bar's own colour (read beside the
// frame's icon, row by row: the bar is shaded from top to bottom), cut to the text's extent.
TitleBar ReadTitleBar(const QImage& shot, const QWindow* window, int buttons) {
    const std::string frame = XProperty(window->winId(), "_NET_FRAME_EXTENTS");
    std::istringstream extents(frame.substr(frame.find('=') + 1));
    int left = 0, right = 0, top = 0, bottom = 0;
    char comma;
    extents >> left >> comma >> right >> comma >> top >> comma >> bottom;
    const QRect client = window->geometry();
    const int frameLeft = client.left() - left, frameRight = client.right() + right;
    TitleBar bar;
    bar.label = QRect(QPoint(frameLeft + top + 2, client.top() - top + 2),
                      QPoint(frameRight - buttons * top - 2, client.top() - 3));
    std::vector<std::vector<bool>> columns;
    for (int x = bar.label.left(); x <= bar.label.right(); ++x) {
        std::vector<bool> column;
        for (int y = bar.label.top(); y <= bar.label.bottom(); ++y) {
            const QColor ground = shot.pixelColor(frameLeft + 1, y), c = shot.pixelColor(x, y);
            column.push_back(std::abs(c.red() - ground.red()) +
                                 std::abs(c.green() - ground.green()) +
                                 std::abs(c.blue() - ground.blue()) >
                             90);
        }
        columns.push_back(std::move(column));
    }
    auto any = [](const std::vector<bool>& column) {
        return std::find(column.begin(), column.end(), true) != column.end();
    };
    auto first = std::find_if(columns.begin(), columns.end(), any);
    auto last = std::find_if(columns.rbegin(), columns.rend(), any).base();
    if (first < last)
        bar.text.assign(first, last);
    return bar;
}

// How many of the two captions' pixels differ (the narrower one padded with no text).
size_t Differences(const TitleBar& a, const TitleBar& b) {
    size_t differ = 0;
    for (size_t x = 0; x < std::max(a.text.size(), b.text.size()); ++x)
        for (int y = 0; y < std::max(a.label.height(), b.label.height()); ++y) {
            auto at = [&](const TitleBar& t) {
                return x < t.text.size() && y < int(t.text[x].size()) && t.text[x][y];
            };
            differ += at(a) != at(b);
        }
    return differ;
}

// A message box's frame has a close button and no minimise or maximise button (its window flags,
// the Motif hints they give, and what the window manager allows and draws), and the box is wide
// enough for its caption: the caption stands in its title bar as it does in a wide window's,
// whole. Short texts and a long caption; English and Chinese, with the programs' captions.
TEST_F(XvfbTest, MessageBoxesHaveACloseButtonOnlyAndTheirCaptionWhole) {
    struct Case {
        const wchar_t* caption;
        const wchar_t* text;
        const wchar_t* locale;
        const char* screen;
    };
    const Case cases[] = {
        {L"TOSKPlayer", L"OK", L"", "qt-xvfb-message-box-player-en.png"},
        {L"TOSKPlayer", L"AVI文件转换完成！", L"zh_CN", "qt-xvfb-message-box-player-zh.png"},
        {L"ZORClient", L"OK", L"", "qt-xvfb-message-box-client-en.png"},
        {L"ZORClient", L"设备资源添加成功！", L"zh_CN", "qt-xvfb-message-box-client-zh.png"},
        {L"ZORClient 设备与用户管理：请确认是否删除所选部门及其下的全部设备", L"OK", L"zh_CN",
         "qt-xvfb-message-box-long-caption.png"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(QString::fromStdWString(c.caption).toStdString());
        ASSERT_TRUE(plat::SetToolkitLanguage(c.locale));
        // The caption as the window manager writes it in a window wide enough for anything.
        TitleBar wide;
        {
            GuiWindow reference(WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, RECT{20, 40, 1000, 200},
                                RGB(200, 200, 200));
            SetWindowTextW(reference.hwnd(), c.caption);
            WaitExposed(reference);
            Xdo("windowactivate " + std::to_string(reference.qt()->winId()));
            ASSERT_TRUE(qttest::PumpUntil([&] {
                return ActiveXWindow() == reference.qt()->winId() &&
                       !XProperty(reference.qt()->winId(), "_NET_FRAME_EXTENTS").empty();
            }));
            Settle();
            wide = ReadTitleBar(Screenshot("qt-xvfb-message-box-reference.png"), reference.qt(), 3);
        }
        ASSERT_FALSE(wide.text.empty());

        Qt::WindowFlags flags;
        std::string allowed, motif;
        TitleBar box;
        qttest::GuiWindow owner(WS_POPUP | WS_VISIBLE, 0, RECT{0, 0, 1024, 768}, RGB(40, 60, 90));
        WaitExposed(owner);
        qttest::WhenModal([&](QWidget* modal) {
            auto* messageBox = qobject_cast<QMessageBox*>(modal);
            ASSERT_TRUE(messageBox);
            QWindow* window = messageBox->windowHandle();
            const bool framed = QTest::qWaitFor([&] {
                return window->isExposed() && ActiveXWindow() == window->winId() &&
                       !XProperty(window->winId(), "_NET_FRAME_EXTENTS").empty();
            });
            QTest::qWait(300);
            EXPECT_TRUE(framed);
            flags = messageBox->windowFlags();
            allowed = XProperty(window->winId(), "_NET_WM_ALLOWED_ACTIONS");
            motif = XProperty(window->winId(), "_MOTIF_WM_HINTS");
            box = ReadTitleBar(Screenshot(c.screen), window, 1);
            messageBox->buttons().front()->click();
        });
        EXPECT_EQ(MessageBoxW(owner.hwnd(), c.text, c.caption, MB_OK | MB_ICONINFORMATION), IDOK);

        EXPECT_TRUE(flags & Qt::WindowCloseButtonHint);
        EXPECT_FALSE(flags & Qt::WindowMinimizeButtonHint);
        EXPECT_FALSE(flags & Qt::WindowMaximizeButtonHint);
        EXPECT_NE(allowed.find("_NET_WM_ACTION_CLOSE"), std::string::npos) << allowed;
        EXPECT_EQ(allowed.find("_NET_WM_ACTION_MINIMIZE"), std::string::npos) << allowed;
        EXPECT_EQ(allowed.find("_NET_WM_ACTION_MAXIMIZE"), std::string::npos) << allowed;
        // Motif: functions without minimise (8) and maximise (16), decorations without their
        // buttons (32, 64).
        std::istringstream hints(motif.substr(motif.find('=') + 1));
        unsigned long flagsWord = 0, functions = 0, decorations = 0;
        char comma;
        hints >> std::hex >> flagsWord >> comma >> functions >> comma >> decorations;
        EXPECT_EQ(functions & 0x18, 0u) << motif;
        EXPECT_EQ(decorations & 0x60, 0u) << motif;
        // The whole caption: its letters stand in the box's title bar as in the wide window's.
        EXPECT_EQ(box.text.size(), wide.text.size());
        EXPECT_LE(Differences(box, wide), wide.text.size() / 4);
    }
    ASSERT_TRUE(plat::SetToolkitLanguage(L""));
}

// What the window manager lets the user do with a window (_NET_WM_ALLOWED_ACTIONS), once it has
// framed it: minimise, maximise, resize.
struct Actions {
    bool minimise = false, maximise = false, resize = false;
    bool operator==(const Actions&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Actions& a) {
    return out << "minimise " << a.minimise << ", maximise " << a.maximise << ", resize "
               << a.resize;
}

Actions AllowedActions(const QWindow* window) {
    std::string allowed;
    EXPECT_TRUE(qttest::PumpUntil([&] {
        allowed = XProperty(window->winId(), "_NET_WM_ALLOWED_ACTIONS");
        return window->isExposed() && !XProperty(window->winId(), "_NET_FRAME_EXTENTS").empty() &&
               !allowed.empty();
    }));
    auto has = [&](const char* action) { return allowed.find(action) != std::string::npos; };
    return {has("_NET_WM_ACTION_MINIMIZE"), has("_NET_WM_ACTION_MAXIMIZE_HORZ"),
            has("_NET_WM_ACTION_RESIZE")};
}

// A top-level window offers minimise and maximise only when its style asks for them, and one
// without a sizing border (WS_THICKFRAME) can be neither resized nor maximised: owned dialogs
// with and without a border and boxes, and unowned windows with a caption or without one (the
// programs' main windows and the client's login).
TEST_F(XvfbTest, WindowsOfferMinimiseAndMaximiseAsTheirStyleAsks) {
    constexpr DWORD kDialog = WS_POPUP | WS_CAPTION | WS_SYSMENU;
    struct Case {
        const char* name;
        DWORD style;
        bool owned;
        Actions offered;
    };
    const Case cases[] = {
        {"dialog", kDialog, true, {false, false, false}},
        {"sizable dialog", kDialog | WS_THICKFRAME, true, {false, false, true}},
        {"dialog with boxes",
         kDialog | WS_THICKFRAME | WS_MINIMIZEBOX | WS_MAXIMIZEBOX,
         true,
         {true, true, true}},
        {"overlapped window", WS_OVERLAPPEDWINDOW, false, {true, true, true}},
        {"frameless window, minimise only",
         WS_POPUP | WS_BORDER | WS_SYSMENU | WS_MINIMIZEBOX,
         false,
         {true, false, false}},
        {"frameless sizable window",
         WS_POPUP | WS_THICKFRAME | WS_SYSMENU | WS_MINIMIZEBOX | WS_MAXIMIZEBOX,
         false,
         {true, true, true}},
    };
    GuiWindow owner(WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, RECT{0, 0, 600, 500}, RGB(40, 60, 90));
    WaitExposed(owner);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GuiWindow w(c.style | WS_VISIBLE, 0, RECT{200, 150, 500, 350}, RGB(200, 200, 200),
                    c.owned ? owner.hwnd() : nullptr);
        WaitExposed(w);
        EXPECT_EQ(AllowedActions(w.qt()), c.offered);
        // The program still sizes it as it likes.
        SetWindowPos(w.hwnd(), nullptr, 0, 0, 360, 260, SWP_NOMOVE | SWP_NOZORDER);
        EXPECT_TRUE(
            qttest::PumpUntil([&] { return w.qt()->geometry().size() == QSize(360, 260); }));
    }
}

// Qt's dialogs of the shell service have no minimise or maximise either: the save dialog and the
// folder dialog (which may be resized, as the system's are), the save dialog's question before it
// replaces a file, and the folder tree dialog of ours.
TEST_F(XvfbTest, TheShellDialogsOfferNeitherMinimiseNorMaximise) {
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("xvfb-shell-" + std::to_string(getpid()));
    std::filesystem::create_directories(folder);
    std::ofstream(folder / "taken.txt") << "kept";
    GuiWindow owner(WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, RECT{0, 0, 900, 700}, RGB(40, 60, 90));
    WaitExposed(owner);
    std::vector<std::pair<std::string, Actions>> seen;

    // The save dialog, asked to save over a file: its question, answered No, then Cancel.
    qttest::WhenModal([&](QWidget* dialog) {
        seen.emplace_back("save dialog", AllowedActions(dialog->windowHandle()));
        qttest::WhenModal([&, dialog](QWidget* box) {
            seen.emplace_back("replace question", AllowedActions(box->windowHandle()));
            Screenshot("qt-xvfb-replace-question.png");
            if (auto* message = qobject_cast<QMessageBox*>(box))
                message->button(QMessageBox::No)->click();
            QTimer::singleShot(0, dialog,
                               [dialog] { QMetaObject::invokeMethod(dialog, "reject"); });
        });
        auto* files = qobject_cast<QFileDialog*>(dialog);
        ASSERT_TRUE(files);
        files->selectFile(QString::fromStdString((folder / "taken.txt").string()));
        QMetaObject::invokeMethod(files, "accept", Qt::QueuedConnection);
    });
    wchar_t path[MAX_PATH] = L"taken.txt";
    const std::wstring initial = plat::Utf8ToWide(folder.string());
    OPENFILENAMEW ofn{};
    ofn.lStructSize = sizeof ofn;
    ofn.hwndOwner = owner.hwnd();
    ofn.lpstrFilter = L"Text files\0*.txt\0\0";
    ofn.lpstrFile = path;
    ofn.nMaxFile = MAX_PATH;
    ofn.lpstrInitialDir = initial.c_str();
    ofn.Flags = OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT;
    EXPECT_FALSE(GetSaveFileNameW(&ofn));

    // The folder dialog.
    qttest::WhenModal([&](QWidget* dialog) {
        seen.emplace_back("folder dialog", AllowedActions(dialog->windowHandle()));
        QMetaObject::invokeMethod(dialog, "reject", Qt::QueuedConnection);
    });
    BROWSEINFOW info{};
    info.hwndOwner = owner.hwnd();
    info.lpszTitle = L"Folder";
    info.ulFlags = BIF_RETURNONLYFSDIRS;
    EXPECT_EQ(SHBrowseForFolderW(&info), nullptr);

    // The folder tree dialog, which a callback asks for.
    info.lParam = reinterpret_cast<LPARAM>(&seen);
    info.lpfn = [](HWND dialog, UINT message, LPARAM, LPARAM data) -> int {
        if (message != BFFM_INITIALIZED)
            return 0;
        QTimer::singleShot(0, [dialog, data] {
            auto* seen = reinterpret_cast<std::vector<std::pair<std::string, Actions>>*>(data);
            EXPECT_TRUE(qttest::PumpUntil([&] { return plat::QtWindowOf(dialog) != nullptr; }));
            if (QWindow* window = plat::QtWindowOf(dialog))
                seen->emplace_back("folder tree dialog", AllowedActions(window));
            PostMessageW(dialog, WM_COMMAND, IDCANCEL, 0);
        });
        return 0;
    };
    EXPECT_EQ(SHBrowseForFolderW(&info), nullptr);
    std::filesystem::remove_all(folder);

    const std::pair<std::string, Actions> expected[] = {
        {"save dialog", {false, false, true}},
        {"replace question", {false, false, false}},
        {"folder dialog", {false, false, true}},
        {"folder tree dialog", {false, false, false}},
    };
    EXPECT_EQ(seen, (std::vector<std::pair<std::string, Actions>>(std::begin(expected),
                                                                  std::end(expected))));
}

} // namespace
