// The sound stopped (QEL_StopSound) during play, through libTOSKDecoder.so's exports with the
// platform clock driven by hand: the recording plays on at its pace as one without voice, with
// nothing handed to the audio data callback, whatever the user does meanwhile; QEL_PlaySound
// brings the voice back.
#include "decoder/toskdecoder/TOSKDecoder.h"

#include "decoder/toskdecoder/ToskTestSupport.h"

#include <gtest/gtest.h>

#include <functional>

using namespace tosktest;

namespace {

constexpr UINT kFileEnd = 0x8401;
constexpr int kSeconds = 10;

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

    MessageWindow panes[2];
};

TEST_P(ToskSoundOff, PlaybackGoesOnWithoutVoiceUntilPlaySound) {
    TempDir dir("tosk-sound-off");
    FixtureSpec spec;
    spec.version = GetParam();
    spec.seconds = kSeconds;
    spec.channels = 2;
    spec.audio = true;
    spec.decode = false;
    const Fixture f = MakeFixture(dir / "voice.rec", spec);

    struct Row {
        const char* name;
        std::function<void()> during; // done while the sound is stopped
        int32_t from;                 // the position it plays on from (-1: where it was)
    };
    const Row rows[] = {
        {"nothing else", [] {}, -1},
        {"a seek", [] { QEL_SetPlayPos(2); }, 2},
        {"a pause",
         [this] {
             QEL_Pause();
             Run(400);
             QEL_Resume();
         },
         -1},
        {"a speed change",
         [this] {
             QEL_SetPlaySpeed(1);
             Run(200);
             QEL_SetPlaySpeed(0);
         },
         -1},
        {"a stop and a play",
         [] {
             QEL_Stop();
             QEL_Play();
         },
         -1},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        CallbackLog log;
        ASSERT_TRUE(QEL_OpenFile(Wide(f.path).c_str(), nullptr, panes[0].hwnd(), panes[1].hwnd(),
                                 nullptr, nullptr));
        ASSERT_TRUE(QEL_SetAudioDataCallBack(&CallbackLog::OnVoice, &log));
        ASSERT_TRUE(QEL_SetFileEndMsg(end.hwnd(), kFileEnd));
        ASSERT_TRUE(QEL_Play());
        for (int i = 0; i < 500 && log.voiceBlocks < 10; ++i)
            StepClock(time);
        ASSERT_GE(log.voiceBlocks.load(), 10u) << "the voice did not start";

        ASSERT_TRUE(QEL_StopSound());
        row.during();
        const uint64_t silenced = log.voiceBytes;
        const int32_t from = row.from >= 0 ? row.from : QEL_GetPlayPos();
        // Three seconds of the clock: the position moves with it, no voice is handed over, and the
        // recording has not ended.
        EXPECT_EQ(Run(3000), 0);
        const int32_t after = QEL_GetPlayPos();
        EXPECT_GE(after, from + 2) << "from " << from;
        EXPECT_LE(after, from + 4) << "from " << from;
        EXPECT_EQ(log.voiceBytes.load(), silenced);

        // The voice comes back and paces the pictures again.
        ASSERT_TRUE(QEL_PlaySound());
        const uint32_t blocks = log.voiceBlocks;
        EXPECT_EQ(Run(2000), 0);
        const uint32_t played = log.voiceBlocks - blocks;
        // 40 ms frames: 50 in two seconds, and what is written ahead of the start.
        EXPECT_GE(played, 25u);
        EXPECT_LE(played, 60u);
        EXPECT_GE(QEL_GetPlayPos(), after + 1);

        // On to the end: one end message, at the recording's last second.
        int ends = 0;
        for (int i = 0; i < 1000 && ends == 0; ++i)
            ends += Run(20);
        EXPECT_EQ(ends, 1);
        EXPECT_EQ(QEL_GetPlayPos(), kSeconds - 1);
        QEL_CloseFile();
    }
}

INSTANTIATE_TEST_SUITE_P(Versions, ToskSoundOff, ::testing::Values(0x200u, 0x300u),
                         [](const auto& info) { return info.param == 0x300 ? "v300" : "v200"; });

} // namespace
