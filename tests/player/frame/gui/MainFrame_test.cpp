// The main window with the player's skin on the offscreen display, over a folder of recordings
// made by the recording writer and played by the decoder libraries: the layout's controls, the
// lists, double-click, the keys, previous and next, continuing at the end of a recording (and
// not after the user stopped), the hand-off from a second instance (held back while the AVI export
// dialog is open), GPS records, volume, snapshots, closing; and screenshots of the window.

#include "player/frame/gui/FrameFixture.h"

#include "player/avi/export_fixtures.h"
#include "player/frame/FrameTexts.h"
#include "player/map/WebMapWnd.h"
#include "player/panes/GpsCallbacks.h"
#include "player/panes/VideoWnd.h"
#include "support/ReadOnlyFile.h"
#include "support/UserNames.h"

#include "decoder/common/MediaFormat.h"

#include <ui/controls/DxIconWnd.h>
#include <ui/controls/DxSliderBar.h>
#include <ui/controls/DxTabCtrl.h>
#include <ui/host/DxSplitWnd.h>

#include <foundations/AppPaths.h>
#include <foundations/LanguageMgr.h>

#include <platform/dialogs.h>
#include <platform/fs_path.h>
#include <platform/media/video_target.h>
#include <platform/registry.h>
#include <platform/stream.h>
#include <platform/text.h>
#include <platform/user_display.h>
#include <platform/web_browser.h>

#include <QApplication>
#include <QMessageBox>
#include <QPainter>
#include <QTest>
#include <QTimer>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>

namespace {

using namespace frametest;
using namespace frame_ids;

// Four recordings; sorted by start they are: 2013-01-06 23:00 (normal), 2013-01-07 08:00
// (normal), 09:00 (alarm type 2, per channel), 10:00 (alarm type 5, one file).
const std::vector<Sample> kSamples = {
    {"QEL_20130107_080000_CX_01.h264", true, 2},
    {"QEL_20130107_090000_CX_02.h264", true, 2},
    {"krv_20130107_100000_n0_05.H264", false, 2},
    {"QEL_20130106_230000_CX_01.h264", true, 2},
};

// Chooses one of the language files the program ships, as the options dialog does, and loads it.
bool LoadShippedLanguage(const char* name) {
    const std::wstring file =
        plat::WidePathFromUtf8(std::string(QEL_SOURCE_DIR) + "/resources/Language/" + name);
    HKEY key;
    if (RegCreateKeyExW(HKEY_LOCAL_MACHINE, L"Software\\TOSKPlayer", 0, nullptr, 0, KEY_ALL_ACCESS,
                        nullptr, &key, nullptr) != ERROR_SUCCESS)
        return false;
    RegSetValueExW(key, L"Language", 0, REG_SZ, reinterpret_cast<const BYTE*>(file.c_str()),
                   DWORD((file.size() + 1) * sizeof(wchar_t)));
    RegCloseKey(key);
    return CLanguageMgr::GetInstance()->Load();
}

class MainFrameTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        s_recordings = std::make_unique<SuiteRecordings>(kSamples);
        ASSERT_TRUE(s_recordings->Decoding());
        // The snapshots' temporary files go below the suite's folder.
        fs::create_directories(s_recordings->Folder() / "tmp");
        setenv("TMPDIR", (s_recordings->Folder() / "tmp").c_str(), 1);
        // The program's icon resources, drawn by the build beside the program.
        DxSetIconResourceFolder(BuiltIcons());
    }
    static void TearDownTestSuite() {
        unsetenv("TMPDIR");
        DxSetIconResourceFolder(CStringW());
        s_recordings.reset();
    }

    void SetUp() override {
        setenv("XDG_CONFIG_HOME", (fs::path(m_home.path()) / "config").c_str(), 1);
        FrameServices services;
        services.about = [this](HWND) { ++m_abouts; };
        services.browseFolder = [this](HWND, CString& folder) {
            const fs::path chosen = m_importFolder.empty() ? Card() : m_importFolder;
            folder = CString(plat::WidePathFromUtf8(chosen.string()).c_str());
            return true;
        };
        services.scan = [this](HWND, const ScanCondition& condition, RecordGroupList& groups) {
            ++m_scans;
            if (m_duringScan)
                m_duringScan();
            CFolderScanner scanner(condition, groups);
            scanner.Run();
        };
        services.saveSnapshotAs = [this](HWND, CString& path) {
            m_proposed = path;
            if (m_savePath.empty())
                return false;
            path = CString(plat::WidePathFromUtf8(m_savePath).c_str());
            return true;
        };
        services.message = [this](UINT id, UINT) {
            m_messages.push_back(id);
            return IDOK;
        };
        services.messageText = [this](const CString& text, UINT) {
            m_texts.push_back(text);
            return IDOK;
        };
        services.convertAvi = [this](HWND parent, CRecordGroup* group, IAviExportFrame* frame) {
            if (m_convertAvi)
                m_convertAvi(parent, group, frame);
        };
        m_frame = std::make_unique<CMainFrame>(services);
        ASSERT_TRUE(m_frame->Create());
        ::SetWindowPos(m_frame->m_hWnd, nullptr, 0, 0, 1280, 800, SWP_NOZORDER);
        qttest::PumpPending();
    }
    void TearDown() override {
        m_frame.reset();
        // The frame ends the loop when it goes: nothing of it reaches the next test.
        MSG msg;
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
        }
    }

    static fs::path Card() { return s_recordings->Card(); }
    static CStringW BuiltIcons() {
        return CStringW(
            plat::WidePathFromUtf8(std::string(QEL_BINARY_DIR) + "/player/res").c_str());
    }
    CVideoWnd* Video() { return m_frame->GetVideoWnd(); }
    CDxListCtrl* Files() { return m_frame->GetFileList(); }
    CRecordGroup* Playing() { return Video()->GetCurrentGroup(); }
    bool IsPlaying() { return Video()->GetPlayState() == CVideoWnd::kPlaying; }
    CRecordGroup* RowGroup(int row) {
        return reinterpret_cast<CRecordGroup*>(Files()->GetItemData(row));
    }
    bool Shown(UINT id) { return m_frame->GetControl(id)->IsVisible(FALSE); }
    bool Checked(UINT id) { return m_frame->GetControl(id)->IsChecked(); }
    bool Enabled(UINT id) { return !m_frame->GetControl(id)->IsDisabled(FALSE); }

    void Import() {
        m_frame->OnImport();
        ASSERT_EQ(Files()->GetItemCount(), 4);
        // The durations arrive from the information thread.
        ASSERT_TRUE(WaitForGroupInfo(m_loop, *m_frame));
        for (int r = 0; r < 4; ++r)
            ASSERT_EQ(Files()->GetItemText(r, 2), CStringW(L"0:00:02")) << r;
    }
    void Key(UINT key) {
        PostMessageW(m_frame->m_hWnd, WM_KEYDOWN, key, 0);
        PumpFor(m_loop, 30);
    }
    // Handles what is queued now (the frame opens a hand-over from its queue).
    void HandleQueued() {
        Pump(m_loop, [] { return true; });
    }
    // What a second instance sends: `text` as UTF-16 with its terminating NUL.
    LRESULT HandOver(const std::wstring& text) {
        std::u16string units(text.begin(), text.end());
        COPYDATASTRUCT cds{0, DWORD((units.size() + 1) * 2), units.data()};
        return SendMessageW(m_frame->m_hWnd, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&cds));
    }
    // A double click on a row of the file list, as the mouse makes it.
    void DoubleClickRow(int row) {
        const RECT area = Files()->GetRowsArea();
        const int x = area.left + 20;
        const int y = area.top + row * Files()->GetRowHeight() + Files()->GetRowHeight() / 2;
        const LPARAM at = MAKELPARAM(x, y);
        for (UINT m :
             {UINT(WM_LBUTTONDOWN), UINT(WM_LBUTTONUP), UINT(WM_LBUTTONDBLCLK), UINT(WM_LBUTTONUP)})
            SendMessageW(m_frame->m_hWnd, m, m == WM_LBUTTONUP ? 0 : MK_LBUTTON, at);
        PumpFor(m_loop, 30);
    }
    void SaveScreenshot(const char* name) {
        PumpFor(m_loop, 200);
        const fs::path folder = fs::path(QEL_BINARY_DIR) / "test-screens";
        fs::create_directories(folder);
        // The offscreen display keeps each native window apart: the video window, its panes and
        // the map are put over the frame where they are.
        QImage image = frametest::Shown(m_frame->m_hWnd);
        ASSERT_FALSE(image.isNull());
        std::vector<HWND> children = {Video()->m_hWnd};
        for (int i = 1; i <= CVideoWnd::kPaneCount; ++i)
            if (CVideoItem* pane = Video()->GetPane(i))
                children.push_back(pane->m_hWnd);
        if (m_frame->GetMapWnd())
            children.push_back(m_frame->GetMapWnd()->m_hWnd);
        QPainter painter(&image);
        for (HWND child : children) {
            if (!IsWindowVisible(child))
                continue;
            POINT at{0, 0};
            MapWindowPoints(child, m_frame->m_hWnd, &at, 1);
            const QImage shown = frametest::Shown(child);
            if (!shown.isNull())
                painter.drawImage(at.x, at.y, shown);
        }
        painter.end();
        ASSERT_TRUE(image.save(QString::fromStdString((folder / name).string())));
    }

    static inline std::unique_ptr<SuiteRecordings> s_recordings;
    testing_support::TempFolder m_home;
    Framework m_framework;
    CMessageLoop m_loop;
    std::unique_ptr<CMainFrame> m_frame;
    int m_abouts = 0;
    int m_scans = 0;
    // Runs when a scan starts, as the scan's wait dialog would (the old recordings are gone).
    std::function<void()> m_duringScan;
    std::vector<UINT> m_messages;
    std::vector<CString> m_texts; // message boxes with a language-file text
    fs::path m_importFolder;      // the folder an import chooses (the samples when empty)
    // The AVI export dialog (none when empty).
    std::function<void(HWND, CRecordGroup*, IAviExportFrame*)> m_convertAvi;
    std::string m_savePath;
    CString m_proposed;
};

TEST_F(MainFrameTest, TheLayoutGivesEveryControlAndTheFrameStartsStopped) {
    const struct {
        UINT id;
        const char* tag;
    } controls[] = {
        {kClose, "button"},
        {kMinimise, "button"},
        {kPageVideo, nullptr},
        {kPageMap, nullptr},
        {kPageVideoMap, nullptr},
        {kReloadMap, "button"},
        {kPageSplit, "splitwnd"},
        {kFullScreenSplitA, "splitwnd"},
        {kFullScreenSplitB, "splitwnd"},
        {kVideoArea, nullptr},
        {kFullScreenBar, nullptr},
        {kPlay, "button"},
        {kPause, "button"},
        {kStop, "button"},
        {kEnterFullScreen, "button"},
        {kOnePane, "button"},
        {kFourPanes, "button"},
        {kSnapshot, "button"},
        {kConvertAvi, "button"},
        {kOptions, "button"},
        {kFormat, "button"},
        {kPrevious, "button"},
        {kNext, "button"},
        {kSearch, "button"},
        {kImport, "button"},
        {kPosition, "sliderbar"},
        {kStartLabel, "static"},
        {kPositionLabel, "static"},
        {kDurationLabel, "static"},
        {kSpeedCaption, "static"},
        {kVolumeCaption, "static"},
        {kVolume, "VolumeWnd"},
        {kFullPosition, "sliderbar"},
        {kFullPositionLabel, "static"},
        {kFullVolume, "VolumeWnd"},
        {kFullPrevious, "button"},
        {kFullNext, "button"},
        {kLeaveFullScreen, "button"},
        {kFileList, "listctrl"},
        {kAlarmList, "listctrl"},
        {kGpsList, "listctrl"},
        {kListTab, "tabctrl"},
    };
    for (const auto& c : controls) {
        CDxWindow* window = m_frame->GetControl(c.id);
        ASSERT_TRUE(window) << c.id;
        if (c.tag) {
            EXPECT_TRUE(window->IsKindOf(c.tag)) << c.id;
        }
    }
    for (UINT id = kSpeedSlowest; id <= kSpeedFastest; ++id)
        ASSERT_TRUE(m_frame->GetControl(id)) << id;
    // The skins the layout names exist, with their drawn images.
    for (const char* skin : {"btn_close", "btn_play", "btn_text", "tog_page", "tab", "header",
                             "scrollbar", "slider_thumb", "bar_control"}) {
        CDxSkinBase* found = DxGetSkin(skin);

        ASSERT_TRUE(found) << skin;
        EXPECT_GT(found->GetSize().cx, 0) << skin;
    }
    ASSERT_TRUE(Video());
    ASSERT_TRUE(m_frame->GetMapWnd());
    EXPECT_TRUE(IsWindow(Video()->m_hWnd));
    EXPECT_EQ(GetDlgCtrlID(Video()->m_hWnd), 10221);

    wchar_t title[64] = {};
    GetWindowTextW(m_frame->m_hWnd, title, 64);
    EXPECT_STREQ(title, L"TOSKPlayer");
    EXPECT_EQ(m_loop.GetFilterCount(), 1u);

    // Stopped: play shown, pause hidden, sliders disabled, labels reset, normal speed, the
    // video page, the full-screen bar hidden.
    EXPECT_TRUE(Shown(kPlay));
    EXPECT_FALSE(Shown(kPause));
    EXPECT_FALSE(Enabled(kPosition));
    EXPECT_FALSE(Enabled(kFullPosition));
    EXPECT_FALSE(Shown(kFullScreenBar));
    for (UINT id = kSpeedSlowest; id <= kSpeedFastest; ++id)
        EXPECT_EQ(Checked(id), id == kSpeedNormal) << id;
    EXPECT_TRUE(Checked(kPageVideo));
    EXPECT_FALSE(Checked(kPageMap));
    EXPECT_EQ(m_frame->GetCurrentList(), Files());

    // Columns from the string table (file list: the language texts' defaults), GPS rows.
    EXPECT_EQ(Files()->GetColumnCount(), 5);
    EXPECT_EQ(m_frame->GetAlarmList()->GetColumnCount(), 5);
    CDxListCtrl* gps = m_frame->GetGpsList();
    ASSERT_EQ(gps->GetItemCount(), 4);
    const wchar_t* labels[] = {L"CarID", L"Lng", L"Lat", L"Speed"};
    for (int row = 0; row < 4; ++row)
        EXPECT_EQ(gps->GetItemText(row, 0), CStringW(labels[row])) << row;
    EXPECT_EQ(m_frame->GetControl(kSpeedCaption)->GetText(), CStringW(L"Speed:"));
    SaveScreenshot("mainframe-empty.png");
}

TEST_F(MainFrameTest, ImportFillsBothListsInStartOrderAndTheDurationsFollow) {
    m_frame->OnImport();
    ASSERT_EQ(Files()->GetItemCount(), 4);
    CDxListCtrl* alarms = m_frame->GetAlarmList();
    ASSERT_EQ(alarms->GetItemCount(), 2);
    const struct {
        const wchar_t* date;
        const wchar_t* time;
        const wchar_t* files;
        const wchar_t* description;
    } rows[] = {
        {L"2013-01-06", L"23:00:00", L"4", L"常规"},
        {L"2013-01-07", L"08:00:00", L"4", L"常规"},
        {L"2013-01-07", L"09:00:00", L"4", L"前门报警"},
        {L"2013-01-07", L"10:00:00", L"4", L"手动报警"},
    };
    // The durations follow from the information thread.
    ASSERT_TRUE(WaitForGroupInfo(m_loop, *m_frame));
    for (int r = 0; r < 4; ++r) {
        EXPECT_EQ(Files()->GetItemText(r, 0), CStringW(rows[r].date)) << r;
        EXPECT_EQ(Files()->GetItemText(r, 1), CStringW(rows[r].time)) << r;
        EXPECT_EQ(Files()->GetItemText(r, 2), CStringW(L"0:00:02")) << r;
        EXPECT_EQ(Files()->GetItemText(r, 3), CStringW(rows[r].files)) << r;
        EXPECT_EQ(Files()->GetItemText(r, 4), CStringW(rows[r].description)) << r;
    }
    EXPECT_EQ(alarms->GetItemText(0, 1), CStringW(L"09:00:00"));
    EXPECT_EQ(alarms->GetItemText(1, 4), CStringW(L"手动报警"));
    EXPECT_EQ(alarms->GetItemText(1, 2), CStringW(L"0:00:02"));

    // A second import starts again from an empty list.
    m_frame->OnImport();
    EXPECT_EQ(Files()->GetItemCount(), 4);
    EXPECT_EQ(m_scans, 2);
}

TEST_F(MainFrameTest, DoubleClickPlaysTheRowAndStopShowsTheStoppedState) {
    Import();
    DoubleClickRow(1);
    EXPECT_EQ(Files()->GetCurSel(), 1);
    ASSERT_TRUE(IsPlaying());
    EXPECT_EQ(Playing(), RowGroup(1));
    EXPECT_FALSE(Shown(kPlay));
    EXPECT_TRUE(Shown(kPause));
    EXPECT_TRUE(Enabled(kPosition));
    EXPECT_TRUE(m_frame->IsPosTimerRunning());
    EXPECT_FALSE(m_frame->IsUserStop());
    EXPECT_EQ(m_frame->GetControl(kDurationLabel)->GetText(), CStringW(L"0:00:02"));
    int min = 0, max = 0;
    static_cast<CDxSliderBar*>(m_frame->GetControl(kPosition))->GetRange(&min, &max);
    EXPECT_EQ(max, 2);
    EXPECT_EQ(Video()->GetLayoutMode(), 1);

    m_frame->OnStopClicked();
    EXPECT_EQ(Video()->GetPlayState(), CVideoWnd::kStopped);
    EXPECT_TRUE(m_frame->IsUserStop());
    EXPECT_TRUE(Shown(kPlay));
    EXPECT_FALSE(Shown(kPause));
    EXPECT_FALSE(m_frame->IsPosTimerRunning());
    EXPECT_EQ(m_frame->GetControl(kDurationLabel)->GetText(), CStringW(L"00:00:00"));
    // Play plays the selected row again.
    m_frame->OnPlayClicked();
    EXPECT_TRUE(IsPlaying());
    EXPECT_EQ(Playing(), RowGroup(1));
}

// Lets the decoders' first `passed` ends of a recording reach the frame and holds back the rest:
// what plays is then decided by the test, not by how long its steps take next to the recordings'
// two seconds (a slow run, as under a sanitizer, would otherwise see the following rows end too).
class HoldPlaybackEnd final : public CMessageFilter {
public:
    explicit HoldPlaybackEnd(CMessageLoop& loop, int passed = 0) : m_loop(loop), m_passed(passed) {
        m_loop.AddMessageFilter(this);
    }
    ~HoldPlaybackEnd() { m_loop.RemoveMessageFilter(this); }
    HoldPlaybackEnd(const HoldPlaybackEnd&) = delete;
    HoldPlaybackEnd& operator=(const HoldPlaybackEnd&) = delete;
    BOOL PreTranslateMessage(MSG* msg) override {
        if (msg->message != WM_PLAY_FILE_END)
            return FALSE;
        return m_passed-- > 0 ? FALSE : TRUE;
    }

private:
    CMessageLoop& m_loop;
    int m_passed;
};

TEST_F(MainFrameTest, KeysPauseSeekSpeedPanesAndFullScreen) {
    const HoldPlaybackEnd holdEnd(m_loop);
    Import();
    // Space while nothing plays does nothing.
    Key(VK_SPACE);
    EXPECT_EQ(Video()->GetPlayState(), CVideoWnd::kStopped);
    DoubleClickRow(0);
    ASSERT_TRUE(IsPlaying());

    Key(VK_SPACE);
    EXPECT_EQ(Video()->GetPlayState(), CVideoWnd::kPaused);
    EXPECT_TRUE(Shown(kPlay));
    EXPECT_FALSE(Enabled(kPosition));
    Key(VK_SPACE);
    EXPECT_TRUE(IsPlaying());

    // Right and Left: one level each, bounded at 4 and -4 (paused, so that the recording does
    // not end meanwhile).
    Key(VK_SPACE);
    for (int expected : {1, 2, 3, 4, 4}) {
        Key(VK_RIGHT);
        EXPECT_EQ(Video()->GetSpeed(), expected);
        EXPECT_TRUE(Checked(frame_texts::SpeedButtonId(expected)));
    }
    for (int i = 0; i < 9; ++i)
        Key(VK_LEFT);
    EXPECT_EQ(Video()->GetSpeed(), -4);
    EXPECT_TRUE(Checked(kSpeedSlowest));
    SendMessageW(m_frame->m_hWnd, WM_NOTIFY, DX_NOTIFY_ID, [&] {
        static DXNMCOMMON click{};
        click.idFrom = click.id = kSpeedNormal;
        click.code = DXN_CLICK;
        return reinterpret_cast<LPARAM>(&click);
    }());
    EXPECT_EQ(Video()->GetSpeed(), 0);
    EXPECT_TRUE(Checked(kSpeedNormal));
    Key(VK_SPACE);
    ASSERT_TRUE(IsPlaying());

    // '1'..'4' maximise a pane, '5' shows all four.
    for (int i = 1; i <= 4; ++i) {
        Key('0' + i);
        EXPECT_EQ(Video()->GetMaximisedPane(), Video()->GetPane(i)) << i;
    }
    Key('5');
    EXPECT_EQ(Video()->GetMaximisedPane(), nullptr);

    // Esc outside full screen changes nothing; F12 enters, Esc leaves.
    Key(VK_ESCAPE);
    EXPECT_FALSE(m_frame->IsFullScreen());
    Key(VK_F12);
    EXPECT_TRUE(m_frame->IsFullScreen());
    EXPECT_TRUE(Shown(kFullScreenBar));
    SaveScreenshot("mainframe-fullscreen.png");
    Key(VK_ESCAPE);
    EXPECT_FALSE(m_frame->IsFullScreen());
    EXPECT_FALSE(Shown(kFullScreenBar));

    // Up and Down are the frame's: consumed, they walk the list.
    const int row = Files()->GetCurSel();
    ASSERT_EQ(row, 0);
    MSG down{m_frame->m_hWnd, WM_KEYDOWN, VK_DOWN, 0, 0, {}};
    EXPECT_TRUE(m_loop.PreTranslateMessage(&down));
    EXPECT_EQ(Files()->GetCurSel(), row + 1);
    EXPECT_EQ(Playing(), RowGroup(row + 1));
    MSG up{m_frame->m_hWnd, WM_KEYDOWN, VK_UP, 0, 0, {}};
    EXPECT_TRUE(m_loop.PreTranslateMessage(&up));
    EXPECT_EQ(Files()->GetCurSel(), row);
    // Space pauses (or resumes) and does nothing else: consumed.
    MSG space{m_frame->m_hWnd, WM_KEYDOWN, VK_SPACE, 0, 0, {}};
    EXPECT_TRUE(m_loop.PreTranslateMessage(&space));
    EXPECT_EQ(Video()->GetPlayState(), CVideoWnd::kPaused);

    // F1 opens the About box.
    Key(VK_F1);
    EXPECT_EQ(m_abouts, 1);
}

// A click leaves the focus on the button clicked (the snapshot's, here): Space typed afterwards
// pauses or resumes the playback and does not press the button too. While nothing plays, Space
// is the focused button's.
TEST_F(MainFrameTest, SpaceAfterAClickOnAButtonOnlyPausesOrResumes) {
    const HoldPlaybackEnd holdEnd(m_loop);
    Import();
    DoubleClickRow(3);
    ASSERT_TRUE(IsPlaying());
    ASSERT_TRUE(Pump(m_loop, [&] {
        return Video()->CapturePicture(
            plat::WidePathFromUtf8((fs::path(m_home.path()) / "probe.bmp").string()).c_str());
    }));
    int snapshots = 0; // what asked for a file name or said there is no picture
    auto asked = [&] { return int(!m_proposed.IsEmpty()) + int(m_messages.size()); };
    auto clickSnapshot = [&] {
        const RECT r = m_frame->GetControl(kSnapshot)->GetRect();
        const LPARAM at = MAKELPARAM((r.left + r.right) / 2, (r.top + r.bottom) / 2);
        SendMessageW(m_frame->m_hWnd, WM_MOUSEMOVE, 0, at);
        SendMessageW(m_frame->m_hWnd, WM_LBUTTONDOWN, MK_LBUTTON, at);
        SendMessageW(m_frame->m_hWnd, WM_LBUTTONUP, 0, at);
        PumpFor(m_loop, 20);
        snapshots = asked();
        m_proposed.Empty();
        m_messages.clear();
    };
    // The key comes while the loop waits, as the window system's keys do.
    auto space = [&] {
        QTimer::singleShot(
            0, [&] { QTest::keyClick(plat::QtWindowOf(m_frame->m_hWnd), Qt::Key_Space); });
        PumpFor(m_loop, 50);
        return asked();
    };
    clickSnapshot(); // the save dialog is cancelled
    ASSERT_EQ(snapshots, 1);
    EXPECT_EQ(space(), 0);
    EXPECT_EQ(Video()->GetPlayState(), CVideoWnd::kPaused);
    EXPECT_EQ(space(), 0);
    EXPECT_TRUE(IsPlaying());

    m_frame->StopPlayback();
    clickSnapshot(); // no picture now: said so
    ASSERT_EQ(snapshots, 1);
    EXPECT_EQ(space(), 1); // the button's
    EXPECT_EQ(Video()->GetPlayState(), CVideoWnd::kStopped);
}

TEST_F(MainFrameTest, PreviousAndNextWalkTheCurrentList) {
    Import();
    ASSERT_EQ(Files()->GetCurSel(), -1);
    // Previous without a selection: nothing.
    m_frame->SelectPrevious();
    EXPECT_EQ(Video()->GetPlayState(), CVideoWnd::kStopped);
    // Next without a selection: row 0.
    m_frame->SelectNext();
    EXPECT_EQ(Files()->GetCurSel(), 0);
    EXPECT_EQ(Playing(), RowGroup(0));
    EXPECT_TRUE(IsPlaying());
    // Previous at row 0: nothing changes.
    m_frame->SelectPrevious();
    EXPECT_EQ(Files()->GetCurSel(), 0);
    EXPECT_TRUE(IsPlaying());
    for (int row = 1; row <= 3; ++row) {
        m_frame->SelectNext();
        EXPECT_EQ(Playing(), RowGroup(row));
    }
    // At the last row, next does nothing.
    m_frame->SelectNext();
    EXPECT_EQ(Files()->GetCurSel(), 3);
    EXPECT_TRUE(IsPlaying());

    // The alarm tab: next and previous walk the alarm list; what plays is not touched.
    m_frame->OnTabChanged(1);
    EXPECT_EQ(m_frame->GetCurrentList(), m_frame->GetAlarmList());
    EXPECT_EQ(Playing(), RowGroup(3));
    m_frame->SelectNext();
    EXPECT_EQ(m_frame->GetAlarmList()->GetCurSel(), 0);
    EXPECT_EQ(Playing(), RowGroup(2));
    m_frame->OnTabChanged(5);
    EXPECT_EQ(m_frame->GetCurrentList(), nullptr);
    m_frame->SelectNext(); // no list: nothing
    EXPECT_EQ(Playing(), RowGroup(2));
}

TEST_F(MainFrameTest, MouseClicksOnTheControlsReachTheFrame) {
    const HoldPlaybackEnd holdEnd(m_loop);
    Import();
    // The map is hidden: its web engine has not started.
    EXPECT_EQ(plat::WebViewOf(m_frame->GetMapWnd()->m_hWnd), nullptr);
    auto click = [&](const RECT& r) {
        const LPARAM at = MAKELPARAM((r.left + r.right) / 2, (r.top + r.bottom) / 2);
        SendMessageW(m_frame->m_hWnd, WM_MOUSEMOVE, 0, at);
        SendMessageW(m_frame->m_hWnd, WM_LBUTTONDOWN, MK_LBUTTON, at);
        SendMessageW(m_frame->m_hWnd, WM_LBUTTONUP, 0, at);
        PumpFor(m_loop, 20);
    };
    auto clickId = [&](UINT id) { click(m_frame->GetControl(id)->GetRect()); };

    // The alarm tab makes the alarm list the current one.
    RECT tab{};
    ASSERT_TRUE(static_cast<CDxTabCtrl*>(m_frame->GetControl(kListTab))->GetItemRect(1, &tab));
    click(tab);
    EXPECT_EQ(m_frame->GetCurrentList(), m_frame->GetAlarmList());
    clickId(kNext);
    EXPECT_EQ(m_frame->GetAlarmList()->GetCurSel(), 0);
    EXPECT_EQ(Playing(), RowGroup(2));
    clickId(kPause);
    EXPECT_EQ(Video()->GetPlayState(), CVideoWnd::kPaused);
    clickId(kPlay);
    EXPECT_TRUE(IsPlaying());
    clickId(kSpeedNormal + 1);
    EXPECT_TRUE(Checked(kSpeedNormal + 1));
    EXPECT_FALSE(Checked(kSpeedNormal));
    clickId(kOnePane);
    EXPECT_EQ(Video()->GetLayoutMode(), 0);
    clickId(kFourPanes);
    EXPECT_EQ(Video()->GetLayoutMode(), 1);
    clickId(kPageMap);
    EXPECT_TRUE(Checked(kPageMap));
    // Shown, the map starts the engine (which holds the GUI thread for a while).
    EXPECT_TRUE(Pump(
        m_loop, [&] { return plat::WebViewOf(m_frame->GetMapWnd()->m_hWnd) != nullptr; }, 20000));
    clickId(kPageVideo);
    EXPECT_TRUE(Checked(kPageVideo));
    clickId(kEnterFullScreen);
    EXPECT_TRUE(m_frame->IsFullScreen());
    clickId(kLeaveFullScreen);
    EXPECT_FALSE(m_frame->IsFullScreen());
    clickId(kStop);
    EXPECT_EQ(Video()->GetPlayState(), CVideoWnd::kStopped);
    EXPECT_TRUE(m_frame->IsUserStop());
    // The first tab again.
    ASSERT_TRUE(static_cast<CDxTabCtrl*>(m_frame->GetControl(kListTab))->GetItemRect(0, &tab));
    click(tab);
    EXPECT_EQ(m_frame->GetCurrentList(), Files());
}

TEST_F(MainFrameTest, TheEndOfARecordingPlaysTheNextRowUnlessTheUserStopped) {
    Import();
    DoubleClickRow(2);
    ASSERT_EQ(Playing(), RowGroup(2));
    PostMessageW(m_frame->m_hWnd, WM_PLAY_FILE_END, 0, 0);
    PumpFor(m_loop, 50);
    EXPECT_EQ(Files()->GetCurSel(), 3);
    EXPECT_EQ(Playing(), RowGroup(3));
    EXPECT_TRUE(IsPlaying());
    // The last row ends: playback stops, nothing further plays, the user stop stays clear.
    PostMessageW(m_frame->m_hWnd, WM_PLAY_FILE_END, 0, 0);
    PumpFor(m_loop, 50);
    EXPECT_EQ(Video()->GetPlayState(), CVideoWnd::kStopped);
    EXPECT_EQ(Files()->GetCurSel(), 3);
    EXPECT_FALSE(m_frame->IsUserStop());

    // A late end after the stop button: nothing starts.
    DoubleClickRow(0);
    ASSERT_TRUE(IsPlaying());
    m_frame->OnStopClicked();
    PostMessageW(m_frame->m_hWnd, WM_PLAY_FILE_END, 0, 0);
    PumpFor(m_loop, 50);
    EXPECT_EQ(Video()->GetPlayState(), CVideoWnd::kStopped);
    EXPECT_EQ(Files()->GetCurSel(), 0);
}

TEST_F(MainFrameTest, AnEndWaitsWhileTheClickBeforeItMayStillBecomeADoubleClick) {
    static constexpr LPARAM kMark = 0x7E57;
    // Only the ends posted here (marked) reach the frame, not those of the decoders.
    class OnlyMarkedEnds final : public CMessageFilter {
    public:
        explicit OnlyMarkedEnds(CMessageLoop& loop) : m_loop(loop) {
            m_loop.AddMessageFilter(this);
        }
        ~OnlyMarkedEnds() { m_loop.RemoveMessageFilter(this); }
        BOOL PreTranslateMessage(MSG* msg) override {
            return msg->message == WM_PLAY_FILE_END && msg->lParam != kMark;
        }

    private:
        CMessageLoop& m_loop;
    };
    const OnlyMarkedEnds onlyMarked(m_loop);
    Import();
    QWindow* window = plat::QtWindowOf(m_frame->m_hWnd);
    ASSERT_TRUE(window);
    const RECT area = Files()->GetRowsArea();
    const QPointF onRow2(area.left + 20, area.top + 2.5 * Files()->GetRowHeight());
    // Left clicks on row 2 through the window system, stamped by hand.
    ulong stamp = 1000000;
    const auto click = [&](ulong after) {
        stamp += after;
        for (QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease})
            qttest::SendStampedLeftButton(window, type, onRow2, stamp);
        PumpFor(m_loop, 30);
    };
    const DWORD doubleClickTime = GetDoubleClickTime();
    for (const bool second : {true, false}) {
        SCOPED_TRACE(second ? "the second click comes" : "no second click");
        DoubleClickRow(0);
        ASSERT_EQ(Playing(), RowGroup(0));
        // The end of row 0 comes between a double click's two clicks on row 2: the first has
        // highlighted row 2; what plays next is the user's.
        click(doubleClickTime + 100);
        ASSERT_EQ(Files()->GetCurSel(), 2);
        PostMessageW(m_frame->m_hWnd, WM_PLAY_FILE_END, 0, kMark);
        PumpFor(m_loop, doubleClickTime / 3);
        EXPECT_EQ(Playing(), RowGroup(0)) << "the end was acted on before the second click";
        if (second) {
            click(doubleClickTime / 2);
            EXPECT_EQ(Playing(), RowGroup(2));
            PumpFor(m_loop, doubleClickTime);
            EXPECT_EQ(Playing(), RowGroup(2));
            EXPECT_EQ(Files()->GetCurSel(), 2);
        } else {
            // A single click: once no double click can come, the end goes on from the row
            // highlighted.
            EXPECT_TRUE(Pump(
                m_loop, [&] { return Playing() == RowGroup(3); }, 5000));
        }
        EXPECT_TRUE(IsPlaying());
        m_frame->OnStopClicked();
    }
}

TEST_F(MainFrameTest, ARealEndOfPlaybackAdvancesToTheNextRow) {
    // The first end only: row 1's own end must not move on.
    const HoldPlaybackEnd holdEnd(m_loop, 1);
    Import();
    DoubleClickRow(0);
    ASSERT_TRUE(IsPlaying());
    Key(VK_RIGHT);
    Key(VK_RIGHT);
    // The decoders post the end of the two-second recording; the frame goes on with row 1.
    ASSERT_TRUE(Pump(
        m_loop, [&] { return Playing() == RowGroup(1); }, 30000));
    EXPECT_EQ(Files()->GetCurSel(), 1);
    EXPECT_TRUE(IsPlaying());
}

TEST_F(MainFrameTest, ASecondInstanceHandsOverAFileWithinTheSizeItSent) {
    const std::wstring file =
        plat::WidePathFromUtf8((Card() / "krv_20130107_100000_n0_05.H264").string());
    auto send = [&](const void* data, DWORD bytes) {
        COPYDATASTRUCT cds{0, bytes, const_cast<void*>(data)};
        return SendMessageW(m_frame->m_hWnd, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&cds));
    };
    // No block: FALSE. An empty text, an odd size: the window only comes to the front.
    EXPECT_EQ(SendMessageW(m_frame->m_hWnd, WM_COPYDATA, 0, 0), FALSE);
    const char16_t empty[] = u"";
    EXPECT_EQ(send(empty, sizeof empty), TRUE);
    std::u16string quoted = u"\"";
    for (wchar_t c : file)
        quoted.push_back(char16_t(c));
    quoted += u"\"";
    EXPECT_EQ(send(quoted.data(), DWORD(quoted.size() * 2 - 1)), TRUE);
    HandleQueued();
    EXPECT_EQ(m_scans, 0);

    // The text without a terminator, followed by garbage the size does not cover: the folder is
    // scanned and the recording holding the file plays, after the sender has its answer.
    std::u16string block = quoted + u"XXXX";
    EXPECT_EQ(send(block.data(), DWORD(quoted.size() * 2)), TRUE);
    EXPECT_EQ(m_scans, 0);
    HandleQueued();
    EXPECT_EQ(m_scans, 1);
    ASSERT_TRUE(IsPlaying());
    EXPECT_EQ(Playing()->GetFilePath(), CString(file.c_str()));
    EXPECT_EQ(Files()->GetCurSel(), 3);

    // A text longer than the buffer is cut: no recording has that name, nothing plays.
    std::u16string longText(5000, u'a');
    EXPECT_EQ(send(longText.data(), DWORD(longText.size() * 2)), TRUE);
    HandleQueued();
    EXPECT_EQ(Video()->GetPlayState(), CVideoWnd::kStopped);
}

// A second instance waits for the answer to its hand-over: it has it as soon as the playback has
// stopped, before the folder is scanned and before a recording that cannot be opened is told (a
// message box the user may leave open). Two hand-overs before the frame's queue runs open the
// later one.
TEST_F(MainFrameTest, AHandOverIsAnsweredBeforeItsRecordingIsOpened) {
    const fs::path mixed = fs::path(m_home.path()) / "mixed";
    fs::create_directories(mixed);
    fs::copy_file(Card() / "krv_20130107_100000_n0_05.H264",
                  mixed / "krv_20130107_100000_n0_05.H264");
    std::ofstream(mixed / "QEL_20130108_080000_N0_01.h264") << std::string(4096, 'x');
    const auto file = [&](const char* name) {
        return plat::WidePathFromUtf8((mixed / name).string());
    };
    Import();
    DoubleClickRow(0);
    ASSERT_TRUE(IsPlaying());
    EXPECT_EQ(HandOver(file("QEL_20130108_080000_N0_01.h264")), TRUE);
    EXPECT_EQ(Video()->GetPlayState(), CVideoWnd::kStopped);
    EXPECT_EQ(m_scans, 1); // the import's
    EXPECT_TRUE(m_texts.empty());
    HandleQueued();
    EXPECT_EQ(m_scans, 2);
    EXPECT_EQ(Files()->GetItemCount(), 2);
    EXPECT_EQ(Files()->GetCurSel(), 1);
    EXPECT_EQ(m_texts.size(), 1u);

    EXPECT_EQ(HandOver(file("QEL_20130108_080000_N0_01.h264")), TRUE);
    EXPECT_EQ(HandOver(file("krv_20130107_100000_n0_05.H264")), TRUE);
    HandleQueued();
    EXPECT_EQ(m_scans, 3);
    EXPECT_EQ(m_texts.size(), 1u);
    ASSERT_TRUE(IsPlaying());
    EXPECT_EQ(Playing()->GetFilePath(), CString(file("krv_20130107_100000_n0_05.H264").c_str()));
}

// A folder of many recordings handed over by a second instance: every recording has its row (the
// alarms in the alarm list too), in start order, the list scrolls down to its last row, the named
// recording plays and every row's duration arrives.
TEST_F(MainFrameTest, AHandOverOfAFolderOfManyRecordingsListsEveryOne) {
    constexpr int kCount = 600;
    const fs::path folder = fs::path(m_home.path()) / "many";
    WriteSamples(folder, {{"QEL_20130101_000000_N0_01.h264", false, 2}});
    const fs::path first = folder / "QEL_20130101_000000_N0_01.h264";
    int alarms = 0;
    // Created latest first, so that the folder's order is not the start order.
    for (int i = kCount - 1; i > 0; --i) {
        char name[40];
        const bool alarm = i % 7 == 0;
        alarms += alarm;
        std::snprintf(name, sizeof name, "QEL_20130101_%02d%02d%02d_N0_%s.h264", i / 3600,
                      i / 60 % 60, i % 60, alarm ? "05" : "01");
        fs::create_hard_link(first, folder / name);
    }
    const std::wstring opened =
        plat::WidePathFromUtf8((folder / "QEL_20130101_000512_N0_01.h264").string());
    COPYDATASTRUCT cds{0, DWORD((opened.size() + 1) * 2), nullptr};
    const std::u16string text(opened.begin(), opened.end());
    cds.lpData = const_cast<char16_t*>(text.c_str());
    ASSERT_EQ(SendMessageW(m_frame->m_hWnd, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&cds)), TRUE);
    HandleQueued();

    ASSERT_EQ(Files()->GetItemCount(), kCount);
    ASSERT_EQ(m_frame->GetAlarmList()->GetItemCount(), alarms);
    for (int r = 0; r < kCount; ++r) {
        ASSERT_NE(RowGroup(r), nullptr) << r;
        EXPECT_EQ(RowGroup(r)->GetStartKey(),
                  2013000101000000ull + r / 3600 * 10000 + r / 60 % 60 * 100 + r % 60)
            << r;
    }
    EXPECT_TRUE(IsPlaying());
    EXPECT_EQ(Files()->GetCurSel(), 5 * 60 + 12);
    for (CDxListCtrl* list : {Files(), m_frame->GetAlarmList()}) {
        int low = 0, high = 0;
        list->GetScrollRange(TRUE, &low, &high);
        EXPECT_EQ(high + 1, list->GetItemCount() * list->GetRowHeight());
    }
    ASSERT_TRUE(WaitForGroupInfo(m_loop, *m_frame));
    for (int r = 0; r < kCount; ++r)
        ASSERT_EQ(Files()->GetItemText(r, 2), CStringW(L"0:00:02")) << r;
}

// A path given on the command line is read as the full, normal path the scan writes: a bare name
// in the working folder, doubled separators and "." or ".." find the recording too.
TEST_F(MainFrameTest, ACommandLinePathIsReadAsItsFullNormalPath) {
    const fs::path before = fs::current_path();
    fs::current_path(Card());
    const std::string name = "krv_20130107_100000_n0_05.H264";
    const CString full(
        plat::WideFromPath(fs::current_path() / name).c_str()); // as the system reads it
    for (const std::string& argument :
         {name, "..//card//" + name, "./no-such-folder/../" + name, "\"" + name + "\""}) {
        SCOPED_TRACE(argument);
        m_frame->OpenCommandLine(plat::WidePathFromUtf8(argument).c_str());
        ASSERT_TRUE(IsPlaying());
        EXPECT_EQ(Playing()->GetFilePath(), full);
        EXPECT_EQ(Files()->GetCurSel(), 3);
        m_frame->OnStopClicked();
    }
    fs::current_path(before);
}

// A command line that names a folder is that folder, with or without a separator at its end: its
// recordings are listed, not those of the folders beside it, and nothing plays.
TEST_F(MainFrameTest, AFolderOnTheCommandLineIsScannedItself) {
    const fs::path card = fs::path(m_home.path()) / "card";
    WriteSamples(card / "one", {{"QEL_20130110_080000_N0_01.h264", false, 1}});
    WriteSamples(card / "two", {{"QEL_20130111_080000_N0_01.h264", false, 1},
                                {"QEL_20130111_090000_N0_01.h264", false, 1}});
    const CString one(plat::WidePathFromUtf8((card / "one").string() + "/").c_str());
    for (const std::string& argument : {(card / "one").string(), (card / "one").string() + "/",
                                        (card / "two" / ".." / "one").string()}) {
        SCOPED_TRACE(argument);
        const std::wstring commandLine = L"\"" + plat::WidePathFromUtf8(argument) + L"\"";
        EXPECT_EQ(CMainFrame::CommandLineFolder(commandLine.c_str()), one);
        m_frame->OpenCommandLine(commandLine.c_str());
        ASSERT_EQ(Files()->GetItemCount(), 1);
        EXPECT_EQ(RowGroup(0)->GetDateToken(), std::wstring_view(L"20130110"));
        EXPECT_EQ(Video()->GetPlayState(), CVideoWnd::kStopped);
    }
}

// A scan of the command line's folder started ahead (as the program starts one) is shown and its
// groups taken: the folder is not walked again, and the lists and the play are those of a scan of
// its own. One of another folder is dropped and the folder is scanned as always.
TEST_F(MainFrameTest, ACommandLineScanStartedAheadIsShownAndTaken) {
    const std::wstring file =
        plat::WidePathFromUtf8((Card() / "krv_20130107_100000_n0_05.H264").string());
    const std::wstring commandLine = L"\"" + file + L"\"";
    EXPECT_EQ(CMainFrame::CommandLineFolder(commandLine.c_str()),
              CString(plat::WidePathFromUtf8(Card().string() + "/").c_str()));
    EXPECT_TRUE(CMainFrame::CommandLineFolder(L"").IsEmpty());
    int shown = 0;
    m_frame->Services().showScan = [&](HWND, CScanWorker& running) {
        ++shown;
        EXPECT_TRUE(running.Started());
        running.Join();
    };
    struct Case {
        fs::path aheadOf;
        int shown;
        int scans;
    };
    const fs::path elsewhere = fs::path(m_home.path()) / "elsewhere";
    fs::create_directories(elsewhere);
    for (const Case& c : {Case{Card(), 1, 0}, Case{elsewhere, 0, 1}}) {
        SCOPED_TRACE(c.aheadOf.string());
        shown = m_scans = 0;
        ScanCondition condition;
        condition.rootPath = CString(plat::WidePathFromUtf8(c.aheadOf.string() + "/").c_str());
        m_frame->SetScanAhead(std::make_unique<CScanAhead>(condition));
        m_frame->OpenCommandLine(commandLine.c_str());
        EXPECT_EQ(shown, c.shown);
        EXPECT_EQ(m_scans, c.scans);
        EXPECT_EQ(m_frame->GetGroups().size(), kSamples.size());
        ASSERT_TRUE(IsPlaying());
        EXPECT_EQ(Playing()->GetFilePath(), CString(file.c_str()));
        EXPECT_EQ(Files()->GetCurSel(), 3);
        m_frame->OnStopClicked();
    }
}

// The recording a command line names starts while the lists fill, yet the window ends as the row
// search after the fill gives it: with the alarm list current a normal recording does not play
// and an alarm plays from its alarm row; one that cannot be opened is told once, with the lists
// filled and its row selected.
TEST_F(MainFrameTest, ACommandLineRecordingPlaysOnlyFromARowOfTheCurrentList) {
    const fs::path mixed = fs::path(m_home.path()) / "mixed";
    fs::create_directories(mixed);
    fs::copy_file(Card() / "krv_20130107_100000_n0_05.H264",
                  mixed / "krv_20130107_100000_n0_05.H264");
    std::ofstream(mixed / "QEL_20130108_080000_N0_01.h264") << std::string(4096, 'x');
    const auto quoted = [&](const char* name) {
        return L"\"" + plat::WidePathFromUtf8((mixed / name).string()) + L"\"";
    };
    int rowsWhenTold = -1;
    m_frame->Services().messageText = [&](const CString& text, UINT) {
        m_texts.push_back(text);
        rowsWhenTold = Files()->GetItemCount();
        return IDOK;
    };
    m_frame->OnTabChanged(1);
    m_frame->OpenCommandLine(quoted("QEL_20130108_080000_N0_01.h264").c_str());
    EXPECT_EQ(Video()->GetPlayState(), CVideoWnd::kStopped);
    EXPECT_EQ(m_frame->GetAlarmList()->GetCurSel(), -1);
    EXPECT_TRUE(m_texts.empty());

    m_frame->OpenCommandLine(quoted("krv_20130107_100000_n0_05.H264").c_str());
    ASSERT_TRUE(IsPlaying());
    EXPECT_EQ(
        Playing()->GetFilePath(),
        CString(
            plat::WidePathFromUtf8((mixed / "krv_20130107_100000_n0_05.H264").string()).c_str()));
    EXPECT_EQ(m_frame->GetAlarmList()->GetCurSel(), 0);
    m_frame->OnStopClicked();

    m_frame->OnTabChanged(0);
    m_frame->OpenCommandLine(quoted("QEL_20130108_080000_N0_01.h264").c_str());
    EXPECT_EQ(Video()->GetPlayState(), CVideoWnd::kStopped);
    ASSERT_EQ(m_texts.size(), 1u);
    EXPECT_EQ(rowsWhenTold, 2);
    EXPECT_EQ(Files()->GetCurSel(), 1);
}

// A command line's recording plays before the list's information thread has read its duration:
// once it has, the duration label and the position bar's range show it (the bar stood at 0 through
// the whole play), and the position the bar has is kept.
TEST_F(MainFrameTest, ACommandLineRecordingTakesItsDurationWhenItArrives) {
    const std::wstring file =
        plat::WidePathFromUtf8((Card() / "krv_20130107_100000_n0_05.H264").string());
    m_frame->OpenCommandLine((L"\"" + file + L"\"").c_str());
    ASSERT_TRUE(IsPlaying());
    ASSERT_TRUE(WaitForGroupInfo(m_loop, *m_frame));
    ASSERT_EQ(Files()->GetItemText(3, 2), CStringW(L"0:00:02"));
    PumpFor(m_loop, 30);
    EXPECT_EQ(m_frame->GetControl(kDurationLabel)->GetText(), CStringW(L"0:00:02"));
    for (UINT slider : {kPosition, kFullPosition}) {
        int min = -1, max = 0;
        static_cast<CDxSliderBar*>(m_frame->GetControl(slider))->GetRange(&min, &max);
        EXPECT_EQ(min, 0) << slider;
        EXPECT_EQ(max, 2) << slider;
    }
    m_frame->OnStopClicked();
}

// A file handed over while the player is minimised: the window is shown again, at the front.
TEST_F(MainFrameTest, AHandOverRestoresAMinimisedWindow) {
    std::u16string file;
    for (wchar_t c : plat::WidePathFromUtf8((Card() / "krv_20130107_100000_n0_05.H264").string()))
        file.push_back(char16_t(c));
    // An empty text only raises the window; a file plays as well.
    for (const std::u16string& text : {std::u16string(), file}) {
        ShowWindow(m_frame->m_hWnd, SW_MINIMIZE);
        qttest::PumpPending();
        ASSERT_TRUE(IsIconic(m_frame->m_hWnd));
        COPYDATASTRUCT cds{0, DWORD((text.size() + 1) * 2), const_cast<char16_t*>(text.data())};
        EXPECT_EQ(SendMessageW(m_frame->m_hWnd, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&cds)),
                  TRUE);
        HandleQueued();
        qttest::PumpPending();
        EXPECT_FALSE(IsIconic(m_frame->m_hWnd));
        EXPECT_TRUE(IsWindowVisible(m_frame->m_hWnd));
        EXPECT_EQ(GetForegroundWindow(), m_frame->m_hWnd);
    }
    EXPECT_TRUE(IsPlaying());
}

// What the user asked for and did not happen is told, in the language of the language file: a
// recording that cannot be opened (the panes then show no picture of the one before) and an import
// that found no recordings.
TEST_F(MainFrameTest, ARecordingThatCannotBeOpenedOrAnEmptyImportIsTold) {
    const fs::path mixed = fs::path(m_home.path()) / "mixed";
    fs::create_directories(mixed);
    fs::copy_file(Card() / "krv_20130107_100000_n0_05.H264",
                  mixed / "krv_20130107_100000_n0_05.H264");
    std::ofstream(mixed / "QEL_20130108_080000_N0_01.h264") << std::string(4096, 'x');
    const fs::path empty = fs::path(m_home.path()) / "empty";
    fs::create_directories(empty);
    struct Language {
        const char* file;
        const wchar_t* openFailed;
        const wchar_t* noRecordings;
    };
    const Language languages[] = {
        {"chs.lng", L"无法打开该录像：文件已损坏或不是可识别的录像。", L"没有找到录像。"},
        {"eng.lng",
         L"The recording cannot be opened: it is damaged or not a recording of a known kind.",
         L"No recordings were found."},
    };
    CSingleton<CLanguageMgr>::CreateInstance();
    for (const Language& language : languages) {
        SCOPED_TRACE(language.file);
        ASSERT_TRUE(LoadShippedLanguage(language.file));
        m_texts.clear();

        m_importFolder = mixed;
        m_frame->OnImport();
        ASSERT_EQ(Files()->GetItemCount(), 2);
        DoubleClickRow(0);
        ASSERT_TRUE(IsPlaying());
        ASSERT_TRUE(Pump(m_loop, [&] {
            return plat::FindVideoTarget(Video()->GetPane(1)->m_hWnd)->HasPicture();
        }));
        EXPECT_TRUE(m_texts.empty());
        DoubleClickRow(1);
        EXPECT_EQ(Files()->GetCurSel(), 1);
        EXPECT_EQ(Video()->GetPlayState(), CVideoWnd::kStopped);
        EXPECT_EQ(m_texts, std::vector<CString>{CString(language.openFailed)});
        for (int i = 1; i <= CVideoWnd::kPaneCount; ++i)
            EXPECT_FALSE(plat::FindVideoTarget(Video()->GetPane(i)->m_hWnd)->HasPicture()) << i;
        SaveScreenshot((std::string("mainframe-open-failed-") + language.file + ".png").c_str());

        m_importFolder = empty;
        m_frame->OnImport();
        EXPECT_EQ(Files()->GetItemCount(), 0);
        ASSERT_EQ(m_texts.size(), 2u);
        EXPECT_EQ(m_texts[1], CString(language.noRecordings));
        CLanguageMgr::GetInstance()->Unload();
    }
    CSingleton<CLanguageMgr>::DestroyInstance();
}

// A listed recording whose file was moved away or deleted since the list was made says that its
// file is no longer there; one whose file is there but is not a recording says that it is damaged.
// A per-channel recording that lost one channel file of four says that one of them is gone; one
// with a damaged channel file says that it is damaged. The same for every way a row is opened:
// double-click, next, and the continuation at the end of the recording before.
TEST_F(MainFrameTest, ARecordingWhoseFileIsGoneSaysSoAndADamagedOneSaysItIsDamaged) {
    struct Language {
        const char* file;
        const wchar_t* damaged;
        const wchar_t* fileGone;
        const wchar_t* channelFileGone;
    };
    const Language languages[] = {
        {"chs.lng", L"无法打开该录像：文件已损坏或不是可识别的录像。",
         L"无法打开该录像：文件已不存在。", L"无法打开该录像：其中一个通道文件已不存在。"},
        {"eng.lng",
         L"The recording cannot be opened: it is damaged or not a recording of a known kind.",
         L"The recording cannot be opened: its file is no longer there.",
         L"The recording cannot be opened: one of its channel files is no longer there."},
    };
    const std::string junk(4096, 'x');
    CSingleton<CLanguageMgr>::CreateInstance();
    for (const Language& language : languages) {
        SCOPED_TRACE(language.file);
        ASSERT_TRUE(LoadShippedLanguage(language.file));
        // Rows by start: 0 plays; 1 loses channel file 2; 2 has a channel file that is no
        // recording; 3 is moved away; 4 is no recording; 5 is deleted.
        const fs::path folder = fs::path(m_home.path()) / language.file;
        const fs::path away = fs::path(m_home.path()) / (std::string(language.file) + "-away");
        fs::create_directories(away);
        WriteSamples(folder, {{"QEL_20130110_070000_N0_01.h264", false, 2},
                              {"QEL_20130110_080000_CX_01.h264", true, 2},
                              {"QEL_20130110_090000_CX_01.h264", true, 2},
                              {"QEL_20130110_100000_N0_01.h264", false, 2},
                              {"QEL_20130110_120000_N0_01.h264", false, 2}});
        std::ofstream(folder / "QEL_20130110_090000_C3_01.h264", std::ios::trunc) << junk;
        std::ofstream(folder / "QEL_20130110_110000_N0_01.h264") << junk;
        m_importFolder = folder;
        m_frame->OnImport();
        ASSERT_EQ(Files()->GetItemCount(), 6);
        // The information thread has read the recordings before their files go.
        ASSERT_TRUE(WaitForGroupInfo(m_loop, *m_frame));
        for (int r : {0, 1, 3, 5})
            ASSERT_EQ(Files()->GetItemText(r, 2), CStringW(L"0:00:02")) << r;
        fs::remove(folder / "QEL_20130110_080000_C2_01.h264");
        fs::rename(folder / "QEL_20130110_100000_N0_01.h264",
                   away / "QEL_20130110_100000_N0_01.h264");
        fs::remove(folder / "QEL_20130110_120000_N0_01.h264");
        m_texts.clear();
        const auto told = [&] {
            std::vector<std::wstring> texts;
            for (const CString& text : m_texts)
                texts.emplace_back(text.GetString());
            return texts;
        };

        const HoldPlaybackEnd holdEnd(m_loop, 1); // one end: row 0's
        DoubleClickRow(0);
        ASSERT_TRUE(IsPlaying());
        EXPECT_TRUE(m_texts.empty());
        struct Step {
            const char* how;
            std::function<void()> open;
            int row;
            const wchar_t* says;
        };
        const Step steps[] = {
            {"end of row 0",
             [&] {
                 PostMessageW(m_frame->m_hWnd, WM_PLAY_FILE_END, 0, 0);
                 PumpFor(m_loop, 50);
             },
             1, language.channelFileGone},
            {"double-click", [&] { DoubleClickRow(2); }, 2, language.damaged},
            {"next", [&] { m_frame->SelectNext(); }, 3, language.fileGone},
            {"double-click", [&] { DoubleClickRow(4); }, 4, language.damaged},
            {"double-click", [&] { DoubleClickRow(5); }, 5, language.fileGone},
        };
        for (const Step& step : steps) {
            SCOPED_TRACE(std::string(step.how) + " to row " + std::to_string(step.row));
            m_texts.clear();
            step.open();
            EXPECT_EQ(Files()->GetCurSel(), step.row);
            EXPECT_EQ(Video()->GetPlayState(), CVideoWnd::kStopped);
            EXPECT_EQ(told(), std::vector<std::wstring>{step.says});
        }
        // What is left of the recordings still plays.
        m_texts.clear();
        DoubleClickRow(0);
        EXPECT_TRUE(IsPlaying());
        EXPECT_TRUE(m_texts.empty());
        m_frame->OnStopClicked();
        CLanguageMgr::GetInstance()->Unload();
    }
    CSingleton<CLanguageMgr>::DestroyInstance();
}

// The position bar seeks: a click into the groove and every step of a thumb drag, for a recording
// in one file and one in per-channel files, both with sound; playback goes on from there.
TEST_F(MainFrameTest, ThePositionBarSeeksByClickAndByDraggingTheThumb) {
    const fs::path folder = fs::path(m_home.path()) / "long";
    fs::create_directories(folder);
    recwriter::RecordingSpec spec;
    spec.file.width = 176;
    spec.file.height = 144;
    spec.seconds = 20;
    spec.audio = spec.gps = true;
    spec.file.version = recwriter::kVersion300;
    for (int c = 1; c <= 4; ++c)
        recwriter::WriteRecording(
            (folder / ("QEL_20130109_080000_C" + std::to_string(c) + "_01.h264")).string(), spec);
    spec.channels = 4;
    recwriter::WriteRecording((folder / "QEL_20130109_090000_N0_01.h264").string(), spec);
    m_importFolder = folder;
    m_frame->OnImport();
    ASSERT_EQ(Files()->GetItemCount(), 2);

    auto* slider = static_cast<CDxSliderBar*>(m_frame->GetControl(kPosition));
    auto send = [&](UINT message, WPARAM keys, POINT at) {
        SendMessageW(m_frame->m_hWnd, message, keys, MAKELPARAM(at.x, at.y));
    };
    // The second the frame's position goes past, waited for (false when it stays below).
    auto reaches = [&](int second) {
        return Pump(
            m_loop, [&] { return Video()->GetPos() >= second; }, 8000);
    };
    for (int row = 0; row < 2; ++row) {
        SCOPED_TRACE(row == 0 ? "per-channel files" : "one file");
        DoubleClickRow(row);
        ASSERT_TRUE(IsPlaying());
        ASSERT_TRUE(reaches(1));
        const RECT groove = slider->GetPartRect(CDxSliderBar::PART_GROOVE);
        const int y = (groove.top + groove.bottom) / 2;
        auto atSecond = [&](int second) {
            return LONG(groove.left + (groove.right - groove.left) * second / 20);
        };

        // A click at 3/4 of the groove: from there on (the recording would need 14 s more).
        const POINT click{atSecond(15), y};
        send(WM_MOUSEMOVE, 0, click);
        send(WM_LBUTTONDOWN, MK_LBUTTON, click);
        send(WM_LBUTTONUP, 0, click);
        EXPECT_GE(Video()->GetPos(), 13);
        EXPECT_TRUE(reaches(17)) << "playback stands at " << Video()->GetPos();
        EXPECT_TRUE(IsPlaying());

        // The thumb dragged back to a quarter, step by step: each step seeks, and playback goes on
        // from where it was let go.
        Pump(
            m_loop, [] { return false; }, 600); // the position timer moves the thumb
        const RECT thumb = slider->GetPartRect(CDxSliderBar::PART_THUMB);
        POINT at{(thumb.left + thumb.right) / 2, (thumb.top + thumb.bottom) / 2};
        send(WM_MOUSEMOVE, 0, at);
        send(WM_LBUTTONDOWN, MK_LBUTTON, at);
        const int startPos = slider->GetPos();
        const LONG step = (atSecond(5) - at.x) / 4;
        for (int i = 0; i < 4; ++i) {
            at.x += step;
            send(WM_MOUSEMOVE, MK_LBUTTON, at);
            PumpFor(m_loop, 30);
        }
        send(WM_LBUTTONUP, 0, at);
        EXPECT_LT(slider->GetPos(), startPos - 6);
        EXPECT_LE(Video()->GetPos(), slider->GetPos() + 1);
        const int dropped = Video()->GetPos();
        EXPECT_TRUE(reaches(dropped + 2)) << "playback stands at " << Video()->GetPos();
        EXPECT_TRUE(IsPlaying());
        m_frame->OnStopClicked();
    }
}

// Paused, the position bar does not seek, and it looks so: its groove is grey instead of the
// colour it has while playing (the full-screen bar likewise).
TEST_F(MainFrameTest, ThePositionBarLooksDisabledWhilePaused) {
    const HoldPlaybackEnd holdEnd(m_loop);
    Import();
    DoubleClickRow(0);
    ASSERT_TRUE(IsPlaying());
    auto* slider = static_cast<CDxSliderBar*>(m_frame->GetControl(kPosition));
    const RECT groove = slider->GetPartRect(CDxSliderBar::PART_GROOVE);
    // The groove's far end: not filled while a two-second recording starts.
    const QPoint at(groove.right - 6, (groove.top + groove.bottom) / 2);
    const auto grooveColour = [&] {
        PumpFor(m_loop, 50);
        return QColor(BackingStore(m_frame->m_hWnd).pixel(at)).name().toStdString();
    };
    EXPECT_EQ(grooveColour(), "#0095ff");
    Key(VK_SPACE);
    ASSERT_EQ(Video()->GetPlayState(), CVideoWnd::kPaused);
    EXPECT_EQ(grooveColour(), "#505050");
    SaveScreenshot("mainframe-paused.png");
    // A click on it does not seek.
    const int position = Video()->GetPos();
    const LPARAM click = MAKELPARAM(groove.left + 4, at.y());
    SendMessageW(m_frame->m_hWnd, WM_MOUSEMOVE, 0, click);
    SendMessageW(m_frame->m_hWnd, WM_LBUTTONDOWN, MK_LBUTTON, click);
    SendMessageW(m_frame->m_hWnd, WM_LBUTTONUP, 0, click);
    EXPECT_EQ(Video()->GetPos(), position);
    Key(VK_SPACE);
    ASSERT_TRUE(IsPlaying());
    EXPECT_EQ(grooveColour(), "#0095ff");
}

// A pane enlarged (double-clicked) after its recording has ended shows the recording's last
// picture over the whole of its new size, as it does while playing or paused, for a recording
// in per-channel files and one in a single file.
TEST_F(MainFrameTest, APaneEnlargedAfterTheEndShowsItsLastPictureAtItsNewSize) {
    struct Case {
        const char* name;
        const char* file;
    };
    const Case cases[] = {{"per-channel", "QEL_20130106_230000_C2_01.h264"},
                          {"single-file", "krv_20130107_100000_n0_05.H264"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The one recording of a folder: after its end nothing further plays.
        m_importFolder = fs::path(m_home.path()) / c.name;
        fs::create_directories(m_importFolder);
        const std::string file = c.file;
        if (file.find("_C2_") != std::string::npos) {
            for (int channel = 1; channel <= 4; ++channel) {
                std::string name = file;
                name.replace(name.find("_C2_"), 4, "_C" + std::to_string(channel) + "_");
                fs::copy_file(Card() / name, m_importFolder / name);
            }
        } else {
            fs::copy_file(Card() / file, m_importFolder / file);
        }
        m_frame->OnImport();
        ASSERT_EQ(Files()->GetItemCount(), 1);
        DoubleClickRow(0);
        ASSERT_TRUE(IsPlaying());
        ASSERT_TRUE(Pump(
            m_loop, [&] { return Video()->GetPlayState() == CVideoWnd::kStopped; }, 30000));
        CVideoItem* pane = Video()->GetPane(2);
        const auto target = plat::FindVideoTarget(pane->m_hWnd);
        ASSERT_TRUE(target->HasPicture());
        const RECT quarter = target->LastDestination();

        QWindow* window = plat::QtWindowOf(pane->m_hWnd);
        ASSERT_TRUE(window);
        QTest::mouseDClick(window, Qt::LeftButton, {}, QPoint(30, 30));
        ASSERT_TRUE(Pump(m_loop, [&] { return Video()->GetMaximisedPane() == pane; }));
        RECT client{};
        GetClientRect(pane->m_hWnd, &client);
        ASSERT_GT(client.right, 2 * (quarter.right - quarter.left));
        const RECT inside{2, 15, client.right - 2, client.bottom - 2};
        EXPECT_TRUE(Pump(m_loop,
                         [&] {
                             const RECT shown = target->LastDestination();
                             return EqualRect(&shown, &inside) != FALSE;
                         }))
            << "the picture stays at " << target->LastDestination().right << " x "
            << target->LastDestination().bottom;
        SaveScreenshot((std::string("mainframe-enlarged-after-end-") + c.name + ".png").c_str());
        QTest::mouseDClick(window, Qt::LeftButton, {}, QPoint(30, 30));
        ASSERT_TRUE(Pump(m_loop, [&] { return Video()->GetMaximisedPane() == nullptr; }));
    }
}

TEST_F(MainFrameTest, ANewScanLeavesNoPaneWithARecordingOfTheOldOne) {
    // While the scan's wait dialog runs, the panes repaint: what they ask about must still exist.
    std::vector<CRecordGroup*> currentDuringScan;
    m_duringScan = [&] {
        currentDuringScan.push_back(Playing());
        for (int i = 1; i <= CVideoWnd::kPaneCount; ++i) {
            if (CVideoItem* pane = Video()->GetPane(i)) {
                InvalidateRect(pane->m_hWnd, nullptr, TRUE);
                UpdateWindow(pane->m_hWnd);
            }
        }
    };
    const std::wstring file =
        plat::WidePathFromUtf8((Card() / "krv_20130107_100000_n0_05.H264").string());
    const std::u16string text(file.begin(), file.end());
    const std::function<void()> scans[] = {
        [&] { m_frame->OnImport(); },
        [&] { // a second instance hands over its file
            COPYDATASTRUCT cds{0, DWORD(text.size() * 2), const_cast<char16_t*>(text.data())};
            SendMessageW(m_frame->m_hWnd, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&cds));
            HandleQueued();
        },
    };
    Import();
    for (const auto& scan : scans) {
        DoubleClickRow(2);
        ASSERT_TRUE(IsPlaying());
        currentDuringScan.clear();
        scan();
        EXPECT_EQ(currentDuringScan, std::vector<CRecordGroup*>{nullptr});
        EXPECT_EQ(Files()->GetItemCount(), 4);
    }
    // The hand-over plays its file's recording from the new scan.
    ASSERT_TRUE(IsPlaying());
    EXPECT_EQ(Playing(), RowGroup(3));
}

// A second start while an AVI export runs (the export plays its recording in the decoder the
// panes share): the hand-over is answered at once but reaches nothing of the player; the export
// writes its own recording whole (every frame, every sound sample, its own pictures to the end)
// and says it finished; the handed-over recording opens once the dialog has closed.
TEST_F(MainFrameTest, AHandOverWaitsUntilTheAviExportDialogHasClosed) {
    constexpr int kSeconds = 6;
    const fs::path folder = fs::path(m_home.path()) / "export";
    const fs::path exported = folder / "QEL_20240102_091500_N0_03.h264";
    const fs::path other = folder / "QEL_20240103_140000_N0_01.h264";
    fs::create_directories(folder);
    avitest::WriteColourRecording(exported, kSeconds);
    WriteSamples(folder, {{other.filename().string(), false, 2}});
    const auto wide = [](const fs::path& p) { return plat::WidePathFromUtf8(p.string()); };
    // The dialog writes to the user's videos folder.
    const fs::path videos = fs::path(m_home.path()) / "Videos";
    fs::create_directories(videos);
    struct HomeFor {
        explicit HomeFor(const std::string& home) : old(getenv("HOME") ? getenv("HOME") : "") {
            setenv("HOME", home.c_str(), 1);
        }
        ~HomeFor() { setenv("HOME", old.c_str(), 1); }
        std::string old;
    } homeForTheTest(fs::path(m_home.path()).string());
    m_convertAvi = FrameServices::Default().convertAvi;
    plat::SetDialogTemplateFolder(QEL_SOURCE_DIR "/resources/dialogs");

    ASSERT_EQ(HandOver(wide(exported)), TRUE);
    HandleQueued();
    ASSERT_TRUE(IsPlaying());
    ASSERT_EQ(Playing()->GetFilePath(), CString(wide(exported).c_str()));
    const int scansBefore = m_scans;

    // The user starts the export; 2 s later a second start hands over the other recording; the
    // export's message is answered and the dialog closed.
    enum { kOpening, kConverting, kWaitingForTheEnd, kClosed } step = kOpening;
    auto startedAt = std::chrono::steady_clock::now();
    const auto deadline = startedAt + std::chrono::seconds(90);
    LRESULT answer = -1;
    int scansDuringExport = -1;
    bool otherPlayedDuringExport = false;
    QString told;
    QTimer driver;
    QObject::connect(&driver, &QTimer::timeout, [&] {
        HWND dialog = FindWindowW(nullptr, L"Convert AVI");
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
            told = box->text();
            box->accept();
            return;
        }
        if (!dialog)
            return;
        const auto now = std::chrono::steady_clock::now();
        if (step == kOpening) {
            step = kConverting;
            startedAt = now;
            SendDlgItemMessageW(dialog, 1023, BM_CLICK, 0, 0); // Start
        } else if (step == kConverting && now - startedAt > std::chrono::seconds(2)) {
            step = kWaitingForTheEnd;
            answer = HandOver(wide(other));
        } else if (step == kWaitingForTheEnd || now > deadline) {
            otherPlayedDuringExport |=
                Playing() && Playing()->GetFilePath() == CString(wide(other).c_str());
            scansDuringExport = m_scans;
            if (!told.isEmpty() || now > deadline) {
                step = kClosed;
                SendDlgItemMessageW(dialog, 2, BM_CLICK, 0, 0); // Close
            }
        }
    });
    driver.start(50);
    // The convert button, clicked.
    const RECT button = m_frame->GetControl(kConvertAvi)->GetRect();
    const LPARAM at =
        MAKELPARAM((button.left + button.right) / 2, (button.top + button.bottom) / 2);
    SendMessageW(m_frame->m_hWnd, WM_MOUSEMOVE, 0, at);
    SendMessageW(m_frame->m_hWnd, WM_LBUTTONDOWN, MK_LBUTTON, at);
    SendMessageW(m_frame->m_hWnd, WM_LBUTTONUP, 0, at);
    driver.stop();
    EXPECT_EQ(step, kClosed);
    EXPECT_EQ(answer, TRUE);
    EXPECT_EQ(scansDuringExport, scansBefore);
    EXPECT_FALSE(otherPlayedDuringExport);
    EXPECT_EQ(told.toStdWString(), L"AVI文件转换完成！");

    // The file: the exported recording alone, whole.
    const fs::path out = videos / "out.avi";
    EXPECT_EQ(qeltest::ProbeAvi(out)["v.nb_read_frames"], std::to_string(kSeconds * 10));
    EXPECT_EQ(qeltest::DecodeAudio(out, folder / "sound.raw").size(), size_t(kSeconds * 8000));
    EXPECT_EQ(qeltest::DecodeErrors(out), "");
    const auto last = qeltest::DecodeFrameRgb(out, kSeconds * 10 - 1, folder / "frame.rgb");
    ASSERT_EQ(last.size(), size_t(704) * 576 * 3);
    const int x[4] = {40, 392, 40, 392}, y[4] = {40, 40, 328, 328};
    for (int c = 0; c < 4; ++c) {
        const avitest::Rgb seen = qeltest::MeanColour(last, 704, x[c], y[c], 272, 208);
        EXPECT_TRUE(qeltest::Near(seen, avitest::kChannelColours[size_t(c)], 30))
            << "quadrant " << c << ": " << seen.r << "," << seen.g << "," << seen.b;
    }

    // Closed, the dialog lets the hand-over through: the other recording plays.
    HandleQueued();
    EXPECT_EQ(m_scans, scansBefore + 1);
    ASSERT_TRUE(IsPlaying());
    EXPECT_EQ(Playing()->GetFilePath(), CString(wide(other).c_str()));
}

TEST_F(MainFrameTest, GpsRecordsReachTheListAndTheirBlockIsFreed) {
    GpsRecord record{};
    record.Mark1 = 'A';
    record.Longitude = 11323.4567; // 113 degrees 23.4567 minutes
    record.Mark2 = 'E';
    record.Latitude = 2232.1234;
    record.Mark3 = 'N';
    const float knots = 10.0f;
    std::memcpy(record.Speed, &knots, 4);
    HGLOBAL block = GlobalAlloc(GMEM_FIXED, sizeof record);
    std::memcpy(GlobalLock(block), &record, sizeof record);
    PostMessageW(m_frame->m_hWnd, WM_GPS_DATA, reinterpret_cast<WPARAM>(block), 0);
    PostMessageW(m_frame->m_hWnd, WM_GPS_DATA, 0, 0); // ignored
    PumpFor(m_loop, 30);
    CDxListCtrl* gps = m_frame->GetGpsList();
    EXPECT_EQ(gps->GetItemText(1, 1), CStringW(L"113.3909"));
    EXPECT_EQ(gps->GetItemText(2, 1), CStringW(L"22.5354"));
    EXPECT_EQ(gps->GetItemText(3, 1), CStringW(L"18.5km/h"));
}

TEST_F(MainFrameTest, TheTwoVolumeControlsFollowEachOther) {
    auto* volume = static_cast<TestVolume*>(m_frame->GetControl(kVolume));
    auto* full = static_cast<TestVolume*>(m_frame->GetControl(kFullVolume));
    volume->UserSets(30);
    EXPECT_EQ(full->volume, 30);
    full->UserSets(80);
    EXPECT_EQ(volume->volume, 80);
    Import();
    DoubleClickRow(0);
    ASSERT_TRUE(IsPlaying());
    // The decoders answer in their own units (an attenuation): the playing recording got 80, and
    // a change on either control reaches it.
    const int loud = Video()->GetVolume();
    full->UserSets(30);
    EXPECT_EQ(volume->volume, 30);
    EXPECT_LT(Video()->GetVolume(), loud);
    volume->UserSets(80);
    EXPECT_EQ(Video()->GetVolume(), loud);
}

TEST_F(MainFrameTest, SnapshotsNeedAPictureAndReplaceAChosenFile) {
    const fs::path target = fs::path(m_home.path()) / "shot.bmp";
    m_savePath = target.string();
    // Nothing plays: no picture, the failure message, no dialog.
    m_frame->OnSnapshot();
    EXPECT_EQ(m_messages, std::vector<UINT>{30110});
    EXPECT_TRUE(m_proposed.IsEmpty());
    EXPECT_FALSE(fs::exists(target));

    Import();
    DoubleClickRow(3);
    Key('1'); // pane 1 selected and maximised
    ASSERT_TRUE(Pump(m_loop, [&] {
        CVideoItem* pane = Video()->GetSelectedPane();
        return pane && Video()->CapturePicture(
                           plat::WidePathFromUtf8((fs::path(m_home.path()) / "probe.bmp").string())
                               .c_str());
    }));
    // The user confirmed replacing an existing file.
    { std::ofstream(target) << "old contents"; }
    m_frame->OnSnapshot();
    EXPECT_EQ(m_messages.size(), 1u);
    SYSTEMTIME now{};
    GetLocalTime(&now);
    CString proposed;
    proposed.Format(L"%d_%02d_%02d_", now.wYear, now.wMonth, now.wDay);
    EXPECT_EQ(m_proposed, proposed);
    ASSERT_TRUE(fs::exists(target));
    EXPECT_EQ(ReadFile(target).substr(0, 2), "BM");
    EXPECT_GT(fs::file_size(target), 176u * 144u * 3u);
    const fs::path temp = plat::Utf8Path(GetCaptureFilePath().GetString());
    EXPECT_FALSE(fs::exists(temp));

    // Cancelled: the temporary file goes, the target stays.
    m_savePath.clear();
    m_frame->OnSnapshot();
    EXPECT_FALSE(fs::exists(temp));
    EXPECT_EQ(m_messages.size(), 1u);
}

// A snapshot that cannot be put where the user chose is told with the reason, in the language of
// the program's language file: a file that may not be written (the save dialog returns it without
// asking), a folder that does not exist, a folder whose name is longer than the file system takes
// (255 bytes: 86 Chinese characters). The chosen file stays as it was, and the temporary picture
// goes.
TEST_F(MainFrameTest, ASnapshotThatCannotBeSavedSaysWhy) {
    const fs::path locked = fs::path(m_home.path()) / "locked.bmp";
    { std::ofstream(locked) << "old contents"; }
    testsupport::ReadOnlyFile readOnly(locked);
    ASSERT_TRUE(readOnly.Made()) << testsupport::ReadOnlyFile::How();
    const fs::path missing = fs::path(m_home.path()) / "missing" / "shot.bmp";
    std::string longName;
    for (int i = 0; i < 86; ++i)
        longName += "\xE5\x9B\xBE"; // 图
    const fs::path tooLong = fs::path(m_home.path()) / longName / "shot.bmp";
    struct Language {
        const char* file;
        const wchar_t* readOnly;
        const wchar_t* missing;
        const wchar_t* tooLong;
    };
    const Language languages[] = {
        {"chs.lng", L"图片保存失败！\n所选文件为只读或受保护，无法替换。",
         L"图片保存失败！\n所选文件夹不存在。",
         L"图片保存失败！\n所选路径中的文件名或文件夹名太长。"},
        {"eng.lng",
         L"The picture could not be saved.\nThe chosen file is read-only or protected: it cannot "
         L"be replaced.",
         L"The picture could not be saved.\nThe chosen folder does not exist.",
         L"The picture could not be saved.\nThe file name or a folder name in the chosen path is "
         L"too long."},
    };
    Import();
    DoubleClickRow(3);
    Key('1'); // pane 1 selected and maximised
    ASSERT_TRUE(Pump(m_loop, [&] {
        return Video()->GetSelectedPane() &&
               Video()->CapturePicture(
                   plat::WidePathFromUtf8((fs::path(m_home.path()) / "probe.bmp").string())
                       .c_str());
    }));
    const RECT r = m_frame->GetControl(kSnapshot)->GetRect();
    const LPARAM at = MAKELPARAM((r.left + r.right) / 2, (r.top + r.bottom) / 2);
    auto clickSnapshot = [&](const fs::path& chosen) {
        m_savePath = chosen.string();
        m_texts.clear();
        SendMessageW(m_frame->m_hWnd, WM_MOUSEMOVE, 0, at);
        SendMessageW(m_frame->m_hWnd, WM_LBUTTONDOWN, MK_LBUTTON, at);
        SendMessageW(m_frame->m_hWnd, WM_LBUTTONUP, 0, at);
        PumpFor(m_loop, 20);
        return m_texts;
    };
    const fs::path temp = plat::Utf8Path(GetCaptureFilePath().GetString());
    CSingleton<CLanguageMgr>::CreateInstance();
    for (const Language& language : languages) {
        SCOPED_TRACE(language.file);
        ASSERT_TRUE(LoadShippedLanguage(language.file));

        EXPECT_EQ(clickSnapshot(locked), std::vector<CString>{CString(language.readOnly)});
        EXPECT_EQ(ReadFile(locked), "old contents");
        EXPECT_FALSE(fs::exists(temp));
        EXPECT_EQ(clickSnapshot(missing), std::vector<CString>{CString(language.missing)});
        EXPECT_FALSE(fs::exists(missing.parent_path()));
        EXPECT_FALSE(fs::exists(temp));
        EXPECT_EQ(clickSnapshot(tooLong), std::vector<CString>{CString(language.tooLong)});
        EXPECT_FALSE(fs::exists(temp));
        CLanguageMgr::GetInstance()->Unload();
    }
    CSingleton<CLanguageMgr>::DestroyInstance();
    EXPECT_TRUE(m_messages.empty());
}

// Recordings in a folder of each name a user may give it (the recordings' own folder named so
// too): the import lists them, one plays, and a snapshot goes into a file of that name there.
TEST_F(MainFrameTest, AFolderOfAnyNameListsPlaysAndTakesSnapshots) {
    for (const auto& user : testsupport::UserNames()) {
        SCOPED_TRACE(user.what);
        m_importFolder = fs::path(m_home.path()) / user.name;
        const fs::path inner = m_importFolder / user.name;
        fs::create_directories(inner);
        for (const auto& entry : fs::directory_iterator(Card()))
            fs::create_hard_link(entry.path(), inner / entry.path().filename());
        Import();
        DoubleClickRow(3);
        ASSERT_TRUE(IsPlaying());
        EXPECT_EQ(
            std::wstring(Playing()->GetFilePath().GetString()).rfind(plat::WideFromPath(inner), 0),
            0u);
        Key('1'); // pane 1 selected and maximised
        const fs::path probe = inner / "probe.bmp";
        ASSERT_TRUE(Pump(m_loop, [&] {
            return Video()->GetSelectedPane() &&
                   Video()->CapturePicture(plat::WideFromPath(probe).c_str());
        }));
        const fs::path shot = inner / (user.name + ".bmp");
        m_savePath = shot.string();
        m_frame->OnSnapshot();
        ASSERT_TRUE(fs::exists(shot));
        EXPECT_EQ(ReadFile(shot).substr(0, 2), "BM");
        Key('5');
    }
    EXPECT_TRUE(m_messages.empty());
}

TEST_F(MainFrameTest, PagesShareTheSplitByTheCurrentWidth) {
    auto* split = static_cast<CDxSplitWnd*>(m_frame->GetControl(kPageSplit));
    m_frame->ShowVideoMapPage();
    EXPECT_TRUE(Checked(kPageVideoMap));
    EXPECT_FALSE(Checked(kPageVideo));
    const int width = split->GetRect().right - split->GetRect().left;
    int ideal = 0, minimum = 0, priority = 0;
    split->GetPaneInfo(0, &ideal, &minimum, &priority);
    EXPECT_EQ(ideal, width / 3 * 2);
    EXPECT_EQ(minimum, 100);
    EXPECT_EQ(priority, 1);
    split->GetPaneInfo(1, &ideal, &minimum, &priority);
    EXPECT_EQ(ideal, width / 3);
    EXPECT_EQ(priority, 0);
    EXPECT_EQ(split->GetVisiblePaneCount(), 2);
    Import();
    DoubleClickRow(1);
    SaveScreenshot("mainframe-videomap.png");
    m_frame->ShowMapPage();
    EXPECT_TRUE(Checked(kPageMap));
    EXPECT_EQ(split->GetVisiblePaneCount(), 1);
    m_frame->ShowVideoPage();
    EXPECT_TRUE(Checked(kPageVideo));
    PumpFor(m_loop, 600); // the position timer runs
    SaveScreenshot("mainframe-playing.png");
}

TEST_F(MainFrameTest, TheBigIconIsIconResource128AndAMissingFileLeavesNone) {
    const auto icon =
        reinterpret_cast<HICON>(SendMessageW(m_frame->m_hWnd, WM_GETICON, ICON_BIG, 0));
    ASSERT_TRUE(icon) << "no icon from " << fs::path(QEL_BINARY_DIR) / "player/res/icon_128.ico";
    EXPECT_EQ(reinterpret_cast<HICON>(SendMessageW(m_frame->m_hWnd, WM_GETICON, ICON_SMALL2, 0)),
              icon);
    ICONINFO info{};
    ASSERT_TRUE(GetIconInfo(icon, &info));
    BITMAP bm{};
    GetObjectW(info.hbmColor, sizeof bm, &bm);
    DeleteObject(info.hbmColor);
    EXPECT_EQ(bm.bmWidth, GetSystemMetrics(SM_CXICON));
    EXPECT_EQ(bm.bmHeight, GetSystemMetrics(SM_CYICON));
    QWindow* window = plat::QtWindowOf(m_frame->m_hWnd);
    ASSERT_TRUE(window);
    EXPECT_FALSE(window->icon().isNull());

    // Without the file the window starts all the same, without an icon.
    testing_support::TempFolder empty;
    DxSetIconResourceFolder(CStringW(empty.wide().c_str()));
    m_frame.reset();
    m_frame = std::make_unique<CMainFrame>(FrameServices{});
    const BOOL created = m_frame->Create();
    DxSetIconResourceFolder(BuiltIcons());
    ASSERT_TRUE(created);
    EXPECT_EQ(SendMessageW(m_frame->m_hWnd, WM_GETICON, ICON_BIG, 0), 0);
    EXPECT_TRUE(plat::QtWindowOf(m_frame->m_hWnd)->icon().isNull());
}

TEST_F(MainFrameTest, CloseStopsAndEndsTheLoop) {
    Import();
    DoubleClickRow(0);
    HWND hwnd = m_frame->m_hWnd;
    SendMessageW(hwnd, WM_CLOSE, 0, 0);
    EXPECT_FALSE(IsWindow(hwnd));
    EXPECT_EQ(m_loop.GetFilterCount(), 0u);
    MSG msg;
    ASSERT_TRUE(PeekMessageW(&msg, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE));
    EXPECT_EQ(msg.wParam, 0u);
    EXPECT_EQ(GetMainFrame(), m_frame.get());
    m_frame.reset();
    EXPECT_EQ(GetMainFrame(), nullptr);
}

} // namespace

namespace {

// The texts of FORM_MAIN in the language file (the Chinese file of the program's resources).
TEST_F(MainFrameTest, TheLanguageFileNamesTheControls) {
    CSingleton<CLanguageMgr>::CreateInstance();
    CLanguageMgr::SetProgramDirectoryForTesting(
        CString(plat::WidePathFromUtf8(std::string(QEL_SOURCE_DIR) + "/resources/").c_str()));
    ASSERT_TRUE(CLanguageMgr::GetInstance()->Load());
    m_frame.reset();
    m_frame = std::make_unique<CMainFrame>(FrameServices{});
    ASSERT_TRUE(m_frame->Create());
    EXPECT_EQ(m_frame->GetControl(kPageVideo)->GetText(), CStringW(L"视频"));
    EXPECT_EQ(m_frame->GetControl(kImport)->GetText(), CStringW(L"导入"));
    EXPECT_EQ(static_cast<CDxTabCtrl*>(m_frame->GetControl(kListTab))->GetPage(1)->GetTitle(),
              std::wstring(L"报警列表"));
    // The window title stays the string table's.
    wchar_t title[64] = {};
    GetWindowTextW(m_frame->m_hWnd, title, 64);
    EXPECT_STREQ(title, L"TOSKPlayer");
    m_frame.reset();
    CLanguageMgr::GetInstance()->Unload();
    CLanguageMgr::SetProgramDirectoryForTesting(CString());
    CSingleton<CLanguageMgr>::DestroyInstance();
}

} // namespace
