// The sound stopped (QEL_StopSound) during play, through libTOSKDecoder.so's exports with the
// platform clock driven by hand: the recording plays on at its pace as one without voice, with
// nothing handed to the audio data callback, until a call that starts the sound (QEL_Resume,
// QEL_SetPlaySpeed(0), QEL_Play after QEL_Stop, QEL_PlaySound) brings the voice back at its pace;
// QEL_Pause, another speed and a seek keep it stopped. The same calls from two threads at once
// leave the player in the state of one order of them, and the voice comes back every time.
//
// QEL_SOUND_OFF_ROUNDS sets the number of rounds of the two-thread test (a long run: hundreds);
// by default a few, for CI.
#include "decoder/toskdecoder/TOSKDecoder.h"

#include "decoder/toskdecoder/ToskTestSupport.h"
#include "support/StressRuns.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <iostream>
#include <random>
#include <thread>

using namespace tosktest;

namespace {

constexpr UINT kFileEnd = 0x8401;
constexpr int kSeconds = 14;
// 8000 samples of 16 bits a second.
constexpr uint64_t kVoiceBytesPerSecond = 16000;
// Rounds of the two-thread test in CI.
constexpr int kRoundsInCi = 10;

// Voice handed to the callback while the clock went on: its bytes and the clock's milliseconds.
struct Voice {
    uint64_t bytes = 0;
    uint64_t ms = 0;
};

// Voice written at the pace of the clock, not the rest of the recording at once: what is written
// ahead of the output's start adds less than half a second. (A loaded machine makes the player
// lag behind the clock, never run ahead of it.)
void ExpectNotAheadOfTheClock(const Voice& voice) {
    EXPECT_LE(voice.bytes, (voice.ms + 500) * kVoiceBytesPerSecond / 1000)
        << "voice faster than the clock: " << voice.bytes << " bytes in " << voice.ms << " ms";
}

class ToskSoundOff : public ToskVersionTest {
protected:
    // Steps the clock until `done` holds, at most `limitMs`; the milliseconds stepped. The end
    // messages taken meanwhile are counted in `ends`.
    uint64_t RunUntil(const std::function<bool()>& done, uint64_t limitMs) {
        uint64_t ms = 0;
        for (; ms < limitMs && !done(); ms += 20) {
            StepClock(time);
            ends += end.Take(kFileEnd);
        }
        return ms;
    }
    void Run(uint64_t ms) {
        RunUntil([] { return false; }, ms);
    }
    // Steps the clock until the callback got `bytes` more voice bytes, at most `limitMs`.
    Voice RunForVoice(const CallbackLog& log, uint64_t bytes, uint64_t limitMs) {
        const uint64_t before = log.voiceBytes;
        Voice voice;
        voice.ms = RunUntil([&] { return log.voiceBytes >= before + bytes; }, limitMs);
        voice.bytes = log.voiceBytes - before;
        return voice;
    }
    // A second of voice comes within a few seconds of the clock, at its pace.
    void ExpectVoiceBack(const CallbackLog& log) {
        const Voice voice = RunForVoice(log, kVoiceBytesPerSecond, 6000);
        EXPECT_GE(voice.bytes, kVoiceBytesPerSecond) << "no voice in " << voice.ms << " ms";
        ExpectNotAheadOfTheClock(voice);
    }
    // Steps the clock until the position has moved `seconds` from `from`: true when it did
    // within a few seconds of the clock.
    bool PositionMoves(int32_t from, int32_t seconds) {
        RunUntil([&] { return QEL_GetPlayPos() >= from + seconds; }, 3000 + 1000 * seconds);
        return QEL_GetPlayPos() >= from + seconds;
    }
    // Opens and plays the recording until its voice comes.
    void PlayUntilVoice(const Fixture& f, CallbackLog& log) {
        ASSERT_TRUE(QEL_OpenFile(Wide(f.path).c_str(), nullptr, panes[0].hwnd(), panes[1].hwnd(),
                                 nullptr, nullptr));
        ASSERT_TRUE(QEL_SetAudioDataCallBack(&CallbackLog::OnVoice, &log));
        ASSERT_TRUE(QEL_SetFileEndMsg(end.hwnd(), kFileEnd));
        ASSERT_TRUE(QEL_Play());
        for (int i = 0; i < 500 && log.voiceBlocks < 10; ++i)
            StepClock(time);
        ASSERT_GE(log.voiceBlocks.load(), 10u) << "the voice did not start";
    }

    Fixture MakeVoiceFixture(const TempDir& dir) {
        FixtureSpec spec;
        spec.version = GetParam();
        spec.seconds = kSeconds;
        spec.channels = 2;
        spec.audio = true;
        spec.decode = false;
        return MakeFixture(dir / "voice.rec", spec);
    }

    MessageWindow panes[2];
    int ends = 0;
};

TEST_P(ToskSoundOff, TheCallsThatStartTheSoundBringTheVoiceBackTheOthersKeepItStopped) {
    TempDir dir("tosk-sound-off");
    const Fixture f = MakeVoiceFixture(dir);

    struct Row {
        const char* name;
        std::function<void()> call; // after StopSound
        bool voice;                 // the voice comes back
        bool moves;                 // the position moves meanwhile
        std::function<void()> then; // brings it back where it did not
    };
    const auto playSound = [] { QEL_PlaySound(); };
    const Row rows[] = {
        {"Resume", [] { QEL_Resume(); }, true, true, nullptr},
        {"SetPlaySpeed(0)", [] { QEL_SetPlaySpeed(0); }, true, true, nullptr},
        {"Stop, Play",
         [] {
             QEL_Stop();
             QEL_Play();
         },
         true, true, nullptr},
        {"PlaySound", playSound, true, true, nullptr},
        {"Pause", [] { QEL_Pause(); }, false, false, [] { QEL_Resume(); }},
        {"SetPlaySpeed(2)", [] { QEL_SetPlaySpeed(2); }, false, true, [] { QEL_SetPlaySpeed(0); }},
        {"SetPlayPos(2)", [] { QEL_SetPlayPos(2); }, false, true, playSound},
        {"SetPlaySpeed(2), SetPlaySpeed(0)",
         [] {
             QEL_SetPlaySpeed(2);
             QEL_SetPlaySpeed(0);
         },
         true, true, nullptr},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        CallbackLog log;
        ends = 0;
        PlayUntilVoice(f, log);
        if (HasFatalFailure())
            return;

        // While the sound is stopped the position moves with the clock and no voice is handed
        // over.
        ASSERT_TRUE(QEL_StopSound());
        const uint64_t silenced = log.voiceBytes;
        const int32_t stopped = QEL_GetPlayPos();
        Run(1000);
        EXPECT_TRUE(PositionMoves(stopped, 1));
        EXPECT_EQ(log.voiceBytes.load(), silenced);

        row.call();
        const int32_t from = QEL_GetPlayPos();
        const uint64_t before = log.voiceBytes;
        Run(2000);
        const Voice voice{log.voiceBytes - before, 2000};
        std::cout << "[ figures  ] " << GetParam() << " StopSound, " << row.name << ": "
                  << voice.bytes << " voice bytes in 2 s\n";
        ExpectNotAheadOfTheClock(voice);
        if (row.voice && voice.bytes < kVoiceBytesPerSecond)
            ExpectVoiceBack(log); // a machine too busy to keep up with the clock
        if (!row.voice)
            EXPECT_EQ(voice.bytes, 0u);
        if (row.moves)
            EXPECT_TRUE(PositionMoves(from, 1));
        else
            EXPECT_EQ(QEL_GetPlayPos(), from);
        if (row.then) {
            row.then();
            ExpectVoiceBack(log);
        }
        EXPECT_EQ(ends, 0) << "the recording ended early";

        // On to the end: one end message, at the recording's last second.
        RunUntil([&] { return ends > 0; }, 40000);
        Run(200);
        EXPECT_EQ(ends, 1);
        EXPECT_EQ(QEL_GetPlayPos(), kSeconds - 1);
        QEL_CloseFile();
    }
}

// One thread calls QEL_StopSound and then QEL_Resume, another QEL_Pause and then QEL_PlaySound,
// at moments a few hundred microseconds apart at random while the player's threads run. Whatever
// order the calls take, the player ends in the state of one order of them: the voice at its pace,
// or paused (when the pause came last), never an output stopped under flowing voice. Then a
// QEL_Resume brings the voice back, every time.
TEST_P(ToskSoundOff, TheVoiceComesBackAfterSoundCallsFromTwoThreads) {
    TempDir dir("tosk-sound-off-threads");
    const Fixture f = MakeVoiceFixture(dir);
    CallbackLog log;
    PlayUntilVoice(f, log);
    if (HasFatalFailure())
        return;
    std::mt19937 random(GetParam());
    const int rounds = testsupport::StressRuns("QEL_SOUND_OFF_ROUNDS", kRoundsInCi);
    int paused = 0, silent = 0;
    uint64_t slowest = 0;
    for (int round = 0; round < rounds; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        QEL_SetPlayPos(1);
        ASSERT_GE(RunForVoice(log, kVoiceBytesPerSecond / 4, 4000).bytes, kVoiceBytesPerSecond / 4)
            << "no voice";

        const auto delay = [&] { return std::chrono::microseconds(random() % 400); };
        const auto first = delay(), second = delay(), third = delay(), fourth = delay();
        std::thread one([&] {
            std::this_thread::sleep_for(first);
            QEL_StopSound();
            std::this_thread::sleep_for(third);
            QEL_Resume();
        });
        std::thread other([&] {
            std::this_thread::sleep_for(second);
            QEL_Pause();
            std::this_thread::sleep_for(fourth);
            QEL_PlaySound();
        });
        one.join();
        other.join();

        const int32_t from = QEL_GetPlayPos();
        const Voice voice = RunForVoice(log, kVoiceBytesPerSecond / 4, 3000);
        ExpectNotAheadOfTheClock(voice);
        if (voice.bytes < kVoiceBytesPerSecond / 4) {
            // Only a pause that came last keeps the voice away: the position stands.
            EXPECT_EQ(QEL_GetPlayPos(), from)
                << voice.bytes << " voice bytes in " << voice.ms << " ms";
            ++paused;
        }
        QEL_Resume();
        const Voice back = RunForVoice(log, kVoiceBytesPerSecond, 6000);
        EXPECT_GE(back.bytes, kVoiceBytesPerSecond) << "no voice in " << back.ms << " ms";
        ExpectNotAheadOfTheClock(back);
        silent += back.bytes < kVoiceBytesPerSecond ? 1 : 0;
        slowest = std::max(slowest, back.ms);
    }
    std::cout << "[ figures  ] " << GetParam() << ": " << rounds << " rounds, " << paused
              << " ended paused; after the Resume " << silent
              << " without voice, a second of voice within " << slowest
              << " ms of the clock at the latest\n";
}

INSTANTIATE_TEST_SUITE_P(Versions, ToskSoundOff, ::testing::Values(0x200u, 0x300u),
                         [](const auto& info) { return info.param == 0x300 ? "v300" : "v200"; });

} // namespace
