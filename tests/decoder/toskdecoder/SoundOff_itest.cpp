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

#include <gtest/gtest.h>

#include <cstdlib>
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

int Rounds() {
    const char* rounds = std::getenv("QEL_SOUND_OFF_ROUNDS");
    return rounds && std::atoi(rounds) > 0 ? std::atoi(rounds) : kRoundsInCi;
}

class ToskSoundOff : public ToskVersionTest {
protected:
    // Steps the clock `ms` on; the end messages taken meanwhile.
    int Run(uint64_t ms) {
        int ends = 0;
        for (uint64_t at = 0; at < ms; at += 20) {
            StepClock(time);
            ends += end.Take(kFileEnd);
        }
        return ends;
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
    // Voice bytes handed to the callback in two seconds of the clock.
    uint64_t VoiceInTwoSeconds(const CallbackLog& log) {
        const uint64_t before = log.voiceBytes;
        EXPECT_EQ(Run(2000), 0) << "the recording ended";
        return log.voiceBytes - before;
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
};

// Two seconds of voice, written at the pace of the clock: not none, and not the rest of the
// recording at once (what is written ahead of the output's start adds a few hundred bytes).
void ExpectVoiceAtItsPace(uint64_t bytes) {
    EXPECT_GE(bytes, kVoiceBytesPerSecond) << "no voice";
    EXPECT_LE(bytes, 5 * kVoiceBytesPerSecond / 2) << "voice faster than the clock";
}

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
        PlayUntilVoice(f, log);
        if (HasFatalFailure())
            return;

        // A second without voice: the position moves with the clock, no voice is handed over.
        ASSERT_TRUE(QEL_StopSound());
        const uint64_t silenced = log.voiceBytes;
        const int32_t stopped = QEL_GetPlayPos();
        EXPECT_EQ(Run(1000), 0);
        EXPECT_EQ(log.voiceBytes.load(), silenced);
        EXPECT_GE(QEL_GetPlayPos(), stopped + 1);
        EXPECT_LE(QEL_GetPlayPos(), stopped + 2);

        row.call();
        const int32_t from = QEL_GetPlayPos();
        const uint64_t voice = VoiceInTwoSeconds(log);
        std::cout << "[ figures  ] " << GetParam() << " StopSound, " << row.name << ": " << voice
                  << " voice bytes in 2 s\n";
        if (row.voice)
            ExpectVoiceAtItsPace(voice);
        else
            EXPECT_EQ(voice, 0u);
        if (row.moves)
            EXPECT_GE(QEL_GetPlayPos(), from + 1);
        else
            EXPECT_EQ(QEL_GetPlayPos(), from);
        if (row.then) {
            row.then();
            ExpectVoiceAtItsPace(VoiceInTwoSeconds(log));
        }

        // On to the end: one end message, at the recording's last second.
        int ends = 0;
        for (int i = 0; i < 1000 && ends == 0; ++i)
            ends += Run(20);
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
    const int rounds = Rounds();
    int paused = 0, silent = 0;
    uint64_t least = UINT64_MAX, most = 0;
    for (int round = 0; round < rounds; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        QEL_SetPlayPos(1);
        const uint64_t sought = log.voiceBytes;
        for (int i = 0; i < 100 && log.voiceBytes < sought + kVoiceBytesPerSecond / 4; ++i)
            StepClock(time);
        ASSERT_GE(log.voiceBytes.load(), sought + kVoiceBytesPerSecond / 4) << "no voice";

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
        const uint64_t voice = VoiceInTwoSeconds(log);
        EXPECT_LE(voice, 5 * kVoiceBytesPerSecond / 2) << "voice faster than the clock";
        if (voice < kVoiceBytesPerSecond) {
            // Only a pause that came last leaves the voice away: the position stands.
            EXPECT_EQ(QEL_GetPlayPos(), from) << voice << " voice bytes in 2 s";
            ++paused;
        }
        QEL_Resume();
        const uint64_t back = VoiceInTwoSeconds(log);
        ExpectVoiceAtItsPace(back);
        silent += back < kVoiceBytesPerSecond ? 1 : 0;
        least = std::min(least, back);
        most = std::max(most, back);
    }
    std::cout << "[ figures  ] " << GetParam() << ": " << rounds << " rounds, " << paused
              << " ended paused; after the Resume " << silent
              << " without voice, voice bytes in 2 s " << least << "-" << most << "\n";
}

INSTANTIATE_TEST_SUITE_P(Versions, ToskSoundOff, ::testing::Values(0x200u, 0x300u),
                         [](const auto& info) { return info.param == 0x300 ? "v300" : "v200"; });

} // namespace
