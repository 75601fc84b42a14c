// Keyboard focus through the host: Tab and Shift+Tab with wrap, windows that cannot take the
// focus skipped, a radio group entered at its checked item and left as a whole, arrows inside the
// group with wrap, a window that wants Tab, accelerators, focus saved on deactivation and
// restored on activation (also through the platform's own activation of another window), and
// key names.

#include "ui/host/host_support.h"

#include <ui/host/DxAccelerator.h>

namespace {

using namespace ZeDiruvu;
using hosttest::FocusBox;
using hosttest::RecordingHost;

// Tab can stop at 1, 2, the radio group 11 to 13 and 20. The plain divs take no focus, window 3 is
// hidden and window 4 is disabled by its state.
const char kTree[] = R"(<window width="400" height="200"><body>
    <focusbox id="1" pos="0,0,40,40"/>
    <div id="50" pos="50,0,200,40">
      <focusbox id="2" pos="50,0,90,40"/>
      <focusbox id="3" pos="100,0,140,40" show="0"/>
      <focusbox id="4" pos="150,0,190,40" state="16"/>
    </div>
    <div id="60" pos="0,50,300,90">
      <focusbox id="11" radio="1" pos="0,50,40,90"/>
      <focusbox id="12" radio="1" pos="50,50,90,90"/>
      <focusbox id="13" radio="1" pos="100,50,140,90"/>
    </div>
    <div id="99" pos="0,100,40,140"/>
    <focusbox id="20" pos="50,100,90,140" dlgcode="2"/>
  </body></window>)";

class FocusTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_host.layout = kTree;
        ASSERT_TRUE(m_host.Create(nullptr, L"focus", WS_POPUP, 0, 0, 0, 0, 0, nullptr));
        ShowWindow(m_host.m_hWnd, SW_SHOWNORMAL);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(plat::QtWindowOf(m_host.m_hWnd)));
        qttest::PumpPending();
    }
    // Gives 0 when no window has the focus, which the deactivation tests rely on.
    UINT FocusedId() {
        CDxWindow* w = DxWindowFromId(m_host.GetFocus());
        return w ? w->GetID() : 0;
    }
    // The message carries only the key, so Shift is set in the platform's key state around it.
    // SendMessage returns after the key is handled, which makes it right to release Shift straight
    // afterwards.
    void Press(UINT vk, bool shift = false) {
        if (shift)
            plat::SetKeyDown(VK_SHIFT, true);
        SendMessageW(m_host.m_hWnd, WM_KEYDOWN, vk, 1);
        if (shift)
            plat::SetKeyDown(VK_SHIFT, false);
    }

    hosttest::Framework m_framework;
    RecordingHost m_host;
};

TEST_F(FocusTest, TabWalksForwardAndBackwardWithWrap) {
    // 3 is hidden, 4 disabled, 20 wants Tab (so Tab stays there).
    const UINT forward[] = {1, 2, 11, 20};
    for (UINT id : forward) {
        Press(VK_TAB);
        EXPECT_EQ(FocusedId(), id);
    }
    Press(VK_TAB); // 20 wants Tab: the key goes to it
    EXPECT_EQ(FocusedId(), 20u);
    Press(VK_TAB, true); // nor Shift+Tab
    EXPECT_EQ(FocusedId(), 20u);
    // Set directly, because Tab cannot leave 20. Going back from 11 passes 4 and 3, reaches 2 and
    // 1, and wraps to 20.
    m_host.FindChildById(11)->SetFocus();
    const UINT backward[] = {2, 1, 20};
    for (UINT id : backward) {
        Press(VK_TAB, true);
        EXPECT_EQ(FocusedId(), id);
    }
}

TEST_F(FocusTest, TabReachesTheKeyNeverTheFocusedWindow) {
    m_host.FindChildById(1)->SetFocus();
    // Cleared after SetFocus, which logs focus messages of its own.
    FocusBox::log().clear();
    Press(VK_TAB);
    for (const auto& e : FocusBox::log())
        EXPECT_NE(e.message, static_cast<UINT>(WM_KEYDOWN));
    Press('A');
    // Stops the test here if nothing was logged, as back() on an empty log is undefined.
    ASSERT_FALSE(FocusBox::log().empty());
    EXPECT_EQ(FocusBox::log().back().message, static_cast<UINT>(WM_KEYDOWN));
    // Tab moved the focus from 1 to 2, so the letter has to arrive at 2.
    EXPECT_EQ(FocusBox::log().back().id, 2u);
}

TEST_F(FocusTest, RadioGroupEnteredAtCheckedItemArrowsWrap) {
    // The middle item is checked, so entering at 12 cannot be mistaken for entering at the first.
    m_host.FindChildById(12)->SetCheck(TRUE);
    m_host.FindChildById(2)->SetFocus();
    Press(VK_TAB);
    EXPECT_EQ(FocusedId(), 12u);
    struct Step {
        UINT key;
        UINT expected;
    };
    // Right goes from 12 to 13, Down wraps to 11, Left wraps back to 13 and Up ends at 12, ready
    // for the Tab below.
    const Step steps[] = {{VK_RIGHT, 13}, {VK_DOWN, 11}, {VK_LEFT, 13}, {VK_UP, 12}};
    for (const Step& s : steps) {
        Press(s.key);
        EXPECT_EQ(FocusedId(), s.expected) << s.key;
    }
    Press(VK_TAB); // the group is left as a whole
    EXPECT_EQ(FocusedId(), 20u);
    // TRUE moves backwards. The manager is called directly because 20 keeps Tab and Shift+Tab for
    // itself.
    m_host.GetFocusManager()->MoveFocus(TRUE); // back into the group: its checked item
    EXPECT_EQ(FocusedId(), 12u);
}

TEST_F(FocusTest, FocusChangeMessagesCarryTheOtherWindow) {
    CDxWindow* one = m_host.FindChildById(1);
    CDxWindow* two = m_host.FindChildById(2);
    one->SetFocus();
    FocusBox::log().clear();
    two->SetFocus();
    ASSERT_EQ(FocusBox::log().size(), 2u);
    EXPECT_EQ(FocusBox::log()[0].message, static_cast<UINT>(WM_KILLFOCUS));
    // wParam holds the pointer to the other window: the one losing the focus learns who gets it,
    // and the one getting it learns who had it.
    EXPECT_EQ(FocusBox::log()[0].wParam, reinterpret_cast<WPARAM>(two));
    EXPECT_EQ(FocusBox::log()[1].message, static_cast<UINT>(WM_SETFOCUS));
    EXPECT_EQ(FocusBox::log()[1].wParam, reinterpret_cast<WPARAM>(one));
    FocusBox::log().clear();
    two->SetFocus(); // already focused: nothing
    EXPECT_TRUE(FocusBox::log().empty());
}

TEST_F(FocusTest, DeactivationSavesAndActivationRestores) {
    m_host.FindChildById(2)->SetFocus();
    // Sent straight to the host, so saving and restoring are tested without a second window.
    SendMessageW(m_host.m_hWnd, WM_KILLFOCUS, 0, 0);
    EXPECT_EQ(FocusedId(), 0u);
    SendMessageW(m_host.m_hWnd, WM_SETFOCUS, 0, 0);
    EXPECT_EQ(FocusedId(), 2u);
}

TEST_F(FocusTest, AnotherWindowsActivationTakesTheFocusAwayAndBack) {
    // The platform's own activation: WM_ACTIVATE and WM_KILLFOCUS on leaving, WM_ACTIVATE and
    // WM_SETFOCUS on coming back; keys then reach the same window through the Qt window.
    RecordingHost other;
    other.layout = R"(<window width="100" height="100"><body/></window>)";
    // Placed at y = 200, just below the first host, so the two do not overlap.
    ASSERT_TRUE(other.Create(nullptr, L"other", WS_POPUP, 0, 200, 0, 0, 0, nullptr));
    ShowWindow(other.m_hWnd, SW_SHOWNORMAL);
    // Showing the other window may have activated it, so the host is made active before the focus
    // is set.
    SetActiveWindow(m_host.m_hWnd);
    m_host.FindChildById(2)->SetFocus();
    // The second round shows that a restored focus can be saved and restored again.
    for (int round = 0; round < 2; ++round) {
        SetActiveWindow(other.m_hWnd);
        qttest::PumpPending();
        EXPECT_EQ(FocusedId(), 0u);
        SetActiveWindow(m_host.m_hWnd);
        qttest::PumpPending();
        EXPECT_EQ(FocusedId(), 2u) << round;
    }
    // Coming back logged focus messages; the search below should see only what the key causes.
    FocusBox::log().clear();
    // A real Qt key event, so the path from the Qt window is tested too, unlike with Press. The
    // whole log is searched because other messages may follow the key.
    QTest::keyClick(plat::QtWindowOf(m_host.m_hWnd), Qt::Key_A);
    qttest::PumpPending();
    bool keyReached = false;
    for (const auto& e : FocusBox::log())
        keyReached = keyReached || (e.message == WM_KEYDOWN && e.id == 2 && e.wParam == 'A');
    EXPECT_TRUE(keyReached);
    DestroyWindow(other.m_hWnd);
}

TEST_F(FocusTest, FocusSetWhileInactiveStaysOnActivation) {
    RecordingHost other;
    other.layout = R"(<window width="100" height="100"><body/></window>)";
    ASSERT_TRUE(other.Create(nullptr, L"other", WS_POPUP, 0, 200, 0, 0, 0, nullptr));
    ShowWindow(other.m_hWnd, SW_SHOWNORMAL);
    SetActiveWindow(m_host.m_hWnd);
    m_host.FindChildById(1)->SetFocus();
    SetActiveWindow(other.m_hWnd);
    // Window 1 was saved when the host lost activation. This later choice must replace it, or
    // activation would bring back 1.
    m_host.FindChildById(2)->SetFocus(); // chosen while the host is inactive
    SetActiveWindow(m_host.m_hWnd);
    EXPECT_EQ(FocusedId(), 2u);
    DestroyWindow(other.m_hWnd);
}

TEST_F(FocusTest, AcceleratorsFallThroughInOrder) {
    // Counts its calls and gives a fixed answer. The counter is a reference, so it must outlive
    // the target.
    struct Target : CDxAcceleratorTarget {
        Target(int& hits, BOOL answer) : hits(hits), answer(answer) {}
        BOOL OnAccelerator(const CDxAccelerator) override {
            ++hits;
            return answer;
        }
        int& hits;
        BOOL answer;
    };
    int first = 0, second = 0;
    Target a(first, FALSE), b(second, TRUE);
    CDxFocusManager* focus = m_host.GetFocusManager();
    // Both targets register the same key, in this order. The first answers FALSE, so the key goes
    // on to the second, and each is called once.
    focus->AddAccelerator(CDxAccelerator('S', TRUE, FALSE, FALSE), &a);
    focus->AddAccelerator(CDxAccelerator('S', TRUE, FALSE, FALSE), &b);
    // Held in the key state while the key is pressed, since Press handles only Shift.
    plat::SetKeyDown(VK_CONTROL, true);
    Press('S');
    plat::SetKeyDown(VK_CONTROL, false);
    EXPECT_EQ(first, 1);
    EXPECT_EQ(second, 1);
    Press('S'); // without Ctrl: another accelerator
    EXPECT_EQ(first, 1);
    // Removal names the key and the target, so `b` stays registered; a second removal of the same
    // pair finds nothing.
    EXPECT_TRUE(focus->RemoveAccelerator(CDxAccelerator('S', TRUE, FALSE, FALSE), &a));
    EXPECT_FALSE(focus->RemoveAccelerator(CDxAccelerator('S', TRUE, FALSE, FALSE), &a));
}

TEST(AcceleratorText, NamesAndPrefixes) {
    struct Case {
        WORD key;
        BOOL ctrl, alt, shift;
        const wchar_t* text;
    };
    // The modifiers come in the fixed order Ctrl, Shift, Alt, whichever are set. Key 0 has a text
    // of its own, while a key without a name, such as 0x5B, gives an empty text.
    const Case cases[] = {
        {'S', TRUE, TRUE, FALSE, L"Ctrl+Alt+S"},
        {VK_F1 + 4, FALSE, FALSE, FALSE, L"F5"},
        {VK_F1 + 11, FALSE, FALSE, TRUE, L"Shift+F12"},
        {0, FALSE, FALSE, FALSE, L"无"},
        {VK_RETURN, TRUE, FALSE, TRUE, L"Ctrl+Shift+Enter"},
        {VK_ESCAPE, FALSE, TRUE, TRUE, L"Shift+Alt+ESC"},
        {33, FALSE, FALSE, FALSE, L"PageUp"},
        {40, FALSE, FALSE, FALSE, L"Down"},
        {45, TRUE, TRUE, TRUE, L"Ctrl+Shift+Alt+Insert"},
        {'7', FALSE, FALSE, FALSE, L"7"},
        {0xBA, FALSE, FALSE, FALSE, L";"},
        {0xDC, FALSE, FALSE, FALSE, L"\\"},
        {0xC0, FALSE, FALSE, FALSE, L"`"},
        {0x5B, FALSE, FALSE, FALSE, L""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CDxAccelerator(c.key, c.ctrl, c.alt, c.shift).GetText(), CStringW(c.text))
            << c.key;
}

} // namespace
