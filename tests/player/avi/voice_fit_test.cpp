// Where each voice block goes in the export's voice track: at its moment, after silence where the
// voice left a gap, squeezed back where the sound runs behind its moments, stretched where it runs
// short of them, and FFmpeg's resampler taking the samples out or putting them in.
#include "player/avi/VoiceFit.h"
#include "player/avi/VoiceSqueeze.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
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
        {"a gap shorter than 40 ms (jitter): right after, no silence",
         {{kStamp, 0, 320, 0, {}}, {kStamp + 70, 560, 320, 320, {.stretch = 240}}}},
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
        {"still behind after a squeeze: squeezed on, at most an eighth",
         {{kStamp, 0, 160, 160, {.squeeze = 160}},
          {kStamp + 19, 152, 160, 152 + 8, {.squeeze = 8}},
          {kStamp + 38, 304, 160, 304 + 700, {.squeeze = 500}},
          {kStamp + 57, 456, 160, 456, {}}}},
        {"more than 100 ms behind: the start of the block left out",
         {{kStamp, 0, 160, 0, {}},
          {kStamp + 20, 160, 160, 160 + 900, {.cut = 100, .squeeze = 500}}}},
        {"silence ends a squeeze",
         {{kStamp, 0, 160, 200, {.squeeze = 200}},
          {kStamp + 100, 800, 160, 400, {.silence = 400}},
          {kStamp + 120, 960, 160, 960 + 10, {}}}},
        {"less than 20 ms short: right after",
         {{kStamp, 0, 160, 0, {}}, {kStamp + 39, 312, 160, 160, {}}}},
        {"20 ms short: stretched, no silence",
         {{kStamp, 0, 160, 0, {}}, {kStamp + 40, 320, 160, 160, {.stretch = 160}}}},
        {"still short after a stretch: stretched on",
         {{kStamp, 0, 160, 0, {}},
          {kStamp + 40, 320, 160, 160, {.stretch = 160}},
          {kStamp + 61, 488, 160, 480, {.stretch = 8}},
          {kStamp + 100, 800, 160, 481, {.stretch = 319}},
          {kStamp + 139, 1112, 160, 800, {.stretch = 312}},
          {kStamp + 160, 1280, 160, 1280, {}}}},
        {"sound 5% short of its stamps, less than 20 ms short yet: right after",
         {{kStamp, 0, 160, 0, {}},
          {kStamp + 21, 168, 160, 160, {}},
          {kStamp + 42, 336, 160, 320, {}}}},
        {"sound 5% short of its stamps, 25 ms short: stretched, never silence",
         {{kStamp + 420, 3360, 160, 3360 - 200, {.stretch = 200}},
          {kStamp + 441, 3528, 160, 3528 - 200, {.stretch = 200}}}},
        {"a stretch ends once the track is at the moments",
         {{kStamp, 0, 160, 0, {}},
          {kStamp + 40, 320, 160, 160, {.stretch = 160}},
          {kStamp + 60, 480, 160, 480 + 5, {}},
          {kStamp + 80, 640, 160, 640 - 8, {}}}},
        {"short after a squeeze: stretched",
         {{kStamp, 0, 160, 200, {.squeeze = 200}}, {kStamp + 50, 400, 160, 200, {.stretch = 200}}}},
        {"a real gap still gets its silence, and ends a stretch",
         {{kStamp, 0, 160, 0, {}},
          {kStamp + 40, 320, 160, 160, {.stretch = 160}},
          {kStamp + 100, 800, 160, 480, {.silence = 320}},
          {kStamp + 120, 960, 160, 960 - 8, {}}}},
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
            EXPECT_EQ(step.stretch, b.step.stretch) << "block " << index;
            ++index;
        }
    }
}

// Blocks of 20 ms whose stamps lie `stepMs` apart (jittered by up to `jitterMs`), each on a track
// that is at its moment: the drift of their sound against their stamps, once a quarter of a second
// of it is measured, is taken out (or put in) of every stretch of the sound, in full once a
// second is measured, whatever the track's distance; a silence (a pause in the voice) keeps it.
TEST(VoiceFit, TheDriftIsTakenOutOrPutInOnceMeasured) {
    struct Case {
        const char* name;
        double stepMs;
        int jitterMs;
        int64_t put; // per kSqueezeOverSamples once a second is measured (negative: taken out)
    };
    const Case cases[] = {
        {"stamps 22 ms apart (sound 9% short)", 22, 0, 4000 * 16 / 176},
        {"stamps 18 ms apart (sound 11% long)", 18, 0, -4000 * 16 / 144 - 1},
        {"stamps 20 ms apart, jittered by 10 ms", 20, 10, 0},
        {"stamps 17 ms apart (sound 18% long): at most an eighth", 17, 0, -CVoiceFit::kMostSqueeze},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CVoiceFit fit;
        auto put = [](const CVoiceFit::Step& step) { return step.stretch - step.squeeze; };
        int k = 0;
        int64_t pauseMs = 0; // the pauses before the block
        // The next block, on a track `shortMs` short of its moment.
        auto next = [&](int64_t shortMs = 0) {
            const int64_t jitter = c.jitterMs ? k * 7919 % (2 * c.jitterMs + 1) - c.jitterMs : 0;
            const int64_t ms = int64_t(c.stepMs * k) + jitter + pauseMs;
            const int64_t at = ms * CVoiceFit::kSamplesPerMs;
            ++k;
            return fit.Next(kStamp + uint64_t(ms), at, 160,
                            uint64_t(at - shortMs * CVoiceFit::kSamplesPerMs));
        };
        for (; c.stepMs * k < 240;)
            EXPECT_EQ(put(next()), 0) << "block " << k << ": not measured yet";
        for (; c.stepMs * k < 1100;)
            next();
        EXPECT_NEAR(double(put(next())), double(c.put), 2);
        EXPECT_NEAR(double(fit.DriftSamples()), double(c.put), 2);
        // A pause of 200 ms: silence up to the next block's moment, then the drift as before.
        pauseMs = 200;
        EXPECT_EQ(next(200).silence, 200u * CVoiceFit::kSamplesPerMs);
        EXPECT_NEAR(double(put(next())), double(c.put), 2);
    }
}

// 32 s of 20 ms blocks whose stamps run `scale` times their sound (a pause of `pauseMs` at 16 s;
// stamps jittered by up to `jitterMs`), each fitted to a track that grows by its silence and its
// sound as the resampler leaves it: no silence inside the voice but the pause's, and every block
// near its moment, for a recorder's clock up to a tenth slow or fast (and a little beyond).
TEST(VoiceFit, SoundOffItsStampsKeepsToThemWithoutHoles) {
    struct Case {
        const char* name;
        double scale;
        int64_t pauseMs;
        uint64_t pauseSilence; // the pause's samples
        int jitterMs = 0;
    };
    const Case cases[] = {
        {"stamps 21 ms apart (sound 5% short)", 1.05, 0, 0},
        {"stamps 20.4 ms apart (sound 2% short)", 1.02, 0, 0},
        {"stamps 21.5 ms apart (sound 7% short)", 1.075, 0, 0},
        {"stamps 21.6 ms apart (sound 8% short)", 1.08, 0, 0},
        {"stamps 22 ms apart (sound 9% short)", 1.10, 0, 0},
        {"stamps 21 ms apart and a pause of 200 ms", 1.05, 200, 1600},
        {"stamps 22 ms apart and a pause of 200 ms", 1.10, 200, 1600},
        {"stamps 19.6 ms apart (sound 2% long)", 0.98, 0, 0},
        {"stamps 19 ms apart (sound 5% long)", 0.95, 0, 0},
        {"stamps 18.4 ms apart (sound 8% long)", 0.92, 0, 0},
        {"stamps 18 ms apart (sound 11% long)", 0.90, 0, 0},
        {"stamps 18 ms apart and a pause of 200 ms", 0.90, 200, 1600},
        {"stamps 20 ms apart, jittered by 10 ms", 1.0, 0, 0, 10},
        {"stamps 22 ms apart, jittered by 10 ms", 1.10, 0, 0, 10},
        {"stamps 18 ms apart, jittered by 10 ms", 0.90, 0, 0, 10},
    };
    constexpr int64_t kBlock = 160;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CVoiceFit fit;
        double track = 0;
        uint64_t silence = 0;
        uint64_t cut = 0;
        int64_t farthest = 0;
        int64_t settled = 0; // after the first 8 s
        int64_t mostPut = 0; // the most put in or taken out
        for (int64_t k = 0; k < 1600; ++k) {
            const int64_t jitter = c.jitterMs ? k * 7919 % (2 * c.jitterMs + 1) - c.jitterMs : 0;
            const int64_t stampMs = std::max<int64_t>(
                int64_t(double(k * 20) * c.scale) + (k >= 800 ? c.pauseMs : 0) + jitter, 0);
            const int64_t ms = int64_t(double(k * 20) * c.scale) + (k >= 800 ? c.pauseMs : 0);
            const int64_t at = stampMs * CVoiceFit::kSamplesPerMs;
            const CVoiceFit::Step step =
                fit.Next(kStamp + uint64_t(stampMs), at, kBlock, uint64_t(track));
            if (k > 0)
                silence += step.silence;
            cut += step.cut;
            track += double(step.silence);
            // Measured against the block's own moment, not its jittered stamp.
            const int64_t off = std::abs(int64_t(track) - ms * CVoiceFit::kSamplesPerMs);
            farthest = std::max(farthest, off);
            if (k >= 400)
                settled = std::max(settled, off);
            // The resampler puts in or takes out its share of what passes: `put` samples more
            // for every kSqueezeOverSamples that come out.
            const double put = double(step.stretch - step.squeeze);
            mostPut = std::max(mostPut, std::abs(int64_t(put)));
            track += double(kBlock - int64_t(step.cut)) /
                     (1 - put / double(CVoiceFit::kSqueezeOverSamples));
        }
        // A pause is filled up to its moment, from where the track was.
        EXPECT_GE(silence + CVoiceFit::kLateMs * CVoiceFit::kSamplesPerMs, c.pauseSilence);
        EXPECT_LT(silence, c.pauseSilence + CVoiceFit::kGapMs * CVoiceFit::kSamplesPerMs);
        EXPECT_EQ(cut, 0u) << "the voice whole";
        EXPECT_LT(farthest, (c.jitterMs + CVoiceFit::kGapMs) * CVoiceFit::kSamplesPerMs);
        // Without jitter, the pitch changes by little more than the drift asks (a 400 Hz tone by
        // 6 Hz more).
        if (c.jitterMs == 0 && fit.DriftSamples() != 0)
            EXPECT_LE(mostPut, std::abs(fit.DriftSamples()) + CVoiceFit::kSqueezeOverSamples / 64);
        // Once the drift is measured, only the jitter moves the track off the moments.
        EXPECT_LT(settled, (c.jitterMs + 5) * CVoiceFit::kSamplesPerMs);
        std::printf("%s: the farthest %.1f ms from its moment, %.1f ms after 8 s\n", c.name,
                    double(farthest) / CVoiceFit::kSamplesPerMs,
                    double(settled) / CVoiceFit::kSamplesPerMs);
    }
}

std::vector<int16_t> Tone(size_t count, double hz) {
    std::vector<int16_t> pcm(count);
    for (size_t i = 0; i < count; ++i)
        pcm[i] = int16_t(8000 * std::sin(2 * M_PI * hz * double(i) / 8000));
    return pcm;
}

// Unsqueezed, the samples pass as they are; squeezed or stretched, the resampler takes out or
// puts in what it is asked to over the stretch it is given (within a tenth of it), and gives back
// all it holds at the end.
TEST(VoiceSqueeze, TakesOutOrPutsInWhatItIsAskedTo) {
    const std::vector<int16_t> tone = Tone(8000, 400);
    struct Case {
        const char* name;
        int64_t samples; // negative: taken out
    };
    for (const Case c : {Case{"squeezed", -200}, Case{"stretched", 200}}) {
        SCOPED_TRACE(c.name);
        CVoiceSqueeze squeeze;
        std::vector<int16_t> out;
        squeeze.Put(tone.data(), 4000, out);
        EXPECT_EQ(out, std::vector<int16_t>(tone.begin(), tone.begin() + 4000));
        EXPECT_EQ(squeeze.Waiting(), 0u);

        if (c.samples < 0)
            ASSERT_TRUE(squeeze.Squeeze(-c.samples, 4000, out));
        else
            ASSERT_TRUE(squeeze.Stretch(c.samples, 4000, out));
        for (size_t at = 4000; at < 8000; at += 160)
            squeeze.Put(tone.data() + at, 160, out);
        const uint64_t waiting = squeeze.Waiting();
        EXPECT_GT(waiting, 0u);
        // The resampler's filter holds a few samples of the stretch back from the change.
        EXPECT_NEAR(double(out.size() + waiting), double(8000 + c.samples), 20);
        squeeze.Drain(out);
        EXPECT_NEAR(double(out.size()), double(8000 + c.samples), 20);
        EXPECT_EQ(squeeze.Waiting(), 0u);
        out.clear();
        squeeze.Put(tone.data(), 160, out);
        EXPECT_EQ(out, std::vector<int16_t>(tone.begin(), tone.begin() + 160))
            << "as they are again";
    }
}

} // namespace
