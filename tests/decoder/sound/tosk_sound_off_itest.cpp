// TOSKDecoder, through its exports, plays a recording whose voice and pictures carry marks of the
// same moments (SoundMarks.h) into a private sound server; the sound is stopped for three seconds
// (QEL_StopSound) and played again (QEL_PlaySound). Meanwhile the recording plays on in real time
// as one without voice: the position moves with the clock, the sink hears nothing and the audio
// data callback gets nothing, and the recording ends at its own end, not at once. Once the sound
// plays again, every mark is heard with its picture.
#include "decoder/toskdecoder/TOSKDecoder.h"

#include "decoder/sound/LibraryPlayback.h"
#include "decoder/sound/SoundMarks.h"
#include "decoder/toskdecoder/ToskTestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <iostream>

using namespace qeltest;
using namespace libraryplayback;
using namespace soundmarks;

namespace {

constexpr int kSeconds = 12;
constexpr UINT kFileEnd = 0x8401;
// Sound at or below this level is silence (the voice's tones have an amplitude of about 800).
constexpr int kQuiet = 300;

constexpr uintptr_t kPanes = 0x54010;

std::atomic<uint64_t> g_voiceBytes{0};

void CALLBACK OnVoice(const int16_t*, int32_t bytes, void*) {
    g_voiceBytes += uint64_t(std::max(bytes, 0));
}

class ToskSoundOff : public WithSoundServer<> {
protected:
    ToskSoundOff() : WithSoundServer("tosk-sound-off") {}
    void TearDown() override {
        QEL_Stop();
        QEL_CloseFile();
        QEL_ReleaseDecoder();
        for (int n = 0; n < 4; ++n)
            plat::RemoveVideoTarget(Pane(kPanes, n));
        WithSoundServer::TearDown();
    }
};

TEST_F(ToskSoundOff, PlaysOnInRealTimeSilentlyAndThePlayedSoundIsInStep) {
    const std::wstring wide = WriteRecording(server.Folder(), MarkedSpec(kSeconds), false)[0];

    Moments moments;
    MonitorRecorder monitor(server, "monitor.raw");
    ASSERT_TRUE(monitor.WaitStarted());
    RecordingStart recordingStart(monitor.Path(), moments);
    ShownMarks marks(Pane(kPanes, 0), moments);
    tosktest::MessageWindow end;
    const VideoMargins margins{0, 0, 0, 0};
    ASSERT_TRUE(QEL_InitDecoder(nullptr));
    ASSERT_TRUE(QEL_OpenFile(wide.c_str(), &margins, Pane(kPanes, 0), Pane(kPanes, 1),
                             Pane(kPanes, 2), Pane(kPanes, 3)));
    ASSERT_TRUE(QEL_SetAudioDataCallBack(&OnVoice, nullptr));
    ASSERT_TRUE(QEL_SetFileEndMsg(end.hwnd(), kFileEnd));
    const double played = moments.Now();
    ASSERT_TRUE(QEL_Play());
    ASSERT_TRUE(PollUntil(
        [&] {
            return LoudSpan(ReadPcm(monitor.Path()), kQuiet).Length() > 0 && QEL_GetPlayPos() >= 1;
        },
        20000))
        << "no voice";

    ASSERT_TRUE(QEL_StopSound());
    const double stopped = moments.Now();
    const uint64_t silencedBytes = g_voiceBytes;
    const int32_t stoppedAt = QEL_GetPlayPos();
    std::this_thread::sleep_for(std::chrono::seconds(3));
    const int32_t threeLater = QEL_GetPlayPos();
    const uint64_t threeLaterBytes = g_voiceBytes;
    const int endsWhileSilent = end.Take(kFileEnd);
    ASSERT_TRUE(QEL_PlaySound());
    const double resumed = moments.Now();

    int ends = 0;
    ASSERT_TRUE(PollUntil([&] { return (ends += end.Take(kFileEnd)) > 0; }, 30000))
        << "no end message";
    const double ended = moments.Now();
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    const auto shown = marks.Take();
    const double firstSampleMs = recordingStart.Stop();
    const auto pcm = monitor.Finish();

    std::cout << "[ figures  ] position " << stoppedAt << " s at StopSound, " << threeLater
              << " s three seconds later; the end " << (ended - played) / 1000 << " s after Play\n";
    // The silent seconds: the position moved with the clock, no voice was handed over, nothing
    // ended.
    EXPECT_GE(threeLater, stoppedAt + 1);
    EXPECT_LE(threeLater, stoppedAt + 4);
    EXPECT_EQ(threeLaterBytes, silencedBytes);
    EXPECT_EQ(endsWhileSilent, 0);
    // A playback never runs ahead of the clock: the whole recording took its length at least
    // (less the part of the first second before the first picture).
    EXPECT_GE(ended - played, (kSeconds - 1) * 1000.0);
    EXPECT_EQ(ends + end.Take(kFileEnd), 1);

    // The sink heard nothing from shortly after the StopSound to the PlaySound.
    const auto sample = [&](double ms) {
        return size_t(std::clamp((ms - firstSampleMs) * kRate / 1000, 0.0, double(pcm.size())));
    };
    const Span loud = LoudSpan(pcm, kQuiet, sample(stopped + 300), sample(resumed));
    EXPECT_EQ(loud.Length(), 0u) << "sound heard " << double(loud.first) * 1000 / kRate
                                 << " ms into the recording while stopped";

    // The voice came back in step: each mark shown from half a second after the PlaySound on is
    // heard within 400 ms of its picture.
    const auto heard = HeardMarks(pcm, firstSampleMs);
    int checked = 0;
    for (const double s : shown) {
        if (s < resumed + 500)
            continue;
        const double offset = MarkOffset(heard, s);
        std::cout << "[ figures  ] mark shown " << s - resumed << " ms after PlaySound, heard "
                  << offset << " ms after it\n";
        EXPECT_LT(std::abs(offset), 400.0) << "the mark shown at " << s << " ms";
        ++checked;
    }
    EXPECT_GE(checked, 2);
}

} // namespace
