// TOSKPlayer playing a recording with voice into a private sound server that is killed 3 s into
// the sound and started again at once, as a desktop's server restarts: the voice must be heard
// again within 2 s of the server being back, in the same playback (no seek, no pause), and stay
// till the recording's end. The server's null sink is kept quick (an idle null sink first plays
// out the two seconds it rendered ahead before any new stream is heard: that wait is the
// sink's), and its monitor is recorded at 20 ms. Both decoder libraries play: four channels in
// one file, and per-channel files.
#include "player_sound.h"

#include <gtest/gtest.h>

#include <iostream>
#include <optional>

using namespace qeltest;

namespace {

constexpr int kRate = kPlayerRate;
constexpr int kSeconds = 20;
constexpr int kKillAfterMs = 3000;
constexpr double kBackWithinMs = 2000;
constexpr size_t kLongestGap = kRate / 10; // 100 ms
constexpr int kMonitorLatencyMs = 20;

using Clock = std::chrono::steady_clock;

double MsBetween(Clock::time_point from, Clock::time_point to) {
    return std::chrono::duration<double, std::milli>(to - from).count();
}

// Waits up to `ms` for a loud sample in a recording being made; when it came, or nothing.
std::optional<Clock::time_point> WaitForLoud(const std::filesystem::path& raw, int ms) {
    const auto end = Clock::now() + std::chrono::milliseconds(ms);
    while (Clock::now() < end) {
        if (LoudSpan(ReadPcm(raw), kPlayerLoud).Length() > 0)
            return Clock::now();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return std::nullopt;
}

class PlayerSoundRestart : public ::testing::TestWithParam<LayoutCase> {};

TEST_P(PlayerSoundRestart, TheVoiceComesBackWithinTwoSecondsOfTheServerAndStaysTillTheEnd) {
    const LayoutCase& c = GetParam();
    SoundServer server("player-restart");
    ASSERT_TRUE(server.Start()) << "the sound server did not start";
    const auto folder = server.Folder() / "recordings";
    std::filesystem::create_directories(folder);
    const std::string recording = WriteVoiceRecording(folder, c.perChannel, kSeconds);

    auto monitor = std::make_unique<MonitorRecorder>(server, "before.raw", kMonitorLatencyMs);
    ASSERT_TRUE(monitor->WaitStarted());
    pid_t player = StartPlayer(server, recording);
    ASSERT_GT(player, 0);
    // A sanitised program's start takes its time: the wait is bounded, the measure is the sound.
    const auto first = WaitForLoud(monitor->Path(), 60000);
    ASSERT_TRUE(first) << "no sound reached the server";
    std::this_thread::sleep_for(std::chrono::milliseconds(kKillAfterMs));
    server.Kill();
    monitor.reset();
    ASSERT_TRUE(server.Start()) << "the sound server did not start again";
    monitor = std::make_unique<MonitorRecorder>(server, "after.raw", kMonitorLatencyMs);
    StallWatch stalls;
    const auto back = Clock::now();
    const auto heard = WaitForLoud(monitor->Path(), 10000);
    ASSERT_TRUE(heard) << "the voice did not come back";
    const double backMs = MsBetween(back, *heard);
    EXPECT_LE(backMs, kBackWithinMs) << "the voice came back " << backMs << " ms after the server";
    std::cout << "[ figures  ] voice back " << backMs << " ms after the server\n";
    WaitForToneToEnd(monitor->Path(), (kSeconds + 30) * 1000);
    EndChild(player, SIGTERM);
    const auto pcm = monitor->Finish();

    const Span tone = LoudSpan(pcm, kPlayerLoud);
    ASSERT_GT(tone.Length(), 0u);
    // The voice stays from its return till the recording's end.
    const double restMs = MsBetween(*heard, *first + std::chrono::seconds(kSeconds));
    EXPECT_GE(double(tone.Length()) * 1000 / kRate, restMs - 500)
        << "heard " << double(tone.Length()) / kRate << " s after the server came back";
    std::cout << "[ figures  ] the machine stood still for " << stalls.LongestMs()
              << " ms at the most\n";
    // A gap as long as the machine itself stood still is the machine's.
    const Span gap = LongestQuiet(pcm, kPlayerLoud, tone.first, tone.end);
    EXPECT_LE(gap.Length(), kLongestGap + size_t(stalls.LongestMs() * kRate / 1000))
        << "silent for " << gap.Length() * 1000 / kRate << " ms from "
        << double(gap.first - tone.first) / kRate << " s; the machine stood still for "
        << stalls.LongestMs() << " ms at the most";
    EXPECT_NEAR(ToneHz(pcm, tone.first, tone.end), 440.0, 2.0);
}

INSTANTIATE_TEST_SUITE_P(Recordings, PlayerSoundRestart, ::testing::ValuesIn(kLayoutCases),
                         ParamName<::testing::TestParamInfo<LayoutCase>>);

} // namespace
