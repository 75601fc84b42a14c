// Both decoder libraries, through their exports, playing a recording with voice into four pane
// windows on a real X server (a private Xvfb with openbox, our Qt display on it). The first voice
// of a Play waits for the pictures of its moment to reach the screen, but only for panes a screen
// shows: with shown panes every pane's first picture is on the screen when the voice starts; with
// panes whose parent was never shown the voice and the position do not wait at all (not for the
// longest wait for the screen, kPicturesOnScreenWaitMs), and once the parent is shown the panes'
// pictures reach the screen.

#include "decoder/common/PicturesOnScreen.h"
#include "decoder/qeldecoder/QelDecoder.h"
#include "decoder/toskdecoder/TOSKDecoder.h"

#include "platform/media/media_tools.h"
#include "platform/qt/qt_test_support.h"
#include "platform/qt/xvfb_exposed.h"
#include "platform/qt/xvfb_session.h"

#include <RecordingWriter.h>
#include <platform/media/sound.h>
#include <platform/media/video_target.h>

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <memory>
#include <mutex>
#include <optional>

namespace {

using Clock = std::chrono::steady_clock;
using qttest::GuiWindow;

constexpr int kPanes = 4;

uint64_t ShownCount(HWND pane) {
    auto target = plat::FindVideoTarget(pane);
    return target ? target->ShownCount() : 0;
}

// The process's sound sink: the null sink's pace, and what the panes showed when a sound output
// first played after Arm (the libraries start their output with the first voice frame).
class VoiceWatch final : public plat::SoundSink {
public:
    void Arm(const std::array<HWND, kPanes>& panes) {
        std::lock_guard<std::mutex> lock(m_lock);
        m_panes = panes;
        m_heard.reset();
    }
    // When the voice started, with every pane's ShownCount then; nothing before.
    struct Heard {
        Clock::time_point at;
        std::array<uint64_t, kPanes> shown;
    };
    std::optional<Heard> First() {
        std::lock_guard<std::mutex> lock(m_lock);
        return m_heard;
    }

    void Attach(plat::SoundBuffer* buffer) override {
        m_pace->Attach(buffer);
        Note(buffer);
    }
    void Detach(plat::SoundBuffer* buffer) override { m_pace->Detach(buffer); }
    void Changed(plat::SoundBuffer* buffer) override {
        Note(buffer);
        m_pace->Changed(buffer);
    }

private:
    void Note(plat::SoundBuffer* buffer) {
        DWORD status = 0;
        buffer->GetStatus(&status);
        if (!(status & DSBSTATUS_PLAYING))
            return;
        std::lock_guard<std::mutex> lock(m_lock);
        if (m_heard)
            return;
        Heard heard{Clock::now(), {}};
        for (int i = 0; i < kPanes; ++i)
            heard.shown[size_t(i)] = ShownCount(m_panes[size_t(i)]);
        m_heard = heard;
    }

    std::shared_ptr<plat::NullSoundSink> m_pace = std::make_shared<plat::NullSoundSink>();
    std::mutex m_lock;
    std::array<HWND, kPanes> m_panes{};
    std::optional<Heard> m_heard;
};

enum class Library { Tosk, Qel };

// One recording played by one library into the panes, through its exports.
class Playback {
public:
    Playback(Library library, const std::filesystem::path& folder,
             const std::array<HWND, kPanes>& panes)
        : m_library(library) {
        const VideoMargins margins{2, 15, 2, 2};
        if (library == Library::Tosk) {
            m_opened = QEL_InitDecoder(nullptr) &&
                       QEL_OpenFile((folder / "four.h264").wstring().c_str(), &margins, panes[0],
                                    panes[1], panes[2], panes[3]);
            return;
        }
        m_opened = QELNET_Decoder_Init() && (m_group = QELNET_SyncGroup_Create()) != 0;
        for (int c = 1; m_opened && c <= kPanes; ++c) {
            MediaFileInfo info{};
            const auto path = folder / ("channel" + std::to_string(c) + ".h264");
            m_opened = QELNET_SyncGroup_AddFile(m_group, path.wstring().c_str(),
                                                panes[size_t(c - 1)], &margins, &info) == c;
        }
    }
    ~Playback() {
        if (m_library == Library::Tosk) {
            QEL_CloseFile();
            QEL_ReleaseDecoder();
            return;
        }
        if (m_group) {
            QELNET_SyncGroup_Stop(m_group);
            QELNET_SyncGroup_Destroy(m_group);
        }
        QELNET_Decoder_Cleanup();
    }
    Playback(const Playback&) = delete;
    Playback& operator=(const Playback&) = delete;

    bool Opened() const { return m_opened; }
    void Play() {
        if (m_library == Library::Tosk) {
            QEL_Play();
            return;
        }
        QELNET_SyncGroup_Play(m_group);
        QELNET_SyncGroup_SetActive(m_group, 1); // as the player does: pane 1's voice
    }
    int32_t Position() const {
        return m_library == Library::Tosk ? QEL_GetPlayPos() : QELNET_SyncGroup_GetPos(m_group);
    }

private:
    const Library m_library;
    bool m_opened = false;
    int32_t m_group = 0;
};

class XvfbPanes : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        if (!qeltest::HaveTool("ffmpeg"))
            return;
        s_folder = std::make_unique<qeltest::TempDir>("xvfb-panes");
        recwriter::RecordingSpec spec;
        spec.file.version = recwriter::kVersion300;
        spec.seconds = 4;
        spec.audio = true;
        spec.channels = kPanes;
        recwriter::WriteRecording((s_folder->path / "four.h264").string(), spec);
        spec.channels = 1;
        for (int c = 1; c <= kPanes; ++c)
            recwriter::WriteRecording(
                (s_folder->path / ("channel" + std::to_string(c) + ".h264")).string(), spec);
    }
    static void TearDownTestSuite() { s_folder.reset(); }

    void SetUp() override {
        ASSERT_TRUE(qttest::XvfbQtSession::Started()) << "Xvfb with openbox did not start";
        if (!s_folder)
            GTEST_SKIP() << "ffmpeg not installed";
        plat::SetDefaultSoundSink(m_watch);
    }
    void TearDown() override { plat::SetDefaultSoundSink(nullptr); }

    static inline std::unique_ptr<qeltest::TempDir> s_folder;
    std::shared_ptr<VoiceWatch> m_watch = std::make_shared<VoiceWatch>();
};

// Four panes in a 2x2 grid, children of a top-level window that is created hidden.
class Panes {
public:
    Panes() {
        for (int i = 0; i < kPanes; ++i) {
            const int x = (i % 2) * 352, y = (i / 2) * 288;
            m_panes[size_t(i)] = std::make_unique<GuiWindow>(
                WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS, 0, RECT{x, y, x + 352, y + 288},
                RGB(0, 0, 0), m_host.hwnd());
            m_hwnds[size_t(i)] = m_panes[size_t(i)]->hwnd();
        }
    }
    ~Panes() {
        for (HWND pane : m_hwnds)
            plat::RemoveVideoTarget(pane);
    }
    const std::array<HWND, kPanes>& Hwnds() const { return m_hwnds; }
    void Show() {
        ShowWindow(m_host.hwnd(), SW_SHOWNORMAL);
        qttest::WaitExposed(m_host);
    }

private:
    GuiWindow m_host{WS_OVERLAPPEDWINDOW, 0, RECT{60, 60, 60 + 2 * 352, 60 + 2 * 288},
                     RGB(30, 30, 30)};
    std::array<std::unique_ptr<GuiWindow>, kPanes> m_panes;
    std::array<HWND, kPanes> m_hwnds{};
};

int64_t MsBetween(Clock::time_point from, Clock::time_point to) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(to - from).count();
}

TEST_F(XvfbPanes, TheFirstVoiceWaitsOnlyForPanesAScreenShows) {
    struct Row {
        const char* name;
        Library library;
        bool shown; // the panes' parent is shown before Play
    };
    const Row rows[] = {
        {"TOSKDecoder, shown panes", Library::Tosk, true},
        {"TOSKDecoder, never-shown panes", Library::Tosk, false},
        {"QelDecoder, shown panes", Library::Qel, true},
        {"QelDecoder, never-shown panes", Library::Qel, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Panes panes;
        if (row.shown)
            panes.Show();
        qttest::PumpPending();

        Playback playback(row.library, s_folder->path, panes.Hwnds());
        ASSERT_TRUE(playback.Opened());
        m_watch->Arm(panes.Hwnds());
        const Clock::time_point play = Clock::now();
        playback.Play();
        std::optional<Clock::time_point> moved;
        ASSERT_TRUE(qttest::PumpUntil(
            [&] {
                if (!moved && playback.Position() >= 1)
                    moved = Clock::now();
                return moved && m_watch->First();
            },
            20000));
        const VoiceWatch::Heard heard = *m_watch->First();
        std::printf("%s: first voice %lld ms after Play, position 1 after %lld ms\n", row.name,
                    static_cast<long long>(MsBetween(play, heard.at)),
                    static_cast<long long>(MsBetween(play, *moved)));

        if (row.shown) {
            // Every pane's first picture was on the screen before the voice was heard.
            for (int i = 0; i < kPanes; ++i)
                EXPECT_GE(heard.shown[size_t(i)], 1u) << "pane " << i + 1;
            continue;
        }
        // Nothing was waited for: no screen shows these panes.
        const auto longestWait = std::chrono::milliseconds(kPicturesOnScreenWaitMs);
        EXPECT_LT(heard.at - play, longestWait);
        EXPECT_LT(*moved - play, longestWait);
        for (int i = 0; i < kPanes; ++i)
            EXPECT_EQ(heard.shown[size_t(i)], 0u) << "pane " << i + 1;

        // Shown now, the panes take part: their pictures reach the screen.
        panes.Show();
        for (int i = 0; i < kPanes; ++i)
            EXPECT_TRUE(qttest::PumpUntil([&] {
                return ShownCount(panes.Hwnds()[size_t(i)]) >= 1;
            })) << "pane "
                << i + 1;
    }
}

} // namespace
