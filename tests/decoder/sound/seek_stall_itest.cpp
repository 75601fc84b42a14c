// Both decoder libraries, through their exports: a seek while the sound server stands still
// (SIGSTOP) never stops a recording. The pictures and the position go on by the clock, the voice is
// heard once the server goes on, and the recording ends at its end with its end message.
//
// The first test holds the seek's thread at the decoders' test point kSeekSoundRestartedPoint, as
// a preemption would: the seek has stopped the sound output for the new position's voice and has
// not yet told the audio thread to start it afresh. A pacer that handed that voice over meanwhile
// had the audio thread write it to the stopped output, which counts what it is given as played at
// once: TOSKDecoder's recording ran out unheard within a moment, and a seek after that showed one
// picture and nothing more; a sync group, whose channels held the audio thread back, lost a second
// or two of voice and its pictures jumped after it. TOSKDecoder plays without windows here, as
// the caller that found it did.
//
// The second is a stress of the same without test points: the server stops, a seek comes from a
// second thread at a random moment of the stall while the first asks for the position and sets
// the volume, and the server goes on; each time the position must have moved by the clock at
// most, the voice must be back and the recording still playing. QEL_SEEK_STALL_RUNS sets the number
// of runs of each library (a long run: hundreds); by default a few, for CI.
#include "decoder/common/TestPoints.h"
#include "decoder/sound/LibraryPlayback.h"
#include "decoder/toskdecoder/ToskTestSupport.h"
#include "support/StressRuns.h"

#include <platform/test_point.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <iostream>
#include <random>
#include <string>
#include <thread>

using namespace qeltest;
using namespace libraryplayback;

namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

constexpr UINT kFileEnd = 0x8401;
// How long the seek's thread is held at its test point: several ticks of the pacer.
constexpr int kHeldMs = 300;
// Runs of the stress of each library in CI.
constexpr int kRunsInCi = 4;

struct Case {
    const char* name;
    Library library;
    uintptr_t panes;
};

void PrintTo(const Case& c, std::ostream* os) {
    *os << c.name;
}

const Case kCases[] = {
    {"QelDecoder", {"QelDecoder", true}, 0x5f010},
    {"TOSKDecoderWithoutWindows", {"TOSKDecoder", false}, kNoPanes},
};

// How far the position ran ahead of the clock, in whole seconds, and when (ms after the seek).
struct Ahead {
    int32_t seconds = 0;
    int atMs = 0;
};

// Watches the position from now until `until`: counted from `second`, sought at `seek`, it moves by
// the clock at most, whatever the sound does (with 200 ms for a picture read a tick ahead and a key
// picture a little after that second).
Ahead WatchAheadOfTheClock(Player& playback, int32_t second, Clock::time_point seek,
                           Clock::time_point until) {
    Ahead ahead;
    do {
        const int32_t position = playback.Position();
        const int atMs = int(std::chrono::duration_cast<milliseconds>(Clock::now() - seek).count());
        const int32_t by = position - (second + (atMs + 200) / 1000);
        if (by > ahead.seconds)
            ahead = {by, atMs};
        std::this_thread::sleep_for(milliseconds(20));
    } while (Clock::now() < until);
    return ahead;
}

class SeekInAStall : public WithSoundServer<::testing::TestWithParam<Case>> {
protected:
    SeekInAStall() : WithSoundServer("seek-in-a-stall") {}
    void SetUp() override {
        WithSoundServer::SetUp();
        if (HasFatalFailure())
            return;
        monitor = std::make_unique<MonitorRecorder>(server, "monitor.raw");
        ASSERT_TRUE(monitor->WaitStarted());
    }
    void TearDown() override {
        plat::SetTestPointHandler(nullptr);
        monitor.reset();
        WithSoundServer::TearDown();
    }

    // Plays a QCIF recording of `seconds` with voice, as the player plays it, until its voice is
    // heard; its end message goes to `end`.
    void PlayUntilHeard(Player& playback, int seconds) {
        recwriter::RecordingSpec spec;
        spec.file.width = 176;
        spec.file.height = 144;
        spec.seconds = seconds;
        ASSERT_TRUE(playback.Ok());
        ASSERT_TRUE(playback.Open(WriteRecording(server.Folder(), spec, GetParam().library.sync)));
        playback.SetEndMessage(end.hwnd(), kFileEnd);
        playback.Play();
        ASSERT_TRUE(
            PollUntil([&] { return LoudSpan(ReadPcm(monitor->Path()), 300).Length() > 0; }, 20000))
            << "no voice at the start";
    }

    std::unique_ptr<MonitorRecorder> monitor;
    tosktest::MessageWindow end;
};

TEST_P(SeekInAStall, ASeekHeldAfterStoppingTheSoundPlaysOnAndTheRecordingEnds) {
    constexpr int kSeconds = 8;
    Player playback(GetParam().library, GetParam().panes);
    PlayUntilHeard(playback, kSeconds);
    if (HasFatalFailure())
        return;

    server.Pause();
    std::this_thread::sleep_for(milliseconds(336));
    int held = 0;
    plat::SetTestPointHandler([&](std::string_view point) {
        if (point != kSeekSoundRestartedPoint)
            return;
        ++held;
        std::this_thread::sleep_for(milliseconds(kHeldMs));
    });
    const auto seek = Clock::now();
    playback.Seek(1);
    plat::SetTestPointHandler(nullptr);
    ASSERT_EQ(held, 1) << "the seek did not restart the sound";
    // The server goes on 0.8 s after the seek.
    const Ahead ahead = WatchAheadOfTheClock(playback, 1, seek, Clock::now() + milliseconds(800));
    // Six seconds of the recording are still to play.
    const int endsInTheStall = end.Take(kFileEnd);
    const int heardAt = VoiceHeardOnceTheServerGoesOn(server, *monitor);
    EXPECT_EQ(ahead.seconds, 0) << "the position ran " << ahead.seconds << " s ahead of the clock "
                                << ahead.atMs << " ms after the seek";
    EXPECT_EQ(endsInTheStall, 0) << "the recording ran out while the server stood still";
    EXPECT_GE(heardAt, 0) << "no voice once the server went on";
    EXPECT_EQ(end.Take(kFileEnd), 0) << "the recording ended before its end";

    // Two seconds before the end the position goes on by the clock to the last second, and the
    // end message comes.
    playback.Seek(kSeconds - 2);
    const auto lastSeek = Clock::now();
    const bool ended = PollUntil([&] { return end.Take(kFileEnd) > 0; }, 9500);
    const auto endedAfter =
        std::chrono::duration_cast<milliseconds>(Clock::now() - lastSeek).count();
    const int32_t position = playback.Position();
    EXPECT_TRUE(ended) << "no end message; the position stood at " << position << " s";
    EXPECT_EQ(position, kSeconds - 1);
    std::cout << "[ figures  ] the seek held " << kHeldMs << " ms in a stall; the voice back "
              << heardAt << " ms after the server went on; the end " << endedAfter
              << " ms after the seek 2 s before it\n";
}

TEST_P(SeekInAStall, SeeksDuringStallsNeverStopTheRecording) {
    constexpr int kSeconds = 20;
    const int runs = testsupport::StressRuns("QEL_SEEK_STALL_RUNS", kRunsInCi);
    Player playback(GetParam().library, GetParam().panes);
    PlayUntilHeard(playback, kSeconds);
    if (HasFatalFailure())
        return;

    // A fixed sequence, so that a run that fails can be made again.
    std::mt19937 random(20240102);
    int silent = 0, runAhead = 0, ranOut = 0, latest = 0;
    for (int run = 0; run < runs; ++run) {
        // The seek comes from the start of the stall to past the end of the stall time and of
        // the start wait after it, to a second at least 6 s before the end; the server stands
        // still up to a second after it.
        const int seekAfterMs = int(random() % 500);
        const int32_t second = 1 + int32_t(random() % (kSeconds - 8));
        const int continueAfterMs = 100 + int(random() % 800);
        server.Pause();
        std::this_thread::sleep_for(milliseconds(seekAfterMs));
        const auto seek = Clock::now();
        std::atomic<bool> sought{false};
        std::thread caller([&] {
            playback.Seek(second);
            sought = true;
        });
        while (!sought) {
            playback.Position();
            playback.SetVolume(100);
            std::this_thread::yield();
        }
        caller.join();
        const Ahead ahead = WatchAheadOfTheClock(playback, second, seek,
                                                 Clock::now() + milliseconds(continueAfterMs));
        const int heardAt = VoiceHeardOnceTheServerGoesOn(server, *monitor);
        const int ends = end.Take(kFileEnd);
        EXPECT_EQ(ahead.seconds, 0)
            << "run " << run << ": the position ran " << ahead.seconds << " s ahead of the clock "
            << ahead.atMs << " ms after the seek to " << second << " s " << seekAfterMs
            << " ms into a stall";
        EXPECT_GE(heardAt, 0) << "run " << run << ": no voice after the seek to " << second << " s "
                              << seekAfterMs << " ms into a stall of "
                              << seekAfterMs + continueAfterMs << " ms";
        EXPECT_EQ(ends, 0) << "run " << run << ": the recording ran out after the seek to "
                           << second << " s " << seekAfterMs << " ms into a stall";
        silent += heardAt < 0 ? 1 : 0;
        runAhead += ahead.seconds > 0 ? 1 : 0;
        ranOut += ends > 0 ? 1 : 0;
        latest = std::max(latest, heardAt);
    }
    playback.Seek(kSeconds - 2);
    EXPECT_TRUE(PollUntil([&] { return end.Take(kFileEnd) > 0; }, 9500))
        << "no end message after the last seek";
    std::cout << "[ figures  ] " << runs << " seeks during stalls: " << silent
              << " without voice after them, " << runAhead
              << " with the position ahead of the clock, " << ranOut
              << " with the recording run out; the voice back at the latest " << latest
              << " ms after the server went on\n";
}

INSTANTIATE_TEST_SUITE_P(Libraries, SeekInAStall, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
