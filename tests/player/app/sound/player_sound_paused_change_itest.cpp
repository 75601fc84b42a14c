// TOSKPlayer changing recordings while one is paused, as a user does it: on a private X screen
// (Xvfb with openbox) with real input through xdotool and a private sound server whose sink's
// monitor is recorded. Two recordings, one with a 440 Hz voice and one with an 880 Hz voice, are
// the list's first two rows: the first plays, Space pauses it, and 3 s later a double click on the
// other row plays the other recording; that one is paused and changed for the first the same
// way, and so on by turns. After each pause nothing of the paused voice may be heard, and the new
// voice is the first sound, clean. (A stop that let the paused output play for a moment to
// release its audio thread let out 10-30 ms of the old voice at about every third change, cut off
// with a click, then 70-180 ms of silence before the new voice; a sync group decoded the new
// voice's first frames from the old voice's decoder state, clipped noise.) Both decoder libraries
// play: recordings of four channels in one file, and recordings in per-channel files (a sync
// group).
#include "player_screen.h"
#include "player_sound.h"
#include "support/ToneWindows.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <iostream>
#include <optional>

using namespace qeltest;

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kRate = kPlayerRate;
constexpr int kSeconds = 12;
constexpr double kHz[2] = {440, 880};
constexpr int kPausedMs = 3000;
constexpr int kChanges = 6;
// A sanitised program beside other tests starts slowly; the measure is the sound after the pause.
constexpr int kStartLimitMs = 90000;

// The first two rows of the maximised main window's file list (1280 x 800).
constexpr int kRowX = 100;
int RowY(int row) {
    return 188 + 22 * row;
}

// Writes the two recordings of a case into `folder`, the first at 08:30 and the second at 08:31
// (the list's first and second rows), each with its voice at its tone; returns the first's file.
std::string WriteRecordings(const std::filesystem::path& folder, bool perChannel) {
    std::string first;
    for (int r = 0; r < 2; ++r) {
        recwriter::RecordingSpec spec;
        spec.file.version = recwriter::kVersion300;
        spec.seconds = kSeconds;
        spec.channels = perChannel ? 1 : 4;
        spec.audio = true;
        // Every voice frame a mark: the whole voice at the mark's tone.
        spec.voiceMarkEvery = 1;
        spec.voiceMarkHz = kHz[r];
        const std::string start = "QEL_20240102_083" + std::to_string(r) + "00_";
        for (int c = 1; c <= (perChannel ? 2 : 1); ++c) {
            const auto path =
                folder / (start + (perChannel ? "C" + std::to_string(c) : "N0") + "_01.h264");
            recwriter::WriteRecording(path.string(), spec);
            if (first.empty())
                first = path.string();
        }
    }
    return first;
}

size_t RecordedSamples(const MonitorRecorder& monitor) {
    std::error_code ec;
    const auto bytes = std::filesystem::file_size(monitor.Path(), ec);
    return ec ? 0 : size_t(bytes / 2);
}

class PlayerPausedChange : public ::testing::TestWithParam<LayoutCase> {};

TEST_P(PlayerPausedChange, NothingOfThePausedVoiceIsHeardAndTheNewVoiceComesFirst) {
    std::optional<xvfb_screen::Screen> started;
    xvfb_screen::Screen& screen = StartScreen(started);
    ASSERT_TRUE(screen.Ready()) << "Xvfb did not start";
    SoundServer server("player-paused-change");
    ASSERT_TRUE(server.Start()) << "the sound server did not start";
    const auto folder = server.Folder() / "recordings";
    std::filesystem::create_directories(folder);
    const std::string first = WriteRecordings(folder, GetParam().perChannel);

    MonitorRecorder monitor(server, "monitor.raw");
    ASSERT_TRUE(monitor.WaitStarted());
    const std::vector<std::string> env =
        PlayerOnScreenEnv(server.Env(), screen, server.Folder().string());

    pid_t player = Spawn({QEL_PLAYER, first}, env);
    ASSERT_GT(player, 0);
    // Half a second of `row`'s voice from sample `from` on (10 ms windows 5 ms apart).
    const auto voiceHeard = [&](int row, size_t from, int limitMs) {
        const auto until = Clock::now() + std::chrono::milliseconds(limitMs);
        do {
            const auto pcm = ReadPcm(monitor.Path());
            if (tonetest::CountToneWindows(pcm, from, kHz).count[row] > 100)
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        } while (Clock::now() < until);
        return false;
    };
    // Each change: from a second after its pause to the next pause, in the monitor's samples.
    struct Change {
        int pausedRow;
        size_t from = 0, to = SIZE_MAX;
    };
    std::vector<Change> changes;
    int row = 0;
    ASSERT_TRUE(voiceHeard(row, 0, kStartLimitMs)) << "the first recording's voice was not heard";
    for (int n = 0; n < kChanges; ++n) {
        if (!changes.empty())
            changes.back().to = RecordedSamples(monitor);
        Xdotool(screen, {"search", "--onlyvisible", "--name", "^TOSKPlayer$", "windowactivate",
                         "--sync", "key", "space"});
        std::this_thread::sleep_for(std::chrono::milliseconds(1000));
        changes.push_back({row, RecordedSamples(monitor)});
        std::this_thread::sleep_for(std::chrono::milliseconds(kPausedMs - 1000));
        row = 1 - row;
        Xdotool(screen, {"mousemove", std::to_string(kRowX), std::to_string(RowY(row)), "click",
                         "--repeat", "2", "--delay", "80", "1"});
        if (!voiceHeard(row, changes.back().from, kStartLimitMs))
            break;
    }
    EndChild(player, SIGTERM);
    const auto pcm = monitor.Finish();
    ASSERT_EQ(changes.size(), size_t(kChanges));

    for (size_t n = 0; n < changes.size(); ++n) {
        const Change& c = changes[n];
        const auto windows = tonetest::CountToneWindows(pcm, c.from, kHz, kRate, c.to);
        const int paused = c.pausedRow, played = 1 - paused;
        std::cout << "[ figures  ] change " << n + 1 << ": 10 ms windows of the paused voice "
                  << windows.count[paused] << ", of the new voice " << windows.count[played]
                  << "\n";
        EXPECT_EQ(windows.count[paused], 0u)
            << "change " << n + 1 << ": the paused voice was heard "
            << double(windows.first[paused].value_or(0) - c.from) / kRate
            << " s after the check began, a second after the pause";
        EXPECT_GT(windows.count[played], 100u) << "change " << n + 1 << ": the new voice";
        EXPECT_EQ(tonetest::FullScaleSamples(pcm, c.from, c.to), 0)
            << "change " << n + 1 << ": samples at full scale";
    }
}

INSTANTIATE_TEST_SUITE_P(Recordings, PlayerPausedChange, ::testing::ValuesIn(kLayoutCases),
                         ParamName<::testing::TestParamInfo<LayoutCase>>);

} // namespace
