// The player's sound controls called from two threads at once, with the interleaving forced: a
// control that silences the sound (StopSound, Pause) is held at the moment it has marked its
// state but not yet stopped the output, while another thread starts the sound again. The second
// control is called after the first began, so the voice must come back, at its pace: a second
// control that slipped in between once left the output stopped with the voice still flowing, so
// nothing was heard while the audio thread wrote the rest of the recording at once.
#include "decoder/toskdecoder/CMultiChannelPlayer.h"

#include "decoder/common/TestPoints.h"
#include "decoder/toskdecoder/ToskTestSupport.h"

#include <platform/test_point.h>

#include <gtest/gtest.h>

#include <functional>
#include <string_view>
#include <thread>

using namespace tosktest;
using tosk::CMultiChannelPlayer;

namespace {

HWND Pane(uintptr_t n) {
    return reinterpret_cast<HWND>(0x7500 + n * 16);
}

// 8000 samples of 16 bits a second.
constexpr uint64_t kVoiceBytesPerSecond = 16000;

class ToskSoundControlRace : public ::testing::Test {
protected:
    void SetUp() override { CMemUnitPool::Init(40, nullptr); }
    void TearDown() override { plat::SetTestPointHandler(nullptr); }

    // Steps the clock until `done` holds, at most `limitMs`; the milliseconds stepped.
    uint64_t RunUntil(const std::function<bool()>& done, uint64_t limitMs) {
        uint64_t ms = 0;
        for (; ms < limitMs && !done(); ms += 20)
            StepClock(time);
        return ms;
    }

    ManualTime time;
    TempDir dir{"tosk-sound-race"};
};

TEST_F(ToskSoundControlRace, TheSoundComesBackAtItsPaceWhenStartedWhileBeingSilenced) {
    FixtureSpec spec;
    spec.seconds = 10;
    spec.channels = 2;
    spec.audio = true;
    spec.decode = false;
    const Fixture f = MakeFixture(dir / "voice.rec", spec);

    using Control = std::function<void(CMultiChannelPlayer&)>;
    struct Row {
        const char* name;
        std::string_view at; // the test point where the first control is held
        Control first;
        Control second; // called on another thread meanwhile
    };
    const Control stopSound = [](CMultiChannelPlayer& p) { p.StopSound(); };
    const Control pause = [](CMultiChannelPlayer& p) { p.Pause(); };
    const Row rows[] = {
        {"StopSound, PlaySound", kSoundMarkedOffPoint, stopSound,
         [](CMultiChannelPlayer& p) { p.PlaySound(); }},
        {"StopSound, Resume", kSoundMarkedOffPoint, stopSound,
         [](CMultiChannelPlayer& p) { p.Resume(); }},
        {"StopSound, SetSpeed(0)", kSoundMarkedOffPoint, stopSound,
         [](CMultiChannelPlayer& p) { p.SetSpeed(0); }},
        {"Pause, Resume", kPauseMarkedPoint, pause, [](CMultiChannelPlayer& p) { p.Resume(); }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        CMultiChannelPlayer player;
        CallbackLog log;
        ASSERT_TRUE(player.Open(Wide(f.path).c_str(), nullptr, Pane(0), Pane(1), nullptr, nullptr));
        player.SetAudioDataCallBack(&CallbackLog::OnVoice, &log);
        ASSERT_TRUE(player.Play());
        for (int i = 0; i < 500 && log.voiceBlocks < 10; ++i)
            StepClock(time);
        ASSERT_GE(log.voiceBlocks.load(), 10u) << "the voice did not start";

        std::thread second;
        std::atomic<bool> secondDone{false};
        plat::SetTestPointHandler([&](std::string_view point) {
            if (point != row.at || second.joinable())
                return;
            second = std::thread([&] {
                row.second(player);
                secondDone = true;
            });
            // The second control runs now, as far as it can before the first goes on; nothing
            // should make it wait for long.
            WaitUntil([&] { return secondDone.load(); }, 200);
        });
        row.first(player);
        ASSERT_TRUE(second.joinable()) << "the test point was not reached";
        second.join();
        plat::SetTestPointHandler(nullptr);

        // A second of voice within a few seconds of the clock, at its pace: what is written
        // ahead of the output's start adds less than half a second, where the rest of the
        // recording at once is many. (A loaded machine makes the player lag behind the clock,
        // never run ahead of it.)
        const uint64_t before = log.voiceBytes;
        const int32_t from = player.GetPos();
        const uint64_t ms =
            RunUntil([&] { return log.voiceBytes >= before + kVoiceBytesPerSecond; }, 6000);
        const uint64_t voice = log.voiceBytes - before;
        std::cout << "[ figures  ] " << row.name << ": " << voice << " voice bytes in " << ms
                  << " ms of the clock\n";
        EXPECT_GE(voice, kVoiceBytesPerSecond) << "no voice";
        EXPECT_LE(voice, (ms + 500) * kVoiceBytesPerSecond / 1000) << "faster than the clock";
        // The position counts the pictures read, which run ahead of the sound by what is written
        // ahead of the output's start (the same half second), in whole seconds.
        EXPECT_LE(player.GetPos(), from + int32_t((ms + 500) / 1000) + 1)
            << "faster than the clock";
        player.Close();
    }
}

} // namespace
