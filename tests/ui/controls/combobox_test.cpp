// The combo box in an offscreen host: selection and the field's text as tables, the selection
// kept on its item across inserts and deletes, the drop-down list opened with the mouse and with
// Down, chosen with the mouse and with keys, closed by Esc and by a click outside (the combo box
// told exactly once), its size from the rows and its placement below or above the field, the
// popup torn down with the combo box, and the editable combo box with its line edit.

#include "ui/controls/controls_support.h"

#include <ui/controls/DxComboBox.h>
#include <ui/controls/DxImageWnd.h>
#include <ui/controls/DxListBox.h>
#include <ui/controls/DxListBoxEx.h>
#include <ui/controls/DxListNotify.h>

#include <platform/textserv.h>

#include <QKeyEvent>

namespace {

using namespace ZeDiruvu;
using ctltest::NoteHost;

// Counts the closes the combo box hears.
class CountingCombo : public CDxComboBox {
public:
    // Counts first and then forwards to the base class, so the control still does its own closing
    // work and behaves like a plain combo box.
    void OnDropDownClosed() override {
        ++closes();
        CDxComboBox::OnDropDownClosed();
    }
    // A static counter rather than a member: the layout's factory creates the combo boxes, and the
    // count has to be readable after one has been destroyed. It is shared by all instances, so
    // SetUp sets it back to zero.
    static int& closes() {
        static int count = 0;
        return count;
    }
};

// The numbers that the tests rely on: the field is 150 x 24 at (10,10), and five rows of 20 make a
// list of 100. Opened downwards, the list covers y 34 to 134 in the host, which leaves div 9 free
// as a place to click outside it. Only the first two items carry data.
const char kLayout[] = R"(<window width="300" height="240"><body crbg="e0e0e0">
  <combobox id="7" pos="10,10,160,34" anitime="0" crbg="ffffff">
    <items><item text="Alpha" data="11"/><item text="Beta" data="12"/><item text="Gamma"/>
           <item text="Delta"/><item text="Epsilon"/></items>
    <liststyle><listbox itemheight="20" crbg="ffffff" critemselbg="3060c0" crseltext="ffffff"/></liststyle>
  </combobox>
  <div id="9" pos="200,150,280,200" crbg="808080"/>
</body></window>)";

// The order matters: SetUp registers the skin and the factory, then Open builds the host from a
// layout, and only after that are m_combo and the popup helpers usable.
class ComboTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Three images of 20 x 24. The width of 20 is the button width that the editable combo box
        // takes off its edit, and image 2 is the one the screenshot test expects while the list is
        // open.
        m_framework.AddSkin("ComboBox_Button", 3, 20, 24);
        // Runs after the constructor of m_framework has registered the standard controls, so that
        // the combobox tag in the layouts creates a CountingCombo.
        m_framework.managers.factories->RegisterFactory(CTplDxWindowFactory<CountingCombo>(), TRUE);
        CountingCombo::closes() = 0;
    }
    // The window may be missing if a test stopped early, hence both checks. The final pump
    // delivers what is still queued while the framework's managers exist.
    void TearDown() override {
        if (m_host.m_hWnd && IsWindow(m_host.m_hWnd))
            DestroyWindow(m_host.m_hWnd);
        qttest::PumpPending();
    }
    // Places the host at (x, y) on the screen, which decides how much room the list has below the
    // field. The combo box under test is found by id 7, so a layout passed here must use that id
    // for it.
    void Open(const char* layout = kLayout, int x = 100, int y = 100) {
        ctltest::Open(m_host, layout, x, y);
        ::SetWindowPos(m_host.m_hWnd, nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
        qttest::PumpPending();
        m_combo = dynamic_cast<CDxComboBox*>(m_host.FindChildById(7));
        ASSERT_TRUE(m_combo);
    }
    // Meaningful only while the list is open. The item-panel test does not use it and casts
    // GetDropDown() to CDxDropDownListEx instead.
    CDxDropDownList* Popup() { return dynamic_cast<CDxDropDownList*>(m_combo->GetDropDown()); }
    // The popup is a window of its own, so input for the list goes to its Qt window and not to the
    // host's.
    QWindow* PopupQt() { return plat::QtWindowOf(m_combo->GetDropDown()->m_hWnd); }
    // Gives the field in screen coordinates, comparable with GetWindowRect of the popup. A RECT is
    // handed over as two POINTs, hence the count of 2.
    RECT ComboScreen() {
        RECT r = m_combo->GetRect();
        MapWindowPoints(m_host.m_hWnd, nullptr, reinterpret_cast<POINT*>(&r), 2);
        return r;
    }
    void PopupKey(Qt::Key key) {
        QTest::keyClick(PopupQt(), key);
        qttest::PumpPending();
    }
    // Takes coordinates relative to the popup: with rows of 20 and no margin, y 50 falls in row 2
    // (40 to 59).
    void PopupClick(int x, int y) {
        QTest::mouseClick(PopupQt(), Qt::LeftButton, Qt::NoModifier, QPoint(x, y));
        qttest::PumpPending();
    }
    // Closing finishes through queued messages, so this pumps for up to two seconds until the list
    // is gone and a close has been counted. It needs closes() at zero beforehand, otherwise an
    // earlier close would satisfy the second condition. A timeout is not reported here; the
    // expectations after the call show it.
    void WaitClosed() {
        qttest::PumpUntil([&] { return !m_combo->IsDropped() && CountingCombo::closes() > 0; },
                          2000);
        qttest::PumpPending();
    }
    // Returns the selection records in order of arrival, so back() is the latest. Other
    // notifications are left out because the host records them in the same list.
    std::vector<ctltest::Record> Selects() {
        std::vector<ctltest::Record> out;
        for (const auto& n : m_host.notes)
            if (n.code == DXN_DROPLIST_SELECT)
                out.push_back(n);
        return out;
    }

    // Declared before m_host and therefore destroyed after it, so the managers outlive the host
    // that uses them.
    ctltest::Framework m_framework;
    NoteHost m_host;
    // Not owned by the fixture: the host's window tree holds the control, and the pointer is void
    // once that child is destroyed.
    CDxComboBox* m_combo = nullptr;
};

TEST_F(ComboTest, SelectionAndTheFieldsText) {
    Open();
    // `answer` is the return value and `selected` the state afterwards. They differ when an index
    // is refused.
    struct Case {
        int index, answer, selected;
        const wchar_t* text;
    };
    // The rows run on one combo box and build on each other. Index 5 is one past the last item, so
    // the answer is -1 and Delta (3) stays. Index -1 also answers -1, but it clears the selection
    // and the text, so the return value alone does not tell the two apart.
    const Case cases[] = {{1, 1, 1, L"Beta"},    {3, 3, 3, L"Delta"}, {5, -1, 3, L"Delta"},
                          {-2, -1, 3, L"Delta"}, {-1, -1, -1, L""},   {0, 0, 0, L"Alpha"}};
    for (const Case& c : cases) {
        EXPECT_EQ(m_combo->SetCurSel(c.index), c.answer) << c.index;
        EXPECT_EQ(m_combo->GetCurSel(), c.selected) << c.index;
        EXPECT_EQ(m_combo->GetWindowText(), CStringW(c.text)) << c.index;
    }
    // The table ended on item 0, so arriving at 2 shows a real change.
    m_combo->SelectString(L"Gamma");
    EXPECT_EQ(m_combo->GetCurSel(), 2);
    m_combo->SelectString(L"gamma"); // case-sensitive: nothing
    EXPECT_EQ(m_combo->GetCurSel(), 2);
    EXPECT_EQ(m_combo->GetItemData(1), 12);
    // Index 9 names no item: reading gives 0 and writing answers -1.
    EXPECT_EQ(m_combo->GetItemData(9), 0);
    EXPECT_EQ(m_combo->SetItemData(9, 1), -1);
    EXPECT_EQ(m_combo->SetWindowText(L"x"), 0) << "list-only";
    m_combo->SetAttribute("cursel", "9", FALSE);
    EXPECT_EQ(m_combo->GetCurSel(), 2) << "a run-time cursel is checked like SetCurSel";
    m_combo->SetAttribute("cursel", "4", FALSE);
    EXPECT_EQ(m_combo->GetWindowText(), CStringW(L"Epsilon"));
    // Covers the whole test, SelectString and the cursel attribute included, since nothing has
    // cleared the notes.
    EXPECT_TRUE(m_host.notes.empty()) << "no notification from SetCurSel";
}

TEST_F(ComboTest, SelectionStaysOnItsItemAcrossInsertsAndDeletes) {
    Open();
    // The steps run in order on the same list. From 2, an insert at 0 moves the selection to 3,
    // and an insert at 3, right at the selected item, pushes it to 4. Deleting 0 brings it back to
    // 3, deleting 5 lies behind it and changes nothing, and deleting 3 removes the item itself,
    // leaving -1 and an empty text.
    struct Step {
        const char* op;
        int index;
        int selected;
        const wchar_t* text;
    };
    // Starting with "Gamma" (2) selected.
    const Step steps[] = {
        {"insert", 0, 3, L"Gamma"}, {"insert", 3, 4, L"Gamma"}, {"insert", 9, 4, L"Gamma"},
        {"delete", 0, 3, L"Gamma"}, {"delete", 5, 3, L"Gamma"}, {"delete", 3, -1, L""},
        {"delete", 99, -1, L""},
    };
    m_combo->SetCurSel(2);
    for (const Step& s : steps) {
        // Made a std::string so that the characters are compared and not two pointers.
        if (std::string(s.op) == "insert")
            m_combo->InsertString(s.index, L"new");
        else
            m_combo->DeleteString(s.index);
        EXPECT_EQ(m_combo->GetCurSel(), s.selected) << s.op << " " << s.index;
        EXPECT_EQ(m_combo->GetWindowText(), CStringW(s.text)) << s.op << " " << s.index;
    }
    // A negative index appends. The count is read after the insert, so the new item's index is the
    // count less one.
    const int appended = m_combo->InsertString(-5, L"end");
    EXPECT_EQ(appended, m_combo->GetCount() - 1);
    EXPECT_TRUE(m_combo->ResetContent());
    EXPECT_EQ(m_combo->GetCount(), 0);
    EXPECT_EQ(m_combo->GetCurSel(), -1);
}

TEST_F(ComboTest, OpensBelowSizedToTheRowsAndChoosesWithTheMouse) {
    Open();
    m_combo->SetCurSel(1);
    // Hits the text part of the field, left of the 20-pixel button, which opens the list as well.
    ctltest::Click(m_host, 50, 20);
    ASSERT_TRUE(m_combo->IsDropped());
    EXPECT_EQ(m_combo->GetButtonState(), 2);
    RECT popup;
    GetWindowRect(Popup()->m_hWnd, &popup);
    const RECT field = ComboScreen();
    EXPECT_EQ(popup.left, field.left);
    EXPECT_EQ(popup.top, field.bottom);
    EXPECT_EQ(popup.right - popup.left, field.right - field.left);
    EXPECT_EQ(popup.bottom - popup.top, 5 * 20) << "five rows of 20, no margin";
    EXPECT_FALSE(Popup()->IsOpenedUpwards());
    EXPECT_EQ(Popup()->GetList()->GetCurSel(), 1) << "the list opens on the selection";
    EXPECT_EQ(GetActiveWindow(), Popup()->m_hWnd);

    // Hot tracking moves the list's highlight, not the combo box's selection.
    QTest::mouseMove(PopupQt(), QPoint(30, 70));
    qttest::PumpPending();
    // y 70 lies in row 3 (60 to 79).
    EXPECT_EQ(Popup()->GetList()->GetCurSel(), 3);
    EXPECT_EQ(m_combo->GetCurSel(), 1);
    EXPECT_TRUE(Selects().empty());

    PopupClick(30, 50); // row 2
    WaitClosed();
    EXPECT_FALSE(m_combo->IsDropped());
    EXPECT_EQ(m_combo->GetButtonState(), 0);
    EXPECT_EQ(m_combo->GetCurSel(), 2);
    EXPECT_EQ(m_combo->GetWindowText(), CStringW(L"Gamma"));
    const auto selects = Selects();
    // Must be fatal, because back() on an empty vector is undefined.
    ASSERT_FALSE(selects.empty());
    EXPECT_EQ(selects.back().id, 7u) << "relabelled with the combo box's id";
    EXPECT_EQ(CountingCombo::closes(), 1);
}

TEST_F(ComboTest, DownOpensKeysChooseAndEscCloses) {
    Open();
    m_combo->SetCurSel(0);
    // The key goes to the host's Qt window and reaches the combo box only through the focus.
    m_combo->SetFocus();
    ctltest::Key(m_host, Qt::Key_Down);
    ASSERT_TRUE(m_combo->IsDropped());
    // Two steps take the highlight from row 0 to row 2, which Return then chooses.
    PopupKey(Qt::Key_Down);
    PopupKey(Qt::Key_Down);
    EXPECT_EQ(m_combo->GetCurSel(), 0) << "moving in the list chooses nothing yet";
    PopupKey(Qt::Key_Return);
    WaitClosed();
    EXPECT_EQ(m_combo->GetCurSel(), 2);
    EXPECT_EQ(Selects().size(), 1u);

    // Without this reset WaitClosed could accept the first round's close, and the count checked at
    // the end would be 2.
    CountingCombo::closes() = 0;
    m_combo->SetFocus();
    ctltest::Key(m_host, Qt::Key_Down);
    ASSERT_TRUE(m_combo->IsDropped());
    // Moves the highlight off the selected row, so Esc has a pending move to discard.
    PopupKey(Qt::Key_Down);
    PopupKey(Qt::Key_Escape);
    WaitClosed();
    EXPECT_EQ(m_combo->GetCurSel(), 2) << "Esc keeps the selection";
    EXPECT_EQ(CountingCombo::closes(), 1);
}

TEST_F(ComboTest, ClickOutsideClosesAndTheComboBoxIsToldOnce) {
    Open();
    ctltest::Click(m_host, 50, 20);
    ASSERT_TRUE(m_combo->IsDropped());
    // Kept as a plain handle, since Popup() cannot be used once the list has closed.
    HWND popup = Popup()->m_hWnd;
    ctltest::Click(m_host, 240, 170); // on the grey window, outside the popup
    WaitClosed();
    EXPECT_FALSE(m_combo->IsDropped());
    EXPECT_FALSE(IsWindow(popup));
    // The condition is never true, so this pumps for the full 100 ms and gives a second close
    // report time to arrive.
    qttest::PumpUntil([] { return false; }, 100);
    EXPECT_EQ(CountingCombo::closes(), 1);
    EXPECT_EQ(m_combo->GetCurSel(), -1);
    EXPECT_TRUE(Selects().empty());
    // Open again after the close.
    ctltest::Click(m_host, 150, 20);
    EXPECT_TRUE(m_combo->IsDropped());
}

TEST_F(ComboTest, OpensUpwardsNearTheBottomOfTheWorkArea) {
    HMONITOR monitor = MonitorFromPoint(POINT{0, 0}, MONITOR_DEFAULTTOPRIMARY);
    MONITORINFO info{};
    // GetMonitorInfoW requires the size to be filled in before the call.
    info.cbSize = sizeof info;
    ASSERT_TRUE(GetMonitorInfoW(monitor, &info));
    // The field ends 40 pixels above the bottom of the work area; a list of 100 does not fit.
    Open(kLayout, 100, info.rcWork.bottom - 34 - 40);
    ctltest::Click(m_host, 50, 20);
    ASSERT_TRUE(m_combo->IsDropped());
    // The host's top is 74 above the bottom of the work area and the field ends at 34 within it,
    // which leaves 40 pixels for a list that needs 100.
    EXPECT_TRUE(Popup()->IsOpenedUpwards());
    RECT popup;
    GetWindowRect(Popup()->m_hWnd, &popup);
    const RECT field = ComboScreen();
    EXPECT_EQ(popup.bottom, field.top);
    EXPECT_EQ(popup.top, field.top - 100);
}

TEST_F(ComboTest, DropHeightLimitsTheList) {
    // Four rows of 20 need at least 80 pixels, so the limit of 50 takes effect. Combo box 8 has a
    // limit of 0 and a cursel of 7 with a single item.
    const char layout[] = R"(<window width="300" height="240"><body>
      <combobox id="7" pos="10,10,160,34" anitime="0" dropheight="50" cursel="2">
        <items><item text="1"/><item text="2"/><item text="3"/><item text="4"/></items>
        <liststyle><listbox itemheight="20" margin="0,1"/></liststyle></combobox>
      <combobox id="8" pos="10,50,160,74" anitime="0" dropheight="0" cursel="7">
        <items><item text="1"/></items></combobox>
    </body></window>)";
    Open(layout);
    // The cursel attribute stands on the tag while the items are its children, yet it still ends
    // up selecting the third item.
    EXPECT_EQ(m_combo->GetCurSel(), 2);
    EXPECT_EQ(m_combo->GetWindowText(), CStringW(L"3"));
    EXPECT_EQ(dynamic_cast<CDxComboBox*>(m_host.FindChildById(8))->GetCurSel(), -1)
        << "a cursel naming no item";
    ctltest::Click(m_host, 50, 20);
    ASSERT_TRUE(m_combo->IsDropped());
    RECT popup;
    GetWindowRect(Popup()->m_hWnd, &popup);
    EXPECT_EQ(popup.bottom - popup.top, 50);
    m_combo->CloseDropDown();
    WaitClosed();
    // A zero drop height from the layout still gives a usable (1-pixel) popup, no division.
    auto* tiny = dynamic_cast<CDxComboBox*>(m_host.FindChildById(8));
    tiny->ShowDropDown();
    ASSERT_TRUE(tiny->IsDropped());
    GetWindowRect(tiny->GetDropDown()->m_hWnd, &popup);
    EXPECT_EQ(popup.bottom - popup.top, 1);
}

TEST_F(ComboTest, ComboBoxDestroyedWhileOpenTakesThePopupAlong) {
    Open();
    ctltest::Click(m_host, 50, 20);
    ASSERT_TRUE(m_combo->IsDropped());
    // Saved now because the combo box is gone by the time the handle is checked.
    HWND popup = Popup()->m_hWnd;
    m_combo->CloseDropDown(); // WM_CLOSE still queued
    ASSERT_TRUE(IsWindow(popup));
    m_host.DestroyChild(m_combo);
    // The object no longer exists, so the pointer must not be used again.
    m_combo = nullptr;
    EXPECT_FALSE(IsWindow(popup));
    qttest::PumpUntil([] { return false; }, 100); // the queued WM_CLOSE reaches nothing
    EXPECT_EQ(CountingCombo::closes(), 0) << "a detached popup tells nobody";
}

TEST_F(ComboTest, EditableComboBoxTalksToItsEditPart) {
    const char layout[] = R"(<window width="300" height="240"><body>
      <combobox id="7" pos="10,10,160,34" anitime="0" dropdown="0">
        <items><item text="Alpha"/><item text="Beta"/></items>
        <liststyle><listbox itemheight="20"/></liststyle></combobox>
    </body></window>)";
    Open(layout);
    CComboEdit* edit = m_combo->GetEdit();
    ASSERT_TRUE(edit);
    EXPECT_TRUE(edit->IsKindOf("lineedit"));
    EXPECT_EQ(edit->GetID(), CDxComboBox::kEditId);
    RECT rect = edit->GetRect();
    EXPECT_EQ(rect.left, 10);
    EXPECT_EQ(rect.right, 160 - 20) << "the edit leaves the 20-pixel button";
    EXPECT_EQ(rect.bottom, 34);
    // An edit control of this kind reports changes only when ENM_CHANGE is in its event mask.
    // Without it the check for silence below would prove nothing.
    edit->SendMessage(EM_SETEVENTMASK, 0, ENM_CHANGE);

    m_host.notes.clear();
    EXPECT_EQ(m_combo->SetCurSel(1), 1);
    EXPECT_EQ(edit->GetWindowText(), CStringW(L"Beta"));
    EXPECT_EQ(m_combo->SetCurSel(-1), -1);
    EXPECT_EQ(edit->GetWindowText(), CStringW(L""));
    EXPECT_TRUE(m_host.notes.empty()) << "the combo box's own changes send no DXN_EDIT";
    // Text set from outside is reported to the host as an edit, unlike the text that SetCurSel
    // puts in.
    EXPECT_EQ(m_combo->SetWindowText(L"typed"), 1);
    EXPECT_EQ(m_combo->GetWindowText(), CStringW(L"typed"));
    ASSERT_FALSE(m_host.notes.empty());
    EXPECT_EQ(m_host.notes.back().code, static_cast<UINT>(DXN_EDIT));
    EXPECT_EQ(m_host.notes.back().id, 7u) << "relabelled with the combo box's id";
    m_host.notes.clear();
    m_combo->ResetContent();
    EXPECT_FALSE(m_host.notes.empty()) << "clearing the content is reported";

    // Down typed in the edit opens the list; a choice fills the edit and selects its text.
    m_combo->AddString(L"Alpha");
    // ResetContent removed the layout's items, so the list is filled again before it is opened.
    m_combo->AddString(L"Beta");
    edit->SetFocus();
    ctltest::Key(m_host, Qt::Key_Down);
    ASSERT_TRUE(m_combo->IsDropped());
    PopupClick(30, 30); // row 1
    WaitClosed();
    EXPECT_EQ(edit->GetWindowText(), CStringW(L"Beta"));
    int start = -1, end = -1;
    edit->GetSel(&start, &end);
    EXPECT_EQ(start, 0);
    // "Beta" has four characters, so 0 to 4 is the whole text.
    EXPECT_EQ(end, 4);
    EXPECT_EQ(m_host.GetFocus(), edit->GetHandle());
    // Esc in the edit closes an open list.
    ctltest::Key(m_host, Qt::Key_Down);
    ASSERT_TRUE(m_combo->IsDropped());
    m_host.Render(nullptr, TRUE);
    // Sent straight to the edit, because a key typed now would have to go through a window while
    // the popup is open.
    edit->SendMessage(WM_KEYDOWN, VK_ESCAPE, 0);
    WaitClosed();
    EXPECT_FALSE(m_combo->IsDropped());
}

TEST_F(ComboTest, ItemPanelPopupFillsTheRowsTemplate) {
    // Four images make 0 to 3 the valid icon numbers.
    m_framework.AddSkin("flags", 4, 16, 16);
    const char layout[] = R"(<window width="300" height="240"><body>
      <combobox id="7" pos="10,10,160,34" anitime="0" itempanel="1">
        <items><item text="North" icon="1"/><item text="South" icon="3"/>
               <item text="East" icon="9"/></items>
        <liststyle><listboxex itemheight="24" id_text="5" id_icon="6">
          <template><div><imagewnd id="6" pos="2,4,18,20" skin="flags"/>
            <static id="5" pos="22,0,-0,-0"/><div id="8" pos="0,0,1,1"/></div></template>
        </listboxex></liststyle></combobox>
    </body></window>)";
    Open(layout);
    m_combo->SetCurSel(1);
    ctltest::Click(m_host, 50, 20);
    ASSERT_TRUE(m_combo->IsDropped());
    auto* popup = dynamic_cast<CDxDropDownListEx*>(m_combo->GetDropDown());
    ASSERT_TRUE(popup);
    // Both ids come from id_text and id_icon in the list style and name the children of each row
    // that receive the item's text and icon.
    EXPECT_EQ(popup->GetTextChildId(), 5);
    EXPECT_EQ(popup->GetIconChildId(), 6);
    CDxListBoxEx* list = popup->GetList();
    // Fatal, since the loop below fetches three rows by index.
    ASSERT_EQ(list->GetCount(), 3);
    EXPECT_EQ(list->GetCurSel(), 1);
    struct Row {
        const wchar_t* text;
        int image;
    };
    const Row rows[] = {{L"North", 1}, {L"South", 3}, {L"East", 0}}; // 9 is past the skin
    for (int i = 0; i < 3; ++i) {
        CDxItemPanel* row = list->GetItem(i);
        EXPECT_EQ(row->FindChildById(5)->GetText(), CStringW(rows[i].text)) << i;
        auto* icon = dynamic_cast<CDxImageWnd*>(row->FindChildById(6));
        ASSERT_TRUE(icon);
        EXPECT_EQ(icon->GetSubImage(), rows[i].image) << i;
    }
    RECT shown;
    GetWindowRect(popup->m_hWnd, &shown);
    EXPECT_EQ(shown.bottom - shown.top, 3 * 24);
    // 24 * 2 + 10 is y 58, inside row 2 (48 to 71), and x 60 is to the right of the icon.
    PopupClick(60, 24 * 2 + 10); // row 2
    WaitClosed();
    EXPECT_EQ(m_combo->GetCurSel(), 2);
    EXPECT_EQ(m_combo->GetWindowText(), CStringW(L"East"));
}

TEST_F(ComboTest, Screenshot) {
    Open();
    m_combo->SetCurSel(3);
    ctltest::Click(m_host, 50, 20);
    ASSERT_TRUE(m_combo->IsDropped());
    // Row 1 is under the pointer while row 3 is selected, so a highlight at y 30 can only come
    // from hot tracking.
    QTest::mouseMove(PopupQt(), QPoint(30, 30));
    qttest::PumpPending();
    UpdateWindow(Popup()->m_hWnd);
    qttest::PumpPending();
    ctltest::Paint(m_host);
    EXPECT_TRUE(ctltest::SaveBack(m_host, "ctl-d-combo-host.png"));
    EXPECT_TRUE(hosttest::SaveShown(Popup()->m_hWnd, "ctl-d-combo-popup.png"));
    // x 155 lies in the button, which takes the last 20 pixels of the field (140 to 160).
    EXPECT_EQ(hosttest::BackPixel(m_host, 155, 15), dxtest::ColorSkin::ColorOf(2))
        << "the button shows the open state";
    // The expected colour is critemselbg from kLayout, read well to the right of the short row
    // text.
    EXPECT_EQ(hosttest::ShownPixel(Popup()->m_hWnd, 120, 30), RGB(0x30, 0x60, 0xc0))
        << "the row under the pointer is highlighted";
}

} // namespace
