// The search dialog on the offscreen display with a made-up volume list and a fixed clock: its
// first state, the condition a search fills (the chosen volume's root, the day, the times and the
// ticked alarm types), select all, cancel, a search without any volume, and the keyboard's way
// through the dialog.

#include "ScriptedShell.h"
#include "player/app/PlayerLanguage.h"
#include "player/recordings/DlgSearch.h"
#include "player/recordings/FolderScan.h"
#include "player/recordings/ScanTree.h"
#include "support/ScreenPath.h"
#include "support/UserNames.h"

#include "platform/qt/ControlAdapter.h"
#include "platform/qt/dialog_keys.h"
#include "platform/qt/dialog_picture.h"
#include "platform/qt/qt_test_support.h"
#include "platform/temp_folder.h"

#include <platform/dialogs.h>
#include <platform/files.h>
#include <platform/text.h>

#include <QPainter>
#include <QScreen>
#include <QTimer>

namespace {

// Replaces what the dialog would ask of the machine: message boxes go to the scripted shell, and
// volumes and clock come from the service functions. A test changes m_services before it
// constructs its dialog.
class DlgSearchTest : public ::testing::Test {
protected:
    void SetUp() override {
        qttest::EnsureDisplay();
        plat::SetDialogTemplateFolder(QEL_SOURCE_DIR "/resources/dialogs");
        // The shell is installed globally but lives in the fixture, so TearDown has to put the
        // previous one back before m_shell is destroyed.
        m_previous = plat::SetShellUi(&m_shell);
        m_services.listVolumes = [] {
            return std::vector<RemovableVolume>{{"/media/u/CARD1", "/dev/sdb1", "CARD1"},
                                                {"/media/u/disk", "/dev/sdc1", ""}};
        };
        m_services.localTime = [](SYSTEMTIME* now) {
            *now = SYSTEMTIME{2013, 1, 1, 7, 10, 20, 30, 400};
        };
    }
    void TearDown() override { plat::SetShellUi(m_previous); }

    // DoModal blocks until the dialog ends, so the test's steps are queued first and run from the
    // dialog's own message loop. The handle is read only when the timer fires, as the window does
    // not exist before. `inside` has to end the dialog, or DoModal does not return.
    INT_PTR Run(CDlgSearch& dialog, std::function<void(HWND)> inside) {
        QTimer::singleShot(0, [&dialog, inside] { inside(dialog.m_hWnd); });
        return dialog.DoModal(nullptr);
    }
    static SYSTEMTIME Picker(HWND dialog, int id) {
        SYSTEMTIME t{};
        SendDlgItemMessageW(dialog, id, DTM_GETSYSTEMTIME, 0, reinterpret_cast<LPARAM>(&t));
        return t;
    }
    static bool Ticked(HWND dialog, int row) {
        const LRESULT state = SendDlgItemMessageW(dialog, IDC_SEARCH_TYPES, LVM_GETITEMSTATE,
                                                  WPARAM(row), LVIS_STATEIMAGEMASK);
        // A list view with check boxes keeps the tick as a state image index: 1 is an empty box, 2
        // a ticked one. The macro shifts the index into the mask's bits, so 2 becomes 0x2000.
        return (UINT(state) & LVIS_STATEIMAGEMASK) == INDEXTOSTATEIMAGEMASK(2);
    }
    static void Tick(HWND dialog, int row, bool on) {
        LVITEMW item{};
        // The mask limits the change to the check box, so the row's selection and focus stay as
        // they are.
        item.stateMask = LVIS_STATEIMAGEMASK;
        item.state = INDEXTOSTATEIMAGEMASK(on ? 2 : 1);
        SendDlgItemMessageW(dialog, IDC_SEARCH_TYPES, LVM_SETITEMSTATE, WPARAM(row),
                            reinterpret_cast<LPARAM>(&item));
    }
    static std::wstring ItemText(HWND dialog, int id) {
        wchar_t text[256];
        GetDlgItemTextW(dialog, id, text, 256);
        return text;
    }
    // The message is sent, not posted, so the button's command has been handled when this returns
    // and the next line of a test can read the outcome.
    static void Click(HWND dialog, int id) { SendDlgItemMessageW(dialog, id, BM_CLICK, 0, 0); }

    ScriptedShell m_shell;
    plat::IShellUi* m_previous = nullptr;
    SearchDialogServices m_services;
};

TEST_F(DlgSearchTest, OpensWithTodayTheWholeDayAndEveryAlarmType) {
    // A folder inside the second volume, so that the expected selection differs from the default
    // of index 0.
    m_services.lastFolder = "/media/u/disk/2013/01";
    CDlgSearch dialog(m_services);
    LRESULT volumes = 0, selected = -1;
    SYSTEMTIME date{}, start{}, end{};
    bool allTicked = true;
    LRESULT rows = 0;
    std::wstring title, disk, selectAll, row0;
    const INT_PTR result = Run(dialog, [&](HWND d) {
        volumes = SendDlgItemMessageW(d, IDC_SEARCH_DISK, CB_GETCOUNT, 0, 0);
        selected = SendDlgItemMessageW(d, IDC_SEARCH_DISK, CB_GETCURSEL, 0, 0);
        date = Picker(d, IDC_SEARCH_DATE);
        start = Picker(d, IDC_SEARCH_START);
        end = Picker(d, IDC_SEARCH_END);
        rows = SendDlgItemMessageW(d, IDC_SEARCH_TYPES, LVM_GETITEMCOUNT, 0, 0);
        for (int r = 0; r < 4; ++r)
            allTicked = allTicked && Ticked(d, r);
        wchar_t text[64];
        GetWindowTextW(d, text, 64);
        title = text;
        disk = ItemText(d, 1032);
        selectAll = ItemText(d, IDC_SEARCH_SELECTALL);
        // The row goes in wParam and the column in iSubItem. The buffer of the title can be reused
        // because `title` already holds its own copy.
        LVITEMW item{};
        item.iSubItem = 0;
        item.pszText = text;
        item.cchTextMax = 64;
        SendDlgItemMessageW(d, IDC_SEARCH_TYPES, LVM_GETITEMTEXTW, 0,
                            reinterpret_cast<LPARAM>(&item));
        row0 = text;
        // Has to come last: the controls can be read only while the dialog is open.
        Click(d, IDCANCEL);
    });
    EXPECT_EQ(result, IDCANCEL);
    EXPECT_EQ(volumes, 2);
    EXPECT_EQ(selected, 1); // the volume that holds the folder opened last
    EXPECT_EQ(date.wYear, 2013);
    EXPECT_EQ(date.wMonth, 1);
    EXPECT_EQ(date.wDay, 7);
    EXPECT_EQ(start.wHour * 10000 + start.wMinute * 100 + start.wSecond, 0);
    // Folds the time into one number, so 23:59:59 becomes 23 * 10000 + 59 * 100 + 59 = 235959.
    EXPECT_EQ(end.wHour * 10000 + end.wMinute * 100 + end.wSecond, 235959);
    EXPECT_EQ(rows, 4);
    EXPECT_TRUE(allTicked);
    EXPECT_EQ(title, L"Search");
    EXPECT_EQ(disk, L"Disk:");
    EXPECT_EQ(selectAll, L"Select All");
    EXPECT_EQ(row0, L"Front Door");
    EXPECT_TRUE(dialog.m_condition.rootPath.IsEmpty()); // cancel leaves it empty
    EXPECT_FALSE(dialog.m_condition.filter);
}

TEST_F(DlgSearchTest, SearchFillsTheConditionFromTheChoices) {
    CDlgSearch dialog(m_services);
    bool reTicked = false;
    const INT_PTR result = Run(dialog, [&](HWND d) {
        // Row 0 is cleared first so that Select All has something to change. Rows 1 and 3 are
        // cleared afterwards, which leaves rows 0 and 2 for the expected alarm types.
        Tick(d, 0, false);
        Click(d, IDC_SEARCH_SELECTALL);
        reTicked = Ticked(d, 0);
        Tick(d, 1, false);
        Tick(d, 3, false);
        SYSTEMTIME start{2013, 1, 1, 7, 8, 30, 0, 0};
        SendDlgItemMessageW(d, IDC_SEARCH_START, DTM_SETSYSTEMTIME, GDT_VALID,
                            reinterpret_cast<LPARAM>(&start));
        Click(d, IDOK);
    });
    EXPECT_EQ(result, IDOK);
    EXPECT_TRUE(reTicked);
    const ScanCondition& c = dialog.m_condition;
    EXPECT_EQ(c.rootPath, CString(L"/media/u/CARD1")); // no folder opened yet: the first volume
    EXPECT_TRUE(c.filter);
    EXPECT_EQ(c.date.wDay, 7);
    EXPECT_EQ(c.startTime.wHour, 8);
    EXPECT_EQ(c.startTime.wMinute, 30);
    EXPECT_EQ(c.endTime.wHour, 23);
    EXPECT_EQ(c.alarmTypes, (std::array<BOOL, 4>{TRUE, FALSE, TRUE, FALSE}));
    // The first name fits the day, the range from 08:30:00 to 23:59:59 and a ticked type. The
    // second differs only in its time, 08:00:00, and the third only in its last field, so each
    // refusal has a single cause.
    EXPECT_TRUE(c.Accepts(L"QEL_20130107_090000_C1_02"));
    EXPECT_FALSE(c.Accepts(L"QEL_20130107_080000_C1_02"));
    EXPECT_FALSE(c.Accepts(L"QEL_20130107_090000_C1_03"));
}

// For volumes mounted under each name a user may give a card, and under a name that is no UTF-8
// (an older card's label): the scan walks only the chosen one.
TEST_F(DlgSearchTest, TheScanWalksOnlyTheChosenVolumeAndKeepsWhatMatches) {
    testing_support::TempFolder a, b;
    // This file would meet the whole condition. If the scan also walked the volume that was not
    // chosen, there would be two groups instead of one.
    scantree::WriteBytes(std::filesystem::path(a.path()) / "QEL_20130107_100000_N0_01.h264", 200);
    auto names = testsupport::UserNames();
    // 0xB3 is a UTF-8 continuation byte with no lead byte before it, so this name cannot be
    // decoded as UTF-8.
    names.push_back({"bytes", "card \xB3\xB5"});
    for (const auto& user : names) {
        SCOPED_TRACE(user.what);
        // The mounts share one parent and those of earlier rounds stay there, each with a matching
        // file. A scan that climbed above its root would find them too.
        const std::string mount = b.path() + "/" + user.name;
        const std::filesystem::path root(mount);
        scantree::WriteBytes(root / "x" / "QEL_20130107_100000_N0_01.h264", 200); // taken
        scantree::WriteBytes(root / "x" / "QEL_20130107_100000_C1_03.h264", 200); // back door
        scantree::WriteBytes(root / "QEL_20130108_100000_N0_01.h264", 200);       // another day
        m_services.listVolumes = [&] {
            return std::vector<RemovableVolume>{{a.path(), "/dev/sdb1", ""},
                                                {mount, "/dev/sdc1", ""}};
        };
        // Selects the second volume through a folder inside it; without it the dialog would start
        // on the first.
        m_services.lastFolder = mount + "/x";
        CDlgSearch dialog(m_services);
        const INT_PTR result = Run(dialog, [&](HWND d) {
            // Clearing row 1 is what keeps the "_03" file out; the dialog's default date already
            // excludes the file of 8 January.
            Tick(d, 1, false);
            Click(d, IDOK);
        });
        ASSERT_EQ(result, IDOK);
        RecordGroupList groups;
        CFolderScanner scanner(dialog.m_condition, groups);
        std::vector<std::wstring> folders;
        scanner.onFolder = [&](const std::wstring& pattern) { folders.push_back(pattern); };
        EXPECT_TRUE(scanner.Run());
        ASSERT_EQ(groups.size(), 1u);
        EXPECT_EQ(std::wstring(groups[0]->GetFilePath().GetString()),
                  plat::WidePathFromUtf8(mount + "/x/QEL_20130107_100000_N0_01.h264"));
        for (const std::wstring& folder : folders)
            EXPECT_EQ(folder.rfind(plat::WidePathFromUtf8(mount), 0), 0u);
    }
}

TEST_F(DlgSearchTest, ASearchWithoutAVolumeSaysSoAndStays) {
    m_services.listVolumes = [] { return std::vector<RemovableVolume>{}; };
    CDlgSearch dialog(m_services);
    bool stillOpen = false;
    const INT_PTR result = Run(dialog, [&](HWND d) {
        // The scripted shell answers the message box at once, so this click returns. The dialog
        // must then still exist, and Cancel is needed to end the modal loop.
        Click(d, IDOK);
        stillOpen = IsWindow(d);
        Click(d, IDCANCEL);
    });
    EXPECT_EQ(result, IDCANCEL);
    EXPECT_TRUE(stillOpen);
    ASSERT_EQ(m_shell.boxes.size(), 1u);
    EXPECT_TRUE(dialog.m_condition.rootPath.IsEmpty());
}

TEST_F(DlgSearchTest, EscapeCancels) {
    CDlgSearch dialog(m_services);
    // Sends the command that the Windows dialog manager makes of the Escape key; no key event is
    // involved.
    const INT_PTR result = Run(dialog, [&](HWND d) { SendMessageW(d, WM_COMMAND, IDCANCEL, 0); });
    EXPECT_EQ(result, IDCANCEL);
}

TEST_F(DlgSearchTest, Screenshot) {
    CDlgSearch dialog(m_services);
    Run(dialog, [](HWND hwnd) {
        // Painting is forced and pending events are handled first, so that the grab does not catch
        // a window that has not been drawn yet.
        UpdateWindow(hwnd);
        QCoreApplication::processEvents();
        QWindow* window = plat::QtWindowOf(hwnd);
        ASSERT_TRUE(window);
        QImage image = window->screen()->grabWindow(window->winId()).toImage();
        ASSERT_FALSE(image.isNull());
        QPainter painter(&image);
        // Each control is grabbed by itself and painted over the window's picture. The group box
        // comes before the controls it could otherwise cover, and screen positions are converted
        // to client ones to match the image.
        for (int id : {IDC_SEARCH_GROUP, 1032, IDC_SEARCH_DISK, 1033, IDC_SEARCH_DATE, 1034,
                       IDC_SEARCH_START, 1035, IDC_SEARCH_END, 1036, IDC_SEARCH_TYPES,
                       IDC_SEARCH_SELECTALL, IDOK, IDCANCEL}) {
            HWND item = GetDlgItem(hwnd, id);
            RECT r;
            GetWindowRect(item, &r);
            POINT p{r.left, r.top};
            ScreenToClient(hwnd, &p);
            painter.drawPixmap(p.x, p.y, plat::qt::AdapterOf(item)->Widget()->grab());
        }
        // Painting has to be finished before the image is saved, and the painter is still in scope
        // here.
        painter.end();
        EXPECT_TRUE(image.save(QEL_BINARY_DIR "/dialog-search.png"));
        SendDlgItemMessageW(hwnd, IDCANCEL, BM_CLICK, 0, 0);
    });
}

// The keyboard, in both languages: the dialog opens with the focus on the disk list, whose choice
// the arrow keys change, and Tab and Shift+Tab walk the tab stops in the template's order.
TEST_F(DlgSearchTest, TheKeyboardWalksTheTabStopsInBothLanguages) {
    testing_support::TempFolder settings;
    plat::SetSettingsRootForTesting(settings.path());
    // Each step gives a key and the control that must have the focus after it. Down stays on the
    // disk list because it changes the choice there. Tab from Cancel wraps to the disk list, and
    // Shift+Tab from the list wraps back to Cancel.
    const qttest::FocusStep steps[] = {
        {{Qt::Key_Down}, IDC_SEARCH_DISK},
        {{Qt::Key_Tab}, IDC_SEARCH_DATE},
        {{Qt::Key_Tab}, IDC_SEARCH_START},
        {{Qt::Key_Tab}, IDC_SEARCH_END},
        {{Qt::Key_Tab}, IDC_SEARCH_TYPES},
        {{Qt::Key_Tab}, IDC_SEARCH_SELECTALL},
        {{Qt::Key_Tab}, IDOK},
        {{Qt::Key_Tab}, IDCANCEL},
        {{Qt::Key_Tab}, IDC_SEARCH_DISK},
        {{Qt::Key_Backtab, Qt::ShiftModifier}, IDCANCEL},
        {{Qt::Key_Backtab, Qt::ShiftModifier}, IDOK},
    };
    for (const char* language : {"eng.lng", "chs.lng"}) {
        SCOPED_TRACE(language);
        playertest::PlayerLanguage texts(language);
        ASSERT_TRUE(texts.Loaded());
        CDlgSearch dialog(m_services);
        LRESULT disk = -1, diskAfterDown = -1;
        qttest::ExpectFocusWalk(
            steps, IDC_SEARCH_DISK, [&] { return dialog.DoModal(nullptr); },
            [&](HWND d, size_t done) {
                const LRESULT chosen = SendDlgItemMessageW(d, IDC_SEARCH_DISK, CB_GETCURSEL, 0, 0);
                // `done` counts the steps already taken: 0 is the untouched dialog, 1 the state
                // after Down. With two volumes the choice moves from index 0 to 1. The picture is
                // taken only at 0, before a key has changed anything.
                if (done == 1)
                    diskAfterDown = chosen;
                if (done != 0)
                    return;
                disk = chosen;
                EXPECT_TRUE(qttest::SaveDialogPicture(
                    d,
                    {IDC_SEARCH_GROUP, 1032, IDC_SEARCH_DISK, 1033, IDC_SEARCH_DATE, 1034,
                     IDC_SEARCH_START, 1035, IDC_SEARCH_END, 1036, IDC_SEARCH_TYPES,
                     IDC_SEARCH_SELECTALL, IDOK, IDCANCEL},
                    testsupport::ScreenPath(std::string("dialog-search-") + language + ".png")));
            });
        EXPECT_EQ(disk, 0);
        EXPECT_EQ(diskAfterDown, 1);
    }
    // Puts the global settings root back, since the temporary folder goes away with this test.
    plat::SetSettingsRootForTesting("");
}

} // namespace
