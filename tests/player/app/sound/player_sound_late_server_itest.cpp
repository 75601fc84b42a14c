// TOSKPlayer started while no sound server answers (a session's start, a server that crashed and
// has not come back yet), its sound output left to the automatic choice, on a private X screen
// (Xvfb with openbox, the screen read straight from its file). Without a server it plays its
// pictures; 3 s later the server's socket appears where the player looks for it and, at the same
// moment, a plain client (paplay) plays a tone through it: the player's 440 Hz voice must be heard
// within 0.5 s of paplay's 1000 Hz tone, both read off one recording of the sink's monitor. The
// server itself runs from the start out of the player's reach (the socket appears as a link to
// its own), so that its null sink is quick by then: a fresh null sink plays the first stream that
// comes at once and holds every later one, paplay as much as the player, for the two seconds it
// rendered ahead, and which of the two came first would be measured instead. Both decoder
// libraries play: four channels in one file, and per-channel files.
#include "player_screen.h"
#include "player_sound.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <iostream>
#include <optional>

using namespace qeltest;

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kRate = kPlayerRate;
constexpr int kSeconds = 20;
constexpr int kServerAfterMs = 3000;
constexpr double kWithinSeconds = 0.5;
constexpr double kVoiceHz = 440;
constexpr double kClientHz = 1000;
constexpr int kMonitorLatencyMs = 20;
// A sanitised program's start takes its time: the wait is bounded, the measures are the screen
// and the sound.
constexpr auto kStartLimit = std::chrono::seconds(90);
// The least picture changes a second in a pane while no server runs (25 a second are shown; a
// pacing that waits for sound shows none).
constexpr double kLeastPicturesPerSecond = 3;

// The player's first pane, inside its frame, in its maximised window on the 1280 x 800 screen.
constexpr xvfb_screen::Rect kFirstPane = {380, 30, 810, 340};

// Windows of 20 ms: a tone is there when its level stays above kLoud for three of them in a row
// (the start of the other tone splashes into one window).
constexpr size_t kWindow = kRate / 50;
constexpr int kWindowsInARow = 3;
constexpr double kLoud = kPlayerLoud;

// The amplitude of `hz` in pcm[from, from + kWindow) (Goertzel over a Hann window).
double ToneAmplitude(const std::vector<int16_t>& pcm, size_t from, double hz) {
    const double k = 2 * std::cos(2 * M_PI * hz / kRate);
    double s1 = 0, s2 = 0, weights = 0;
    for (size_t i = 0; i < kWindow; ++i) {
        const double w = 0.5 - 0.5 * std::cos(2 * M_PI * double(i) / (kWindow - 1));
        const double s = w * pcm[from + i] + k * s1 - s2;
        s2 = s1;
        s1 = s;
        weights += w;
    }
    const double power = s1 * s1 + s2 * s2 - k * s1 * s2;
    return 2 * std::sqrt(std::max(power, 0.0)) / weights;
}

// The sample where `hz` is first heard, if it is.
std::optional<size_t> FirstHeard(const std::vector<int16_t>& pcm, double hz) {
    int run = 0;
    for (size_t at = 0; at + kWindow <= pcm.size(); at += kWindow) {
        run = ToneAmplitude(pcm, at, hz) > kLoud ? run + 1 : 0;
        if (run == kWindowsInARow)
            return at - (kWindowsInARow - 1) * kWindow;
    }
    return std::nullopt;
}

// A raw 16-bit mono tone at 8000 samples a second for paplay.
void WriteTone(const std::filesystem::path& path, double hz, int seconds) {
    std::vector<int16_t> pcm(size_t(seconds) * kRate);
    for (size_t i = 0; i < pcm.size(); ++i)
        pcm[i] = int16_t(8000 * std::sin(2 * M_PI * hz * double(i) / kRate));
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(pcm.data()), std::streamsize(pcm.size() * 2));
}

class PlayerSoundLateServer : public ::testing::TestWithParam<LayoutCase> {};

TEST_P(PlayerSoundLateServer, TheVoiceComesWithAPlainClientOnceTheServerStarts) {
    const LayoutCase& c = GetParam();
    std::optional<xvfb_screen::Screen> started;
    xvfb_screen::Screen& screen = xvfb_screen::StartScreen(started);
    ASSERT_TRUE(screen.Ready()) << "Xvfb did not start";
    SoundServer server("player-late-server");
    ASSERT_TRUE(server.Start()) << "the sound server did not start";
    // Where the player and paplay look for the server: nothing there yet.
    const auto door = server.Folder() / "door.sock";
    std::vector<std::string> clientEnv = server.Env();
    for (std::string& var : clientEnv)
        if (var.rfind("PULSE_SERVER=", 0) == 0)
            var = "PULSE_SERVER=unix:" + door.string();
    const auto folder = server.Folder() / "recordings";
    std::filesystem::create_directories(folder);
    const std::string recording = WriteVoiceRecording(folder, c.perChannel, kSeconds, 4);
    const auto tone = server.Folder() / "tone.raw";
    WriteTone(tone, kClientHz, 10);

    const std::vector<std::string> env =
        PlayerOnScreenEnv(clientEnv, screen, server.Folder().string(), "auto");
    pid_t player = Spawn({QEL_PLAYER, recording}, env);
    ASSERT_GT(player, 0);
    const auto t0 = Clock::now();
    while (!screen.Shows(kFirstPane) && Clock::now() - t0 < kStartLimit)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    ASSERT_TRUE(screen.Shows(kFirstPane)) << "the player showed no pictures";

    // Pictures play while no server answers.
    xvfb_screen::ScreenChanges changes(screen, {kFirstPane}, 5);
    std::this_thread::sleep_for(std::chrono::milliseconds(kServerAfterMs));
    const double picturesPerSecond = changes.Stop()[0];
    EXPECT_GE(picturesPerSecond, kLeastPicturesPerSecond)
        << "the pictures stood still while no server ran";

    MonitorRecorder monitor(server, "monitor.raw", kMonitorLatencyMs);
    ASSERT_TRUE(monitor.WaitStarted());
    ASSERT_EQ(LoudSpan(ReadPcm(monitor.Path()), kPlayerLoud).Length(), 0u)
        << "sound reached the server before its socket appeared";
    std::filesystem::create_symlink(server.SocketPath(), door);
    pid_t client =
        Spawn({"paplay", "--raw", "--format=s16le", "--rate=8000", "--channels=1", tone.string()},
              clientEnv);
    ASSERT_GT(client, 0);
    std::optional<size_t> voice, plain;
    const auto opened = Clock::now();
    while ((!voice || !plain) && Clock::now() - opened < std::chrono::seconds(10)) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        const auto pcm = ReadPcm(monitor.Path());
        voice = FirstHeard(pcm, kVoiceHz);
        plain = FirstHeard(pcm, kClientHz);
    }
    EndChild(client, SIGTERM);
    EndChild(player, SIGTERM);
    monitor.Finish();
    ASSERT_TRUE(plain) << "paplay's tone was not heard";
    ASSERT_TRUE(voice) << "the player's voice was not heard once the server ran";
    ASSERT_GT(*plain, 0u) << "paplay's tone was heard before the recording started";
    const double late = (double(*voice) - double(*plain)) / kRate;
    std::cout << "[ figures  ] " << picturesPerSecond
              << " pictures a second without a server; paplay heard " << double(*plain) / kRate
              << " s into the recording, the voice " << late << " s after it\n";
    EXPECT_LE(late, kWithinSeconds) << "the voice came " << late << " s after paplay's tone";
}

INSTANTIATE_TEST_SUITE_P(Recordings, PlayerSoundLateServer, ::testing::ValuesIn(kLayoutCases),
                         ParamName<::testing::TestParamInfo<LayoutCase>>);

} // namespace
