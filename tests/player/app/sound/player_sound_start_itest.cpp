// TOSKPlayer started on a recording with voice, as a user starts it: on a private X screen
// (Xvfb with openbox, the screen read straight from its file) with a private sound server whose
// sink's monitor a recorder at a short latency (20 ms) records as it plays. The pictures on the
// screen (the moment the four panes show their first pictures) and the first sound of the voice
// come within 0.2 s of each other (the voice is never heard over blank panes, and the pictures do
// not start long after it), on a quiet machine and beside one busy loop per core; and while the
// voice plays, the sink runs at a latency a desktop keeps (at least 10 ms), not at the server's
// floor. Both decoder libraries play: a recording of four channels in one file, and one in
// per-channel files (a sync group).
#include "bench/first_sound.h"
#include "player_screen.h"
#include "player_sound.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <csignal>
#include <fstream>
#include <optional>
#include <regex>
#include <thread>

using namespace qeltest;

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kSeconds = 6;
constexpr int kLoud = 300;
constexpr double kTogetherSeconds = 0.2;
// A sanitised program beside busy loops starts slowly; the measure is the two moments' distance.
constexpr auto kStartLimit = std::chrono::seconds(90);
// The least latency a desktop's sink runs at while the voice plays.
constexpr long kLeastSinkLatencyUsec = 10000;

// The four panes of the player's maximised window on the 1280 x 800 screen, inside their frames.
constexpr xvfb_screen::Rect kPanes[4] = {
    {380, 30, 810, 340}, {830, 30, 1270, 340}, {380, 380, 810, 700}, {830, 380, 1270, 700}};

struct Case {
    const char* name;
    bool perChannel; // per-channel files (QelDecoder) instead of one file (TOSKDecoder)
    bool busy;       // one busy loop per core beside the player
};

void PrintTo(const Case& c, std::ostream* os) {
    *os << c.name;
}

// The sink's configured latency in microseconds as `pactl list sinks` reports it, -1 when it
// says none.
long ConfiguredSinkLatencyUsec(const SoundServer& server) {
    const std::string out = RunTool("PULSE_SERVER=" + server.Address() + " pactl list sinks");
    std::smatch m;
    if (std::regex_search(out, m, std::regex("configured ([0-9]+) usec")))
        return std::stol(m[1]);
    return -1;
}

struct Start {
    std::optional<double> firstPane; // seconds from the exec to a first picture in one pane
    std::optional<double> pictures;  // to pictures in all four panes
    std::optional<double> sound;     // to the first sound on the sink
    long sinkLatencyUsec = -1;       // configured while the voice played
};

// Starts the player on the recording and watches the screen and the sink until pictures in all
// four panes and the first sound came (or the limit passed).
Start StartPlayer(const Case& c) {
    Start start;
    std::optional<xvfb_screen::Screen> started;
    xvfb_screen::Screen& screen = xvfb_screen::StartScreen(started);
    EXPECT_TRUE(screen.Ready()) << "Xvfb did not start";
    // No keeper of its own: the sink runs at the pace the recorder below and the player ask for.
    SoundServer server("player-start", false, SinkPace::Desktop);
    EXPECT_TRUE(server.Start()) << "the sound server did not start";
    if (!screen.Ready() || ::testing::Test::HasFailure())
        return start;
    const auto folder = server.Folder() / "recordings";
    std::filesystem::create_directories(folder);
    const std::string recording = WriteVoiceRecording(folder, c.perChannel, kSeconds, 4);

    MonitorRecorder monitor(server, "monitor.raw", 20);
    EXPECT_TRUE(monitor.WaitStarted());
    BusyLoops busy(c.busy);
    const std::vector<std::string> env =
        PlayerOnScreenEnv(server.Env(), screen, server.Folder().string());
    FirstLoudSample sound(monitor.Path(), kLoud);
    const auto t0 = Clock::now();
    pid_t player = Spawn({QEL_PLAYER, recording}, env);
    EXPECT_GT(player, 0);
    std::optional<Clock::time_point> firstPane, pictures, heard;
    while (player > 0 && Clock::now() - t0 < kStartLimit) {
        const int showing = int(std::count_if(std::begin(kPanes), std::end(kPanes),
                                              [&](const auto& r) { return screen.Shows(r); }));
        if (!firstPane && showing > 0)
            firstPane = Clock::now();
        if (!pictures && showing == 4)
            pictures = Clock::now();
        heard = sound.Look();
        if (pictures && heard)
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    if (heard) {
        // The voice plays on for seconds: the sink is asked while it does.
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        start.sinkLatencyUsec = ConfiguredSinkLatencyUsec(server);
    }
    EndChild(player, SIGTERM);
    const auto seconds = [&](const std::optional<Clock::time_point>& t) -> std::optional<double> {
        if (!t)
            return std::nullopt;
        return std::chrono::duration<double>(*t - t0).count();
    };
    start.firstPane = seconds(firstPane);
    start.pictures = seconds(pictures);
    start.sound = seconds(heard);
    return start;
}

class PlayerSoundStart : public ::testing::TestWithParam<Case> {};

TEST_P(PlayerSoundStart, TheFirstPictureAndTheFirstSoundComeTogether) {
    const Start start = StartPlayer(GetParam());
    ASSERT_TRUE(start.pictures) << "the four panes never showed pictures";
    ASSERT_TRUE(start.sound) << "no sound reached the sink";
    EXPECT_LE(std::abs(*start.sound - *start.pictures), kTogetherSeconds)
        << "pictures in the four panes " << *start.pictures << " s (the first pane "
        << *start.firstPane << " s), first sound " << *start.sound << " s after the start";
}

INSTANTIATE_TEST_SUITE_P(Recordings, PlayerSoundStart,
                         ::testing::ValuesIn(std::vector<Case>{
                             {"four channels in one file", false, false},
                             {"four channels in one file, busy machine", false, true},
                             {"per-channel files", true, false},
                             {"per-channel files, busy machine", true, true},
                         }),
                         ParamName<::testing::TestParamInfo<Case>>);

class PlayerSinkLatency : public ::testing::TestWithParam<Case> {};

TEST_P(PlayerSinkLatency, TheSinkRunsAtADesktopLatencyWhileTheVoicePlays) {
    const Start start = StartPlayer(GetParam());
    ASSERT_TRUE(start.sound) << "no sound reached the sink";
    EXPECT_GE(start.sinkLatencyUsec, kLeastSinkLatencyUsec)
        << "the sink's configured latency while the voice played, in microseconds";
}

INSTANTIATE_TEST_SUITE_P(Recordings, PlayerSinkLatency,
                         ::testing::ValuesIn(std::vector<Case>{
                             {"four channels in one file", false, false},
                             {"per-channel files", true, false},
                         }),
                         ParamName<::testing::TestParamInfo<Case>>);

} // namespace
