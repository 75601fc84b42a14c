// Dialogs on the Qt display: the standard controls behind their messages, the notifications they
// send back, modal runs on our loop with Esc, Enter and Tab, the ATL-shaped dialog class, and a
// screenshot of a dialog.

#include "platform/qt/ControlAdapter.h"
#include "platform/qt/dialog_keys.h"
#include "platform/qt/dialog_picture.h"
#include "platform/qt/qt_test_support.h"

#include <platform/atl_dialog.h>
#include <platform/dialogs.h>

#include <QAbstractButton>
#include <QCalendarWidget>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QImage>
#include <QPainter>
#include <QProgressBar>
#include <QScreen>
#include <QTest>
#include <QToolButton>
#include <QTreeWidget>

#include <filesystem>
#include <fstream>

namespace {

// CreateDialogParamW and DialogBoxParamW look a template up by number in the folder given to
// SetDialogTemplateFolder, so this number must match both the 500.dlg file that SetUp writes and
// the number on the first line of the text below.
constexpr int kTemplate = 500;
constexpr int kStatic = 10, kEdit = 11, kCheck = 12, kRadioA = 13, kRadioB = 14, kRadioC = 15,
              kCombo = 16, kList = 17, kProgress = 18, kDate = 19, kTime = 20, kGroup = 21;

// The ids here must match the constants above. The order of the lines is the order in which Tab
// walks the controls. The word "group" starts a new radio group: A opens one that B joins, and C
// opens another, so choosing A or B must leave C alone.
const char kText[] = R"(dialog 500 "Controls" 420 300
groupbox 21 "Options" 8 4 200 120
static 10 "名称：" 16 24 60 20
edit 11 "start" 80 22 120 22
checkbox 12 "Keep" 16 50 80 20
radio 13 "A" 16 74 40 20 group
radio 14 "B" 60 74 40 20
radio 15 "C" 104 74 40 20 group
combobox 16 "" 216 8 190 26
listview 17 "" 216 40 190 120
progress 18 "" 8 130 200 18
datepicker 19 "" 8 156 120 24
timepicker 20 "" 136 156 100 24
defbutton 1 "OK" 240 260 80 26
button 2 "Cancel" 330 260 80 26
)";

// Filled by Recording through a pointer and read by the tests. The dialog only borrows it, so it
// has to outlive the dialog; as a member of the fixture it does, because TearDown destroys the
// window first.
struct Seen {
    std::vector<std::pair<int, int>> commands; // id, code
    std::vector<UINT> notifications;
    std::vector<NMLISTVIEW> listChanges;
};

// Dialog procedure that logs what the controls send back. The Seen pointer comes in as the lParam
// of WM_INITDIALOG and is kept in the DWLP_USER slot, from which every later message fetches it.
INT_PTR CALLBACK Recording(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    auto* seen = reinterpret_cast<Seen*>(GetWindowLongPtrW(hwnd, DWLP_USER));
    if (message == WM_INITDIALOG) {
        SetWindowLongPtrW(hwnd, DWLP_USER, lParam);
        return TRUE;
    }
    // Messages that arrive before WM_INITDIALOG find the slot still empty and are left to the
    // default handling.
    if (!seen)
        return FALSE;
    if (message == WM_COMMAND) {
        seen->commands.emplace_back(LOWORD(wParam), HIWORD(wParam));
        // Ends a modal run with the button's id as its result. The modeless dialogs made by Open
        // come through here too, and their tests go on using the controls after the click.
        if (LOWORD(wParam) == IDOK || LOWORD(wParam) == IDCANCEL)
            EndDialog(hwnd, LOWORD(wParam));
        return TRUE;
    }
    if (message == WM_NOTIFY) {
        const auto* header = reinterpret_cast<const NMHDR*>(lParam);
        seen->notifications.push_back(header->code);
        // The structure behind lParam belongs to the sender and is good only during the message,
        // so it is copied whole. The cast is valid only for this code, where the NMHDR is the
        // first member of an NMLISTVIEW.
        if (header->code == LVN_ITEMCHANGED)
            seen->listChanges.push_back(*reinterpret_cast<const NMLISTVIEW*>(lParam));
        return TRUE;
    }
    return FALSE;
}

class DialogControlsTest : public ::testing::Test {
protected:
    void SetUp() override {
        qttest::EnsureDisplay();
        // The process id keeps test processes that run at the same time out of each other's
        // folders.
        m_folder = std::filesystem::temp_directory_path() / ("dialogs-" + std::to_string(getpid()));
        std::filesystem::create_directories(m_folder);
        // The stream is a temporary, so it is flushed and closed at the end of this statement,
        // before a test can load the template.
        std::ofstream(m_folder / "500.dlg") << kText;
        plat::SetDialogTemplateFolder(m_folder);
    }
    void TearDown() override {
        // Stays null in tests that only run modal dialogs, since those are gone when their call
        // returns.
        if (m_dialog)
            DestroyWindow(m_dialog);
        std::filesystem::remove_all(m_folder);
    }
    // Creates the dialog modeless and keeps its handle, which Send, ItemText, WidgetOf and
    // TearDown all rely on. A second call in one test must first destroy the old dialog, or its
    // handle is lost.
    HWND Open() {
        m_dialog = CreateDialogParamW(nullptr, MAKEINTRESOURCEW(kTemplate), nullptr, Recording,
                                      reinterpret_cast<LPARAM>(&m_seen));
        return m_dialog;
    }
    LRESULT Send(int id, UINT message, WPARAM w = 0, LPARAM l = 0) {
        return SendDlgItemMessageW(m_dialog, id, message, w, l);
    }
    // Gives null when the control has no adapter or its widget is not a W, so a caller can assert
    // on the type as well as on the presence.
    template <typename W> W* WidgetOf(int id) {
        auto* adapter = plat::qt::AdapterOf(GetDlgItem(m_dialog, id));
        return adapter ? dynamic_cast<W*>(adapter->Widget()) : nullptr;
    }
    std::wstring ItemText(int id) {
        // Room for 255 characters and the terminator; longer text would be cut.
        wchar_t buffer[256];
        GetDlgItemTextW(m_dialog, id, buffer, 256);
        return buffer;
    }

    std::filesystem::path m_folder;
    HWND m_dialog = nullptr;
    Seen m_seen;
};

TEST_F(DialogControlsTest, ControlsAreFoundByTheirIdsWithTheTemplateTexts) {
    ASSERT_TRUE(Open());
    for (int id : {kStatic, kEdit, kCheck, kRadioA, kRadioB, kRadioC, kCombo, kList, kProgress,
                   kDate, kTime, kGroup, IDOK, IDCANCEL}) {
        HWND item = GetDlgItem(m_dialog, id);
        ASSERT_TRUE(item) << id;
        EXPECT_EQ(GetDlgCtrlID(item), id);
    }
    // An id that the template does not use.
    EXPECT_FALSE(GetDlgItem(m_dialog, 999));
    EXPECT_EQ(ItemText(kStatic), L"名称：");
    EXPECT_EQ(ItemText(kEdit), L"start");
    EXPECT_EQ(ItemText(IDOK), L"OK");
    wchar_t title[32];
    GetWindowTextW(m_dialog, title, 32);
    EXPECT_STREQ(title, L"Controls");
}

// Checks both directions: that each Qt widget sits in the native window of its control and fills
// the client area, and that a click made on the Qt side returns as WM_COMMAND.
TEST_F(DialogControlsTest, WidgetsLiveInTheirControlsPeersAndClicksComeBack) {
    ASSERT_TRUE(Open());
    // Qt reports a widget as visible only when its parents are shown as well, so this has to come
    // before the isVisible checks.
    ShowWindow(m_dialog, SW_SHOW);
    for (int id : {kStatic, kEdit, kCombo, kList, IDOK}) {
        HWND item = GetDlgItem(m_dialog, id);
        QWidget* widget = plat::qt::AdapterOf(item)->Widget();
        ASSERT_TRUE(widget->windowHandle()) << id;
        EXPECT_EQ(widget->windowHandle()->parent(), plat::QtWindowOf(item)) << id;
        EXPECT_TRUE(widget->isVisible()) << id;
        RECT r;
        GetClientRect(item, &r);
        EXPECT_EQ(widget->size(), QSize(r.right, r.bottom)) << id;
    }
    // The click goes in through Qt rather than as BM_CLICK, so it tests the way from the widget
    // back to the dialog procedure.
    QTest::mouseClick(WidgetOf<QAbstractButton>(IDCANCEL), Qt::LeftButton);
    ASSERT_FALSE(m_seen.commands.empty());
    EXPECT_EQ(m_seen.commands.back(), std::make_pair(static_cast<int>(IDCANCEL), BN_CLICKED));
    EnableWindow(GetDlgItem(m_dialog, IDOK), FALSE);
    EXPECT_FALSE(WidgetOf<QAbstractButton>(IDOK)->isEnabled());
}

TEST_F(DialogControlsTest, TextRoundTripsAndShortBuffersAreCut) {
    ASSERT_TRUE(Open());
    for (int id : {kStatic, kEdit, IDOK, kCheck, kGroup}) {
        EXPECT_TRUE(SetDlgItemTextW(m_dialog, id, L"新的 text"));
        EXPECT_EQ(ItemText(id), L"新的 text") << id;
        // Two Chinese characters, a space and four Latin letters make 7, counted in wide
        // characters and not in bytes.
        EXPECT_EQ(GetWindowTextLengthW(GetDlgItem(m_dialog, id)), 7) << id;
    }
    wchar_t small[4];
    // A buffer of 4 holds three characters and the terminator, and the result leaves the
    // terminator out: the two Chinese characters and the space.
    EXPECT_EQ(GetDlgItemTextW(m_dialog, kEdit, small, 4), 3u);
    EXPECT_STREQ(small, L"新的 ");
    EXPECT_FALSE(SetDlgItemTextW(m_dialog, 999, L"x"));
    // The buffer still holds the text from the read above, so the empty string checked next shows
    // that a failed read clears it.
    EXPECT_EQ(GetDlgItemTextW(m_dialog, 999, small, 4), 0u);
    EXPECT_STREQ(small, L"");
}

TEST_F(DialogControlsTest, ChecksAndRadioGroups) {
    ASSERT_TRUE(Open());
    EXPECT_EQ(IsDlgButtonChecked(m_dialog, kCheck), static_cast<UINT>(BST_UNCHECKED));
    CheckDlgButton(m_dialog, kCheck, BST_CHECKED);
    EXPECT_EQ(IsDlgButtonChecked(m_dialog, kCheck), static_cast<UINT>(BST_CHECKED));
    Send(kCheck, BM_CLICK); // an automatic check box toggles and tells the dialog
    EXPECT_EQ(IsDlgButtonChecked(m_dialog, kCheck), static_cast<UINT>(BST_UNCHECKED));
    EXPECT_EQ(m_seen.commands.back(), std::make_pair(kCheck, BN_CLICKED));

    // C is chosen first on purpose: if the groups ran together, the clicks on A and B that follow
    // would clear it. A before B then shows that a choice clears the other button of the same
    // group.
    Send(kRadioC, BM_CLICK); // C starts a group of its own
    Send(kRadioA, BM_CLICK);
    Send(kRadioB, BM_CLICK);
    EXPECT_EQ(IsDlgButtonChecked(m_dialog, kRadioA), static_cast<UINT>(BST_UNCHECKED));
    EXPECT_EQ(IsDlgButtonChecked(m_dialog, kRadioB), static_cast<UINT>(BST_CHECKED));
    EXPECT_EQ(IsDlgButtonChecked(m_dialog, kRadioC), static_cast<UINT>(BST_CHECKED));
    // A push button has no check.
    EXPECT_EQ(IsDlgButtonChecked(m_dialog, IDOK), static_cast<UINT>(BST_UNCHECKED));
}

TEST_F(DialogControlsTest, DropDownListItemsDataAndSelection) {
    ASSERT_TRUE(Open());
    EXPECT_EQ(Send(kCombo, CB_GETCOUNT), 0);
    EXPECT_EQ(Send(kCombo, CB_GETCURSEL), CB_ERR);
    EXPECT_EQ(Send(kCombo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(L"/dev/sdb1")), 0);
    EXPECT_EQ(Send(kCombo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(L"/dev/sdc1")), 1);
    // Inserting at 0 moves the two device names to 1 and 2, which the indexes used below count on.
    // An index past the end, such as 9, is refused here, while the list view appends in that case.
    EXPECT_EQ(Send(kCombo, CB_INSERTSTRING, 0, reinterpret_cast<LPARAM>(L"first")), 0);
    EXPECT_EQ(Send(kCombo, CB_INSERTSTRING, 9, reinterpret_cast<LPARAM>(L"x")), CB_ERR);
    EXPECT_EQ(Send(kCombo, CB_GETCURSEL), CB_ERR);
    // With three items, 2 is the last valid index and 3 is the first that must fail.
    EXPECT_EQ(Send(kCombo, CB_SETITEMDATA, 2, 42), 0);
    EXPECT_EQ(Send(kCombo, CB_GETITEMDATA, 2), 42);
    EXPECT_EQ(Send(kCombo, CB_GETITEMDATA, 3), CB_ERR);
    // The length of "/dev/sdb1" without its terminator; CB_GETLBTEXT returns the same count.
    EXPECT_EQ(Send(kCombo, CB_GETLBTEXTLEN, 1), 9);
    wchar_t text[16];
    EXPECT_EQ(Send(kCombo, CB_GETLBTEXT, 1, reinterpret_cast<LPARAM>(text)), 9);
    EXPECT_STREQ(text, L"/dev/sdb1");
    EXPECT_EQ(Send(kCombo, CB_GETLBTEXT, 5, reinterpret_cast<LPARAM>(text)), CB_ERR);
    EXPECT_EQ(Send(kCombo, CB_SETCURSEL, 2), 2);
    EXPECT_EQ(Send(kCombo, CB_GETCURSEL), 2);
    // An index out of range does two things: it reports CB_ERR and it also drops the selection
    // that was there, so CB_GETCURSEL no longer gives 2.
    EXPECT_EQ(Send(kCombo, CB_SETCURSEL, 7), CB_ERR);
    EXPECT_EQ(Send(kCombo, CB_GETCURSEL), CB_ERR);
    EXPECT_TRUE(m_seen.commands.empty()); // CB_SETCURSEL tells nobody

    auto* combo = WidgetOf<QComboBox>(kCombo);
    ASSERT_TRUE(combo);
    // Qt emits this signal for a user's choice and not for a change made by code, so the test
    // raises it by hand to stand for the user.
    emit combo->activated(1); // what a choice in the list does
    EXPECT_EQ(m_seen.commands.back(), std::make_pair(kCombo, CBN_SELCHANGE));

    // The result is the number of items left, 3 - 1 = 2.
    EXPECT_EQ(Send(kCombo, CB_DELETESTRING, 0), 2);
    Send(kCombo, CB_RESETCONTENT);
    EXPECT_EQ(Send(kCombo, CB_GETCOUNT), 0);
}

TEST_F(DialogControlsTest, ListViewColumnsItemsAndCheckBoxes) {
    ASSERT_TRUE(Open());
    // A zero in wParam, the style mask, means that all the extended styles are replaced and not
    // just some of them.
    Send(kList, LVM_SETEXTENDEDLISTVIEWSTYLE, 0, LVS_EX_CHECKBOXES | LVS_EX_FULLROWSELECT);
    EXPECT_EQ(Send(kList, LVM_GETEXTENDEDLISTVIEWSTYLE), LVS_EX_CHECKBOXES | LVS_EX_FULLROWSELECT);
    wchar_t name[] = L"Name", size[] = L"Size";
    LVCOLUMNW column{LVCF_TEXT | LVCF_WIDTH, 0, 100, name, 0, 0};
    EXPECT_EQ(Send(kList, LVM_INSERTCOLUMNW, 0, reinterpret_cast<LPARAM>(&column)), 0);
    column.pszText = size;
    EXPECT_EQ(Send(kList, LVM_INSERTCOLUMNW, 1, reinterpret_cast<LPARAM>(&column)), 1);

    wchar_t first[] = L"a.264", second[] = L"b.264", sub[] = L"12 MB";
    // The last field is the item's own data, 7 here and 8 for the second item, which later shows
    // which item a query or notification is about.
    LVITEMW item{LVIF_TEXT | LVIF_PARAM, 0, 0, 0, 0, first, 0, 0, 7};
    EXPECT_EQ(Send(kList, LVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&item)), 0);
    item.pszText = second;
    item.iItem = 99; // beyond the end: appended
    item.lParam = 8;
    EXPECT_EQ(Send(kList, LVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&item)), 1);
    EXPECT_EQ(Send(kList, LVM_GETITEMCOUNT), 2);
    // The mask can stay 0 because LVM_SETITEMTEXTW reads only the sub-item and the text from the
    // structure; the row comes from wParam.
    LVITEMW subItem{0, 0, 1, 0, 0, sub, 0, 0, 0};
    EXPECT_TRUE(Send(kList, LVM_SETITEMTEXTW, 1, reinterpret_cast<LPARAM>(&subItem)));

    wchar_t buffer[32];
    // Asks for row 1, sub-item 1. The text is that of the sub-item, while lParam belongs to the
    // whole row, so "12 MB" comes back together with 8.
    LVITEMW get{LVIF_TEXT | LVIF_PARAM, 1, 1, 0, 0, buffer, 32, 0, 0};
    EXPECT_TRUE(Send(kList, LVM_GETITEMW, 0, reinterpret_cast<LPARAM>(&get)));
    EXPECT_STREQ(buffer, L"12 MB");
    EXPECT_EQ(get.lParam, 8);
    get.iItem = 5;
    EXPECT_FALSE(Send(kList, LVM_GETITEMW, 0, reinterpret_cast<LPARAM>(&get)));

    // Check states as state images: 1 unchecked, 2 checked.
    EXPECT_EQ(Send(kList, LVM_GETITEMSTATE, 0, LVIS_STATEIMAGEMASK), 0x1000);
    // The state image index is held from bit 12 up, so index 2 becomes 0x2000 and an unchecked row
    // reads 0x1000. The mask keeps the change to those bits.
    LVITEMW state{0, 0, 0, INDEXTOSTATEIMAGEMASK(2), LVIS_STATEIMAGEMASK, nullptr, 0, 0, 0};
    EXPECT_TRUE(Send(kList, LVM_SETITEMSTATE, 1, reinterpret_cast<LPARAM>(&state)));
    EXPECT_EQ(Send(kList, LVM_GETITEMSTATE, 1, LVIS_STATEIMAGEMASK), 0x2000);
    // Unlike the combo box selection, a check set by the program is reported, with the old and new
    // state and the row's own data.
    ASSERT_FALSE(m_seen.listChanges.empty());
    EXPECT_EQ(m_seen.listChanges.back().iItem, 1);
    EXPECT_EQ(m_seen.listChanges.back().uNewState & LVIS_STATEIMAGEMASK, 0x2000u);
    EXPECT_EQ(m_seen.listChanges.back().uOldState & LVIS_STATEIMAGEMASK, 0x1000u);
    EXPECT_EQ(m_seen.listChanges.back().lParam, 8);

    // The user ticks the first item.
    auto* tree = WidgetOf<QTreeWidget>(kList);
    ASSERT_TRUE(tree);
    // Changes the Qt item directly, without a list view message, so the notification and the state
    // read below must both come from the widget.
    tree->topLevelItem(0)->setCheckState(0, Qt::Checked);
    EXPECT_EQ(m_seen.listChanges.back().iItem, 0);
    EXPECT_EQ(Send(kList, LVM_GETITEMSTATE, 0, LVIS_STATEIMAGEMASK), 0x2000);

    // The structure is used again with another mask, so this call selects row 1 and leaves its
    // check alone.
    state.state = LVIS_SELECTED;
    state.stateMask = LVIS_SELECTED;
    Send(kList, LVM_SETITEMSTATE, 1, reinterpret_cast<LPARAM>(&state));
    // A start of -1 means the search begins before the first row, so row 0 is looked at too.
    EXPECT_EQ(Send(kList, LVM_GETNEXTITEM, static_cast<WPARAM>(-1), LVNI_SELECTED), 1);
    EXPECT_TRUE(Send(kList, LVM_DELETEITEM, 0));
    // One row is left after the delete above, so index 3 does not exist.
    EXPECT_FALSE(Send(kList, LVM_DELETEITEM, 3));
    EXPECT_TRUE(Send(kList, LVM_DELETEALLITEMS));
    EXPECT_EQ(Send(kList, LVM_GETITEMCOUNT), 0);
}

TEST_F(DialogControlsTest, ProgressRangePositionAndSteps) {
    ASSERT_TRUE(Open());
    // One message with the result it must return and the position it must leave. The steps share
    // one bar and build on each other, so their order matters.
    struct Step {
        UINT message;
        WPARAM w;
        LPARAM l;
        LRESULT result;
        int posAfter;
    };
    // The setters return the value they replace: the first range reports 0 to 100, and the step
    // reports 10. The position goes 0, 50, then 50 + 25 = 75, then 75 + 100 = 175, and 500 is held
    // at 200. PBM_GETRANGE gives the low limit for TRUE and the high one for FALSE.
    const Step steps[] = {
        {PBM_GETPOS, 0, 0, 0, 0},        {PBM_SETRANGE32, 0, 200, MAKELONG(0, 100), 0},
        {PBM_SETPOS, 50, 0, 0, 50},      {PBM_DELTAPOS, 25, 0, 50, 75},
        {PBM_SETSTEP, 100, 0, 10, 75},   {PBM_STEPIT, 0, 0, 75, 175},
        {PBM_SETPOS, 500, 0, 175, 200}, // clamped to the range
        {PBM_GETRANGE, TRUE, 0, 0, 200}, {PBM_GETRANGE, FALSE, 0, 200, 200},
    };
    for (const auto& s : steps) {
        EXPECT_EQ(Send(kProgress, s.message, s.w, s.l), s.result) << std::hex << s.message;
        EXPECT_EQ(Send(kProgress, PBM_GETPOS), s.posAfter) << std::hex << s.message;
    }
}

// A range with no room shows an empty bar (Qt's own bar would show "busy" for 0 to 0); the range
// is still reported as it was set.
TEST_F(DialogControlsTest, ProgressWithAnEmptyRangeShowsAnEmptyBar) {
    ASSERT_TRUE(Open());
    auto* bar = WidgetOf<QProgressBar>(kProgress);
    ASSERT_TRUE(bar);
    Send(kProgress, PBM_SETRANGE32, 0, 0);
    EXPECT_EQ(Send(kProgress, PBM_GETRANGE, FALSE, 0), 0);
    // A step in an empty range has nowhere to go, and it must not make the bar look partly filled.
    EXPECT_EQ(Send(kProgress, PBM_STEPIT), 0);
    // Qt shows its busy animation when minimum and maximum are both 0, so the widget needs a range
    // of its own that differs from the reported one.
    EXPECT_LT(bar->minimum(), bar->maximum());
    EXPECT_EQ(bar->value(), bar->minimum());
    // A usable range must reach the widget again after the empty one.
    Send(kProgress, PBM_SETRANGE32, 0, 10);
    Send(kProgress, PBM_SETPOS, 4);
    EXPECT_EQ(bar->maximum(), 10);
    EXPECT_EQ(bar->value(), 4);
}

TEST_F(DialogControlsTest, DateAndTimePickers) {
    ASSERT_TRUE(Open());
    // The third field is the day of the week, and it is left at 0. The 6 read back below is
    // therefore worked out from the date and not echoed.
    SYSTEMTIME set{2026, 3, 0, 14, 15, 9, 26, 0};
    EXPECT_EQ(Send(kDate, DTM_SETSYSTEMTIME, GDT_VALID, reinterpret_cast<LPARAM>(&set)), TRUE);
    EXPECT_EQ(Send(kTime, DTM_SETSYSTEMTIME, GDT_VALID, reinterpret_cast<LPARAM>(&set)), TRUE);
    SYSTEMTIME got{};
    EXPECT_EQ(Send(kDate, DTM_GETSYSTEMTIME, 0, reinterpret_cast<LPARAM>(&got)), GDT_VALID);
    EXPECT_EQ(got.wYear, 2026);
    EXPECT_EQ(got.wMonth, 3);
    EXPECT_EQ(got.wDay, 14);
    EXPECT_EQ(got.wDayOfWeek, 6); // a Saturday
    EXPECT_EQ(Send(kTime, DTM_GETSYSTEMTIME, 0, reinterpret_cast<LPARAM>(&got)), GDT_VALID);
    EXPECT_EQ(got.wHour, 15);
    EXPECT_EQ(got.wSecond, 26);
    // The 30th of February: a date that does not exist is refused.
    SYSTEMTIME bad{2026, 2, 0, 30, 0, 0, 0, 0};
    EXPECT_EQ(Send(kDate, DTM_SETSYSTEMTIME, GDT_VALID, reinterpret_cast<LPARAM>(&bad)), FALSE);
    EXPECT_TRUE(m_seen.notifications.empty()); // set by the program: no notification
}

// The date picker's calendar names its month in the program's language, in English without one.
TEST_F(DialogControlsTest, TheDatePickersCalendarNamesMonthsInTheToolkitLanguage) {
    const struct {
        const wchar_t* locale;
        QString december;
    } cases[] = {
        {L"zh_CN", QString::fromUtf8("十二月")},
        {L"en", QStringLiteral("December")},
    };
    for (const auto& c : cases) {
        // Set before the dialog is created, so that each case builds its calendar under its own
        // language.
        ASSERT_TRUE(plat::SetToolkitLanguage(c.locale));
        ASSERT_TRUE(Open());
        SYSTEMTIME set{2026, 12, 0, 14, 0, 0, 0, 0};
        ASSERT_EQ(Send(kDate, DTM_SETSYSTEMTIME, GDT_VALID, reinterpret_cast<LPARAM>(&set)), TRUE);
        auto* edit = WidgetOf<QDateTimeEdit>(kDate);
        ASSERT_TRUE(edit && edit->calendarWidget());
        // Qt gives the month button inside its calendar this object name; there is no public
        // accessor for it.
        auto* month = edit->calendarWidget()->findChild<QToolButton*>("qt_calendar_monthbutton");
        ASSERT_TRUE(month);
        EXPECT_EQ(month->text(), c.december) << month->text().toStdString();
        DestroyWindow(m_dialog);
        // Cleared so that TearDown does not destroy the same window again.
        m_dialog = nullptr;
    }
    ASSERT_TRUE(plat::SetToolkitLanguage(L""));
}

// Runs `proc` as a modal dialog, with `whenOpen` posted into its loop.
INT_PTR RunModal(HWND owner, DLGPROC proc, std::function<void(HWND)>* whenOpen) {
    // DialogBoxParamW returns only when the dialog has ended, so the function object may live on
    // the caller's stack.
    return DialogBoxParamW(nullptr, MAKEINTRESOURCEW(kTemplate), owner, proc,
                           reinterpret_cast<LPARAM>(whenOpen));
}

// Dialog procedure for modal tests: it keeps the function passed through RunModal and calls it
// from the loop. OK and Cancel return 100 plus their id, 101 and 102, so a result from here cannot
// be confused with a bare id or with -1.
INT_PTR CALLBACK Scripted(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_INITDIALOG) {
        SetWindowLongPtrW(hwnd, DWLP_USER, lParam);
        // Posted and not called directly, so the function runs once the modal loop is taking
        // messages and not in the middle of the dialog's creation.
        PostMessageW(hwnd, WM_APP, 0, 0);
        return TRUE;
    }
    if (message == WM_APP) {
        (*reinterpret_cast<std::function<void(HWND)>*>(GetWindowLongPtrW(hwnd, DWLP_USER)))(hwnd);
        return TRUE;
    }
    if (message == WM_COMMAND && (LOWORD(wParam) == IDOK || LOWORD(wParam) == IDCANCEL)) {
        EndDialog(hwnd, 100 + LOWORD(wParam));
        return TRUE;
    }
    return FALSE;
}

TEST_F(DialogControlsTest, ModalRunsOnOurLoopAndKeysEndIt) {
    qttest::GuiWindow owner(WS_POPUP | WS_VISIBLE, 0, RECT{0, 0, 200, 200}, qttest::kNoPaint);
    struct Case {
        UINT key;
        int control; // the window the key is posted to
        INT_PTR result;
    };
    const Case cases[] = {
        {VK_ESCAPE, kEdit, 100 + IDCANCEL},
        {VK_RETURN, kEdit, 100 + IDOK},        // the default button
        {VK_RETURN, IDCANCEL, 100 + IDCANCEL}, // a focused push button is pressed itself
    };
    for (const auto& c : cases) {
        // Starts as true, so the check for false after the run also proves that the function was
        // called.
        bool ownerEnabled = true;
        std::function<void(HWND)> open = [&](HWND dialog) {
            ownerEnabled = IsWindowEnabled(owner.hwnd());
            // The key goes to a control and not to the dialog, so the modal loop has to recognise
            // it on the way to a child window.
            PostMessageW(GetDlgItem(dialog, c.control), WM_KEYDOWN, c.key, 1);
        };
        EXPECT_EQ(RunModal(owner.hwnd(), Scripted, &open), c.result);
        EXPECT_FALSE(ownerEnabled);
        // The owner is disabled only for the length of the run and must accept input again
        // afterwards.
        EXPECT_TRUE(IsWindowEnabled(owner.hwnd()));
    }
}

// The dialog opens with the focus on its first tab stop; Tab and Shift+Tab walk the tab stops in
// the template's order (round), and what is typed reaches the control that has the focus.
TEST_F(DialogControlsTest, TabWalksTheTabStopsAndTypingReachesTheFocusedControl) {
    // Each step is a key with the control that must have the focus after it. The label and the
    // group box are no tab stops, so the walk goes from the edit straight to the check box, and
    // backwards from the edit to Cancel.
    const qttest::FocusStep steps[] = {
        {{Qt::Key_X}, kEdit},
        {{Qt::Key_Tab}, kCheck},
        {{Qt::Key_Tab}, kRadioA},
        {{Qt::Key_Backtab, Qt::ShiftModifier}, kCheck},
        {{Qt::Key_Tab, Qt::ShiftModifier}, kEdit},
        {{Qt::Key_Y}, kEdit},
        {{Qt::Key_Tab, Qt::ShiftModifier}, IDCANCEL}, // round to the last
        {{Qt::Key_Tab}, kEdit},                       // and back to the first
    };
    std::wstring typed;
    qttest::ExpectFocusWalk(
        steps, kEdit,
        [&] {
            return DialogBoxParamW(nullptr, MAKEINTRESOURCEW(kTemplate), nullptr, Recording,
                                   reinterpret_cast<LPARAM>(&m_seen));
        },
        [&](HWND dialog, size_t) {
            wchar_t text[32];
            GetDlgItemTextW(dialog, kEdit, text, 32);
            // Overwritten at each look, so the text from the last one is still there after the
            // dialog has closed. The y lands after "startx", which shows that coming back by Tab
            // neither replaces the text nor moves the caret.
            typed = text;
        });
    EXPECT_EQ(typed, L"startxy");
}

// A read-only edit stands on the dialog's face colour and ignores what is typed into it; an
// editable one stands on the window colour and takes it. EM_SETREADONLY swaps the two while the
// dialog is open, look and keys alike.
TEST_F(DialogControlsTest, ReadOnlyEditsShowTheFaceColourAndIgnoreTyping) {
    constexpr int kFixed = 31, kFree = 32;
    // Written to the folder that SetUp has already registered, so number 502 is found just as 500
    // is.
    std::ofstream(m_folder / "502.dlg") << R"(dialog 502 "Read-only" 300 140
edit 31 "fixed" 16 16 200 24 readonly
edit 32 "free" 16 56 200 24
defbutton 1 "OK" 100 100 80 26
button 2 "Cancel" 200 100 80 26
)";
    const qttest::FocusStep steps[] = {
        {{Qt::Key_X}, kFixed},
        {{Qt::Key_Tab}, kFree},
        {{Qt::Key_Y}, kFree},
        // EM_SETREADONLY here (after the look): 31 editable, 32 read-only.
        {{Qt::Key_Z}, kFree},
        {{Qt::Key_Tab, Qt::ShiftModifier}, kFixed},
        {{Qt::Key_W}, kFixed},
    };
    constexpr size_t kSwapped = 3; // steps taken when the edits change over
    struct Look {
        std::wstring fixed, free;
        COLORREF fixedGround, freeGround;
        bool fixedStyle, freeStyle;
    };
    std::vector<Look> looks;
    // The colour inside an edit, right of its text, as the dialog shows it.
    auto ground = [](HWND dialog, int id) {
        const QImage picture = qttest::DialogPicture(dialog, {kFixed, kFree});
        RECT r;
        GetWindowRect(GetDlgItem(dialog, id), &r);
        // Six pixels in from the right edge at half height, well clear of the short text. The
        // rectangle is in screen coordinates and the picture in those of the dialog's client area,
        // hence the conversion.
        POINT p{r.right - 6, (r.top + r.bottom) / 2};
        ScreenToClient(dialog, &p);
        const QColor c = picture.pixelColor(p.x, p.y);
        return RGB(c.red(), c.green(), c.blue());
    };
    auto readOnlyStyle = [](HWND dialog, int id) {
        return (GetWindowLongPtrW(GetDlgItem(dialog, id), GWL_STYLE) & ES_READONLY) != 0;
    };
    qttest::ExpectFocusWalk(
        steps, kFixed,
        [&] {
            return DialogBoxParamW(nullptr, MAKEINTRESOURCEW(502), nullptr, Recording,
                                   reinterpret_cast<LPARAM>(&m_seen));
        },
        [&](HWND dialog, size_t taken) {
            wchar_t fixed[32], free[32];
            GetDlgItemTextW(dialog, kFixed, fixed, 32);
            GetDlgItemTextW(dialog, kFree, free, 32);
            // The look is taken before the swap below, so the one at step 3 still shows the old
            // state and the one at step 4 is the first to show the new.
            looks.push_back({fixed, free, ground(dialog, kFixed), ground(dialog, kFree),
                             readOnlyStyle(dialog, kFixed), readOnlyStyle(dialog, kFree)});
            if (taken == 0)
                qttest::SaveDialogPicture(
                    dialog, {kFixed, kFree, IDOK, IDCANCEL},
                    (std::filesystem::path(QEL_BINARY_DIR) / "dialog-read-only-edit.png").string());
            if (taken == kSwapped) {
                EXPECT_EQ(SendDlgItemMessageW(dialog, kFixed, EM_SETREADONLY, FALSE, 0), TRUE);
                EXPECT_EQ(SendDlgItemMessageW(dialog, kFree, EM_SETREADONLY, TRUE, 0), TRUE);
            }
        });
    const COLORREF face = GetSysColor(COLOR_3DFACE), window = GetSysColor(COLOR_WINDOW);
    // If the two colours were equal, the checks of the background would pass without proving
    // anything.
    ASSERT_NE(face, window);
    // Seven looks for six steps: one when the dialog opens and one after each key.
    const Look want[] = {
        {L"fixed", L"free", face, window, true, false},   // opened
        {L"fixed", L"free", face, window, true, false},   // x into the read-only edit
        {L"fixed", L"free", face, window, true, false},   // Tab
        {L"fixed", L"freey", face, window, true, false},  // y into the editable one
        {L"fixed", L"freey", window, face, false, true},  // swapped; z into the now read-only one
        {L"fixed", L"freey", window, face, false, true},  // Shift+Tab
        {L"fixedw", L"freey", window, face, false, true}, // w into the now editable one
    };
    // Stops the test here when the counts differ, because the loop uses the index of one list in
    // the other.
    ASSERT_EQ(looks.size(), std::size(want));
    for (size_t i = 0; i < looks.size(); ++i) {
        EXPECT_EQ(looks[i].fixed, want[i].fixed) << "look " << i;
        EXPECT_EQ(looks[i].free, want[i].free) << "look " << i;
        EXPECT_EQ(looks[i].fixedGround, want[i].fixedGround) << "look " << i;
        EXPECT_EQ(looks[i].freeGround, want[i].freeGround) << "look " << i;
        EXPECT_EQ(looks[i].fixedStyle, want[i].fixedStyle) << "look " << i;
        EXPECT_EQ(looks[i].freeStyle, want[i].freeStyle) << "look " << i;
    }
}

TEST_F(DialogControlsTest, QuitInsideAModalDialogEndsItAndIsPostedAgain) {
    std::function<void(HWND)> open = [](HWND) { PostQuitMessage(3); };
    // The quit ends the dialog with -1 and not with a result of its own procedure.
    EXPECT_EQ(RunModal(nullptr, Scripted, &open), -1);
    MSG msg;
    // WM_QUIT has to be back in the queue with its code, so that the loop outside the dialog ends
    // too. Taking it out here keeps it from ending a dialog loop in a later test.
    ASSERT_TRUE(PeekMessageW(&msg, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE));
    EXPECT_EQ(msg.wParam, 3u);
}

TEST_F(DialogControlsTest, AMissingTemplateGivesMinusOne) {
    // Does nothing; the procedure is given a valid function although no dialog opens to call it.
    std::function<void(HWND)> open = [](HWND) {};
    EXPECT_EQ(DialogBoxParamW(nullptr, MAKEINTRESOURCEW(404), nullptr, Scripted,
                              reinterpret_cast<LPARAM>(&open)),
              -1);
}

// A dialog written the ATL way: the base class is given the derived type, finds the template
// through IDD and sends messages to the handlers in the map. It closes itself, so DoModal returns
// without any input.
class CDlgSample : public CDialogImpl<CDlgSample> {
public:
    enum { IDD = kTemplate };
    BEGIN_MSG_MAP(CDlgSample)
    MESSAGE_HANDLER(WM_INITDIALOG, OnInitDialog)
    COMMAND_ID_HANDLER(IDOK, OnOk)
    END_MSG_MAP()

    LRESULT OnInitDialog(UINT, WPARAM, LPARAM param, BOOL&) {
        initParam = param;
        CenterWindow();
        SetDlgItemText(kEdit, L"from init");
        // Posted, so it is handled after the initialisation is done. Return presses the default
        // button, which leads to OnOk through the command entry in the map.
        PostMessageW(m_hWnd, WM_KEYDOWN, VK_RETURN, 1);
        return TRUE;
    }
    LRESULT OnOk(WORD, WORD, HWND, BOOL&) {
        // The text is copied while the edit still exists; by the time DoModal returns, the window
        // is gone and only the member is left to check.
        GetDlgItemText(kEdit);
        // This value becomes the result of DoModal.
        EndDialog(7);
        return 0;
    }
    void GetDlgItemText(int id) { CWindow(GetDlgItem(id)).GetWindowText(text); }

    LPARAM initParam = 0;
    CString text;
};

TEST_F(DialogControlsTest, AtlShapedDialogRunsItsMessageMap) {
    CDlgSample dialog;
    EXPECT_EQ(dialog.DoModal(nullptr, 55), 7);
    EXPECT_EQ(dialog.initParam, 55);
    EXPECT_EQ(dialog.text, L"from init");
    EXPECT_FALSE(dialog.m_hWnd);
}

TEST_F(DialogControlsTest, CenterWindowPutsTheDialogInTheMiddleOfItsOwner) {
    qttest::GuiWindow owner(WS_POPUP | WS_VISIBLE, 0, RECT{100, 100, 700, 500}, qttest::kNoPaint);
    m_dialog = CreateDialogParamW(nullptr, MAKEINTRESOURCEW(kTemplate), owner.hwnd(), Recording,
                                  reinterpret_cast<LPARAM>(&m_seen));
    ASSERT_TRUE(m_dialog);
    ASSERT_TRUE(plat::CenterWindow(m_dialog));
    RECT r;
    GetWindowRect(m_dialog, &r);
    // The owner reaches from 100 to 700 across and from 100 to 500 down, so its middle is at (100
    // + 700) / 2 = 400 and (100 + 500) / 2 = 300.
    EXPECT_EQ((r.left + r.right) / 2, 400);
    EXPECT_EQ((r.top + r.bottom) / 2, 300);
}

// The dialog's own picture with each control's widget drawn where the control is.
QImage Grab(HWND dialog) {
    QImage image =
        plat::QtWindowOf(dialog)->screen()->grabWindow(plat::QtWindowOf(dialog)->winId()).toImage();
    QPainter painter(&image);
    // The group box comes first because later pictures are drawn over earlier ones, and it would
    // otherwise cover the controls that stand inside it. Ids that the dialog does not have are
    // skipped.
    for (int id : {21, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 1, 2, 1003, 1032, 1008}) {
        HWND item = GetDlgItem(dialog, id);
        if (!item)
            continue;
        RECT r;
        GetWindowRect(item, &r);
        POINT p{r.left, r.top};
        ScreenToClient(dialog, &p);
        painter.drawPixmap(p.x, p.y, plat::qt::AdapterOf(item)->Widget()->grab());
    }
    return image;
}

TEST_F(DialogControlsTest, Screenshot) {
    ASSERT_TRUE(Open());
    SendDlgItemMessageW(m_dialog, kCombo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(L"/dev/sdb1"));
    SendDlgItemMessageW(m_dialog, kCombo, CB_SETCURSEL, 0, 0);
    SendDlgItemMessageW(m_dialog, kProgress, PBM_SETPOS, 40, 0);
    CheckDlgButton(m_dialog, kCheck, BST_CHECKED);
    ShowWindow(m_dialog, SW_SHOW);
    UpdateWindow(m_dialog);
    ASSERT_TRUE(plat::QtWindowOf(m_dialog));
    // Lets Qt work through the pending show and paint events, so that the grab does not catch a
    // window that is not drawn yet.
    QCoreApplication::processEvents();
    const QImage image = Grab(m_dialog);
    // The width given in the template. The saved picture is for looking at; it is not compared
    // with another one.
    EXPECT_EQ(image.width(), 420);
    EXPECT_TRUE(image.save(QString::fromStdString(
        (std::filesystem::path(QEL_BINARY_DIR) / "dialog-controls.png").string())));
}

} // namespace
