/*
 * Checks the voice decoder in two ways. The parameterised test lets ffmpeg encode a synthetic
 * sound and decode the raw codewords as a reference, then wraps the same codewords in voice frames
 * and compares both results sample for sample. The smaller tests use hand-made frames and tables
 * whose outcome can be worked out on paper. A state must go through HI_VOICE_DecReset before it
 * can decode, and the length argument carries the word count in and the sample count out.
 */
#include <platform/media/voice.h>

#include "platform/media/media_tools.h"

#include <gtest/gtest.h>

#include <array>
#include <ostream>

using namespace qeltest;

namespace {

// A word is 16 bits, so wordsPerFrame follows from the code width: at 3 bits per sample, 30 words
// hold 480 bits, which is 160 samples.
struct CodecCase {
    int mode;
    const char* encoder; // ffmpeg encoder
    const char* format;  // ffmpeg raw format of the codewords
    const char* demux;   // ffmpeg input options for the raw codewords
    int bitRate;
    unsigned wordsPerFrame; // 160 samples per frame
};

// GoogleTest finds this overload by argument lookup and uses it to print the parameter in failure
// messages, instead of dumping the raw bytes of the struct.
void PrintTo(const CodecCase& c, std::ostream* os) {
    *os << "mode " << c.mode;
}

// Speech-like test sound: two tones and a sweep over a noise floor, loud enough to exercise
// the whole quantizer range.
const char* kSource = "aevalsrc='0.35*sin(2*PI*300*t)+0.25*sin(2*PI*(200+900*t)*t)"
                      "+0.15*sin(2*PI*2400*t)*gt(mod(t,0.5),0.25)+0.05*(random(0)-0.5)'"
                      ":s=8000:d=2";

// Each frame is a four-byte header (zero, the frame flag, the word count, a running counter)
// followed by the codewords. Leftover bytes that do not fill a whole frame are dropped, so 90
// bytes at 20 words give two frames and lose 10 bytes.
std::vector<uint8_t> MakeFrames(const std::vector<uint8_t>& codes, unsigned words) {
    std::vector<uint8_t> frames;
    const size_t per = 2 * size_t(words);
    uint8_t counter = 0;
    for (size_t at = 0; at + per <= codes.size(); at += per) {
        frames.insert(frames.end(), {0x00, HI_VOICE_FRAME_NORMAL, uint8_t(words), counter++});
        frames.insert(frames.end(), codes.begin() + long(at), codes.begin() + long(at + per));
    }
    return frames;
}

class VoiceAgainstFfmpeg : public ::testing::TestWithParam<CodecCase> {};

TEST_P(VoiceAgainstFfmpeg, DecodesSampleExact) {
    if (!HaveTool("ffmpeg"))
        GTEST_SKIP() << "ffmpeg not installed";
    const CodecCase c = GetParam();
    TempDir dir("voice");
    bool ok = false;
    // A bit rate of 0, as in the two G.711 rows, leaves the option out.
    std::string rate = c.bitRate ? " -b:a " + std::to_string(c.bitRate) : std::string();
    RunTool(std::string("ffmpeg -v error -y -f lavfi -i \"") + kSource + "\" -ar 8000 -ac 1 -c:a " +
                c.encoder + rate + " -f " + c.format + " " + (dir / "codes.raw").string(),
            &ok);
    ASSERT_TRUE(ok);
    RunTool(std::string("ffmpeg -v error -y ") + c.demux + " -i " + (dir / "codes.raw").string() +
                " -f s16le -ac 1 " + (dir / "ref.pcm").string(),
            &ok);
    ASSERT_TRUE(ok);
    const auto codes = ReadFile(dir / "codes.raw");
    const auto reference = ReadPcm(dir / "ref.pcm");
    ASSERT_GT(codes.size(), 1000u);

    std::array<uint8_t, HI_VOICE_STATE_BYTES> state{};
    ASSERT_EQ(HI_VOICE_DecReset(state.data(), c.mode), HI_VOICE_OK);
    const auto frames = MakeFrames(codes, c.wordsPerFrame);
    const size_t frameBytes = HI_VOICE_HEADER_BYTES + 2 * c.wordsPerFrame;
    std::vector<int16_t> decoded;
    std::vector<SHORT> pcm(40964 / 2);
    // One state serves the frames in order, because the adaptive codecs carry their predictor from
    // one frame to the next; resetting it in between would break the match with ffmpeg.
    for (size_t at = 0; at < frames.size(); at += frameBytes) {
        // Goes in as the word count from the header and comes back as the number of samples, so it
        // has to be set again for each frame.
        SHORT length = frames[at + 2];
        ASSERT_EQ(HI_VOICE_DecodeFrame(state.data(), &frames[at], pcm.data(), &length), 0);
        ASSERT_EQ(length, 160);
        decoded.insert(decoded.end(), pcm.begin(), pcm.begin() + length);
    }
    // The reference may be longer, since MakeFrames drops an incomplete last frame.
    ASSERT_GE(reference.size(), decoded.size());
    ASSERT_GT(decoded.size(), 8000u);
    // The vector's size stands for no difference, which is what the final check expects.
    size_t firstDiff = decoded.size();
    for (size_t i = 0; i < decoded.size(); ++i) {
        if (decoded[i] != reference[i]) {
            firstDiff = i;
            break;
        }
    }
    // The message is only evaluated when the check fails, and then firstDiff is a valid index into
    // both vectors.
    EXPECT_EQ(firstDiff, decoded.size())
        << "first difference at sample " << firstDiff << ": ours " << decoded[firstDiff]
        << ", ffmpeg " << reference[firstDiff];
}

INSTANTIATE_TEST_SUITE_P(
    Modes, VoiceAgainstFfmpeg,
    ::testing::Values(
        CodecCase{HI_VOICE_MODE_G726_16, "g726le", "g726le",
                  "-f g726le -code_size 2 -sample_rate 8000", 16000, 20},
        CodecCase{HI_VOICE_MODE_G726_24, "g726le", "g726le",
                  "-f g726le -code_size 3 -sample_rate 8000", 24000, 30},
        CodecCase{HI_VOICE_MODE_G726_32, "g726le", "g726le",
                  "-f g726le -code_size 4 -sample_rate 8000", 32000, 40},
        CodecCase{HI_VOICE_MODE_G726_40, "g726le", "g726le",
                  "-f g726le -code_size 5 -sample_rate 8000", 40000, 50},
        CodecCase{HI_VOICE_MODE_G711A, "pcm_alaw", "alaw", "-f alaw -ar 8000 -ac 1", 0, 80},
        CodecCase{HI_VOICE_MODE_G711U, "pcm_mulaw", "mulaw", "-f mulaw -ar 8000 -ac 1", 0, 80}),
    [](const auto& info) { return "Mode" + std::to_string(info.param.mode); });

TEST(Voice, Mode4PacksFirstCodewordInLowBits) {
    // The same bytes read with the opposite bit order decode to something else: the packing
    // decides what is heard.
    std::array<uint8_t, HI_VOICE_STATE_BYTES> a{}, b{};
    HI_VOICE_DecReset(a.data(), HI_VOICE_MODE_G726_16);
    HI_VOICE_DecReset(b.data(), HI_VOICE_MODE_G726_16);
    // Codewords 1,1,1,1 then 2,2,2,2: 0b01010101 = 0x55 and 0b10101010 = 0xAA.
    const uint8_t frame[] = {0, 1, 1, 0, 0x55, 0xAA};
    SHORT pcm[8];
    // One word at 2 bits per codeword yields 16 / 2 = 8 samples, exactly the size of pcm.
    SHORT len = 1;
    ASSERT_EQ(HI_VOICE_DecodeFrame(a.data(), frame, pcm, &len), 0);
    ASSERT_EQ(len, 8);
    // Positive codewords first: the signal rises, then falls.
    EXPECT_GT(pcm[3], 0);
    EXPECT_LT(pcm[7], pcm[3]);
}

struct BadFrame {
    const char* name;
    std::vector<uint8_t> frame;
    SHORT length;
    size_t frameBytes;
    int expected;
};

// In the third row the header and length agree on 3 words, but these need 4 + 6 = 10 bytes and the
// buffer has 8, so its size decides.
TEST(Voice, RefusesBadFrames) {
    const std::vector<BadFrame> cases = {
        {"flag not normal", {0, 0x02, 1, 0, 1, 2}, 1, 6, HI_VOICE_ERR_HEADER},
        {"length differs from header", {0, 1, 2, 0, 1, 2, 3, 4}, 1, 8, HI_VOICE_ERR_HEADER},
        {"codewords past the buffer", {0, 1, 3, 0, 1, 2, 3, 4}, 3, 8, HI_VOICE_ERR_LENGTH},
        {"shorter than a header", {0, 1}, 0, 2, HI_VOICE_ERR_HEADER},
    };
    for (const auto& c : cases) {
        std::array<uint8_t, HI_VOICE_STATE_BYTES> state{};
        HI_VOICE_DecReset(state.data(), HI_VOICE_MODE_G726_16);
        const auto before = state;
        std::vector<SHORT> pcm(HI_VOICE_MAX_SAMPLES);
        SHORT length = c.length;
        EXPECT_EQ(plat::VoiceDecodeFrame(state.data(), c.frame.data(), c.frameBytes, pcm.data(),
                                         pcm.size(), &length),
                  c.expected)
            << c.name;
        EXPECT_EQ(state, before) << c.name << ": a refused frame must not move the state";
    }
}

TEST(Voice, RefusesOutputThatDoesNotFit) {
    std::array<uint8_t, HI_VOICE_STATE_BYTES> state{};
    HI_VOICE_DecReset(state.data(), HI_VOICE_MODE_G726_16);
    const uint8_t frame[] = {0, 1, 2, 0, 1, 2, 3, 4};
    SHORT pcm[16];
    // Two words hold 16 codewords of 2 bits, so room for 15 samples is one short. The second call
    // passes length again without setting it, which works only if the refusal left the 2 in place.
    SHORT length = 2;
    EXPECT_EQ(plat::VoiceDecodeFrame(state.data(), frame, sizeof frame, pcm, 15, &length),
              HI_VOICE_ERR_LENGTH);
    EXPECT_EQ(plat::VoiceDecodeFrame(state.data(), frame, sizeof frame, pcm, 16, &length),
              HI_VOICE_OK);
    EXPECT_EQ(length, 16);
}

TEST(Voice, NeedsAPreparedStateAndAKnownMode) {
    std::array<uint8_t, HI_VOICE_STATE_BYTES> state{};
    const uint8_t frame[] = {0, 1, 1, 0, 0};
    SHORT pcm[8];
    SHORT length = 1;
    // The state is still all zero here, as no reset has prepared it.
    EXPECT_EQ(HI_VOICE_DecodeFrame(state.data(), frame, pcm, &length), HI_VOICE_ERR_STATE);
    EXPECT_EQ(HI_VOICE_DecReset(state.data(), 0), HI_VOICE_ERR_ARG);
    EXPECT_EQ(HI_VOICE_DecReset(state.data(), 8), HI_VOICE_ERR_ARG);
    EXPECT_EQ(HI_VOICE_DecReset(nullptr, 4), HI_VOICE_ERR_ARG);
}

TEST(Voice, SamplesPerFrameByMode) {
    struct Row {
        int mode;
        unsigned words;
        size_t samples;
    };
    // Samples are words * 16 / bits per sample. DVI4 first gives up 4 bytes to its block header:
    // 42 words are 84 bytes, and the remaining 80 hold two 4-bit codes each, making 160.
    for (const Row& r : std::vector<Row>{{HI_VOICE_MODE_G711A, 80, 160},
                                         {HI_VOICE_MODE_G711U, 80, 160},
                                         {HI_VOICE_MODE_DVI4, 42, 160},
                                         {HI_VOICE_MODE_G726_16, 20, 160},
                                         {HI_VOICE_MODE_G726_24, 30, 160},
                                         {HI_VOICE_MODE_G726_32, 40, 160},
                                         {HI_VOICE_MODE_G726_40, 50, 160},
                                         {HI_VOICE_MODE_G726_16, 255, HI_VOICE_MAX_SAMPLES}})
        EXPECT_EQ(plat::VoiceSamplesForWords(r.mode, r.words), r.samples) << r.mode;
}

TEST(Voice, Dvi4TakesCoderStateFromTheBlockHeader) {
    std::array<uint8_t, HI_VOICE_STATE_BYTES> state{};
    HI_VOICE_DecReset(state.data(), HI_VOICE_MODE_DVI4);
    // Predicted 1000 (0x03E8), index 0, then codes 0x7 and 0xF: +step*1.875 rounded down, then
    // the same downwards with the adapted step.
    const uint8_t frame[] = {0, 1, 3, 0, 0x03, 0xE8, 0, 0, 0x7F, 0x00};
    SHORT pcm[8];
    SHORT length = 3;
    ASSERT_EQ(HI_VOICE_DecodeFrame(state.data(), frame, pcm, &length), 0);
    ASSERT_EQ(length, 4);
    // The integer divisions truncate term by term: 0 + 7 + 3 + 1 = 11, so the first sample is
    // 1011. The high nibble of 0x7F is decoded first.
    EXPECT_EQ(pcm[0], 1000 + 7 / 8 + 7 + 7 / 2 + 7 / 4);         // step 7
    // The drop is 2 + 16 + 8 + 4 = 30, giving 981.
    EXPECT_EQ(pcm[1], pcm[0] - (16 / 8 + 16 + 16 / 2 + 16 / 4)); // index 0+8 -> step 16
}

} // namespace
