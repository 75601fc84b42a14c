// A sync group's control that wakes the group's threads while another thread stops the group,
// with the interleaving forced: the control is held at the test point kWakingThreadsPoint, after
// it has read the event it sets and before it sets it, while the other thread stops the group.
// The controls take no lock against Stop; a Stop that closed the threads' events then had the
// control set an event that was gone.
#include "decoder/qeldecoder/CSyncGroup.h"

#include "decoder/common/TestPoints.h"
#include "support/TestPointGate.h"

#include "platform/media/media_tools.h"

#include <RecordingWriter.h>
#include <platform/fs_path.h>
#include <platform/media/sound.h>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <thread>

namespace {

class SyncGroupWakeDuringStop : public ::testing::Test {
protected:
    void SetUp() override {
        CMemUnitPool::Init(40, nullptr);
        plat::SetDefaultSoundSink(sink);
    }
    void TearDown() override {
        plat::SetDefaultSoundSink(nullptr);
        sink.reset();
    }

    std::shared_ptr<plat::NullSoundSink> sink = std::make_shared<plat::NullSoundSink>();
    qeltest::TempDir dir{"sync-wake-during-stop"};
};

TEST_F(SyncGroupWakeDuringStop, AControlHeldWhileTheGroupStopsWakesNothingThatIsGone) {
    recwriter::RecordingSpec spec;
    spec.file.version = recwriter::kVersion300;
    spec.file.width = 176;
    spec.file.height = 144;
    spec.seconds = 4;
    spec.audio = true;
    const auto path = dir / "voice.h264";
    recwriter::WriteRecording(path.string(), spec);
    const VideoMargins margins{0, 0, 0, 0};

    struct Row {
        const char* name;
        std::function<void(CSyncGroup&)> control;
    };
    const Row rows[] = {
        {"SetSpeed", [](CSyncGroup& g) { g.SetSpeed(1); }},
        {"Resume", [](CSyncGroup& g) { g.Resume(); }},
        {"SetPos", [](CSyncGroup& g) { g.SetPos(1); }},
        {"SetActive", [](CSyncGroup& g) { g.SetActive(1); }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        auto group = std::make_shared<CSyncGroup>();
        ASSERT_EQ(group->AddFile(plat::WideFromPath(path).c_str(), reinterpret_cast<HWND>(0x7710),
                                 &margins, nullptr),
                  1);
        ASSERT_TRUE(group->Play());
        group->SetActive(1);
        testsupport::TestPointGate gate(kWakingThreadsPoint);
        std::thread control([&] {
            gate.HoldMe();
            row.control(*group);
        });
        EXPECT_TRUE(gate.WaitHeld()) << "the control woke no thread";
        group->Stop();
        gate.Open();
        control.join();
        // The group plays again.
        ASSERT_EQ(group->AddFile(plat::WideFromPath(path).c_str(), reinterpret_cast<HWND>(0x7710),
                                 &margins, nullptr),
                  1);
        EXPECT_TRUE(group->Play());
        group->Stop();
    }
}

} // namespace
