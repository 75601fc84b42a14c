// Tab and Shift+Tab between the real controls of a host, typed through the Qt window: the keys
// after a Tab land in the next field, Shift+Tab goes back, windows without "tabstop" (and a
// button that turned it off) are passed over, an editable combo box is entered at its edit part,
// and the walk wraps at both ends.

#include "controls_support.h"

#include <ui/controls/DxComboBox.h>
#include <ui/controls/DxRichEdit.h>

#include <filesystem>
#include <string>

namespace {

using namespace ZeDiruvu;
using namespace ctltest;

const char kForm[] = R"(<window width="320" height="240"><body crbg="ffffff">
    <static pos="10,10,80,30">Name</static>
    <lineedit id="1" pos="90,10,300,34"/>
    <combobox id="2" pos="90,40,300,64" dropdown="0"/>
    <lineedit id="3" pos="90,70,300,94" password="1"/>
    <checkbox id="4" pos="90,100,300,120">Remember</checkbox>
    <button id="5" pos="90,130,180,160" tabstop="0">Help</button>
    <div pos="0,170,320,240">
      <button id="6" pos="90,10,180,40">Go</button>
    </div>
  </body></window>)";

class TabNavigation : public ::testing::Test {
protected:
    TabNavigation() { m_framework.AddSkin("CheckBox_Normal", 8, 12, 12); }
    void SetUp() override { Open(m_host, kForm); }
    void TearDown() override {
        plat::SetKeyDown(VK_SHIFT, false);
        qttest::PumpPending();
    }

    void Tab(bool back = false) {
        if (back)
            QTest::keyClick(QtOf(m_host), Qt::Key_Backtab, Qt::ShiftModifier);
        else
            QTest::keyClick(QtOf(m_host), Qt::Key_Tab);
        qttest::PumpPending();
    }
    void Type(const char* text) {
        for (; *text; ++text)
            QTest::keyClick(QtOf(m_host), *text);
        qttest::PumpPending();
    }
    // The id of the focused window; the combo box's edit part counts as the combo box.
    UINT Focused() {
        CDxWindow* w = DxWindowFromId(m_host.GetFocus());
        if (!w)
            return 0;
        if (auto* combo = dynamic_cast<CDxComboBox*>(w->GetOwner()))
            return combo->GetID();
        return w->GetID();
    }
    std::wstring Text(UINT id) {
        CDxWindow* w = m_host.FindChildById(id);
        if (auto* combo = dynamic_cast<CDxComboBox*>(w))
            return combo->GetWindowText().GetString();
        return static_cast<CDxRichEdit*>(w)->GetWindowText().GetString();
    }

    Framework m_framework;
    NoteHost m_host;
};

TEST_F(TabNavigation, TypingAfterTabLandsInTheNextField) {
    Click(m_host, 150, 22); // into the first field
    ASSERT_EQ(Focused(), 1u);
    Type("ann");
    Tab();
    EXPECT_EQ(Focused(), 2u);
    Type("10.0.0.1");
    Tab();
    EXPECT_EQ(Focused(), 3u);
    Type("pw");
    EXPECT_EQ(Text(1), L"ann");
    EXPECT_EQ(Text(2), L"10.0.0.1");
    EXPECT_EQ(Text(3), L"pw");
    Tab(true);
    EXPECT_EQ(Focused(), 2u);
    Tab(true);
    Type("e");
    EXPECT_EQ(Text(1), L"anne");
}

TEST_F(TabNavigation, OrderSkipsWhatTakesNoFocusAndWrapsBothWays) {
    Click(m_host, 150, 22);
    const UINT forward[] = {2, 3, 4, 6, 1, 2};
    for (UINT id : forward) {
        Tab();
        EXPECT_EQ(Focused(), id);
    }
    const UINT backward[] = {1, 6, 4, 3};
    for (UINT id : backward) {
        Tab(true);
        EXPECT_EQ(Focused(), id);
    }
}

TEST_F(TabNavigation, TabFromNoFocusStartsAtEitherEnd) {
    ASSERT_EQ(Focused(), 0u);
    Tab();
    EXPECT_EQ(Focused(), 1u);
    m_host.GetFocusManager()->KillFocus();
    Tab(true);
    EXPECT_EQ(Focused(), 6u);
    // The focused button shows its focus rectangle.
    const std::string shots = QEL_BINARY_DIR "/tests/ui/controls/shots";
    std::filesystem::create_directories(shots);
    Paint(m_host);
    EXPECT_TRUE(hosttest::SaveShown(m_host.m_hWnd, shots + "/tab_focus_button.png"));
}

} // namespace
