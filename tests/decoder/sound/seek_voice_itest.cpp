// Both decoder libraries, through their exports: a seek brings the voice back whenever it comes,
// also at the moment the playback gives up waiting for a sound server that consumes nothing and
// goes on by the clock: the end of the start wait (CAudioOutput::kStartWaitMs after the output
// started afresh, here by an earlier seek) and the end of the stall time while the voice plays.
// The private server stands still (SIGSTOP) from before the first of these moments until just
// after the seek; then the voice must be heard on the sink's monitor. The seeks sweep those moments
// in 2 ms steps: the seek once cleared the stall before the audio thread's late decision set it
// again, and a sound restarted by the seek then stayed silent for the rest of the recording.
//
// QEL_SEEK_VOICE_RUNS sets the number of seeks of each case (a long run: hundreds); by default a
// few, for CI.
#include "decoder/sound/LibraryPlayback.h"
#include "support/StressRuns.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <iostream>
#include <string>
#include <thread>

using namespace qeltest;
using namespace libraryplayback;

namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

constexpr int kSeconds = 10;
constexpr int kStepMs = 2;
constexpr int kStride = 7; // prime to the number of steps of every span below
// Seeks of each case in CI.
constexpr int kRunsInCi = 5;
constexpr uintptr_t kPanes = 0x5e010;

// Four channels of a recording with voice (QCIF: quick to write), as the player plays them.
std::vector<std::wstring> WriteQcifRecording(const std::filesystem::path& folder, bool perChannel) {
    recwriter::RecordingSpec spec;
    spec.file.width = 176;
    spec.file.height = 144;
    spec.seconds = kSeconds;
    return WriteRecording(folder, spec, perChannel);
}

// What the seek's moment is counted from, the server standing still from its start.
enum class Stall {
    StartWait, // an earlier seek, which started the output afresh: the end of the start wait
    Playing,   // the server's stop while the voice plays: the end of the stall time
};

// The seeks come at moments from firstMs to firstMs + spanMs, kStepMs apart, taken in a spread
// order (kStride steps on, around the span) so that a few runs cover the whole span.
struct Case {
    const char* name;
    Library library;
    Stall stall;
    int firstMs;
    int spanMs;

    int SeekMs(int run) const {
        const int steps = spanMs / kStepMs;
        return firstMs + run * kStride % steps * kStepMs;
    }
};

void PrintTo(const Case& c, std::ostream* os) {
    *os << c.name;
}

// The start wait ends 300 ms after the output started (20-60 ms after the seek that restarted
// it), the stall time 200 ms after the output last consumed (the server takes sound ahead: 30-70
// ms before it stopped); the audio thread looks every 50 ms.
const Case kCases[] = {
    {"QelDecoderAtTheEndOfTheStartWait", {"QelDecoder", true}, Stall::StartWait, 320, 120},
    {"TOSKDecoderAtTheEndOfTheStartWait", {"TOSKDecoder", false}, Stall::StartWait, 320, 120},
    {"QelDecoderAtTheEndOfAStall", {"QelDecoder", true}, Stall::Playing, 130, 100},
    {"TOSKDecoderAtTheEndOfAStall", {"TOSKDecoder", false}, Stall::Playing, 130, 100},
};

class SeekVoice : public WithSoundServer<::testing::TestWithParam<Case>> {
protected:
    SeekVoice() : WithSoundServer("seek-voice") {}
    void SetUp() override {
        WithSoundServer::SetUp();
        if (HasFatalFailure())
            return;
        paths = WriteQcifRecording(server.Folder(), GetParam().library.sync);
        monitor = std::make_unique<MonitorRecorder>(server, "monitor.raw");
        ASSERT_TRUE(monitor->WaitStarted());
    }
    void TearDown() override {
        monitor.reset();
        WithSoundServer::TearDown();
    }

    int VoiceHeardOnceTheServerGoesOn() {
        return libraryplayback::VoiceHeardOnceTheServerGoesOn(server, *monitor);
    }

    std::vector<std::wstring> paths;
    std::unique_ptr<MonitorRecorder> monitor;
};

TEST_P(SeekVoice, TheVoiceIsHeardAfterEverySeek) {
    const Case& c = GetParam();
    const int runs = testsupport::StressRuns("QEL_SEEK_VOICE_RUNS", kRunsInCi);
    Player playback(c.library, kPanes);
    ASSERT_TRUE(playback.Open(paths));
    playback.Play();
    ASSERT_GE(VoiceHeardOnceTheServerGoesOn(), 0) << "no voice at the start";
    int silent = 0, latest = 0;
    for (int run = 0; run < runs; ++run) {
        const int atMs = c.SeekMs(run);
        const int32_t second = 1 + run % 2 * 3;
        server.Pause();
        const auto from = Clock::now();
        if (c.stall == Stall::StartWait)
            playback.Seek(second + 1);
        std::this_thread::sleep_until(from + milliseconds(atMs));
        playback.Seek(second);
        const int heardAt = VoiceHeardOnceTheServerGoesOn();
        EXPECT_GE(heardAt, 0) << "no voice after the seek " << atMs << " ms after "
                              << (c.stall == Stall::StartWait ? "the one before"
                                                              : "the server stopped");
        silent += heardAt < 0 ? 1 : 0;
        latest = std::max(latest, heardAt);
    }
    std::cout << "[ figures  ] " << runs << " seeks, " << silent
              << " without voice after them; the voice back at the latest " << latest
              << " ms after the server went on\n";
}

INSTANTIATE_TEST_SUITE_P(Libraries, SeekVoice, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
