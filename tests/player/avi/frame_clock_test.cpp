// When the export's frames are due: by the voice written where there is voice, by the clock where
// there is none, and at a stop as many as make the video as long as the voice.
#include "player/avi/FrameClock.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

struct Step {
    const char* what;
    uint64_t voice;   // samples written
    int64_t position; // the decoder's position, ms
    int written;      // frames written
    DWORD now;
    int due;
};

struct Story {
    const char* name;
    bool voice; // the recording has voice
    DWORD start;
    std::vector<Step> steps;
};

TEST(FrameClock, FramesAreDueByTheVoiceAndByTheClockOnlyWithoutIt) {
    const Story stories[] = {
        {"a recording with voice",
         true,
         1000,
         {
             {"no voice yet: nothing due", 0, 0, 0, 1000, 0},
             {"however long the decoder takes to start", 0, 0, 0, 1900, 0},
             {"the first voice written ahead", 1280, 0, 1, 1010, 1},
             {"a frame per 800 samples, whatever the clock", 1600, 0, 1, 1500, 2},
             {"a loaded machine: the voice stands still, so do the frames", 1600, 0, 2, 6000, 2},
             {"the voice ran ahead of this thread: caught up", 8000, 1000, 2, 6010, 10},
         }},
        {"a recording without voice",
         false,
         0,
         {
             {"frame 0 at once", 0, 0, 0, 0, 1},
             {"frame 1 after 100 ms", 0, 0, 1, 99, 1},
             {"", 0, 0, 1, 100, 2},
             {"the decoder's position does not time the frames", 0, 1000, 2, 950, 10},
             {"a stalled machine: not caught up beyond ten frames", 0, 0, 10, 5000, 11},
             {"the clock goes on from there", 0, 0, 11, 5100, 12},
         }},
        {"voice that ends before the pictures",
         true,
         0,
         {
             {"by the voice", 16000, 2000, 19, 2000, 20},
             {"the voice stands still, the decoder only a little ahead", 16000, 3000, 20, 3000, 20},
             {"the decoder 2 s past the voice: the clock takes over", 16000, 4000, 20, 4000, 21},
             {"", 16000, 4000, 21, 4100, 22},
             {"the voice again: the frames wait for it", 16800, 4000, 22, 4200, 21},
             {"", 17600, 4000, 22, 4240, 22},
             {"", 18400, 4000, 22, 4280, 23},
         }},
        {"voice the recording says it has but never comes",
         true,
         0,
         {
             {"nothing due before the voice", 0, 0, 0, 0, 0},
             {"", 0, 1000, 0, 1000, 0},
             {"the decoder 2 s on without it: the clock", 0, 2000, 0, 2000, 1},
             {"", 0, 2000, 1, 2100, 2},
         }},
    };
    for (const Story& story : stories) {
        SCOPED_TRACE(story.name);
        CFrameClock clock(story.start, story.voice);
        for (const Step& s : story.steps) {
            SCOPED_TRACE(s.what);
            EXPECT_EQ(clock.Due(s.voice, s.position, s.written, s.now), s.due)
                << "at " << s.now << " ms";
        }
    }
}

TEST(FrameClock, AStopEndsTheVideoWithTheVoice) {
    struct Case {
        uint64_t voice;
        int written;
        int frames;
    } cases[] = {
        {0, 0, 0},    {0, 5, 5},    {1, 0, 1},       {800, 0, 1},     {801, 0, 2},
        {1600, 1, 2}, {1600, 3, 3}, {12000, 14, 15}, {24000, 30, 30}, {24001, 30, 31},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CFrameClock::ToEndWith(c.voice, c.written), c.frames)
            << c.voice << " samples, " << c.written << " frames written";
}

TEST(FrameClock, TheWaitIsForTheNextFrameOfTheClock) {
    CFrameClock clock(0, false);
    ASSERT_EQ(clock.Due(0, 0, 1, 30), 1);
    EXPECT_TRUE(clock.ByClock());
    EXPECT_EQ(clock.UntilNext(1, 30), 70u);
    EXPECT_EQ(clock.UntilNext(1, 100), 0u);
    EXPECT_EQ(clock.UntilNext(3, 30), CFrameClock::kFrameMs); // at most a frame's time
    CFrameClock voice(0, true);
    ASSERT_EQ(voice.Due(800, 0, 1, 40), 1);
    EXPECT_FALSE(voice.ByClock());
    EXPECT_EQ(voice.UntilNext(1, 40), CFrameClock::kFrameMs); // the voice says when
}

TEST(FrameClock, TheRecordingsTimeIsTheVoicesOrTheDecodersFurtherOn) {
    EXPECT_EQ(CFrameClock::RecordingMs(0, 0), 0);
    EXPECT_EQ(CFrameClock::RecordingMs(8000, 0), 1000);
    EXPECT_EQ(CFrameClock::RecordingMs(4000, 1000), 1000);
    EXPECT_EQ(CFrameClock::RecordingMs(16000, 1000), 2000);
}

} // namespace
