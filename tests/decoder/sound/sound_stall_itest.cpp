// Both decoder libraries, through their exports, play a recording whose voice and pictures carry
// marks of the same moments into a private sound server, which stops (SIGSTOP) for 300 ms and
// later for a second during play, as a desktop's server stalls in a swap storm; after the second
// stall the machine is busy: pane 1 takes longer to present a picture than the pictures last. A
// short silence or a short pause is fine, but the voice and the pictures must be together again
// soon after: every mark heard from half a second after a stall on comes within 400 ms of its
// picture (a sync group whose audio thread read on while a channel decoded behind heard the voice
// 0.6 s and more before its pictures, the distance growing to two seconds).
//
// The marks: see SoundMarks.h.
#include "decoder/sound/LibraryPlayback.h"
#include "decoder/sound/SoundMarks.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <iostream>
#include <limits>
#include <mutex>
#include <thread>

using namespace qeltest;

namespace {

using namespace libraryplayback;
using namespace soundmarks;

constexpr int kSeconds = 10;
constexpr uintptr_t kPanes = 0x53010;

class SoundStall : public WithSoundServer<::testing::TestWithParam<Library>> {
protected:
    SoundStall() : WithSoundServer("sound-stall") {}
};

TEST_P(SoundStall, VoiceAndPicturesAreTogetherAgainHalfASecondAfterTheServerGoesOn) {
    // Four channels, every channel's voice with the marks.
    const auto paths = WriteRecording(server.Folder(), MarkedSpec(kSeconds), GetParam().sync);
    Moments moments;
    MonitorRecorder monitor(server, "monitor.raw");
    ASSERT_TRUE(monitor.WaitStarted());
    RecordingStart recordingStart(monitor.Path(), moments);
    struct Stall {
        int atMs;  // after the voice began
        int forMs; // how long the server stands still
    };
    const Stall stalls[] = {{1300, 300}, {3800, 1000}};
    std::vector<std::pair<double, double>> after; // [from, to) where marks must be together
    std::vector<double> shown;
    {
        ShownMarks marks(Pane(kPanes, 0), moments);
        Player playback(GetParam(), kPanes);
        ASSERT_TRUE(playback.Open(paths) && playback.Play());
        ASSERT_TRUE(
            PollUntil([&] { return LoudSpan(ReadPcm(monitor.Path()), 300).Length() > 0; }, 20000))
            << "no voice";
        const double began = moments.Now();
        for (const Stall& s : stalls) {
            std::this_thread::sleep_until(
                Clock::now() + std::chrono::milliseconds(int(began + s.atMs - moments.Now())));
            server.Pause();
            std::this_thread::sleep_for(std::chrono::milliseconds(s.forMs));
            server.Continue();
            const double on = moments.Now();
            if (!after.empty())
                after.back().second = on - s.forMs;
            after.push_back({on + 500, std::numeric_limits<double>::infinity()});
        }
        // Then the machine gets busy: pane 1 takes 50 ms a picture of 40 ms. The voice waits for
        // it rather than running ahead of its pictures.
        marks.SlowDown(50);
        ASSERT_TRUE(PollUntil([&] { return playback.Position() >= kSeconds - 1; }, 20000));
        std::this_thread::sleep_for(std::chrono::milliseconds(800));
        shown = marks.Take();
    }
    const double firstSampleMs = recordingStart.Stop();
    const auto heard = HeardMarks(monitor.Finish(), firstSampleMs);
    ASSERT_GE(shown.size(), 4u);
    ASSERT_GE(heard.size(), 3u);
    int checked = 0;
    for (const double s : shown) {
        const double offset = MarkOffset(heard, s);
        const bool afterStall = std::any_of(after.begin(), after.end(), [&](const auto& span) {
            return s >= span.first && s < span.second;
        });
        std::cout << "[ figures  ] mark shown at " << s << " ms, heard " << offset << " ms after it"
                  << (afterStall ? " (checked)" : "") << "\n";
        if (!afterStall)
            continue;
        ++checked;
        EXPECT_LT(std::abs(offset), 400.0) << "the mark shown at " << s << " ms";
    }
    EXPECT_GE(checked, 3);
}

INSTANTIATE_TEST_SUITE_P(Libraries, SoundStall, ::testing::ValuesIn(kLibraries),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
