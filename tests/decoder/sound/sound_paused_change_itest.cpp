// Both decoder libraries, through their exports, as the player changes recordings while one is
// paused: the first recording (a 440 Hz voice) plays into a private sound server, is paused, and a
// while later is stopped (closed) and the second (an 880 Hz voice) played in its place. The
// paused voice is over at the pause: nothing of it may be heard at the change, neither what the
// server still queued of it nor anything written after the pause, and the second recording's
// voice is the first sound after it, clean. (A stop that let the paused output play for a moment
// to release its audio thread let out 10-30 ms of the old voice, cut off with a click, before the
// new one; a sync group decoded the new voice's first frames from the old voice's decoder state,
// clipped noise.)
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
constexpr double kOldHz = 440, kNewHz = 880;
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
    if (hz != 440) {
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
    const auto first = WriteRecording(server.Folder() / "first", sync, kOldHz);
    const auto second = WriteRecording(server.Folder() / "second", sync, kNewHz);
    MonitorRecorder monitor(server, "monitor.raw");
    ASSERT_TRUE(monitor.WaitStarted());
    size_t paused = 0;
    {
        Player player(sync);
        ASSERT_TRUE(player.Ok());
        ASSERT_TRUE(player.Play(first));
        ASSERT_TRUE(
            PollUntil([&] { return LoudSpan(ReadPcm(monitor.Path()), 300).Length() > 0; }, 20000))
            << "no voice";
        std::this_thread::sleep_for(std::chrono::milliseconds(1000));
        player.Pause();
        // What the sink renders from a moment after the pause on.
        std::this_thread::sleep_for(std::chrono::milliseconds(1500));
        paused = RecordedSamples(monitor);
        player.Stop();
        ASSERT_TRUE(player.Play(second));
        // A second of it (10 ms windows 5 ms apart).
        ASSERT_TRUE(PollUntil(
            [&] {
                const auto pcm = ReadPcm(monitor.Path());
                return tonetest::CountToneWindows(pcm, paused, {kOldHz, kNewHz}, kRate).count[1] >
                       200;
            },
            20000))
            << "the second recording's voice was not heard";
    }
    const auto pcm = monitor.Finish();
    const auto windows = tonetest::CountToneWindows(pcm, paused, {kOldHz, kNewHz}, kRate);
    std::cout << "[ figures  ] 10 ms windows of the paused voice after the pause: "
              << windows.count[0] << ", of the new voice: " << windows.count[1] << "\n";
    EXPECT_EQ(windows.count[0], 0u)
        << "the paused voice was heard " << double(windows.first[0].value_or(0) - paused) / kRate
        << " s after the pause's check began";
    // The voices never reach full scale: a sample there is the noise of a voice decoded from
    // another recording's state, a click.
    const auto clipped =
        std::count_if(pcm.begin() + std::ptrdiff_t(std::min(paused, pcm.size())), pcm.end(),
                      [](int16_t v) { return v <= -32767 || v >= 32767; });
    EXPECT_EQ(clipped, 0) << "samples at full scale after the pause";
}

INSTANTIATE_TEST_SUITE_P(Libraries, PausedChange, ::testing::ValuesIn(kLibraries),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
