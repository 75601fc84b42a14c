// A control that wakes the player's threads while another thread closes the file, with the
// interleaving forced: the control is held at the test point kWakingThreadsPoint, after it has
// read the event it sets and before it sets it, while the other thread closes the file. The
// controls take no lock against Close; a Close that closed the threads' events then had the
// control set an event that was gone (a crash under a stress of random controls from two threads).
#include "decoder/toskdecoder/CMultiChannelPlayer.h"

#include "decoder/common/TestPoints.h"
#include "decoder/toskdecoder/ToskTestSupport.h"
#include "support/TestPointGate.h"

#include <gtest/gtest.h>

#include <functional>
#include <thread>

using namespace tosktest;
using tosk::CMultiChannelPlayer;

namespace {

HWND Pane(uintptr_t n) {
    return reinterpret_cast<HWND>(0x7600 + n * 16);
}

class ToskWakeDuringClose : public ::testing::Test {
protected:
    void SetUp() override { CMemUnitPool::Init(40, nullptr); }
    void TearDown() override { plat::SetTestPointHandler(nullptr); }

    ManualTime time;
    TempDir dir{"tosk-wake-during-close"};
};

TEST_F(ToskWakeDuringClose, AControlHeldWhileTheFileClosesWakesNothingThatIsGone) {
    FixtureSpec spec;
    spec.seconds = 4;
    spec.channels = 2;
    spec.audio = true;
    spec.decode = false;
    const Fixture f = MakeFixture(dir / "voice.rec", spec);

    using Control = std::function<void(CMultiChannelPlayer&)>;
    struct Row {
        const char* name;
        Control control;
    };
    const Row rows[] = {
        {"SetSpeed", [](CMultiChannelPlayer& p) { p.SetSpeed(1); }},
        {"Resume", [](CMultiChannelPlayer& p) { p.Resume(); }},
        {"StopSound", [](CMultiChannelPlayer& p) { p.StopSound(); }},
        {"PlaySound", [](CMultiChannelPlayer& p) { p.PlaySound(); }},
        {"SetActivePort", [](CMultiChannelPlayer& p) { p.SetActivePort(2); }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        CMultiChannelPlayer player;
        ASSERT_TRUE(player.Open(Wide(f.path).c_str(), nullptr, Pane(0), Pane(1), nullptr, nullptr));
        ASSERT_TRUE(player.Play());
        testsupport::TestPointGate gate(kWakingThreadsPoint);
        std::thread control([&] {
            gate.HoldMe();
            row.control(player);
        });
        const bool held = gate.WaitHeld();
        EXPECT_TRUE(held) << "the control woke no thread";
        player.Close();
        gate.Open();
        control.join();
        // The player opens and plays again.
        ASSERT_TRUE(player.Open(Wide(f.path).c_str(), nullptr, Pane(0), Pane(1), nullptr, nullptr));
        EXPECT_TRUE(player.Play());
        player.Close();
    }
}

} // namespace
