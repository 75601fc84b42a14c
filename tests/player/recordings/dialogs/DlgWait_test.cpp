// The scan dialog on the offscreen display: it scans, shows the folders, ends with 2 when the
// scan ends; a "No" to the stop question lets the scan finish; a "Yes" stops it and keeps what was
// found; an empty root scans nothing.

#include "ScriptedShell.h"
#include "player/recordings/DlgWait.h"
#include "player/recordings/ScanAhead.h"
#include "player/recordings/ScanTree.h"

#include "platform/qt/qt_test_support.h"
#include "platform/temp_folder.h"

#include <platform/dialogs.h>
#include <platform/files.h>

#include <QTimer>

namespace {

class DlgWaitTest : public ::testing::Test {
protected:
    void SetUp() override {
        qttest::EnsureDisplay();
        plat::SetDialogTemplateFolder(QEL_SOURCE_DIR "/resources/dialogs");
        m_previous = plat::SetShellUi(&m_shell);
        m_recordings = scantree::MakeRecordingTree(m_dir.path(), 500, 20);
        m_condition.rootPath = plat::WidePathFromUtf8(m_dir.path()).c_str();
    }
    void TearDown() override { plat::SetShellUi(m_previous); }

    static std::wstring ItemText(HWND dialog, int id) {
        wchar_t text[512];
        GetDlgItemTextW(dialog, id, text, 512);
        return text;
    }

    ScriptedShell m_shell;
    plat::IShellUi* m_previous = nullptr;
    testing_support::TempFolder m_dir;
    int m_recordings = 0;
    ScanCondition m_condition;
};

TEST_F(DlgWaitTest, ScansAndEndsWithTwo) {
    RecordGroupList groups;
    CDlgWait dialog(m_condition, groups);
    std::wstring info, cancel;
    QTimer::singleShot(0, [&] {
        info = ItemText(dialog.m_hWnd, IDC_WAIT_INFO);
        cancel = ItemText(dialog.m_hWnd, IDCANCEL);
    });
    EXPECT_EQ(dialog.DoModal(nullptr), 2);
    EXPECT_TRUE(dialog.Completed());
    EXPECT_EQ(int(groups.size()), m_recordings);
    EXPECT_EQ(info, L"Scan Folder:");
    EXPECT_EQ(cancel, L"Cancel");
    EXPECT_TRUE(m_shell.boxes.empty());
}

TEST_F(DlgWaitTest, NoToTheStopQuestionLetsTheScanFinish) {
    RecordGroupList groups;
    CDlgWait dialog(m_condition, groups);
    m_shell.answers = {IDNO};
    QTimer::singleShot(0, [&] { SendDlgItemMessageW(dialog.m_hWnd, IDCANCEL, BM_CLICK, 0, 0); });
    EXPECT_EQ(dialog.DoModal(nullptr), 2);
    ASSERT_EQ(m_shell.boxes.size(), 1u);
    EXPECT_EQ(m_shell.boxes[0].text, L"Do you want to stop searching?");
    EXPECT_EQ(m_shell.boxes[0].type, UINT(MB_YESNO | MB_ICONEXCLAMATION));
    EXPECT_TRUE(dialog.Completed());
    EXPECT_EQ(int(groups.size()), m_recordings);
}

TEST_F(DlgWaitTest, YesStopsTheScanAndKeepsWhatWasFound) {
    RecordGroupList groups;
    CDlgWait dialog(m_condition, groups);
    m_shell.answers = {IDYES};
    QTimer::singleShot(0, [&] { SendDlgItemMessageW(dialog.m_hWnd, IDCANCEL, BM_CLICK, 0, 0); });
    EXPECT_EQ(dialog.DoModal(nullptr), 2);
    ASSERT_EQ(m_shell.boxes.size(), 1u);
    // The scan may have ended before the question came; if not, it stopped short.
    if (!dialog.Completed())
        EXPECT_LT(int(groups.size()), m_recordings);
    for (const auto& g : groups)
        EXPECT_TRUE(g->IsPerChannel() ? g->GetChannelFileCount() > 0 : !g->GetFilePath().IsEmpty());
}

// A scan started ahead: the dialog ends with it; a "Yes" to the stop question stops it as it
// stops its own.
TEST_F(DlgWaitTest, AScanStartedAheadIsShownUntilItEnds) {
    for (const int answer : {IDNO, IDYES}) {
        SCOPED_TRACE(answer);
        m_shell = ScriptedShell{};
        CScanAhead scan(m_condition);
        CDlgWait dialog(scan.Worker());
        m_shell.answers = {answer};
        QTimer::singleShot(0,
                           [&] { SendDlgItemMessageW(dialog.m_hWnd, IDCANCEL, BM_CLICK, 0, 0); });
        EXPECT_EQ(dialog.DoModal(nullptr), 2);
        EXPECT_EQ(m_shell.boxes.size(), 1u);
        const RecordGroupList groups = scan.TakeGroups();
        if (answer == IDNO || dialog.Completed()) {
            EXPECT_TRUE(dialog.Completed());
            EXPECT_EQ(int(groups.size()), m_recordings);
        } else {
            EXPECT_LT(int(groups.size()), m_recordings);
        }
    }
}

TEST_F(DlgWaitTest, AnEmptyRootScansNothing) {
    RecordGroupList groups;
    CDlgWait dialog(ScanCondition{}, groups);
    EXPECT_EQ(dialog.DoModal(nullptr), 2);
    EXPECT_FALSE(dialog.Completed());
    EXPECT_TRUE(groups.empty());
}

} // namespace
