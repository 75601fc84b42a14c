// Where each voice block goes in the export's voice track: at its moment, after silence where the
// voice left a gap, squeezed back where the sound runs behind its moments, and FFmpeg's resampler
// taking the samples out.
#include "player/avi/VoiceFit.h"
#include "player/avi/VoiceSqueeze.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

constexpr uint64_t kStamp = 1700000000000ull;

// One block after another, each against the track as the rules leave it.
TEST(VoiceFit, EachBlockGoesAtItsMoment) {
    struct Block {
        uint64_t stamp;   // the recorder's, ms
        int64_t at;       // the stamp on the track's time line, samples (negative: not known)
        uint64_t samples; // the block's
        uint64_t track;   // the track's end then
        CVoiceFit::Step step;
    };
    struct Case {
        const char* name;
        std::vector<Block> blocks;
    };
    const Case cases[] = {
        {"voice as long as its stamps",
         {{kStamp, 0, 320, 0, {}}, {kStamp + 40, 320, 320, 320, {}}}},
        {"a moment not known: right after", {{kStamp, -1, 320, 800, {}}}},
        {"a gap of 40 ms or more: silence up to the moment",
         {{kStamp, 0, 320, 0, {}}, {kStamp + 90, 720, 320, 320, {.silence = 400}}}},
        {"a gap shorter than 40 ms (jitter): right after",
         {{kStamp, 0, 320, 0, {}}, {kStamp + 70, 560, 320, 320, {}}}},
        {"voice that starts a second after the pictures",
         {{kStamp + 1000, 8000, 320, 0, {.silence = 8000}}}},
        {"a batch on one stamp: each block after the sound of those before it",
         {{kStamp, 0, 160, 0, {}},
          {kStamp, 0, 160, 160, {}},
          {kStamp, 0, 160, 320, {}},
          {kStamp + 60, 480, 160, 480, {}}}},
        {"less than 20 ms behind: right after",
         {{kStamp, 0, 160, 0, {}}, {kStamp + 19, 152, 160, 160 + 150, {}}}},
        {"20 ms behind: squeezed",
         {{kStamp, 0, 160, 0, {}}, {kStamp + 19, 152, 160, 152 + 160, {.squeeze = 160}}}},
        {"still behind after a squeeze: squeezed on, at most a tenth",
         {{kStamp, 0, 160, 160, {.squeeze = 160}},
          {kStamp + 19, 152, 160, 152 + 8, {.squeeze = 8}},
          {kStamp + 38, 304, 160, 304 + 700, {.squeeze = 400}},
          {kStamp + 57, 456, 160, 456, {}}}},
        {"more than 100 ms behind: the start of the block left out",
         {{kStamp, 0, 160, 0, {}},
          {kStamp + 20, 160, 160, 160 + 900, {.cut = 100, .squeeze = 400}}}},
        {"silence ends a squeeze",
         {{kStamp, 0, 160, 200, {.squeeze = 200}},
          {kStamp + 100, 800, 160, 400, {.silence = 400}},
          {kStamp + 120, 960, 160, 960 + 10, {}}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CVoiceFit fit;
        int index = 0;
        for (const Block& b : c.blocks) {
            const CVoiceFit::Step step = fit.Next(b.stamp, b.at, b.samples, b.track);
            EXPECT_EQ(step.silence, b.step.silence) << "block " << index;
            EXPECT_EQ(step.cut, b.step.cut) << "block " << index;
            EXPECT_EQ(step.squeeze, b.step.squeeze) << "block " << index;
            ++index;
        }
    }
}

std::vector<int16_t> Tone(size_t count, double hz) {
    std::vector<int16_t> pcm(count);
    for (size_t i = 0; i < count; ++i)
        pcm[i] = int16_t(8000 * std::sin(2 * M_PI * hz * double(i) / 8000));
    return pcm;
}

// Unsqueezed, the samples pass as they are; squeezed, the resampler takes out what it is asked
// to over the stretch it is given (within a tenth of it), and gives back all it holds at the end.
TEST(VoiceSqueeze, TakesOutWhatItIsAskedTo) {
    const std::vector<int16_t> tone = Tone(8000, 400);
    CVoiceSqueeze squeeze;
    std::vector<int16_t> out;
    squeeze.Put(tone.data(), 4000, out);
    EXPECT_EQ(out, std::vector<int16_t>(tone.begin(), tone.begin() + 4000));
    EXPECT_EQ(squeeze.Waiting(), 0u);

    ASSERT_TRUE(squeeze.Squeeze(200, 4000, out));
    for (size_t at = 4000; at < 8000; at += 160)
        squeeze.Put(tone.data() + at, 160, out);
    const uint64_t waiting = squeeze.Waiting();
    EXPECT_GT(waiting, 0u);
    // The resampler's filter holds a few samples of the stretch back from the squeeze.
    EXPECT_NEAR(double(out.size() + waiting), 8000 - 200, 20);
    squeeze.Drain(out);
    EXPECT_NEAR(double(out.size()), 8000 - 200, 20);
    EXPECT_EQ(squeeze.Waiting(), 0u);
    out.clear();
    squeeze.Put(tone.data(), 160, out);
    EXPECT_EQ(out, std::vector<int16_t>(tone.begin(), tone.begin() + 160)) << "as they are again";
}

} // namespace
