#include "decoder/common/VoiceTimeLine.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <vector>

namespace {

constexpr uint64_t kStartMs = 1'700'000'000'000ull;

// Voice frames of one recording: their timestamps step by `stepsMs` in turn, each frame's sound
// lasts `samples` samples.
struct Case {
    const char* name;
    std::vector<uint64_t> stepsMs;
    uint64_t samples;
    int frames;
    int dropped; // frames whose sound is too late for their moment; -1: some, as checked below
};

const Case kCases[] = {
    // Sound as long as the time between the frames: nothing is ever dropped.
    {"20ms", {20}, 160, 500, 0},
    {"40ms", {40}, 320, 250, 0},
    {"60ms", {60}, 480, 170, 0},
    {"80ms", {80}, 640, 125, 0},
    {"100ms", {100}, 800, 100, 0},
    {"200ms", {200}, 1600, 50, 0},
    // A recorder's clock in whole milliseconds around 40 ms steps.
    {"40ms_jitter", {41, 39, 42, 38, 40}, 320, 250, 0},
    // Sound 5% longer than its time: a frame now and then.
    {"40ms_long_5pct", {40}, 336, 250, -1},
    // 40 ms frames of 100 ms (voice at 40 kbit/s read at 16): about two in five are heard.
    {"40ms_of_100ms", {40}, 800, 250, -1},
    // Gaps between the frames: all of it.
    {"40ms_gaps", {40, 40, 300}, 320, 250, 0},
};

TEST(VoiceTimeLine, SoundKeepsToTheRecordingsTime) {
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        VoiceTimeLine line;
        uint64_t t = kStartMs;
        uint64_t end = 0; // of the sound heard, in samples from the first frame's moment
        uint64_t heard = 0;
        int dropped = 0;
        for (int i = 0; i < c.frames; ++i) {
            if (i > 0)
                t += c.stepsMs[size_t(i - 1) % c.stepsMs.size()];
            const uint64_t moment = (t - kStartMs) * 8;
            if (!line.Take(t, c.samples)) {
                ++dropped;
                // Dropped only when the sound before reaches past the bound.
                EXPECT_GT(end, moment + VoiceTimeLine::kMostBehindMs * 8) << "frame " << i;
                continue;
            }
            // A frame heard starts at most the bound after its moment.
            const uint64_t start = std::max(end, moment);
            EXPECT_LE(start, moment + VoiceTimeLine::kMostBehindMs * 8) << "frame " << i;
            EXPECT_EQ(line.StartMs(), kStartMs + start / 8) << "frame " << i;
            end = start + c.samples;
            heard += c.samples;
        }
        if (c.dropped >= 0) {
            EXPECT_EQ(dropped, c.dropped);
        } else {
            EXPECT_GT(dropped, 0);
            // What is heard ends within the bound and a frame of the recording's time.
            const uint64_t span = (t - kStartMs) * 8;
            EXPECT_GE(end, span);
            EXPECT_LE(end, span + VoiceTimeLine::kMostBehindMs * 8 + c.samples);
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
