// TOSKPlayer started on a recording with voice, as a user starts it, with a private sound server
// as its desktop's (a null sink at a desktop's pace: a new stream is heard only once the sink has
// played what it rendered ahead, up to two seconds): the sink is recorded, and the recording's
// tone must be heard for its whole length without a gap longer than 100 ms, on a quiet machine
// and beside one busy loop per core. Both decoder libraries play: a recording of four channels
// in one file, and one in per-channel files (a sync group).
#include "platform/media/sound_server.h"
#include "player/app/sound/busy_loops.h"

#include <RecordingWriter.h>

#include <gtest/gtest.h>

#include <csignal>
#include <thread>

using namespace qeltest;

namespace {

constexpr int kRate = 8000;
constexpr int kSeconds = 8;
constexpr int kLoud = 300;
constexpr size_t kLongestGap = kRate / 10; // 100 ms

struct Case {
    const char* name;
    bool perChannel; // per-channel files (QelDecoder) instead of one file (TOSKDecoder)
    bool busy;       // one busy loop per core beside the player
};

void PrintTo(const Case& c, std::ostream* os) {
    *os << c.name;
}

const Case kCases[] = {
    {"four channels in one file", false, false},
    {"four channels in one file, busy machine", false, true},
    {"per-channel files", true, false},
    {"per-channel files, busy machine", true, true},
};

// Writes the recording into `folder`; returns the file the player is started on.
std::string WriteRecording(const std::filesystem::path& folder, bool perChannel) {
    recwriter::RecordingSpec spec;
    spec.file.version = recwriter::kVersion300;
    spec.seconds = kSeconds;
    spec.audio = true;
    spec.gps = true;
    if (!perChannel) {
        spec.channels = 4;
        const auto path = folder / "QEL_20240102_083000_N0_01.h264";
        recwriter::WriteRecording(path.string(), spec);
        return path.string();
    }
    spec.channels = 1;
    for (int c = 1; c <= 2; ++c)
        recwriter::WriteRecording(
            (folder / ("QEL_20240102_101000_C" + std::to_string(c) + "_01.h264")).string(), spec);
    return (folder / "QEL_20240102_101000_C1_01.h264").string();
}

// Looks at the monitor's file every 100 ms until the tone has started and then stayed away for a
// second, or `ms` passed.
void WaitForToneToEnd(const std::filesystem::path& raw, int ms) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (std::chrono::steady_clock::now() < end) {
        const auto pcm = ReadPcm(raw);
        const Span tone = LoudSpan(pcm, kLoud);
        if (tone.end > 0 && pcm.size() > tone.end + kRate)
            return;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
}

class PlayerSound : public ::testing::TestWithParam<Case> {};

TEST_P(PlayerSound, TheVoiceIsHeardForTheRecordingsWholeLength) {
    const Case& c = GetParam();
    SoundServer server("player-sound", false, SinkPace::Desktop);
    ASSERT_TRUE(server.Start()) << "the sound server did not start";
    const auto folder = server.Folder() / "recordings";
    std::filesystem::create_directories(folder);
    const std::string recording = WriteRecording(folder, c.perChannel);

    MonitorRecorder monitor(server, "monitor.raw", MonitorRecorder::kDesktopLatencyMs);
    ASSERT_TRUE(monitor.WaitStarted());
    BusyLoops busy(c.busy);
    const std::string home = server.Folder().string();
    std::vector<std::string> env = server.Env();
    env.insert(env.end(), {"QT_QPA_PLATFORM=offscreen", "XDG_CONFIG_HOME=" + home + "/config",
                           "XDG_DATA_HOME=" + home + "/data", "XDG_CACHE_HOME=" + home + "/cache",
                           "QEL_SOUND_OUTPUT=server"});
    pid_t player = Spawn({QEL_PLAYER, recording}, env);
    ASSERT_GT(player, 0);
    // The start of a sanitised program beside busy loops takes its time: the wait is bounded,
    // the measure is the recorded sound.
    WaitForToneToEnd(monitor.Path(), (kSeconds + 90) * 1000);
    EndChild(player, SIGTERM);
    const auto pcm = monitor.Finish();

    const Span tone = LoudSpan(pcm, kLoud);
    ASSERT_GT(tone.Length(), 0u) << "no sound reached the server";
    EXPECT_GE(tone.Length(), size_t(kSeconds * kRate - kRate / 5))
        << "heard " << double(tone.Length()) / kRate << " s of " << kSeconds << " s";
    const Span gap = LongestQuiet(pcm, kLoud, tone.first, tone.end);
    EXPECT_LE(gap.Length(), kLongestGap)
        << "silent for " << gap.Length() * 1000 / kRate << " ms from "
        << double(gap.first - tone.first) / kRate << " s";
    EXPECT_NEAR(ToneHz(pcm, tone.first, tone.end), 440.0, 2.0);
}

INSTANTIATE_TEST_SUITE_P(Recordings, PlayerSound, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<Case>& info) {
                             std::string name = info.param.name;
                             for (char& ch : name)
                                 if (!std::isalnum(static_cast<unsigned char>(ch)))
                                     ch = '_';
                             return name;
                         });

} // namespace
