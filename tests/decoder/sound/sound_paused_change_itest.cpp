// Both decoder libraries, through their exports, as the player changes recordings while one is
// paused: a recording with a 440 Hz voice plays into a private sound server, is paused, and a
// while later is stopped (closed) and a recording with an 880 Hz voice played in its place; that
// one is paused and changed for the first the same way, and so on by turns. A paused voice is
// over at the pause: nothing of it may be heard at the change, neither what the server still
// queued of it nor anything written after the pause, and the new recording's voice is the first
// sound after it, clean. (A stop that let the paused output play for a moment to release its
// audio thread let out 10-30 ms of the old voice at most changes, cut off with a click, before
// the new one; a sync group decoded the new voice's first frames from the old voice's decoder
// state, clipped noise.)
#include "decoder/qeldecoder/QelDecoder.h"
#include "decoder/toskdecoder/TOSKDecoder.h"

#include "platform/media/connected_sink.h"
#include "platform/media/sound_server.h"
#include "support/ToneWindows.h"

#include <RecordingWriter.h>
#include <platform/media/pulse_sound_sink.h>
#include <platform/media/video_target.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <iostream>
#include <thread>

using namespace qeltest;

namespace {

constexpr int kRate = 8000;
constexpr int kSeconds = 8;
constexpr double kHz[2] = {440, 880};
constexpr int kChanges = 3;
constexpr double kLoudPower = 1e9;
const VideoMargins kMargins{0, 0, 0, 0};

HWND Pane(int n) {
    return reinterpret_cast<HWND>(uintptr_t(0x53110 + 0x10 * n));
}

// A recording with the voice at `hz` in `folder`, as the player plays it: one file of four
// channels (TOSKDecoder), or two files of one channel each (QelDecoder). Returns its files.
std::vector<std::wstring> WriteRecording(const std::filesystem::path& folder, bool perChannel,
                                         double hz) {
    std::filesystem::create_directories(folder);
    recwriter::RecordingSpec spec;
    spec.file.version = recwriter::kVersion300;
    spec.seconds = kSeconds;
    spec.channels = perChannel ? 1 : 4;
    spec.audio = true;
    if (hz != kHz[0]) {
        // Every voice frame a mark: the whole voice at `hz`.
        spec.voiceMarkEvery = 1;
        spec.voiceMarkHz = hz;
    }
    std::vector<std::wstring> paths;
    for (int c = 1; c <= (perChannel ? 2 : 1); ++c) {
        const auto path = folder / ("QEL_20240102_101000_C" + std::to_string(c) + "_01.h264");
        recwriter::WriteRecording(path.string(), spec);
        paths.push_back(path.wstring());
    }
    return paths;
}

struct Library {
    const char* name;
    bool sync; // QelDecoder's sync group, else TOSKDecoder
};

void PrintTo(const Library& l, std::ostream* os) {
    *os << l.name;
}

const Library kLibraries[] = {{"QelDecoder", true}, {"TOSKDecoder", false}};

// One library's player, driven as the player's video window drives it.
class Player {
public:
    explicit Player(bool sync) : m_sync(sync) {
        m_ok = m_sync ? QELNET_Decoder_Init() && (m_group = QELNET_SyncGroup_Create()) != 0
                      : QEL_InitDecoder(nullptr) != 0;
    }
    ~Player() {
        Stop();
        if (m_sync) {
            QELNET_SyncGroup_Destroy(m_group);
            QELNET_Decoder_Cleanup();
        } else {
            QEL_ReleaseDecoder();
        }
        for (int n = 0; n < 4; ++n)
            plat::RemoveVideoTarget(Pane(n));
    }
    bool Ok() const { return m_ok; }
    bool Play(const std::vector<std::wstring>& paths) {
        if (!m_ok)
            return false;
        if (m_sync) {
            for (size_t n = 0; n < paths.size(); ++n)
                if (QELNET_SyncGroup_AddFile(m_group, paths[n].c_str(), Pane(int(n)), &kMargins,
                                             nullptr) != int32_t(n + 1))
                    return false;
            QELNET_SyncGroup_Play(m_group);
            QELNET_SyncGroup_SetActive(m_group, 1);
        } else if (!QEL_OpenFile(paths[0].c_str(), &kMargins, Pane(0), Pane(1), Pane(2), Pane(3)) ||
                   !QEL_Play()) {
            return false;
        }
        m_playing = true;
        return true;
    }
    void Pause() {
        if (m_sync)
            QELNET_SyncGroup_Pause(m_group);
        else
            QEL_Pause();
    }
    // As a change of recording stops the one before: the group stops, the file closes.
    void Stop() {
        if (!m_playing)
            return;
        if (m_sync)
            QELNET_SyncGroup_Stop(m_group);
        else
            QEL_CloseFile();
        m_playing = false;
    }

private:
    bool m_sync;
    bool m_ok = false;
    bool m_playing = false;
    int32_t m_group = 0;
};

class PausedChange : public ::testing::TestWithParam<Library> {
protected:
    void SetUp() override {
        ASSERT_TRUE(server.Start()) << "the sound server did not start";
        sink = ConnectedSink(server);
        ASSERT_TRUE(sink) << "the sink did not connect";
        plat::SetDefaultSoundSink(sink);
    }
    void TearDown() override { plat::SetDefaultSoundSink(nullptr); }

    SoundServer server{"paused-change"};
    std::shared_ptr<plat::PulseSoundSink> sink;
};

// Samples the monitor's recording holds by now.
size_t RecordedSamples(const MonitorRecorder& monitor) {
    std::error_code ec;
    const auto bytes = std::filesystem::file_size(monitor.Path(), ec);
    return ec ? 0 : size_t(bytes / 2);
}

TEST_P(PausedChange, NothingOfThePausedVoiceIsHeardAndTheNewVoiceComesFirst) {
    const bool sync = GetParam().sync;
    const std::vector<std::wstring> recordings[2] = {
        WriteRecording(server.Folder() / "first", sync, kHz[0]),
        WriteRecording(server.Folder() / "second", sync, kHz[1])};
    MonitorRecorder monitor(server, "monitor.raw");
    ASSERT_TRUE(monitor.WaitStarted());
    // Half a second of recording `r`'s voice from sample `from` on (10 ms windows 5 ms apart).
    const auto voiceHeard = [&](int r, size_t from) {
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        do {
            const auto pcm = ReadPcm(monitor.Path());
            if (tonetest::CountToneWindows(pcm, from, kHz, kRate).count[r] > 100)
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        } while (std::chrono::steady_clock::now() < until);
        return false;
    };
    // Each change: from a moment after its pause to the next pause, in the monitor's samples.
    struct Change {
        int paused;
        size_t from = 0, to = SIZE_MAX;
    };
    std::vector<Change> changes;
    {
        Player player(sync);
        ASSERT_TRUE(player.Ok());
        int r = 0;
        ASSERT_TRUE(player.Play(recordings[r]));
        ASSERT_TRUE(voiceHeard(r, 0)) << "no voice";
        for (int n = 0; n < kChanges; ++n) {
            if (!changes.empty())
                changes.back().to = RecordedSamples(monitor);
            player.Pause();
            // What the sink renders from a moment after the pause on.
            std::this_thread::sleep_for(std::chrono::milliseconds(1500));
            changes.push_back({r, RecordedSamples(monitor)});
            player.Stop();
            r = 1 - r;
            ASSERT_TRUE(player.Play(recordings[r]));
            ASSERT_TRUE(voiceHeard(r, changes.back().from))
                << "change " << n + 1 << ": the new voice was not heard";
        }
    }
    const auto pcm = monitor.Finish();
    for (size_t n = 0; n < changes.size(); ++n) {
        const Change& c = changes[n];
        const auto windows = tonetest::CountToneWindows(pcm, c.from, kHz, kRate, c.to);
        const int paused = c.paused, played = 1 - paused;
        std::cout << "[ figures  ] change " << n + 1 << ": 10 ms windows of the paused voice "
                  << windows.count[paused] << ", of the new voice " << windows.count[played]
                  << "\n";
        EXPECT_EQ(windows.count[paused], 0u)
            << "change " << n + 1 << ": the paused voice was heard "
            << double(windows.first[paused].value_or(0) - c.from) / kRate
            << " s after the check began";
        // The voices never reach full scale: a sample there is the noise of a voice decoded from
        // another recording's state, a click.
        const auto clipped =
            std::count_if(pcm.begin() + std::ptrdiff_t(std::min(c.from, pcm.size())),
                          pcm.begin() + std::ptrdiff_t(std::min(c.to, pcm.size())),
                          [](int16_t v) { return v <= -32767 || v >= 32767; });
        EXPECT_EQ(clipped, 0) << "change " << n + 1 << ": samples at full scale";
    }
}

INSTANTIATE_TEST_SUITE_P(Libraries, PausedChange, ::testing::ValuesIn(kLibraries),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
