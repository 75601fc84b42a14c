// Input injected through the Qt window arrives as Win32 messages with Win32 parameters: mouse
// buttons with MK_ flags and signed client coordinates, double clicks by the class style, the
// wheel in screen coordinates and units of 120, keys with virtual keys, scan codes and the
// lParam flags, WM_SYSKEYDOWN for Alt chords and F10, WM_CHAR from TranslateMessage and from
// input-method commits, Shift+F10 and the menu key as context-menu requests from the keyboard,
// mouse leave and hover tracking, capture across windows, disabled windows.

#include "platform/qt/qt_test_support.h"

#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QStyleHints>
#include <QTest>
#include <QWheelEvent>

namespace {

using qttest::GuiWindow;

// One row of a case table. ExpectMessages compares all three fields exactly with the logged
// message at the same position, so a key row spells out its whole lParam: repeat count in the low
// word, scan code in bits 16 to 23, extended key in bit 24, Alt held in bit 29, previously down in
// bit 30, released in bit 31. The Left key's release, 0xC14B0001, is thus count 1, scan code 0x4B,
// extended, previously down and now released.
struct Expected {
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
};

// Renders a log as hex for failure texts. A WM_KEYDOWN for 'A' with lParam 0x001E0001 reads "[0100
// w=41 l=1E0001] ".
std::string Describe(const std::vector<qttest::Logged>& got) {
    std::string out;
    // Room for the longest entry: 8 digits of message and 16 each of wParam and lParam take 49
    // characters with their labels, plus the terminator.
    char buf[96];
    for (const auto& m : got) {
        std::snprintf(buf, sizeof buf, "[%04X w=%llX l=%llX] ", m.message,
                      static_cast<unsigned long long>(m.wParam),
                      static_cast<unsigned long long>(m.lParam));
        out += buf;
    }
    return out;
}

void ExpectMessages(const std::vector<qttest::Logged>& got, const std::vector<Expected>& want,
                    const std::string& name) {
    // The loop below indexes got by the size of want, so a difference in length has to stop here.
    // ASSERT_EQ returns from this helper only: the calling test goes on with its next case.
    ASSERT_EQ(got.size(), want.size()) << name << ": " << Describe(got);
    for (size_t i = 0; i < want.size(); ++i) {
        EXPECT_EQ(got[i].message, want[i].message) << name << " #" << i << ": " << Describe(got);
        EXPECT_EQ(got[i].wParam, want[i].wParam) << name << " #" << i << ": " << Describe(got);
        EXPECT_EQ(got[i].lParam, want[i].lParam) << name << " #" << i << ": " << Describe(got);
    }
}

// Packs a point as a mouse message's lParam, x in the low word and y in the high word. Each goes
// through SHORT and WORD so that the sign bits of a negative value stay out of the other half:
// Pt(-1, 2) is 0x0002FFFF.
LPARAM Pt(int x, int y) {
    return MAKELPARAM(static_cast<WORD>(static_cast<SHORT>(x)),
                      static_cast<WORD>(static_cast<SHORT>(y)));
}

// Gives each test one popup of 200 by 150 with its corner at screen (100, 100). Expectations in
// screen coordinates depend on that corner: client (10, 10) has to come out as (110, 110) in the
// wheel and caption tests, so moving the window means changing those numbers too.
class QtInputTest : public ::testing::Test {
protected:
    void SetUp() override {
        qttest::EnsureDisplay();
        m_window = std::make_unique<GuiWindow>(WS_POPUP | WS_VISIBLE, 0, RECT{100, 100, 300, 250},
                                               RGB(10, 20, 30));
        ASSERT_TRUE(m_window->qt());
        m_window->qt()->requestActivate();
        // Activation is asynchronous. Waiting for it, pumping and setting the focus all come
        // before ClearLog, so that the messages they cause are not counted as a test's own input.
        ASSERT_TRUE(QTest::qWaitForWindowActive(m_window->qt()));
        qttest::PumpPending();
        SetFocus(m_window->hwnd());
        m_window->ClearLog();
    }
    void TearDown() override {
        // Capture is given up while the window still exists, also when a failed ASSERT has left a
        // test early. The pump after the window is gone drains what is still queued, so that the
        // next test does not start with it.
        ReleaseCapture();
        m_window.reset();
        qttest::PumpPending();
    }

    QWindow* qt() const { return m_window->qt(); }
    HWND hwnd() const { return m_window->hwnd(); }

    // Pumps before reading the log, since the WM_CHAR that TranslateMessage posts arrives only
    // when the loop runs. The range takes in the WM_SYS variants of the key and character messages
    // as well.
    std::vector<qttest::Logged> Keys() const {
        qttest::PumpPending();
        return m_window->Only(WM_KEYFIRST, WM_KEYLAST);
    }
    // Returns button and wheel messages after pumping. Moves are dropped because the tables list
    // none, and the number that accompanies a click is not what they check; tests about moves read
    // the log with Only instead.
    std::vector<qttest::Logged> Mouse() const {
        qttest::PumpPending();
        auto all = m_window->Only(WM_MOUSEFIRST, WM_MOUSELAST);
        std::vector<qttest::Logged> out;
        for (const auto& m : all)
            if (m.message != WM_MOUSEMOVE)
                out.push_back(m);
        return out;
    }

    std::unique_ptr<GuiWindow> m_window;
};

// want is the complete sequence of key and character messages in order, so an extra message fails
// the case just as a missing one does.
struct KeyCase {
    const char* name;
    std::function<void(QWindow*)> inject;
    std::vector<Expected> want;
};

TEST_F(QtInputTest, KeysArriveWithVirtualKeysFlagsAndTranslatedCharacters) {
    // QTest presses and releases the modifier keys around a click, hence the rows for Shift, Ctrl
    // and Alt themselves. In the Alt+F case the press has bit 29 for the held Alt (0x20210001),
    // and the release adds bits 30 and 31 (0xE0210001). Alt's own release is WM_KEYUP after such a
    // chord but WM_SYSKEYUP when Alt was pressed alone, both without bit 29.
    const KeyCase cases[] = {
        {"a",
         [](QWindow* w) { QTest::keyClick(w, Qt::Key_A); },
         {{WM_KEYDOWN, 'A', 0x001E0001}, {WM_CHAR, 'a', 0x001E0001}, {WM_KEYUP, 'A', 0xC01E0001}}},
        {"Shift+B makes the capital itself",
         [](QWindow* w) { QTest::keyClick(w, Qt::Key_B, Qt::ShiftModifier); },
         {{WM_KEYDOWN, VK_SHIFT, 0x002A0001},
          {WM_KEYDOWN, 'B', 0x00300001},
          {WM_CHAR, 'B', 0x00300001},
          {WM_KEYUP, 'B', 0xC0300001},
          {WM_KEYUP, VK_SHIFT, 0xC02A0001}}},
        {"Shift+1 is !",
         [](QWindow* w) { QTest::keyClick(w, Qt::Key_1, Qt::ShiftModifier); },
         {{WM_KEYDOWN, VK_SHIFT, 0x002A0001},
          {WM_KEYDOWN, '1', 0x00020001},
          {WM_CHAR, '!', 0x00020001},
          {WM_KEYUP, '1', 0xC0020001},
          {WM_KEYUP, VK_SHIFT, 0xC02A0001}}},
        {"Alt+F is a system key chord",
         [](QWindow* w) { QTest::keyClick(w, Qt::Key_F, Qt::AltModifier); },
         {{WM_SYSKEYDOWN, VK_MENU, 0x20380001},
          {WM_SYSKEYDOWN, 'F', 0x20210001},
          {WM_SYSCHAR, 'f', 0x20210001},
          {WM_SYSKEYUP, 'F', 0xE0210001},
          {WM_KEYUP, VK_MENU, 0xC0380001}}},
        {"Alt alone",
         [](QWindow* w) { QTest::keyClick(w, Qt::Key_Alt); },
         {{WM_SYSKEYDOWN, VK_MENU, 0x20380001}, {WM_SYSKEYUP, VK_MENU, 0xC0380001}}},
        {"F10 is a system key",
         [](QWindow* w) { QTest::keyClick(w, Qt::Key_F10); },
         {{WM_SYSKEYDOWN, VK_F10, 0x00440001}, {WM_SYSKEYUP, VK_F10, 0xC0440001}}},
        {"Ctrl+C types a control character",
         [](QWindow* w) { QTest::keyClick(w, Qt::Key_C, Qt::ControlModifier); },
         {{WM_KEYDOWN, VK_CONTROL, 0x001D0001},
          {WM_KEYDOWN, 'C', 0x002E0001},
          {WM_CHAR, 0x03, 0x002E0001},
          {WM_KEYUP, 'C', 0xC02E0001},
          {WM_KEYUP, VK_CONTROL, 0xC01D0001}}},
        {"Left is extended and types nothing",
         [](QWindow* w) { QTest::keyClick(w, Qt::Key_Left); },
         {{WM_KEYDOWN, VK_LEFT, 0x014B0001}, {WM_KEYUP, VK_LEFT, 0xC14B0001}}},
        {"Enter types CR",
         [](QWindow* w) { QTest::keyClick(w, Qt::Key_Return); },
         {{WM_KEYDOWN, VK_RETURN, 0x001C0001},
          {WM_CHAR, '\r', 0x001C0001},
          {WM_KEYUP, VK_RETURN, 0xC01C0001}}},
        {"Delete types nothing",
         [](QWindow* w) { QTest::keyClick(w, Qt::Key_Delete); },
         {{WM_KEYDOWN, VK_DELETE, 0x01530001}, {WM_KEYUP, VK_DELETE, 0xC1530001}}},
        {"keypad 5",
         [](QWindow* w) { QTest::keyClick(w, Qt::Key_5, Qt::KeypadModifier); },
         {{WM_KEYDOWN, VK_NUMPAD0 + 5, 0x004C0001},
          {WM_CHAR, '5', 0x004C0001},
          {WM_KEYUP, VK_NUMPAD0 + 5, 0xC04C0001}}},
        {"semicolon",
         [](QWindow* w) { QTest::keyClick(w, Qt::Key_Semicolon); },
         {{WM_KEYDOWN, VK_OEM_1, 0x00270001},
          {WM_CHAR, ';', 0x00270001},
          {WM_KEYUP, VK_OEM_1, 0xC0270001}}},
        // All four events are queued before the loop runs: the character that TranslateMessage
        // posts for a key down still comes next, before the keys queued after it.
        {"auto-repeat sets the previous-state bit and sends no key up between",
         [](QWindow* w) {
             // Built by hand because keyClick makes no auto-repeat events; the last argument marks
             // them. Qt reports a repeat as a release and a press, both flagged. The flagged
             // release must produce nothing, and the flagged press a key down whose lParam has bit
             // 30 added: 0x002D0001 becomes 0x402D0001.
             QKeyEvent down(QEvent::KeyPress, Qt::Key_X, Qt::NoModifier, QStringLiteral("x"));
             QKeyEvent repeat(QEvent::KeyPress, Qt::Key_X, Qt::NoModifier, QStringLiteral("x"),
                              true);
             QKeyEvent repeatUp(QEvent::KeyRelease, Qt::Key_X, Qt::NoModifier, QStringLiteral("x"),
                                true);
             QKeyEvent up(QEvent::KeyRelease, Qt::Key_X, Qt::NoModifier, QStringLiteral("x"));
             QCoreApplication::sendEvent(w, &down);
             QCoreApplication::sendEvent(w, &repeatUp);
             QCoreApplication::sendEvent(w, &repeat);
             QCoreApplication::sendEvent(w, &up);
         },
         {{WM_KEYDOWN, 'X', 0x002D0001},
          {WM_CHAR, 'x', 0x002D0001},
          {WM_KEYDOWN, 'X', 0x402D0001},
          {WM_CHAR, 'x', 0x402D0001},
          {WM_KEYUP, 'X', 0xC02D0001}}},
        {"non-ASCII text from a key with no virtual key",
         [](QWindow* w) {
             // With no virtual key to report, only the text is delivered: one WM_CHAR whose lParam
             // is just the repeat count 1, without a scan code, and no key down or key up.
             QKeyEvent down(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier,
                            QString::fromUtf8("é"));
             QCoreApplication::sendEvent(w, &down);
         },
         {{WM_CHAR, 0xE9, 1}}},
        {"input-method commit",
         [](QWindow* w) {
             // A commit comes from no key at all, so each UTF-16 unit of the string becomes a
             // WM_CHAR of its own, in order and again with lParam 1.
             QInputMethodEvent commit;
             commit.setCommitString(QString::fromUtf8("中文"));
             QCoreApplication::sendEvent(w, &commit);
         },
         {{WM_CHAR, 0x4E2D, 1}, {WM_CHAR, 0x6587, 1}}},
    };
    for (const auto& c : cases) {
        // The cases share one window, so the log has to be emptied or a case would also be
        // compared with the messages of those before it.
        m_window->ClearLog();
        c.inject(qt());
        ExpectMessages(Keys(), c.want, c.name);
    }
}

TEST_F(QtInputTest, KeyStateAtMessageTime) {
    SHORT shiftAtB = 0;
    // The state is sampled inside the handler because GetKeyState belongs to the message being
    // handled: once the pump is done, Shift's release has been processed too. Returning nullopt
    // leaves the message unanswered, so the handler only watches.
    m_window->SetHandler([&](HWND, UINT m, WPARAM w, LPARAM) -> std::optional<LRESULT> {
        if (m == WM_KEYDOWN && w == 'B')
            shiftAtB = GetKeyState(VK_SHIFT);
        return std::nullopt;
    });
    QTest::keyClick(qt(), Qt::Key_B, Qt::ShiftModifier);
    qttest::PumpPending();
    // Bit 0x8000 means the key is down. The low bit is the toggle state, which changes with each
    // press, so the whole value is not compared.
    EXPECT_TRUE(shiftAtB & 0x8000);
    EXPECT_FALSE(GetKeyState(VK_SHIFT) & 0x8000);
}

// Shift+F10 and the menu key, left to DefWindowProc by the focused child window, ask it for its
// context menu "from the keyboard" (the point -1, -1); the child leaves the request to
// DefWindowProc as well, which passes it on to the parent. A window that keeps the key to itself,
// and other chords with F10, ask for nothing.
TEST_F(QtInputTest, ShiftF10AndTheMenuKeyAskForAContextMenu) {
    GuiWindow child(WS_CHILD | WS_VISIBLE, 0, RECT{10, 10, 90, 90}, RGB(40, 50, 60), hwnd());
    ASSERT_TRUE(child.hwnd());
    qttest::PumpPending();
    // The keys below are sent to the top-level Qt window; the focus is what directs them to the
    // child.
    SetFocus(child.hwnd());
    bool keepMenuKey = false;
    child.SetHandler([&](HWND, UINT m, WPARAM w, LPARAM) -> std::optional<LRESULT> {
        // Both press and release are answered, so DefWindowProc sees neither, whichever of the two
        // it acts on.
        if (keepMenuKey && (m == WM_KEYDOWN || m == WM_KEYUP) && w == VK_APPS)
            return 0;
        return std::nullopt;
    });
    struct Case {
        const char* name;
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        bool keep;
        // Expected in the child's log and in the parent's alike, since the child hands on each
        // request it gets.
        size_t requests;
    };
    const Case cases[] = {
        {"Shift+F10", Qt::Key_F10, Qt::ShiftModifier, false, 1},
        {"the menu key", Qt::Key_Menu, Qt::NoModifier, false, 1},
        {"F10 alone", Qt::Key_F10, Qt::NoModifier, false, 0},
        {"Ctrl+Shift+F10", Qt::Key_F10, Qt::ShiftModifier | Qt::ControlModifier, false, 0},
        {"Alt+Shift+F10", Qt::Key_F10, Qt::ShiftModifier | Qt::AltModifier, false, 0},
        {"Shift+F9", Qt::Key_F9, Qt::ShiftModifier, false, 0},
        {"the menu key kept by the window", Qt::Key_Menu, Qt::NoModifier, true, 0},
    };
    // Going through DWORD leaves the upper half of a 64-bit LPARAM zero, as packing the two 16-bit
    // values -1 and -1 does. A plain -1 would fill all 64 bits and compare unequal.
    const LPARAM fromKeyboard = static_cast<LPARAM>(static_cast<DWORD>(0xFFFFFFFF));
    for (const Case& c : cases) {
        // The handler holds this variable by reference, so it must be set before the key is sent.
        keepMenuKey = c.keep;
        child.ClearLog();
        m_window->ClearLog();
        QTest::keyClick(qt(), c.key, c.modifiers);
        qttest::PumpPending();
        const auto asked = child.Only(WM_CONTEXTMENU, WM_CONTEXTMENU);
        const auto passed = m_window->Only(WM_CONTEXTMENU, WM_CONTEXTMENU);
        ASSERT_EQ(asked.size(), c.requests) << c.name << ": " << Describe(child.Log());
        ASSERT_EQ(passed.size(), c.requests) << c.name;
        for (const auto& m : asked) {
            EXPECT_EQ(m.wParam, reinterpret_cast<WPARAM>(child.hwnd())) << c.name;
            EXPECT_EQ(m.lParam, fromKeyboard) << c.name;
        }
        for (const auto& m : passed) {
            EXPECT_EQ(m.hwnd, hwnd()) << c.name;
            // wParam still names the child after the request has moved up, which is how the parent
            // can tell where it began; only the receiving hwnd differs.
            EXPECT_EQ(m.wParam, reinterpret_cast<WPARAM>(child.hwnd())) << c.name;
            EXPECT_EQ(m.lParam, fromKeyboard) << c.name;
        }
    }
}

struct MouseCase {
    const char* name;
    std::function<void(QWindow*)> inject;
    std::vector<Expected> want;
};

TEST_F(QtInputTest, MouseButtonsCarryKeyFlagsAndClientCoordinates) {
    // The flags describe the state after the event, so a button is in its own press but not in its
    // release: the right click has MK_RBUTTON, MK_SHIFT and MK_CONTROL (0x0E) going down and 0x0C
    // coming up. The X buttons share one message and name the button in the high word, giving
    // 0x00010020 and then 0x00010000.
    const MouseCase cases[] = {
        {"left click",
         [](QWindow* w) { QTest::mouseClick(w, Qt::LeftButton, {}, QPoint(10, 20)); },
         {{WM_LBUTTONDOWN, MK_LBUTTON, Pt(10, 20)}, {WM_LBUTTONUP, 0, Pt(10, 20)}}},
        {"right click with Shift and Ctrl",
         [](QWindow* w) {
             QTest::mouseClick(w, Qt::RightButton, Qt::ShiftModifier | Qt::ControlModifier,
                               QPoint(5, 6));
         },
         {{WM_RBUTTONDOWN, MK_RBUTTON | MK_SHIFT | MK_CONTROL, Pt(5, 6)},
          {WM_RBUTTONUP, MK_SHIFT | MK_CONTROL, Pt(5, 6)}}},
        {"middle click",
         [](QWindow* w) { QTest::mouseClick(w, Qt::MiddleButton, {}, QPoint(1, 0)); },
         {{WM_MBUTTONDOWN, MK_MBUTTON, Pt(1, 0)}, {WM_MBUTTONUP, 0, Pt(1, 0)}}},
        {"back button is XBUTTON1",
         [](QWindow* w) { QTest::mouseClick(w, Qt::BackButton, {}, QPoint(3, 4)); },
         {{WM_XBUTTONDOWN, MK_XBUTTON1 | (XBUTTON1 << 16), Pt(3, 4)},
          {WM_XBUTTONUP, XBUTTON1 << 16, Pt(3, 4)}}},
        {"double click of a CS_DBLCLKS class",
         [](QWindow* w) { QTest::mouseDClick(w, Qt::LeftButton, {}, QPoint(30, 40)); },
         {{WM_LBUTTONDOWN, MK_LBUTTON, Pt(30, 40)},
          {WM_LBUTTONUP, 0, Pt(30, 40)},
          {WM_LBUTTONDBLCLK, MK_LBUTTON, Pt(30, 40)},
          {WM_LBUTTONUP, 0, Pt(30, 40)}}},
        {"wheel: screen coordinates, 120 a notch",
         [](QWindow* w) {
             // The two points differ so that the result shows which one was used: lParam must be
             // the global (110, 110), not the local (10, 10). The delta of -120 is 0xFF88 as a
             // 16-bit value, which makes wParam 0xFF880008 with Ctrl held.
             QWheelEvent wheel(QPointF(10, 10), QPointF(110, 110), QPoint(), QPoint(0, -120),
                               Qt::NoButton, Qt::ControlModifier, Qt::NoScrollPhase, false);
             QCoreApplication::sendEvent(w, &wheel);
         },
         {{WM_MOUSEWHEEL, MK_CONTROL | (WPARAM(0xFF88) << 16), Pt(110, 110)}}},
    };
    for (const auto& c : cases) {
        m_window->ClearLog();
        c.inject(qt());
        ExpectMessages(Mouse(), c.want, c.name);
        // Far apart in time from the next case, so that no two cases make a double click.
        QTest::qWait(QGuiApplication::styleHints()->mouseDoubleClickInterval() + 50);
    }
}

TEST_F(QtInputTest, TheDesktopsDoubleClickTimeTellsADoubleClickFromTwoClicks) {
    const UINT time = GetDoubleClickTime();
    EXPECT_EQ(time, UINT(QGuiApplication::styleHints()->mouseDoubleClickInterval()));
    // The gaps lie on either side of the limit whether it is measured from the first release or
    // the first press, which is 20 ms earlier. With a time of 400, the second press comes 220 ms
    // after the first press in one case and 520 ms in the other.
    const struct {
        int apart; // ms from the first release to the second press
        UINT second;
    } cases[] = {{int(time) / 2, WM_LBUTTONDBLCLK}, {int(time) + 100, WM_LBUTTONDOWN}};
    // The events carry made-up times in milliseconds, so the test neither waits nor depends on how
    // fast it runs. The lambda advances the stamp before sending, and the stamp runs on through
    // both cases.
    ulong stamp = 1000000;
    const auto send = [&](QEvent::Type type, int after) {
        stamp += ulong(after);
        qttest::SendStampedLeftButton(qt(), type, QPointF(30, 40), stamp);
    };
    for (const auto& c : cases) {
        m_window->ClearLog();
        // More than the double-click time passes between the cases, so the second case's first
        // press cannot pair with the last click of the first.
        stamp += time + 100;
        send(QEvent::MouseButtonPress, 0);
        send(QEvent::MouseButtonRelease, 20);
        send(QEvent::MouseButtonPress, c.apart);
        send(QEvent::MouseButtonRelease, 20);
        ExpectMessages(Mouse(),
                       {{WM_LBUTTONDOWN, MK_LBUTTON, Pt(30, 40)},
                        {WM_LBUTTONUP, 0, Pt(30, 40)},
                        {c.second, MK_LBUTTON, Pt(30, 40)},
                        {WM_LBUTTONUP, 0, Pt(30, 40)}},
                       c.second == WM_LBUTTONDBLCLK ? "within the time" : "further apart");
    }
    // As Win32's: 0 sets the default again.
    EXPECT_TRUE(SetDoubleClickTime(0));
    EXPECT_EQ(GetDoubleClickTime(), 500u);
    // The time read at the start is put back, as the setting is not tied to the fixture's window
    // and would otherwise stay at 500 for later tests.
    SetDoubleClickTime(time);
}

TEST_F(QtInputTest, CaptureTakesMovesOverAnotherWindowInItsOwnCoordinates) {
    GuiWindow other(WS_POPUP | WS_VISIBLE, 0, RECT{400, 100, 500, 200}, RGB(0, 0, 0));
    ASSERT_TRUE(other.qt());
    qttest::PumpPending();
    // SetCapture returns the window that had the capture before; null confirms that the test
    // starts without one.
    EXPECT_EQ(SetCapture(hwnd()), nullptr);
    EXPECT_EQ(GetCapture(), hwnd());
    m_window->ClearLog();
    other.ClearLog();
    QTest::mouseMove(other.qt(), QPoint(5, 7)); // screen (405, 107): client (305, 7) of ours
    qttest::PumpPending();
    auto moves = m_window->Only(WM_MOUSEMOVE, WM_MOUSEMOVE);
    ASSERT_FALSE(moves.empty());
    // The last move is the one to check, as pumping may deliver others before it.
    EXPECT_EQ(moves.back().lParam, Pt(305, 7));
    EXPECT_TRUE(other.Only(WM_MOUSEMOVE, WM_MOUSEMOVE).empty());

    GuiWindow left(WS_POPUP | WS_VISIBLE, 0, RECT{10, 300, 60, 350}, RGB(0, 0, 0));
    qttest::PumpPending();
    m_window->ClearLog();
    QTest::mouseMove(left.qt(), QPoint(1, 1)); // left of and below ours: negative x
    qttest::PumpPending();
    moves = m_window->Only(WM_MOUSEMOVE, WM_MOUSEMOVE);
    ASSERT_FALSE(moves.empty());
    RECT ours, theirs;
    GetWindowRect(hwnd(), &ours);
    GetWindowRect(left.hwnd(), &theirs);
    // The rectangles are read back instead of repeating the constants. With both windows where
    // they were created, x is 10 + 1 - 100 = -89 and y is 300 + 1 - 100 = 201. GET_X_LPARAM keeps
    // the sign; LOWORD would give 65447 for the same x.
    EXPECT_EQ(GET_X_LPARAM(moves.back().lParam), theirs.left + 1 - ours.left);
    EXPECT_EQ(GET_Y_LPARAM(moves.back().lParam), theirs.top + 1 - ours.top);
    EXPECT_LT(GET_X_LPARAM(moves.back().lParam), 0);

    EXPECT_TRUE(ReleaseCapture());
    qttest::PumpPending();
    auto changed = m_window->Only(WM_CAPTURECHANGED, WM_CAPTURECHANGED);
    ASSERT_EQ(changed.size(), 1u);
    // lParam names the window that takes the capture over, and here there is none.
    EXPECT_EQ(changed[0].lParam, 0);
}

TEST_F(QtInputTest, MouseLeaveOnceWhenTracked) {
    QEvent leave(QEvent::Leave);
    QCoreApplication::sendEvent(qt(), &leave);
    EXPECT_TRUE(m_window->Only(WM_MOUSELEAVE, WM_MOUSELEAVE).empty());
    // A tracking request is good for one leave. The leave above, before any request, must log
    // nothing, and of the two sent after this request only the first may produce WM_MOUSELEAVE.
    TRACKMOUSEEVENT track{sizeof track, TME_LEAVE, hwnd(), 0};
    ASSERT_TRUE(TrackMouseEvent(&track));
    QCoreApplication::sendEvent(qt(), &leave);
    QCoreApplication::sendEvent(qt(), &leave);
    qttest::PumpPending();
    EXPECT_EQ(m_window->Only(WM_MOUSELEAVE, WM_MOUSELEAVE).size(), 1u);
}

TEST_F(QtInputTest, MouseHoverAfterResting) {
    // The hover time is 20 ms, and the request is made before the move so that the rest at (12,
    // 13) falls under it.
    TRACKMOUSEEVENT track{sizeof track, TME_HOVER, hwnd(), 20};
    ASSERT_TRUE(TrackMouseEvent(&track));
    QTest::mouseMove(qt(), QPoint(12, 13));
    ASSERT_TRUE(
        qttest::PumpUntil([&] { return !m_window->Only(WM_MOUSEHOVER, WM_MOUSEHOVER).empty(); }));
    EXPECT_EQ(m_window->Only(WM_MOUSEHOVER, WM_MOUSEHOVER)[0].lParam, Pt(12, 13));
    // The request is used up by the hover it reports, so no tracking time may remain.
    EXPECT_EQ(plat::HoverTrackingTime(hwnd()), 0u);
}

TEST_F(QtInputTest, DisabledWindowGetsNoInput) {
    EnableWindow(hwnd(), FALSE);
    QTest::mouseClick(qt(), Qt::LeftButton, {}, QPoint(10, 10));
    QTest::keyClick(qt(), Qt::Key_A);
    // Mouse leaves out WM_MOUSEMOVE, so this covers buttons and the wheel, not moves.
    EXPECT_TRUE(Mouse().empty());
    EXPECT_TRUE(Keys().empty());
    EnableWindow(hwnd(), TRUE);
}

TEST_F(QtInputTest, CaptionHitStartsAMoveInsteadOfAClick) {
    // Every point is declared caption, so a press inside the client area has to arrive as a
    // non-client message with the hit code in wParam.
    m_window->SetHandler([](HWND, UINT m, WPARAM, LPARAM) -> std::optional<LRESULT> {
        if (m == WM_NCHITTEST)
            return HTCAPTION;
        return std::nullopt;
    });
    QTest::mousePress(qt(), Qt::LeftButton, {}, QPoint(10, 10));
    qttest::PumpPending();
    auto nc = m_window->Only(WM_NCLBUTTONDOWN, WM_NCLBUTTONDOWN);
    ASSERT_EQ(nc.size(), 1u);
    EXPECT_EQ(nc[0].wParam, static_cast<WPARAM>(HTCAPTION));
    // Non-client mouse messages carry screen coordinates: the window's corner (100, 100) plus the
    // point (10, 10).
    EXPECT_EQ(nc[0].lParam, Pt(110, 110));
    EXPECT_TRUE(m_window->Only(WM_LBUTTONDOWN, WM_LBUTTONDOWN).empty());
    // Completes the press, so that no button stays down for the next test.
    QTest::mouseRelease(qt(), Qt::LeftButton, {}, QPoint(10, 10));
}

TEST_F(QtInputTest, ClassCursorIsSetOverTheClientArea) {
    // Starting from no cursor, the one found after the move must have been set by the move.
    SetCursor(nullptr);
    QTest::mouseMove(qt(), QPoint(20, 20));
    qttest::PumpPending();
    EXPECT_EQ(plat::CursorId(GetCursor()), 32512u);
    auto setCursor = m_window->Only(WM_SETCURSOR, WM_SETCURSOR);
    ASSERT_FALSE(setCursor.empty());
    // WM_SETCURSOR packs the hit-test code in the low word and the message that caused it in the
    // high word.
    EXPECT_EQ(LOWORD(static_cast<DWORD_PTR>(setCursor.back().lParam)), HTCLIENT);
    EXPECT_EQ(HIWORD(static_cast<DWORD_PTR>(setCursor.back().lParam)), WM_MOUSEMOVE);
}

} // namespace
