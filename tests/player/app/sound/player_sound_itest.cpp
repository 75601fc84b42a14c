// TOSKPlayer started on a recording with voice, as a user starts it, with a private sound server
// as its desktop's (a null sink at a desktop's pace: a new stream is heard only once the sink has
// played what it rendered ahead, up to two seconds): the sink is recorded, and the recording's
// tone must be heard to its end without a gap longer than 100 ms, on a quiet machine and beside
// one busy loop per core. The pictures wait at most 0.3 s for a server that holds the first
// stream, and the voice joins them where they are: what the server held at the start (up to its
// two seconds) is not heard. Both decoder libraries play: a recording of four channels
// in one file, and one in per-channel files (a sync group).
#include "player_sound.h"

#include <gtest/gtest.h>

#include <iostream>

using namespace qeltest;

namespace {

constexpr int kRate = kPlayerRate;
constexpr int kSeconds = 8;
constexpr int kLoud = kPlayerLoud;
constexpr size_t kLongestGap = kRate / 10; // 100 ms
// What an idle sink at a desktop's pace holds a first stream for at the most.
constexpr size_t kHeldAtMost = 2 * kRate;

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

class PlayerSound : public ::testing::TestWithParam<Case> {};

TEST_P(PlayerSound, TheVoiceIsHeardForTheRecordingsWholeLength) {
    const Case& c = GetParam();
    SoundServer server("player-sound", false, SinkPace::Desktop);
    ASSERT_TRUE(server.Start()) << "the sound server did not start";
    const auto folder = server.Folder() / "recordings";
    std::filesystem::create_directories(folder);
    const std::string recording = WriteVoiceRecording(folder, c.perChannel, kSeconds);

    MonitorRecorder monitor(server, "monitor.raw", MonitorRecorder::kDesktopLatencyMs);
    ASSERT_TRUE(monitor.WaitStarted());
    BusyLoops busy(c.busy);
    StallWatch stalls;
    pid_t player = StartPlayer(server, recording);
    ASSERT_GT(player, 0);
    // The start of a sanitised program beside busy loops takes its time: the wait is bounded,
    // the measure is the recorded sound.
    WaitForToneToEnd(monitor.Path(), (kSeconds + 90) * 1000);
    EndChild(player, SIGTERM);
    const auto pcm = monitor.Finish();

    const Span tone = LoudSpan(pcm, kLoud);
    ASSERT_GT(tone.Length(), 0u) << "no sound reached the server";
    EXPECT_GE(tone.Length(), size_t(kSeconds * kRate - kHeldAtMost - kRate / 5))
        << "heard " << double(tone.Length()) / kRate << " s of " << kSeconds << " s";
    std::cout << "[ figures  ] the machine stood still for " << stalls.LongestMs()
              << " ms at the most\n";
    // A gap as long as the machine itself stood still is the machine's.
    const Span gap = LongestQuiet(pcm, kLoud, tone.first, tone.end);
    EXPECT_LE(gap.Length(), kLongestGap + size_t(stalls.LongestMs() * kRate / 1000))
        << "silent for " << gap.Length() * 1000 / kRate << " ms from "
        << double(gap.first - tone.first) / kRate << " s; the machine stood still for "
        << stalls.LongestMs() << " ms at the most";
    EXPECT_NEAR(ToneHz(pcm, tone.first, tone.end), 440.0, 2.0);
}

INSTANTIATE_TEST_SUITE_P(Recordings, PlayerSound, ::testing::ValuesIn(kCases),
                         ParamName<::testing::TestParamInfo<Case>>);

} // namespace
