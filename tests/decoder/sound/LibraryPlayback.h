// Both decoder libraries driven through their exports as the player drives them: QelDecoder's
// sync group, one file a channel, or TOSKDecoder, one file of four channels; the recordings they
// play, written with voice; and a private sound server the default sink plays into.
#pragma once

#include "decoder/qeldecoder/QelDecoder.h"
#include "decoder/toskdecoder/TOSKDecoder.h"

#include "platform/media/connected_sink.h"
#include "platform/media/sound_server.h"

#include <RecordingWriter.h>
#include <platform/fs_path.h>
#include <platform/media/pulse_sound_sink.h>
#include <platform/media/video_target.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

namespace libraryplayback {

struct Library {
    const char* name;
    bool sync; // QelDecoder's sync group, else TOSKDecoder
};

inline void PrintTo(const Library& l, std::ostream* os) {
    *os << l.name;
}

inline const Library kLibraries[] = {{"QelDecoder", true}, {"TOSKDecoder", false}};

// Pane `n` (0-3) of the four made-up windows from `base` on; each test has its own base. Base
// kNoPanes gives no windows at all (NULL): TOSKDecoder plays its channels without them.
constexpr uintptr_t kNoPanes = 0;
inline HWND Pane(uintptr_t base, int n) {
    return base == kNoPanes ? nullptr : reinterpret_cast<HWND>(base + 0x10 * uintptr_t(n));
}

// A recording with voice in `folder` as `spec` describes its pictures and voice, as the player
// plays it: one file of four channels (TOSKDecoder), or `files` files of one channel each
// (QelDecoder). Returns its files.
inline std::vector<std::wstring> WriteRecording(const std::filesystem::path& folder,
                                                recwriter::RecordingSpec spec, bool perChannel,
                                                int files = 4) {
    std::filesystem::create_directories(folder);
    spec.file.version = recwriter::kVersion300;
    spec.channels = perChannel ? 1 : 4;
    spec.audio = true;
    std::vector<std::wstring> paths;
    for (int c = 1; c <= (perChannel ? files : 1); ++c) {
        const auto path = folder / ("QEL_20240102_101000_C" + std::to_string(c) + "_01.h264");
        recwriter::WriteRecording(path.string(), spec);
        paths.push_back(plat::WideFromPath(path));
    }
    return paths;
}

// One library's player on the four panes from `paneBase` on; the library lives while it does.
class Player {
public:
    Player(const Library& library, uintptr_t paneBase) : m_sync(library.sync), m_panes(paneBase) {
        m_ok = m_sync ? QELNET_Decoder_Init() && (m_group = QELNET_SyncGroup_Create()) != 0
                      : QEL_InitDecoder(nullptr) != 0;
    }
    ~Player() {
        if (m_open) {
            if (m_sync) {
                QELNET_SyncGroup_Stop(m_group);
            } else {
                QEL_Stop();
                QEL_CloseFile();
            }
        }
        if (m_sync) {
            QELNET_SyncGroup_Destroy(m_group);
            QELNET_Decoder_Cleanup();
        } else {
            QEL_ReleaseDecoder();
        }
        for (int n = 0; n < 4 && m_panes != kNoPanes; ++n)
            plat::RemoveVideoTarget(Pane(m_panes, n));
    }
    Player(const Player&) = delete;
    Player& operator=(const Player&) = delete;

    bool Ok() const { return m_ok; }
    // Opens the recording's files, pane n showing file n (the sync group) or channel n.
    bool Open(const std::vector<std::wstring>& paths) {
        static const VideoMargins margins{0, 0, 0, 0};
        if (!m_ok || paths.empty())
            return false;
        if (m_sync) {
            for (size_t n = 0; n < paths.size(); ++n)
                if (QELNET_SyncGroup_AddFile(m_group, paths[n].c_str(), Pane(m_panes, int(n)),
                                             &margins, nullptr) != int32_t(n + 1))
                    return false;
        } else if (!QEL_OpenFile(paths[0].c_str(), &margins, Pane(m_panes, 0), Pane(m_panes, 1),
                                 Pane(m_panes, 2), Pane(m_panes, 3))) {
            return false;
        }
        m_open = true;
        return true;
    }
    // Plays; the sync group with pane 1's voice, as the player does.
    bool Play() {
        if (m_sync) {
            QELNET_SyncGroup_Play(m_group);
            QELNET_SyncGroup_SetActive(m_group, 1);
            return true;
        }
        return QEL_Play() != 0;
    }
    void Pause() {
        if (m_sync)
            QELNET_SyncGroup_Pause(m_group);
        else
            QEL_Pause();
    }
    void Resume() {
        if (m_sync)
            QELNET_SyncGroup_Resume(m_group);
        else
            QEL_Resume();
    }
    void SetSpeed(int32_t level) {
        if (m_sync)
            QELNET_SyncGroup_SetSpeed(m_group, level);
        else
            QEL_SetPlaySpeed(level);
    }
    // The sync group's id (0 for TOSKDecoder), for tests that call the exports themselves.
    int32_t Group() const { return m_group; }
    void SetVolume(int32_t level) {
        if (m_sync)
            QELNET_SyncGroup_SetVolume(m_group, level);
        else
            QEL_SetVolume(level);
    }
    // The end message goes to `window`.
    void SetEndMessage(HWND window, UINT message) {
        if (m_sync)
            QELNET_SyncGroup_SetFileEndMsg(m_group, window, message);
        else
            QEL_SetFileEndMsg(window, message);
    }
    void Seek(int32_t second) {
        if (m_sync)
            QELNET_SyncGroup_SetPos(m_group, second);
        else
            QEL_SetPlayPos(second);
    }
    int32_t Position() const {
        return m_sync ? QELNET_SyncGroup_GetPos(m_group) : QEL_GetPlayPos();
    }
    // As a change of recording stops the one before: the group stops, the file closes.
    void Close() {
        if (!m_open)
            return;
        if (m_sync)
            QELNET_SyncGroup_Stop(m_group);
        else
            QEL_CloseFile();
        m_open = false;
    }

private:
    bool m_sync;
    uintptr_t m_panes;
    bool m_ok = false;
    bool m_open = false;
    int32_t m_group = 0;
};

// A private sound server, tagged `tag`, started for each test with the default sink connected to
// it until the test ends.
template <class Base = ::testing::Test> class WithSoundServer : public Base {
protected:
    explicit WithSoundServer(const std::string& tag) : server(tag) {}
    void SetUp() override {
        ASSERT_TRUE(server.Start()) << "the sound server did not start";
        sink = qeltest::ConnectedSink(server);
        ASSERT_TRUE(sink) << "the sink did not connect";
        plat::SetDefaultSoundSink(sink);
    }
    void TearDown() override { plat::SetDefaultSoundSink(nullptr); }

    qeltest::SoundServer server;
    std::shared_ptr<plat::PulseSoundSink> sink;
};

// How soon the voice is back after the server goes on: a few hundred ms, more on a busy machine.
constexpr int kVoiceBackWithinMs = 3000;

// The stopped `server` goes on; then the voice is heard: within `withinMs` 300 ms of the monitor's
// samples hold no quiet longer than 100 ms, counted from 0.4 s after, when what the server held
// from before has played (a silent output renders silence). Returns where that stretch began, in
// ms after the server went on; -1 when the voice was not heard.
inline int VoiceHeardOnceTheServerGoesOn(qeltest::SoundServer& server,
                                         const qeltest::MonitorRecorder& monitor,
                                         int withinMs = kVoiceBackWithinMs) {
    constexpr size_t kRate = 8000, kStretch = kRate * 3 / 10, kStep = kRate / 50;
    server.Continue();
    // A null sink that stood still renders the time it missed at once.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    const size_t base = qeltest::ReadPcm(monitor.Path()).size();
    const size_t first = base + kRate * 3 / 10;
    const size_t last = first + kRate * size_t(withinMs) / 1000;
    int heardAt = -1;
    size_t at = first;
    qeltest::PollUntil(
        [&] {
            const auto pcm = qeltest::ReadPcm(monitor.Path());
            for (; at + kStretch <= pcm.size() && at <= last; at += kStep) {
                if (qeltest::LongestQuiet(pcm, 300, at, at + kStretch).Length() < kRate / 10) {
                    heardAt = int((at - base) * 1000 / kRate) + 100;
                    return true;
                }
            }
            return at > last;
        },
        withinMs + 5000);
    return heardAt;
}

} // namespace libraryplayback
