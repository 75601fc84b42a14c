// A recording opened through libTOSKDecoder.so's exports with some or all of the four windows
// NULL, as a caller that wants only the sound or the GPS track does: the channels without a window
// show nothing, but the recording plays as a whole, its voice to the audio data callback, its GPS
// records to the GPS callback, the position moving, and the end message at its end.
#include "decoder/toskdecoder/TOSKDecoder.h"

#include "decoder/toskdecoder/ToskTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace tosktest;

namespace {

constexpr UINT kFileEnd = 0x8401;
constexpr int kSeconds = 3;

class ToskWindowless : public ToskVersionTest {
protected:
    MessageWindow panes[4];
};

TEST_P(ToskWindowless, VoiceGpsAndPositionComeWithoutWindows) {
    TempDir dir("tosk-windowless");
    FixtureSpec spec;
    spec.version = GetParam();
    spec.seconds = kSeconds;
    spec.channels = 4;
    spec.audio = true;
    spec.gps = true;
    spec.decode = false;
    const Fixture f = MakeFixture(dir / "track.rec", spec);

    // Which of the four windows are given.
    const bool rows[][4] = {
        {false, false, false, false},
        {false, true, true, true}, // the first channel, whose voice plays, has none
        {true, false, true, false},
        {false, false, false, true},
    };
    for (const auto& given : rows) {
        SCOPED_TRACE(::testing::Message() << "windows given " << int(given[0]) << int(given[1])
                                          << int(given[2]) << int(given[3]));
        HWND windows[4];
        for (int n = 0; n < 4; ++n) {
            windows[n] = given[n] ? panes[n].hwnd() : nullptr;
            plat::RemoveVideoTarget(panes[n].hwnd());
        }
        CallbackLog log;
        ASSERT_TRUE(QEL_OpenFile(Wide(f.path).c_str(), nullptr, windows[0], windows[1], windows[2],
                                 windows[3]));
        ASSERT_TRUE(QEL_SetAudioDataCallBack(&CallbackLog::OnVoice, &log));
        ASSERT_TRUE(QEL_SetGPSDataCallBack(&CallbackLog::OnGps, &log));
        ASSERT_TRUE(QEL_SetFileEndMsg(end.hwnd(), kFileEnd));
        ASSERT_TRUE(QEL_Play());
        int ends = 0;
        int32_t position = 0;
        for (int i = 0; i < 2000 && ends == 0; ++i) {
            StepClock(time);
            ends += end.Take(kFileEnd);
            position = std::max(position, QEL_GetPlayPos());
        }
        EXPECT_EQ(ends, 1);
        EXPECT_EQ(position, kSeconds - 1);
        // 40 ms voice frames: 75 in three seconds; a few may fall to the start's wait.
        EXPECT_GE(log.voiceBlocks.load(), 60u);
        // One GPS record a second, each reported (a second apart).
        EXPECT_GE(log.gpsRecords.load(), 2u);
        QEL_CloseFile();
        for (int n = 0; n < 4; ++n) {
            SCOPED_TRACE("window " + std::to_string(n + 1));
            EXPECT_EQ(Presents(panes[n].hwnd()) > 0, given[n]);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Versions, ToskWindowless, ::testing::Values(0x200u, 0x300u),
                         [](const auto& info) { return info.param == 0x300 ? "v300" : "v200"; });

} // namespace
