#include "decoder/common/VoiceTimeLine.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <vector>

namespace {

constexpr uint64_t kStartMs = 1'700'000'000'000ull;

// Voice frames of one recording: their timestamps step by `stepsMs` in turn (a step of 0: the
// frame shares the timestamp of the one before, as in a batch), each frame's sound lasts
// `samples` samples.
struct Case {
    const char* name;
    std::vector<uint64_t> stepsMs;
    uint64_t samples;
    int frames;
    bool whole; // every frame is heard; else the sound is longer than its time: some are dropped
};

// `batch` frames of `ms` sharing one timestamp, the next batch `batch` x `ms` later.
std::vector<uint64_t> Batches(int batch, uint64_t ms) {
    std::vector<uint64_t> steps(size_t(batch), 0);
    steps.back() = uint64_t(batch) * ms;
    return steps;
}

const Case kCases[] = {
    // Sound as long as the time between the frames.
    {"20ms", {20}, 160, 500, true},
    {"40ms", {40}, 320, 250, true},
    {"60ms", {60}, 480, 170, true},
    {"80ms", {80}, 640, 125, true},
    {"100ms", {100}, 800, 100, true},
    {"200ms", {200}, 1600, 50, true},
    // A recorder's clock in whole milliseconds around 40 ms steps, and 20 ms frames stamped
    // within 10 ms of their moments (two may share a timestamp).
    {"40ms_jitter", {41, 39, 42, 38, 40}, 320, 250, true},
    {"20ms_jitter_10ms", {30, 10, 40, 0, 20, 25, 15}, 160, 700, true},
    // Frames stamped in batches: 5, 10 and 50 frames of 20 ms share one timestamp.
    {"batches_of_5", Batches(5, 20), 160, 500, true},
    {"batches_of_10", Batches(10, 20), 160, 500, true},
    {"batches_of_50", Batches(50, 20), 160, 500, true},
    // A sample clock 2% and 5% fast against the timestamps (the sound longer than its time),
    // and 3% over an hour; 2% and 5% slow (shorter).
    {"40ms_long_2pct", {40}, 326, 250, true},
    {"40ms_long_5pct", {40}, 336, 250, true},
    {"40ms_long_3pct_hour", {40}, 330, 90'000, true},
    {"40ms_short_2pct", {40}, 314, 250, true},
    {"40ms_short_5pct", {40}, 304, 250, true},
    // Gaps between the frames.
    {"40ms_gaps", {40, 40, 300}, 320, 250, true},
    // 40 ms frames of 100 ms (voice at 40 kbit/s read at 16), of 60 ms (24 kbit/s): about two in
    // five, and two in three, are heard; also when stamped in batches.
    {"40ms_of_100ms", {40}, 800, 250, false},
    {"40ms_of_60ms", {40}, 480, 250, false},
    {"batches_of_10_40ms_of_100ms", Batches(10, 40), 800, 250, false},
};

TEST(VoiceTimeLine, SoundKeepsToTheRecordingsTime) {
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        VoiceTimeLine line;
        uint64_t t = kStartMs;
        uint64_t end = 0;   // of the sound heard, in samples from the first frame's moment
        uint64_t heard = 0; // voice and the silence between
        uint64_t voice = 0;
        uint64_t batch = 0; // the sound of the frames before this one with its timestamp
        int dropped = 0;
        for (int i = 0; i < c.frames; ++i) {
            const uint64_t step = i > 0 ? c.stepsMs[size_t(i - 1) % c.stepsMs.size()] : 0;
            t += step;
            batch = i > 0 && step == 0 ? batch + c.samples : 0;
            // The frame's moment: its timestamp, after the frames before it in a batch.
            const uint64_t moment = (t - kStartMs) * 8 + (i > 0 && step == 0 ? batch : 0);
            if (!line.Take(t, c.samples)) {
                ++dropped;
                continue;
            }
            // The pictures due with the frame's sound are those of its moment.
            EXPECT_EQ(line.MomentMs(), kStartMs + moment / 8) << "frame " << i;
            // The silence up to its moment is played before it, so that the pictures go on
            // through it at their pace.
            const uint64_t gap = i > 0 && moment > end ? moment - end : 0;
            EXPECT_EQ(line.GapSamples(), gap) << "frame " << i;
            end = std::max(end, moment) + c.samples;
            heard += c.samples + gap;
            voice += c.samples;
        }
        const uint64_t span = (t - kStartMs) * 8;
        // The recording's time: up to the moment the frame after the last would have.
        uint64_t length = 0;
        for (int i = 0; i < c.frames; ++i)
            length += c.stepsMs[size_t(i) % c.stepsMs.size()] * 8;
        if (c.whole) {
            EXPECT_EQ(dropped, 0);
            EXPECT_EQ(voice, c.samples * uint64_t(c.frames));
        } else {
            EXPECT_GT(dropped, 0);
            // What is heard keeps the recording's pace: it ends within the bound and a frame of
            // the recording's time, without gaps.
            EXPECT_GE(end, span);
            // (A batch's frames spread over their sound: the last batch's may all be heard.)
            const uint64_t batch = 1 + uint64_t(std::count(c.stepsMs.begin(), c.stepsMs.end(), 0));
            EXPECT_LE(end, length + VoiceTimeLine::kMostBehindMs * 8 + batch * c.samples);
            EXPECT_EQ(heard, end) << "the sound heard has no gaps";
        }
    }
}

TEST(VoiceTimeLine, StartsAfreshAtARestartAndAtABreakInTheTimestamps) {
    struct Start {
        const char* name;
        bool restart;     // Restart before the frame
        uint64_t frameMs; // the frame's timestamp after 40 ms frames of 100 ms up to 400 ms
    };
    const Start kStarts[] = {
        {"restart_same_time", true, 440},         {"restart_seek_back", true, 0},
        {"restart_seek_ahead", true, 60'000},     {"timestamps_step_back", false, 100},
        {"timestamps_jump_ahead", false, 60'000},
    };
    for (const Start& s : kStarts) {
        SCOPED_TRACE(s.name);
        VoiceTimeLine line;
        for (uint64_t t = 0; t <= 400; t += 40)
            line.Take(kStartMs + t, 800);
        if (s.restart)
            line.Restart();
        // The frame is heard, and so is one 50 ms after it: the line runs from its moment.
        EXPECT_TRUE(line.Take(kStartMs + s.frameMs, 800));
        EXPECT_TRUE(line.Take(kStartMs + s.frameMs + 50, 800));
        EXPECT_FALSE(line.Take(kStartMs + s.frameMs + 90, 800));
    }
}

} // namespace
