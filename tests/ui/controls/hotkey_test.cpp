// The hot key control in an offscreen host, keys pressed and released through the Qt window:
// the default rule (a key alone gets Ctrl), modifiers followed while capturing, the end of a
// capture, rules changed, attributes, the caret after the text, and a screenshot.

#include "ui/host/host_support.h"

#include <ui/controls/DxControls.h>
#include <ui/controls/DxHotKeyCtrl.h>

#include <string>

namespace {

using namespace ZeDiruvu;
using hosttest::RecordingHost;

// Control 1 sets no attributes, so the tests see its defaults. In control 2, combkey="3" with
// hotkey 0x74 reads back as Ctrl+Shift+F5, and defcombkey="6" is the Ctrl+Alt that replaces a
// forbidden combination. The caret test's pixel limits come from control 1's pos.
const char kLayout[] = R"(<window width="240" height="120"><body crbg="ffffff">
    <hotkey id="1" pos="10,10,230,40"/>
    <hotkey id="2" pos="10,50,230,80" invalidcomb="0x3" defcombkey="6" combkey="3"
            hotkey="0x74"/>
  </body></window>)";

class HotKeyTest : public ::testing::Test {
protected:
    // The controls are registered and the layout assigned before Create, since the children are
    // looked up by id as soon as the window is up. Focus goes to control 1, so a test on control 2
    // must move it first.
    void SetUp() override {
        DxRegisterControls();
        m_host.layout = kLayout;
        ASSERT_TRUE(m_host.Create(nullptr, L"hotkey", WS_POPUP, 0, 0, 0, 0, 0, nullptr));
        ShowWindow(m_host.m_hWnd, SW_SHOWNORMAL);
        m_window = plat::QtWindowOf(m_host.m_hWnd);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(m_window));
        qttest::PumpPending();
        Ctrl(1)->SetFocus();
    }
    void TearDown() override {
        if (IsWindow(m_host.m_hWnd))
            DestroyWindow(m_host.m_hWnd);
    }
    CDxHotKeyCtrl* Ctrl(UINT id) { return static_cast<CDxHotKeyCtrl*>(m_host.FindChildById(id)); }
    // `held` is the modifier state sent with the event. Tests include a modifier in its own press
    // and leave it out of its own release. Pending events are pumped so that expectations see the
    // finished result.
    void Press(Qt::Key key, Qt::KeyboardModifiers held = Qt::NoModifier) {
        QTest::keyPress(m_window, key, held);
        qttest::PumpPending();
    }
    void Release(Qt::Key key, Qt::KeyboardModifiers held = Qt::NoModifier) {
        QTest::keyRelease(m_window, key, held);
        qttest::PumpPending();
    }
    // Returns a std::wstring so that EXPECT_EQ compares characters, not pointers.
    std::wstring Shown(UINT id) {
        return static_cast<CDxAccelerator*>(Ctrl(id))->GetText().GetString();
    }
    std::pair<WORD, WORD> Combination(UINT id) {
        WORD key = 0, modifiers = 0;
        Ctrl(id)->GetHotKey(&key, &modifiers);
        return {key, modifiers};
    }

    // Declared before the host, so it is constructed first and destroyed last.
    hosttest::Framework m_framework;
    RecordingHost m_host;
    QWindow* m_window = nullptr;
};

TEST_F(HotKeyTest, NewControlShowsTheWordForNoneAndTakesEveryKey) {
    EXPECT_EQ(Shown(1), L"无");
    EXPECT_EQ(Combination(1), std::make_pair(WORD(0), WORD(0)));
    EXPECT_EQ(Ctrl(1)->GetDlgCode(), 0x8000FFFFu);
    EXPECT_TRUE(Ctrl(1)->IsKindOf("hotkey"));
}

TEST_F(HotKeyTest, AttributesSetRulesAndTheCombination) {
    EXPECT_EQ(Combination(2), std::make_pair(WORD(0x74), WORD(3)));
    EXPECT_EQ(Shown(2), L"Ctrl+Shift+F5");
    // Its rules forbid none and Shift alone: a key alone gets Ctrl+Alt.
    Ctrl(2)->SetFocus();
    Press(Qt::Key_B);
    EXPECT_EQ(Shown(2), L"Ctrl+Alt+B");
    Release(Qt::Key_B);
    EXPECT_FALSE(Ctrl(2)->IsCapturing());
}

TEST_F(HotKeyTest, AKeyAloneGetsCtrlAndItsReleaseEndsTheCapture) {
    Press(Qt::Key_A);
    EXPECT_TRUE(Ctrl(1)->IsCapturing());
    EXPECT_EQ(Shown(1), L"Ctrl+A");
    Release(Qt::Key_A);
    EXPECT_FALSE(Ctrl(1)->IsCapturing());
    EXPECT_EQ(Combination(1), std::make_pair(WORD('A'), WORD(DXACCEL_CTRL)));
    Press(Qt::Key_F5);
    Release(Qt::Key_F5);
    EXPECT_EQ(Shown(1), L"Ctrl+F5");
    // Tab is a key like the others here.
    Press(Qt::Key_Tab);
    Release(Qt::Key_Tab);
    // The focus must still be on control 1: Tab was captured, not used to move to the next
    // control.
    EXPECT_EQ(m_host.GetFocus(), Ctrl(1)->GetHandle());
}

TEST_F(HotKeyTest, ModifiersAreFollowedWhileCapturing) {
    Press(Qt::Key_Control, Qt::ControlModifier);
    Press(Qt::Key_Alt, Qt::ControlModifier | Qt::AltModifier);
    Press(Qt::Key_S, Qt::ControlModifier | Qt::AltModifier);
    EXPECT_EQ(Shown(1), L"Ctrl+Alt+S");
    // Releasing S ends the capture with Ctrl and Alt still down; the two releases that follow must
    // leave the combination as it is.
    Release(Qt::Key_S, Qt::ControlModifier | Qt::AltModifier);
    EXPECT_FALSE(Ctrl(1)->IsCapturing());
    Release(Qt::Key_Control, Qt::AltModifier);
    Release(Qt::Key_Alt);
    EXPECT_EQ(Shown(1), L"Ctrl+Alt+S");
    EXPECT_EQ(Combination(1), std::make_pair(WORD('S'), WORD(DXACCEL_CTRL | DXACCEL_ALT)));
}

TEST_F(HotKeyTest, AModifierAloneFallsBackToTheDefault) {
    Press(Qt::Key_Shift, Qt::ShiftModifier);
    EXPECT_EQ(Shown(1), L"Shift+");
    // No key was pressed, so letting go of Shift leaves an empty combination, which the default
    // rule turns into Ctrl with key 0.
    Release(Qt::Key_Shift);
    EXPECT_FALSE(Ctrl(1)->IsCapturing());
    EXPECT_EQ(Shown(1), L"Ctrl+");
    EXPECT_EQ(Combination(1), std::make_pair(WORD(0), WORD(DXACCEL_CTRL)));
}

TEST_F(HotKeyTest, WithoutRulesAKeyAloneShowsItsName) {
    // With no forbidden combinations, a bare key keeps modifiers 0 instead of gaining Ctrl.
    Ctrl(1)->SetRules(0, 0);
    Press(Qt::Key_Q);
    Release(Qt::Key_Q);
    EXPECT_EQ(Shown(1), L"Q");
    EXPECT_EQ(Combination(1), std::make_pair(WORD('Q'), WORD(0)));
}

TEST_F(HotKeyTest, CaretSitsAfterTheTextAndTheTextIsDrawn) {
    Ctrl(1)->SetHotKey('K', DXACCEL_CTRL | DXACCEL_SHIFT);
    POINT caret = m_host.GetCaretPos();
    // More than 20 pixels right of the control's left edge at 10, so the caret cannot be standing
    // at the start of an empty text.
    EXPECT_GT(caret.x, 10 + 20);
    EXPECT_LT(caret.x, 230);
    EXPECT_GT(caret.y, 10);
    EXPECT_LT(caret.y, 40);
    m_host.InvalidateAll();
    UpdateWindow(m_host.m_hWnd);
    qttest::PumpPending();
    bool dark = false;
    // The scan stops short of caret.x so that the caret itself cannot pass for text. It starts 2
    // pixels inside the control's left and top edges, and one exactly black pixel is enough.
    for (int x = 12; x < caret.x && !dark; ++x)
        for (int y = 12; y < 38; ++y)
            if (hosttest::BackPixel(m_host, x, y) == RGB(0, 0, 0))
                dark = true;
    EXPECT_TRUE(dark);
    EXPECT_TRUE(hosttest::SaveShown(m_host.m_hWnd, "hotkey_offscreen.png"));
}

} // namespace
