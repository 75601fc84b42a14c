// The video window with a stand-in for the decoders, as a real child window of a test host on the
// offscreen display: opening per-channel and single-file recordings (at most four files, failures
// leaving nothing in the decoders), the play state and forwarding, the speed kept for Play, pane
// selection and maximising, the layout table, the order of stop and destroy, and the frame and
// title the panes draw.

#include "FakeDecoders.h"
#include "player/panes/VideoWnd.h"

#include "platform/qt/qt_test_support.h"
#include "support/ProcessTempDir.h"

#include <platform/backing_store.h>
#include <platform/dialogs.h>
#include <platform/user_display.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

namespace {

using qttest::GuiWindow;

// Drives a real CVideoWnd inside a host window, with FakeDecoders taking the place of the
// decoders, and checks the logged calls, the panes' state and their rectangles. The fixture builds
// the host, then the video window, and sizes it before each test. A typical test opens a
// CRecordGroup that it owns itself, clears the log, acts on the window and compares what was
// logged since. The groups made here name paths such as /c1 that need no file behind them, since
// the fake only logs them.
std::unique_ptr<CRecordGroup> ChannelGroup(int files) {
    auto group = std::make_unique<CRecordGroup>(TRUE, L"QEL_20130107_080000_C1_01");
    for (int i = 1; i <= files; ++i)
        group->AddChannelFile((L"/c" + std::to_wstring(i)).c_str());
    return group;
}

class VideoWndTest : public ::testing::Test {
protected:
    void SetUp() override {
        qttest::EnsureDisplay();
        m_host = std::make_unique<GuiWindow>(WS_POPUP | WS_VISIBLE, 0, RECT{0, 0, 500, 400},
                                             RGB(0, 0, 128));
        m_video = std::make_unique<CVideoWnd>(m_fake);
        ASSERT_TRUE(m_video->Create(m_host->hwnd(), WS_CHILD | WS_VISIBLE, 1001));
        // In layout mode 1 this gives four panes of 200 by 150, the numbers that the rectangles
        // and pixel positions in later tests rely on.
        Resize(400, 300);
    }
    void TearDown() override {
        // The video window is a child of the host, so it goes first, while its parent still
        // exists; messages left over from both are pumped afterwards.
        m_video.reset();
        m_host.reset();
        qttest::PumpPending();
    }
    void Resize(int w, int h) { MoveWindow(m_video->m_hWnd, 0, 0, w, h, TRUE); }
    // Gives a pane's rectangle in its parent's client coordinates. Only the top left corner is
    // converted from the screen; the size is added back, so a 200 by 150 pane at (200, 150) gives
    // {200, 150, 400, 300}.
    static RECT Placed(CVideoItem* pane) {
        RECT r{};
        GetWindowRect(pane->m_hWnd, &r);
        POINT p{r.left, r.top};
        ScreenToClient(GetParent(pane->m_hWnd), &p);
        return RECT{p.x, p.y, p.x + (r.right - r.left), p.y + (r.bottom - r.top)};
    }

    // Declared before the windows so that it is destroyed after them: the video window still calls
    // the decoders while it is being destroyed.
    FakeDecoders m_fake;
    std::unique_ptr<GuiWindow> m_host;
    std::unique_ptr<CVideoWnd> m_video;
};

// RECT is a plain struct without a comparison of its own, so the tests compare through this inside
// EXPECT_TRUE.
bool operator==(const RECT& a, const RECT& b) {
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

TEST_F(VideoWndTest, CreationMakesTheGroupAndFourPanesWithTheFirstSelected) {
    EXPECT_EQ(m_fake.Count("Create"), 1u);
    // 7 is the handle the fake's SyncGroupCreate returns.
    EXPECT_EQ(m_video->GetSyncGroup(), 7);
    for (int i = 1; i <= 4; ++i) {
        ASSERT_NE(m_video->GetPane(i), nullptr);
        // All four panes carry the same control ID, so an ID can't tell them apart; GetPane's
        // 1-based number does.
        EXPECT_EQ(GetDlgCtrlID(m_video->GetPane(i)->m_hWnd), 255);
        EXPECT_EQ(GetParent(m_video->GetPane(i)->m_hWnd), m_video->m_hWnd);
    }
    EXPECT_EQ(m_video->GetSelectedPane(), m_video->GetPane(1));
    EXPECT_TRUE(m_video->GetPane(1)->IsSelected());
    EXPECT_EQ(m_video->GetLayoutMode(), 1);
}

TEST_F(VideoWndTest, LayoutTable) {
    struct Case {
        int mode, width, height;
        RECT panes[4];
    };
    // Halves are rounded down: 401 by 301 gives the same panes as 400 by 300, leaving the last
    // column and row uncovered. In mode 0 each pane takes the whole client area.
    const Case cases[] = {
        {1,
         400,
         300,
         {{0, 0, 200, 150}, {200, 0, 400, 150}, {0, 150, 200, 300}, {200, 150, 400, 300}}},
        {1,
         401,
         301,
         {{0, 0, 200, 150}, {200, 0, 400, 150}, {0, 150, 200, 300}, {200, 150, 400, 300}}},
        {0, 360, 240, {{0, 0, 360, 240}, {0, 0, 360, 240}, {0, 0, 360, 240}, {0, 0, 360, 240}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.width);
        m_video->SetLayoutMode(c.mode);
        Resize(c.width, c.height);
        for (int i = 0; i < 4; ++i) {
            EXPECT_TRUE(Placed(m_video->GetPane(i + 1)) == c.panes[i]) << i;
            // With no pane maximised, the remembered normal rectangle equals the place the pane
            // really has.
            EXPECT_TRUE(m_video->GetPane(i + 1)->GetNormalRect() == c.panes[i]) << i;
        }
    }
}

TEST_F(VideoWndTest, OpensAtMostFourChannelFilesWithTitles) {
    // Two files more than there are panes; the extra ones must not reach the decoders.
    auto group = ChannelGroup(6);
    ASSERT_TRUE(m_video->Open(group.get()));
    EXPECT_EQ(m_fake.Count("AddFile"), 4u);
    EXPECT_EQ(m_fake.Count("bad margins"), 0u);
    for (int i = 1; i <= 4; ++i) {
        EXPECT_EQ(m_fake.panesGiven[size_t(i - 1)], m_video->GetPane(i)->m_hWnd);
        // The size and rate in the title come from the MediaFileInfo the fake fills in for each
        // add.
        EXPECT_EQ(m_video->GetPane(i)->GetTitle(),
                  CString((L"!" + std::to_wstring(i) + L"! 176x144x25").c_str()));
    }
    // The GPS callback's user pointer is the host's window handle, not the video window's.
    EXPECT_EQ(m_fake.gpsUser, static_cast<void*>(m_host->hwnd()));
    EXPECT_EQ(m_fake.Count("SetEnd 33793"), 1u); // 0x8401
    EXPECT_EQ(m_video->GetCurrentGroup(), group.get());
    EXPECT_EQ(m_video->GetPlayState(), CVideoWnd::kStopped);
}

TEST_F(VideoWndTest, AFailedOpenLeavesNothingInTheSyncGroup) {
    auto group = ChannelGroup(3);
    // The first file is added and the second refused, so the group holds one file until Open's
    // closing Stop releases it.
    m_fake.failAddFileAt = 2;
    EXPECT_FALSE(m_video->Open(group.get()));
    EXPECT_EQ(m_fake.filesInGroup, 0);
    EXPECT_EQ(m_fake.calls.back(), "Stop");
    EXPECT_EQ(m_video->GetCurrentGroup(), nullptr);
    // The next recording's files are numbered from 1 again, pane for pane.
    auto next = ChannelGroup(2);
    // The fake's count of adds has already reached 2, so the switch left at 2 doesn't fail these.
    ASSERT_TRUE(m_video->Open(next.get()));
    EXPECT_EQ(m_fake.filesInGroup, 2);
}

TEST_F(VideoWndTest, AnotherOpenReleasesTheRecordingOpenedBefore) {
    auto first = ChannelGroup(2);
    ASSERT_TRUE(m_video->Open(first.get()));
    auto second = ChannelGroup(1);
    ASSERT_TRUE(m_video->Open(second.get()));
    // Without the release in between, the count would be 2 + 1 = 3.
    EXPECT_EQ(m_fake.filesInGroup, 1);
    CRecordGroup single(FALSE, L"QEL_20130107_080000_N0_01");
    single.SetFilePath(L"/single");
    ASSERT_TRUE(m_video->Open(&single));
    EXPECT_EQ(m_fake.filesInGroup, 0);
    CRecordGroup empty(TRUE, L"QEL_20130107_080000_C1_01");
    // Opening an empty group fails, yet the single-file recording opened before it has been closed
    // by then.
    EXPECT_FALSE(m_video->Open(&empty));
    EXPECT_EQ(m_fake.Count("FileClose"), 1u);
    EXPECT_FALSE(m_video->Open(nullptr));
}

TEST_F(VideoWndTest, OpeningWhilePlayingStopsTheRecordingPlaying) {
    auto first = ChannelGroup(2);
    ASSERT_TRUE(m_video->Open(first.get()));
    m_video->Play();
    auto second = ChannelGroup(3);
    ASSERT_TRUE(m_video->Open(second.get()));
    EXPECT_EQ(m_video->GetPlayState(), CVideoWnd::kStopped);
    EXPECT_EQ(m_fake.filesInGroup, 3);
    m_fake.calls.clear();
    m_video->Play();
    // Play logs nothing while the window is already playing, so a leading "Play" shows that Open
    // had put the state back to stopped.
    EXPECT_EQ(m_fake.calls.front(), "Play");
}

TEST_F(VideoWndTest, SingleFileRecordingsDrawIntoTheFourPanes) {
    CRecordGroup single(FALSE, L"QEL_20130107_080000_N0_01");
    single.SetFilePath(L"/single");
    ASSERT_TRUE(m_video->Open(&single));
    for (int i = 1; i <= 4; ++i) {
        EXPECT_EQ(m_fake.panesGiven[size_t(i - 1)], m_video->GetPane(i)->m_hWnd);
        // FileOpen reports no picture size or rate, so these titles hold the pane number alone.
        EXPECT_EQ(m_video->GetPane(i)->GetTitle(),
                  CString((L"!" + std::to_wstring(i) + L"!").c_str()));
    }
    EXPECT_EQ(m_fake.Count("FileSetGps"), 1u);
    m_fake.calls.clear();
    m_video->Play();
    EXPECT_EQ(m_video->GetPlayState(), CVideoWnd::kPlaying);
    // The file has to be playing before the port and speed are set. Port 1 follows from pane 1
    // being selected, and 0 is the speed when none has been chosen.
    EXPECT_EQ(m_fake.calls,
              (std::vector<std::string>{"FilePlay", "FileSetActivePort 1", "FileSetSpeed 0"}));
    m_video->Stop();
    // Stopping a single-file recording closes the file and clears the titles.
    EXPECT_EQ(m_fake.calls.back(), "FileClose");
    EXPECT_TRUE(m_video->GetPane(1)->GetTitle().IsEmpty());

    m_fake.fileOpenResult = FALSE;
    EXPECT_FALSE(m_video->Open(&single));
}

TEST_F(VideoWndTest, SpeedIsKeptOnlyWithARecordingAndPlayAppliesIt) {
    m_video->SetSpeed(3);
    EXPECT_TRUE(m_fake.calls.size() == 1); // only "Create"
    auto group = ChannelGroup(1);
    ASSERT_TRUE(m_video->Open(group.get()));
    m_video->Play();
    // 0 rather than 3: the speed set before a recording was open has not been kept.
    EXPECT_EQ(m_fake.calls.back(), "SetSpeed 0");
    m_video->SetSpeed(-2);
    m_video->Stop();
    m_video->Play();
    // The speed chosen during playback outlives Stop and is given to the decoder again by the next
    // Play.
    EXPECT_EQ(m_fake.calls.back(), "SetSpeed -2");
}

TEST_F(VideoWndTest, PlayStatesAndForwarding) {
    // With no recording the window answers 0 itself; the fake would have said 12 and 50.
    EXPECT_EQ(m_video->GetPos(), 0);
    EXPECT_EQ(m_video->GetVolume(), 0);
    m_video->Play(); // nothing without a recording
    EXPECT_EQ(m_video->GetPlayState(), CVideoWnd::kStopped);
    auto group = ChannelGroup(2);
    ASSERT_TRUE(m_video->Open(group.get()));
    m_fake.calls.clear();
    m_video->Play();
    m_video->Play();
    m_video->Pause();
    m_video->Pause();
    EXPECT_EQ(m_video->GetPlayState(), CVideoWnd::kPaused);
    m_video->Resume();
    m_video->SetPos(9);
    // 65536 + 40 = 65576, whose low 16 bits are 40, hence "SetVolume 40" in the log below.
    m_video->SetVolume(65536 + 40); // passed on as an unsigned 16-bit number
    EXPECT_EQ(m_video->GetPos(), 12);
    EXPECT_EQ(m_video->GetSpeed(), 2);
    EXPECT_EQ(m_video->GetVolume(), 50);
    m_video->Stop();
    m_video->Stop();
    // The second Play, Pause and Stop change no state and so reach no decoder. SetActive and
    // SetSpeed come from the first Play, and the three getters leave no entry.
    EXPECT_EQ(m_fake.calls,
              (std::vector<std::string>{"Play", "SetActive 1", "SetSpeed 0", "Pause", "Resume",
                                        "SetPos 9", "SetVolume 40", "Stop"}));
    EXPECT_EQ(m_video->GetCurrentGroup(), group.get()); // kept after Stop
}

TEST_F(VideoWndTest, CloseLetsGoOfTheRecordingSoItsGroupMayGo) {
    struct Case {
        bool play;
        bool perChannel;
        const char* released;
    };
    // Both kinds of recording, each played and merely opened, because Close has to release the
    // decoders' files whatever the play state is.
    const Case cases[] = {
        {true, true, "Stop"},
        {false, true, "Stop"}, // opened, never played: its files are in the sync group all the same
        {true, false, "FileClose"},
        {false, false, "FileClose"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.released) + (c.play ? " played" : " opened"));
        auto group = ChannelGroup(2);
        if (!c.perChannel) {
            group = std::make_unique<CRecordGroup>(FALSE, L"QEL_20130107_080000_N0_01");
            group->SetFilePath(L"/single");
        }
        ASSERT_TRUE(m_video->Open(group.get()));
        if (c.play)
            m_video->Play();
        // Drops the calls made by Open and Play, so the count below covers Close alone.
        m_fake.calls.clear();
        m_video->Close();
        EXPECT_EQ(m_fake.Count(c.released), 1u);
        EXPECT_EQ(m_video->GetCurrentGroup(), nullptr);
        EXPECT_EQ(m_video->GetPlayState(), CVideoWnd::kStopped);
        // The group is freed while the window lives on. A pointer kept by the window would dangle
        // in the erase, Play and GetPos that follow.
        group.reset();
        // Nothing asks about the recording any more: an erase, Play, the position.
        m_fake.calls.clear();
        HWND pane = m_video->GetPane(2)->m_hWnd;
        InvalidateRect(pane, nullptr, TRUE);
        UpdateWindow(pane);
        m_video->Play();
        EXPECT_EQ(m_video->GetPos(), 0);
        EXPECT_TRUE(m_fake.calls.empty());
        m_video->Close(); // twice is harmless
        EXPECT_TRUE(m_fake.calls.empty());
    }
}

TEST_F(VideoWndTest, SelectingTheSelectedPaneCallsNothing) {
    auto group = ChannelGroup(4);
    ASSERT_TRUE(m_video->Open(group.get()));
    m_video->Play();
    m_fake.calls.clear();
    m_video->SelectPane(m_video->GetPane(1));
    EXPECT_TRUE(m_fake.calls.empty());
    m_video->SelectPane(m_video->GetPane(3));
    // Moving the selection during playback makes this one call, and the selected flag passes from
    // pane 1 to pane 3.
    EXPECT_EQ(m_fake.calls, std::vector<std::string>{"SetActive 3"});
    EXPECT_FALSE(m_video->GetPane(1)->IsSelected());
    EXPECT_TRUE(m_video->GetPane(3)->IsSelected());
}

TEST_F(VideoWndTest, ClicksSelectAndMaximise) {
    HWND pane2 = m_video->GetPane(2)->m_hWnd;
    // Messages are sent straight to the pane, so its handler has finished by the time SendMessageW
    // returns.
    SendMessageW(pane2, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(10, 10));
    EXPECT_EQ(m_video->GetSelectedPane(), m_video->GetPane(2));
    EXPECT_EQ(GetFocus(), pane2);
    // A double click toggles: the first fills the 400 by 300 client area and hides the other
    // panes, the second restores the quarter at {200, 0, 400, 150}.
    SendMessageW(pane2, WM_LBUTTONDBLCLK, MK_LBUTTON, MAKELPARAM(10, 10));
    EXPECT_EQ(m_video->GetMaximisedPane(), m_video->GetPane(2));
    EXPECT_TRUE(Placed(m_video->GetPane(2)) == (RECT{0, 0, 400, 300}));
    EXPECT_FALSE(IsWindowVisible(m_video->GetPane(1)->m_hWnd));
    SendMessageW(pane2, WM_LBUTTONDBLCLK, MK_LBUTTON, MAKELPARAM(10, 10));
    EXPECT_EQ(m_video->GetMaximisedPane(), nullptr);
    EXPECT_TRUE(Placed(m_video->GetPane(2)) == (RECT{200, 0, 400, 150}));
    EXPECT_TRUE(IsWindowVisible(m_video->GetPane(1)->m_hWnd));
    int rightClicks = 0;
    m_video->onRightClick = [&] { ++rightClicks; };
    SendMessageW(pane2, WM_RBUTTONDOWN, MK_RBUTTON, MAKELPARAM(10, 10));
    EXPECT_EQ(rightClicks, 1);
}

TEST_F(VideoWndTest, ShowSinglePaneThenDoubleClicks) {
    m_video->ShowSinglePane(3);
    CVideoItem* pane = m_video->GetPane(3);
    EXPECT_EQ(m_video->GetMaximisedPane(), pane);
    EXPECT_EQ(m_video->GetSelectedPane(), pane);
    EXPECT_FALSE(pane->IsMaximised()); // the pane's own flag is not set
    // The pane's own flag is still clear, so this double click only sets it and the view stays
    // maximised; the next one clears it and brings back the four panes.
    SendMessageW(pane->m_hWnd, WM_LBUTTONDBLCLK, MK_LBUTTON, 0);
    EXPECT_TRUE(pane->IsMaximised());
    EXPECT_EQ(m_video->GetMaximisedPane(), pane); // still maximised
    SendMessageW(pane->m_hWnd, WM_LBUTTONDBLCLK, MK_LBUTTON, 0);
    EXPECT_EQ(m_video->GetMaximisedPane(), nullptr);
    m_video->ShowSinglePane(2);
    // Pane number 0 means no single pane, which returns to the view of four.
    m_video->ShowSinglePane(0);
    EXPECT_EQ(m_video->GetMaximisedPane(), nullptr);
    for (int i = 1; i <= 4; ++i)
        EXPECT_TRUE(IsWindowVisible(m_video->GetPane(i)->m_hWnd));
    Resize(300, 200); // a maximised pane follows the size
    m_video->ShowSinglePane(4);
    Resize(320, 240);
    EXPECT_TRUE(Placed(m_video->GetPane(4)) == (RECT{0, 0, 320, 240}));
}

TEST_F(VideoWndTest, DestroyStopsTheDecodersBeforeTheGroupGoes) {
    auto group = ChannelGroup(2);
    ASSERT_TRUE(m_video->Open(group.get()));
    m_video->Play();
    m_fake.calls.clear();
    // Destroyed with the recording still playing. The files must be released while the sync group
    // exists, so "Stop" has to come before "Destroy 7".
    m_video.reset();
    ASSERT_GE(m_fake.calls.size(), 2u);
    EXPECT_EQ(m_fake.calls[0], "Stop");
    EXPECT_EQ(m_fake.calls[1], "Destroy 7");
}

TEST_F(VideoWndTest, ASnapshotWithoutAPictureFailsAndLeavesNoOldFile) {
    const std::string path = testsupport::ProcessTempDir() + "/videownd-snap.bmp";
    // The temporary stream closes at the end of this statement, so the old file is complete on
    // disk before the snapshot is tried.
    std::ofstream(path) << "old";
    EXPECT_FALSE(m_video->CapturePicture(plat::Utf8ToWide(path).c_str()));
    // The fake draws no picture. The old file must go as well, or it could be taken for the new
    // snapshot.
    EXPECT_FALSE(std::filesystem::exists(path));
}

// The frame and title bar the panes draw, read from their backing stores.
TEST_F(VideoWndTest, PanesDrawTheirFrameAndTitleBar) {
    auto group = ChannelGroup(2);
    ASSERT_TRUE(m_video->Open(group.get()));
    m_video->Play(); // pane 1 selected
    qttest::PumpPending();
    // Reads one pixel of a window's backing store. Each pixel takes four bytes in the order blue,
    // green, red and one unused here, so the bytes are swapped round for RGB.
    const auto pixel = [](HWND hwnd, int x, int y) {
        COLORREF c = 0;
        plat::ReadBackingStore(hwnd, [&](const plat::BackingStoreBits& b) {
            const uint8_t* p = b.Row(y) + x * 4;
            c = RGB(p[2], p[1], p[0]);
        });
        return c;
    };
    HWND one = m_video->GetPane(1)->m_hWnd, two = m_video->GetPane(2)->m_hWnd;
    EXPECT_EQ(pixel(one, 0, 50), COLORREF(kPaneSelectedColor));
    // Panes are 200 by 150, so (199, 149) is the bottom right pixel and the frame is checked at
    // its far corner too.
    EXPECT_EQ(pixel(one, 199, 149), COLORREF(kPaneSelectedColor));
    EXPECT_EQ(pixel(two, 0, 50), COLORREF(kPaneFrameColor));
    // Row 8 lies inside the title bar, and column 150 is chosen to the right of the text so that
    // only the background is read.
    EXPECT_EQ(pixel(two, 150, 8), COLORREF(kPaneTitleColor));
    EXPECT_EQ(pixel(two, 100, 100), COLORREF(RGB(0, 0, 0)));
    // The title's text is white somewhere in the bar.
    bool white = false;
    // Glyph positions depend on the font, so the bar is searched from (2, 2) to (119, 14) until
    // one pure white pixel turns up.
    for (int x = 2; x < 120 && !white; ++x)
        for (int y = 2; y < 15 && !white; ++y)
            white = pixel(two, x, y) == RGB(255, 255, 255);
    EXPECT_TRUE(white);
    // An erase asks the decoder to show the pane's last picture again.
    m_fake.calls.clear();
    // The TRUE asks for an erase, and UpdateWindow paints at once, so the log can be read without
    // pumping messages.
    InvalidateRect(two, nullptr, TRUE);
    UpdateWindow(two);
    EXPECT_EQ(m_fake.Count("Refresh 2"), 1u);
}

} // namespace
