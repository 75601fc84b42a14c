#include "decoder/common/CAudioOutput.h"
#include "decoder/common/VoiceDecoder.h"

#include "decoder/common/media/ChannelFixtures.h"

#include <platform/clock.h>
#include <platform/sync.h>

#include <gtest/gtest.h>

#include <thread>

using namespace qeltest;

namespace {

constexpr uint8_t kAudio = 0x21;

class AudioOutputTest : public ::testing::Test {
protected:
    void SetUp() override {
        CMemUnitPool::Init(40, L"");
        plat::SetDefaultSoundSink(sink);
    }
    void TearDown() override { plat::SetDefaultSoundSink(nullptr); }

    std::vector<uint8_t> Pull(DWORD bytes) {
        played += bytes;
        return sink->Pull(bytes);
    }

    std::shared_ptr<plat::ManualSoundSink> sink = std::make_shared<plat::ManualSoundSink>();
    DWORD played = 0;
};

std::vector<uint8_t> Block(size_t bytes, uint8_t value) {
    return std::vector<uint8_t>(bytes, value);
}

TEST(AudioVolume, LevelToHundredthsOfADecibel) {
    struct Row {
        int32_t level;
        LONG volume;
    };
    for (const Row& r : {Row{0, -10000}, Row{-5, -10000}, Row{1, -2490}, Row{50, -1393},
                         Row{99, -50}, Row{100, 0}, Row{250, 0}})
        EXPECT_EQ(CAudioOutput::VolumeForLevel(r.level), r.volume) << r.level;
}

TEST_F(AudioOutputTest, WriteWrapsAtTheEndOfTheRing) {
    CAudioOutput out;
    ASSERT_TRUE(out.Init());
    out.Start();
    out.Write(Block(1120, 1).data(), 1120);
    EXPECT_EQ(out.WriteCursor(), 1120u);
    auto block = Block(160, 2);
    block.resize(320, 3);
    out.Write(block.data(), 320);
    EXPECT_EQ(out.WriteCursor(), 160u);
    const auto heard = Pull(1280);
    EXPECT_EQ(std::vector<uint8_t>(heard.begin(), heard.begin() + 160), Block(160, 3));
    EXPECT_EQ(std::vector<uint8_t>(heard.begin() + 160, heard.begin() + 1120), Block(960, 1));
    EXPECT_EQ(std::vector<uint8_t>(heard.begin() + 1120, heard.end()), Block(160, 2));
}

TEST_F(AudioOutputTest, AWriterThatFellBehindSkipsAhead) {
    CAudioOutput out;
    ASSERT_TRUE(out.Init());
    out.Start();
    out.Write(Block(320, 1).data(), 320);
    Pull(640); // played past what was written
    out.Write(Block(320, 2).data(), 320);
    EXPECT_EQ(out.WriteCursor(), 960u); // written at the play position 640
    EXPECT_EQ(Pull(320), Block(320, 2));
    // Ahead across the end of the ring is not behind: the cursor keeps its place.
    out.Write(Block(640, 3).data(), 640); // 960..1280, 0..320
    out.Write(Block(320, 4).data(), 320);
    EXPECT_EQ(out.WriteCursor(), 640u);
    EXPECT_EQ(Pull(640), Block(640, 3));
    EXPECT_EQ(Pull(320), Block(320, 4));
}

TEST_F(AudioOutputTest, StopReleasesAWaitingThreadAtOnce) {
    CAudioOutput out;
    ASSERT_TRUE(out.Init());
    out.Start();
    BOOL result = FALSE;
    std::thread waiter([&] { result = out.WaitNotification(); });
    out.Stop();
    waiter.join();
    EXPECT_TRUE(result);
    EXPECT_FALSE(out.IsPlaying());
}

TEST_F(AudioOutputTest, NotificationsComeEveryQuarterOfTheRing) {
    CAudioOutput out;
    ASSERT_TRUE(out.Init());
    out.Start();
    Pull(320);
    EXPECT_TRUE(out.WaitNotification());
    Pull(320);
    EXPECT_TRUE(out.WaitNotification());
}

TEST_F(AudioOutputTest, StartTwiceRestartsNothing) {
    CAudioOutput out;
    ASSERT_TRUE(out.Init());
    out.Start();
    out.Write(Block(640, 7).data(), 640);
    Pull(320);
    out.Start();
    EXPECT_EQ(out.WriteCursor(), 640u);
    EXPECT_EQ(Pull(320), Block(320, 7)); // still playing on from 320
}

TEST_F(AudioOutputTest, StartBeforeInitDoesNotFreezeSound) {
    CAudioOutput out;
    out.Start(); // no buffer yet: nothing happens
    EXPECT_FALSE(out.IsPlaying());
    ASSERT_TRUE(out.Init());
    out.Start();
    EXPECT_TRUE(out.IsPlaying());
    Pull(320);
    EXPECT_TRUE(out.WaitNotification());
}

TEST_F(AudioOutputTest, VolumeMuteAndUnmute) {
    CAudioOutput out;
    out.SetVolume(50); // before Init: nothing
    EXPECT_EQ(out.GetVolume(), 0);
    ASSERT_TRUE(out.Init());
    out.SetVolume(50);
    EXPECT_EQ(out.GetVolume(), -1393);
    out.Mute();
    EXPECT_EQ(out.GetVolume(), -10000);
    out.Unmute();
    EXPECT_EQ(out.GetVolume(), -1393);
}

TEST_F(AudioOutputTest, VoiceFramesOfARecordingPlaySampleExactAgainstFfmpeg) {
    if (!HaveTool("ffmpeg"))
        GTEST_SKIP() << "ffmpeg not installed";
    TempDir dir("voice");
    const auto frames = recwriter::EncodeVoiceFrames(20);
    std::vector<uint8_t> codes;
    for (const auto& f : frames)
        codes.insert(codes.end(), f.begin() + 4, f.end());
    WriteFile(dir / "codes.g726", codes);
    bool ok = false;
    RunTool("ffmpeg -v error -y -f g726le -code_size 2 -sample_rate 8000 -i " +
                (dir / "codes.g726").string() + " -f s16le " + (dir / "ref.pcm").string(),
            &ok);
    ASSERT_TRUE(ok);
    const auto reference = ReadFile(dir / "ref.pcm");

    VoiceDecoderState state;
    CAudioOutput out;
    ASSERT_TRUE(out.Init());
    out.Start();
    std::vector<uint8_t> heard;
    for (const auto& f : frames) {
        CxMemUnit* unit = MakeUnit(kAudio, f);
        ASSERT_TRUE(PlayAudioUnit(state.Block, unit, &out));
        CMemUnitPool::Get()->Release(&unit);
        const auto part = Pull(640); // one 40 ms frame
        heard.insert(heard.end(), part.begin(), part.end());
    }
    ASSERT_EQ(heard.size(), reference.size());
    EXPECT_EQ(heard, reference);
}

TEST_F(AudioOutputTest, BadAudioFramesAreDroppedWithoutWriting) {
    VoiceDecoderState state;
    CAudioOutput out;
    ASSERT_TRUE(out.Init());
    out.Start();
    auto check = [&](CxMemUnit* unit, const char* what) {
        EXPECT_FALSE(PlayAudioUnit(state.Block, unit, &out)) << what;
        EXPECT_EQ(out.WriteCursor(), 0u) << what;
        CMemUnitPool::Get()->Release(&unit);
    };
    // Larger than the decoding buffer (the unit itself holds it).
    check(MakeUnit(kAudio, std::vector<uint8_t>(50000, 0)), "oversized payload");
    // Not a normal frame.
    check(MakeUnit(kAudio, {0x00, 0x02, 1, 0, 0x55, 0x55}), "bad flag");
    // Codewords claimed beyond the payload.
    check(MakeUnit(kAudio, {0x00, 0x01, 40, 0, 0x55, 0x55}), "length past the payload");
    // A header claiming more payload than the unit holds.
    CxMemUnit* liar = MakeUnit(kAudio, {0x00, 0x01, 1, 0, 0x55, 0x55});
    MediaFrameHeader h;
    liar->Read(&h, sizeof h, 0);
    h.PayloadLength = 30000;
    std::memcpy(liar->GetData(), &h, sizeof h);
    check(liar, "header longer than the unit");
    EXPECT_FALSE(PlayAudioUnit(nullptr, nullptr, &out));
}

class AudioOnNullSink : public ::testing::Test {
protected:
    void SetUp() override {
        plat::SetClock(&clock);
        plat::SetDefaultSoundSink(std::make_shared<plat::NullSoundSink>(16000));
    }
    void TearDown() override {
        plat::SetDefaultSoundSink(nullptr);
        plat::SetClock(nullptr);
    }
    plat::ManualClock clock;
};

TEST_F(AudioOnNullSink, TheClockPacesTheNotifications) {
    CAudioOutput out;
    ASSERT_TRUE(out.Init());
    out.Start();
    std::atomic<int> woken{0};
    std::thread feeder([&] {
        while (out.WaitNotification() && out.IsPlaying())
            ++woken;
    });
    for (int i = 1; i <= 3; ++i) {
        clock.AdvanceMs(20);
        ASSERT_TRUE(WaitUntil([&] { return woken.load() == i; })) << i;
    }
    out.Stop();
    feeder.join();
    EXPECT_EQ(woken.load(), 3);
}

} // namespace
