#include "decoder/common/CAudioOutput.h"
#include "decoder/common/VoiceDecoder.h"
#include "decoder/common/VoiceTimeLine.h"

#include "decoder/common/media/ChannelFixtures.h"

#include <platform/clock.h>
#include <platform/sync.h>

#include <gtest/gtest.h>

#include <algorithm>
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
    EXPECT_EQ(Pull(320), Block(320, 1)); // room at the start of the ring
    auto block = Block(160, 2);
    block.resize(320, 3);
    out.Write(block.data(), 320);
    EXPECT_EQ(out.WriteCursor(), 160u);
    const auto heard = Pull(1280);
    EXPECT_EQ(std::vector<uint8_t>(heard.begin(), heard.begin() + 800), Block(800, 1));
    EXPECT_EQ(std::vector<uint8_t>(heard.begin() + 800, heard.begin() + 960), Block(160, 2));
    EXPECT_EQ(std::vector<uint8_t>(heard.begin() + 960, heard.begin() + 1120), Block(160, 3));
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

// A sink with a write lead, as a sound server's, that plays only when pulled.
class LeadSink : public plat::SoundSink {
public:
    explicit LeadSink(DWORD lead = 960) : m_lead(lead) {}
    void Attach(plat::SoundBuffer* buffer) override {
        SoundSink::Attach(buffer);
        buffer->SetWriteLead(m_lead);
    }
    std::vector<uint8_t> Pull(DWORD bytes) {
        std::vector<uint8_t> out;
        RenderAll(bytes, &out);
        return out;
    }

private:
    DWORD m_lead;
};

// Blocks of 0x01, 0x02, ... of the given sizes, back to back, and what plays from the start.
std::vector<uint8_t> Blocks(std::initializer_list<std::pair<size_t, uint8_t>> parts) {
    std::vector<uint8_t> all;
    for (const auto& [bytes, value] : parts)
        all.insert(all.end(), bytes, value);
    return all;
}

TEST(AudioOutputStart, APrimedStartIsHeardFromItsFirstByte) {
    struct Row {
        const char* name;
        bool prime;
        std::vector<uint32_t> before; // blocks written before Start (values 1, 2, ...)
        std::vector<uint8_t> heard;   // the ring's first turn; 9 is the block after Start
    };
    const Row rows[] = {
        {"two frames fill the ring: the writer waits",
         true,
         {640, 640},
         Blocks({{640, 1}, {640, 2}})},
        {"one frame, less than the lead: silence first, none after",
         true,
         {640},
         Blocks({{320, 0}, {640, 1}, {320, 9}})},
        {"not primed: the write lead's silence first", false, {}, Blocks({{960, 0}, {320, 9}})},
    };
    for (const Row& r : rows) {
        auto sink = std::make_shared<LeadSink>();
        plat::ThreadSoundSinkScope scope(sink);
        CAudioOutput out;
        ASSERT_TRUE(out.Init());
        if (r.prime) {
            // Sound of an earlier start, never heard.
            out.Start();
            out.Write(Block(640, 7).data(), 640);
            out.Stop();
            out.Prime();
        }
        uint8_t value = 1;
        for (uint32_t bytes : r.before)
            out.Write(Block(bytes, value++).data(), bytes);
        out.Start();
        if (!out.AheadOfPlay())
            out.Write(Block(320, 9).data(), 320);
        EXPECT_EQ(sink->Pull(1280), r.heard) << r.name;
    }
}

TEST(AudioOutputStart, APrimedOutputWaitsForItsLead) {
    auto sink = std::make_shared<LeadSink>();
    plat::ThreadSoundSinkScope scope(sink);
    CAudioOutput out;
    ASSERT_TRUE(out.Init());
    EXPECT_TRUE(out.Primed()); // not primed: nothing to wait for
    out.Prime();
    EXPECT_FALSE(out.Primed());
    out.Write(Block(640, 1).data(), 640);
    EXPECT_FALSE(out.Primed());
    out.Write(Block(640, 2).data(), 640);
    EXPECT_FALSE(out.Primed()); // the lead, but nothing past the ring
    out.Write(Block(640, 3).data(), 640);
    EXPECT_TRUE(out.Primed());
    // The block past the ring goes in once the sink has played the ring's start.
    out.Start();
    EXPECT_EQ(sink->Pull(640), Block(640, 1));
    EXPECT_TRUE(out.AheadOfPlay()); // a whole ring ahead of the play cursor
    EXPECT_EQ(sink->Pull(320), Block(320, 2));
    EXPECT_FALSE(out.AheadOfPlay());
    out.Write(Block(320, 4).data(), 320);
    EXPECT_EQ(sink->Pull(1280), Blocks({{320, 2}, {640, 3}, {320, 4}}));
}

// Blocks longer than the ring (voice frames of 100 ms and more) are heard whole, back to back:
// what the ring has no room for waits in the output and goes in as the sink plays, while the
// writer waits for the notifications as it does for any block.
TEST(AudioOutputLongBlocks, AreHeardWholeAtTheirOwnPace) {
    struct Row {
        const char* name;
        bool prime;
        DWORD lead;
        std::vector<uint32_t> blocks; // values 1, 2, ...
    };
    const Row rows[] = {
        {"100 ms frames", false, 0, {1600, 1600, 1600}},
        {"200 ms frames behind a lead", false, 960, {3200, 3200}},
        {"a short frame between long ones", false, 960, {640, 6400, 320, 1600}},
        {"primed with 100 ms frames", true, 960, {1600, 1600, 1600}},
        {"primed with a frame longer than the priming", true, 960, {3200, 3200, 640}},
        {"primed with two frames longer than the priming", true, 960, {4000, 4000}},
        {"primed without a lead", true, 0, {3200, 3200, 3200}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        auto sink = std::make_shared<LeadSink>(r.lead);
        plat::ThreadSoundSinkScope scope(sink);
        CAudioOutput out;
        ASSERT_TRUE(out.Init());
        std::vector<uint8_t> written;
        std::vector<uint8_t> heard;
        size_t next = 0;
        auto write = [&] {
            const auto block = Block(r.blocks[next], uint8_t(next + 1));
            out.Write(block.data(), uint32_t(block.size()));
            written.insert(written.end(), block.begin(), block.end());
            ++next;
        };
        if (r.prime) {
            out.Prime();
            while (next < r.blocks.size() && !out.Primed())
                write();
        }
        out.Start();
        // The writer: the next block once at most a notification period is left to play.
        size_t pulls = 0;
        while (next < r.blocks.size() || out.AheadOfPlay()) {
            if (next < r.blocks.size() && !out.AheadOfPlay()) {
                write();
                continue;
            }
            const auto part = sink->Pull(CAudioOutput::kNotifyStep);
            heard.insert(heard.end(), part.begin(), part.end());
            ASSERT_LT(++pulls, 1000u) << "the writer waits for ever";
        }
        const auto rest = sink->Pull(2 * CAudioOutput::kBufferBytes);
        heard.insert(heard.end(), rest.begin(), rest.end());
        // The sound, from its first byte, with nothing lost, nothing twice and no gap.
        const auto first = std::find_if(heard.begin(), heard.end(), [](uint8_t b) { return b; });
        ASSERT_GE(size_t(heard.end() - first), written.size());
        EXPECT_EQ(std::vector<uint8_t>(first, first + ptrdiff_t(written.size())), written);
        EXPECT_TRUE(std::all_of(first + ptrdiff_t(written.size()), heard.end(),
                                [](uint8_t b) { return b == 0; }));
        // The writer kept pace: it never waited for more than the sound it wrote.
        EXPECT_LE(pulls * CAudioOutput::kNotifyStep, written.size() + r.lead);
    }
}

// A stop while a long block is partly in the ring lets the writer go at once, and the output
// started afresh (a seek, a new Play) plays nothing of that block.
TEST(AudioOutputLongBlocks, AStopLetsTheWriterGoAndAFreshStartDropsTheRest) {
    auto sink = std::make_shared<LeadSink>(0);
    plat::ThreadSoundSinkScope scope(sink);
    CAudioOutput out;
    ASSERT_TRUE(out.Init());
    out.Start();
    out.Write(Block(3200, 1).data(), 3200);
    EXPECT_EQ(sink->Pull(640), Block(640, 1));
    EXPECT_TRUE(out.AheadOfPlay());
    out.Stop();
    EXPECT_FALSE(out.AheadOfPlay());
    out.Prime();
    out.Write(Block(640, 2).data(), 640);
    out.Start();
    const auto heard = sink->Pull(2 * CAudioOutput::kBufferBytes);
    EXPECT_EQ(std::vector<uint8_t>(heard.begin(), heard.begin() + 640), Block(640, 2));
    EXPECT_EQ(std::count(heard.begin(), heard.end(), uint8_t(1)), 0);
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
        ASSERT_EQ(PlayAudioUnit(state.Block, unit, &out), VoicePlay::kPlayed);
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
        EXPECT_EQ(PlayAudioUnit(state.Block, unit, &out), VoicePlay::kRefused) << what;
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
    EXPECT_EQ(PlayAudioUnit(nullptr, nullptr, &out), VoicePlay::kRefused);
}

void AppendPcm(const BYTE* pcm, uint32_t bytes, void* user) {
    auto* heard = static_cast<std::vector<uint8_t>*>(user);
    heard->insert(heard->end(), pcm, pcm + bytes);
}

// 40 ms frames of voice at 40 kbit/s decode to 100 ms each: with a time line the frames too late
// for their moment are decoded (the state follows the voice) but neither written nor handed to
// the callback; the frames played sound as they do when every frame is played.
TEST_F(AudioOutputTest, LateVoiceFramesAreDecodedButNotPlayed) {
    const auto frames = recwriter::EncodeVoiceFrames(25, 320, 440.0, 40);
    // Each frame's sound when every frame is played.
    std::vector<std::vector<uint8_t>> whole;
    {
        VoiceDecoderState state;
        for (size_t i = 0; i < frames.size(); ++i) {
            CxMemUnit* unit = MakeUnit(kAudio, frames[i], 0, uint32_t(40 * i));
            std::vector<uint8_t> pcm;
            ASSERT_EQ(PlayAudioUnit(state.Block, unit, nullptr, &AppendPcm, &pcm),
                      VoicePlay::kPlayed);
            ASSERT_EQ(pcm.size(), 1600u);
            whole.push_back(pcm);
            CMemUnitPool::Get()->Release(&unit);
        }
    }
    VoiceDecoderState state;
    VoiceTimeLine line;
    CAudioOutput out;
    ASSERT_TRUE(out.Init());
    out.Start();
    size_t late = 0;
    for (size_t i = 0; i < frames.size(); ++i) {
        CxMemUnit* unit = MakeUnit(kAudio, frames[i], 0, uint32_t(40 * i));
        const uint64_t written = out.WrittenBytes();
        std::vector<uint8_t> pcm;
        const VoicePlay fate = PlayAudioUnit(state.Block, unit, &out, &AppendPcm, &pcm, &line);
        CMemUnitPool::Get()->Release(&unit);
        if (fate == VoicePlay::kLate) {
            ++late;
            EXPECT_TRUE(pcm.empty()) << "frame " << i;
            EXPECT_EQ(out.WrittenBytes(), written) << "frame " << i;
            continue;
        }
        ASSERT_EQ(fate, VoicePlay::kPlayed) << "frame " << i;
        EXPECT_EQ(pcm, whole[i]) << "frame " << i;
        EXPECT_EQ(out.WrittenBytes(), written + 1600) << "frame " << i;
    }
    // About the frames' time of sound: two in five.
    EXPECT_GE(late, 14u);
    EXPECT_LE(late, 16u);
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
