// A sync group's Pause and Resume called from two threads at once, with the interleaving forced:
// Pause is held at the moment it has marked the group paused but not yet stopped the output,
// while another thread resumes. The Resume was called after the Pause began, so the group must
// play on with its sound at the pace of the clock: a Resume that slipped in between once left the
// output stopped while the voice flowed, and the audio thread read the rest of the recording at
// once, unheard.
#include "decoder/qeldecoder/CSyncGroup.h"

#include "decoder/common/TestPoints.h"

#include "platform/media/media_tools.h"

#include <RecordingWriter.h>
#include <platform/clock.h>
#include <platform/fs_path.h>
#include <platform/media/sound.h>
#include <platform/sync.h>
#include <platform/test_point.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <iostream>
#include <memory>
#include <string_view>
#include <thread>

namespace {

// Polls in real time until `done` holds, at most `limitMs`: only to wait for another thread.
bool WaitUntil(const std::function<bool()>& done, int limitMs) {
    for (int i = 0; i < limitMs && !done(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return done();
}

class SyncGroupSoundRace : public ::testing::Test {
protected:
    void SetUp() override {
        CMemUnitPool::Init(40, nullptr);
        plat::SetClock(&clock);
        plat::SetDefaultSoundSink(sink);
    }
    void TearDown() override {
        plat::SetTestPointHandler(nullptr);
        plat::SetDefaultSoundSink(nullptr);
        sink.reset();
        plat::SetClock(nullptr);
    }
    // One 20 ms step of the clock, taken once a thread waits on it, so that the group's threads
    // keep up with the clock.
    void Step() {
        WaitUntil([] { return plat::detail::ManualClockWaiters() >= 1; }, 100);
        clock.AdvanceMs(20);
        WaitUntil([] { return plat::detail::ManualClockWaiters() == 0; }, 3);
    }

    plat::ManualClock clock;
    std::shared_ptr<plat::NullSoundSink> sink = std::make_shared<plat::NullSoundSink>();
    qeltest::TempDir dir{"sync-sound-race"};
};

TEST_F(SyncGroupSoundRace, AResumeWhilePauseIsUnderWayPlaysOnAtThePaceOfTheClock) {
    recwriter::RecordingSpec spec;
    spec.file.version = recwriter::kVersion300;
    spec.file.width = 176;
    spec.file.height = 144;
    spec.seconds = 10;
    spec.audio = true;
    const auto path = dir / "voice.h264";
    recwriter::WriteRecording(path.string(), spec);

    const VideoMargins margins{0, 0, 0, 0};
    auto group = std::make_shared<CSyncGroup>();
    ASSERT_EQ(group->AddFile(plat::WideFromPath(path).c_str(), reinterpret_cast<HWND>(0x7610),
                             &margins, nullptr),
              1);
    ASSERT_TRUE(group->Play());
    group->SetActive(1);
    for (int i = 0; i < 200 && !(group->SoundDrives() && group->AudioOutputPlaying()); ++i)
        Step();
    ASSERT_TRUE(group->SoundDrives() && group->AudioOutputPlaying()) << "the sound did not start";
    for (int i = 0; i < 25; ++i)
        Step();

    std::thread resume;
    std::atomic<bool> resumed{false};
    plat::SetTestPointHandler([&](std::string_view point) {
        if (point != kPauseMarkedPoint || resume.joinable())
            return;
        resume = std::thread([&] {
            group->Resume();
            resumed = true;
        });
        // The Resume runs now, as far as it can before the Pause goes on.
        WaitUntil([&] { return resumed.load(); }, 200);
    });
    group->Pause();
    ASSERT_TRUE(resume.joinable()) << "the test point was not reached";
    resume.join();
    plat::SetTestPointHandler(nullptr);

    // The group plays on with its output playing, at the pace of the clock. (A loaded machine
    // makes the group lag behind the clock, never run ahead of it.)
    const int32_t from = group->GetPos();
    int ms = 0;
    for (; ms < 6000 && group->GetPos() < from + 1; ms += 20)
        Step();
    std::cout << "[ figures  ] position " << from << " s, " << ms << " ms of the clock later "
              << group->GetPos() << " s; the output "
              << (group->AudioOutputPlaying() ? "plays" : "stopped") << "\n";
    EXPECT_FALSE(group->IsPaused());
    EXPECT_TRUE(group->AudioOutputPlaying());
    EXPECT_GE(group->GetPos(), from + 1);
    EXPECT_LE(group->GetPos(), from + ms / 1000 + 1);
    group->Stop();
}

} // namespace
