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
#include "decoder/sound/LibraryPlayback.h"
#include "support/ToneWindows.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <iostream>
#include <thread>

using namespace qeltest;
using namespace libraryplayback;

namespace {

constexpr int kRate = 8000;
constexpr int kSeconds = 8;
constexpr double kHz[2] = {440, 880};
constexpr int kChanges = 3;
constexpr double kLoudPower = 1e9;
constexpr uintptr_t kPanes = 0x53110;

// A recording with the voice at `hz` in `folder`, as the player plays it, of two files of one
// channel each for QelDecoder. Returns its files.
std::vector<std::wstring> WriteVoiceRecording(const std::filesystem::path& folder, bool perChannel,
                                              double hz) {
    recwriter::RecordingSpec spec;
    spec.seconds = kSeconds;
    if (hz != kHz[0]) {
        // Every voice frame a mark: the whole voice at `hz`.
        spec.voiceMarkEvery = 1;
        spec.voiceMarkHz = hz;
    }
    return WriteRecording(folder, spec, perChannel, 2);
}

class PausedChange : public WithSoundServer<::testing::TestWithParam<Library>> {
protected:
    PausedChange() : WithSoundServer("paused-change") {}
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
        WriteVoiceRecording(server.Folder() / "first", sync, kHz[0]),
        WriteVoiceRecording(server.Folder() / "second", sync, kHz[1])};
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
        Player player(GetParam(), kPanes);
        ASSERT_TRUE(player.Ok());
        const auto play = [&](int r) { return player.Open(recordings[r]) && player.Play(); };
        int r = 0;
        ASSERT_TRUE(play(r));
        ASSERT_TRUE(voiceHeard(r, 0)) << "no voice";
        for (int n = 0; n < kChanges; ++n) {
            if (!changes.empty())
                changes.back().to = RecordedSamples(monitor);
            player.Pause();
            // What the sink renders from a moment after the pause on.
            std::this_thread::sleep_for(std::chrono::milliseconds(1500));
            changes.push_back({r, RecordedSamples(monitor)});
            player.Close();
            r = 1 - r;
            ASSERT_TRUE(play(r));
            ASSERT_TRUE(voiceHeard(r, changes.back().from))
                << "change " << n + 1 << ": the new voice was not heard";
        }
        player.Close();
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
        EXPECT_EQ(tonetest::FullScaleSamples(pcm, c.from, c.to), 0)
            << "change " << n + 1 << ": samples at full scale";
    }
}

INSTANTIATE_TEST_SUITE_P(Libraries, PausedChange, ::testing::ValuesIn(kLibraries),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
