// The export's clock: the recording's time where there is no voice to go by, and the silence that
// keeps the file's voice on the recording's time line; the frames due by that voice, and at a stop
// as many as make the video as long as it. The frames held for their moments.
#include "player/avi/FrameClock.h"
#include "player/avi/HeldFrames.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// One moment of an export: what the decoder did by `now`, and what the clock says then.
struct Step {
    const char* what;
    DWORD now;
    int32_t position; // the decoder's position seen, seconds; -1: not looked at
    uint64_t track;   // samples in the file
    bool voice;       // a voice block comes after them
    uint64_t silence; // the silence that goes in first (VoiceComes; SilenceDue without voice)
    int64_t moment;   // the recording's time then, ms
    bool gone;        // no voice to go by
};

struct Story {
    const char* name;
    bool voice; // the recording has voice
    DWORD start;
    std::vector<Step> steps;
};

TEST(FrameClock, TheRecordingsTimeAndItsSilenceWhereThereIsNoVoice) {
    const Story stories[] = {
        {"voice throughout",
         true,
         1000,
         {
             {"the frames start", 1000, 0, 0, false, 0, 0, false},
             {"a decoder slow to start: the voice sets the clock back", 1300, -1, 0, true, 0, 0,
              false},
             {"voice written ahead never moves it on", 1340, -1, 2560, true, 0, 40, false},
             {"the position's change: the recording is at its second", 2300, 1, 8800, false, 0,
              1000, false},
             {"a loaded machine holds the decoder: not past its next second, no silence", 4000, 1,
              8800, false, 0, 2000, false},
         }},
        {"a chosen channel without voice",
         true,
         0,
         {
             {"the frames start", 0, 0, 0, false, 0, 0, false},
             {"no voice yet: it may still come", 500, 0, 0, false, 0, 500, false},
             {"the decoder a second on without it: silence up to a little before it", 1010, 1, 0,
              false, 7200, 1000, true},
             {"", 1510, 1, 7200, false, 4000, 1500, true},
             {"a decoder slower than the clock: not past its next second", 3000, 1, 11200, false,
              4000, 2000, true},
         }},
        {"voice that ends before the pictures, and comes again",
         true,
         0,
         {
             {"by the voice", 1960, 1, 15680, true, 0, 1960, false},
             {"the voice stands still, the decoder at its second", 2010, 2, 16000, false, 0, 2000,
              false},
             {"it may still come", 2900, 2, 16000, false, 0, 2890, false},
             {"the decoder's next second: gone, silence from where it stopped", 3010, 3, 16000,
              false, 7200, 3000, true},
             {"it comes again: silence up to the last place of a block passed", 3400, 3, 23200,
              true, 3680, 3360, false},
             {"then by the voice again", 3600, 3, 27200, false, 0, 3560, false},
         }},
        {"a chosen channel that sends neither voice nor pictures: its position never moves",
         true,
         0,
         {
             {"the frames start", 0, 0, 0, false, 0, 0, false},
             {"the voice may still come", 1100, 0, 0, false, 0, 1100, false},
             {"the clock well past the track: silence up to a little before it", 1210, 0, 0, false,
              8880, 1210, true},
         }},
        {"a recording without voice",
         false,
         0,
         {
             {"frame 0 at once, no silence yet", 0, 0, 0, false, 0, 0, true},
             {"silence up to a little before the clock", 250, 0, 0, false, 1200, 250, true},
             {"the decoder's second sets the clock", 990, 1, 1200, false, 6000, 1000, true},
         }},
    };
    for (const Story& story : stories) {
        SCOPED_TRACE(story.name);
        CFrameClock clock(story.start, story.voice);
        for (const Step& s : story.steps) {
            SCOPED_TRACE(s.what);
            if (s.position >= 0)
                clock.SeePosition(s.position, s.track, s.now);
            const uint64_t silence =
                s.voice ? clock.VoiceComes(s.track, 320, s.now) : clock.SilenceDue(s.track, s.now);
            EXPECT_EQ(silence, s.silence) << "at " << s.now << " ms";
            EXPECT_EQ(clock.MomentMs(s.now), s.moment) << "at " << s.now << " ms";
            EXPECT_EQ(clock.VoiceGone(), s.gone) << "at " << s.now << " ms";
        }
    }
}

TEST(FrameClock, TheEndOfTheRecordingEndsTheVoice) {
    CFrameClock clock(0, true);
    clock.SeePosition(0, 0, 0);
    EXPECT_EQ(clock.VoiceComes(0, 320, 0), 0u);
    EXPECT_EQ(clock.SilenceDue(3200, 700), 0u); // the voice may still come
    clock.EndOfVoice();
    EXPECT_TRUE(clock.VoiceGone());
    EXPECT_EQ(clock.SilenceDue(3200, 700), 1600u);
}

TEST(FrameClock, FramesAreTakenAtTheirMomentsAndDueByTheTrack) {
    CFrameClock clock(0, false);
    EXPECT_EQ(clock.Reached(0), 1); // frame 0 at once
    EXPECT_EQ(clock.Reached(99), 1);
    EXPECT_EQ(clock.Reached(100), 2);
    EXPECT_EQ(clock.UntilMoment(1, 30), 70u);
    EXPECT_EQ(clock.UntilMoment(1, 100), 0u);
    EXPECT_EQ(clock.UntilMoment(5, 30), CFrameClock::kFrameMs); // at most a frame's time
    EXPECT_EQ(CFrameClock::Due(799), 0);
    EXPECT_EQ(CFrameClock::Due(800), 1);
    EXPECT_EQ(CFrameClock::Due(16000), 20);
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

TEST(FrameClock, TheRecordingsTimeIsTheVoicesOrTheDecodersFurtherOn) {
    EXPECT_EQ(CFrameClock::RecordingMs(0, 0), 0);
    EXPECT_EQ(CFrameClock::RecordingMs(8000, 0), 1000);
    EXPECT_EQ(CFrameClock::RecordingMs(4000, 1000), 1000);
    EXPECT_EQ(CFrameClock::RecordingMs(16000, 1000), 2000);
}

TEST(HeldFrames, HoldsFramesInOrderAndAtMostSixteen) {
    CHeldFrames held;
    std::vector<BYTE> mosaic(8, 0);
    EXPECT_EQ(held.NextAfter(5), 5);
    for (int frame = 5; frame < 5 + int(CHeldFrames::kMost); ++frame) {
        mosaic[0] = BYTE(frame);
        ASSERT_TRUE(held.Hold(frame, mosaic)) << frame;
    }
    mosaic[0] = 99;
    EXPECT_FALSE(held.Hold(21, mosaic)) << "beyond the most";
    EXPECT_EQ(held.NextAfter(5), 21);
    held.DropBefore(8);
    EXPECT_EQ(held.Find(7), nullptr);
    ASSERT_NE(held.Find(8), nullptr);
    EXPECT_EQ((*held.Find(8))[0], 8);
    EXPECT_EQ((*held.Find(20))[0], 20);
    EXPECT_FALSE(held.Hold(23, mosaic)) << "out of order";
    EXPECT_TRUE(held.Hold(21, mosaic));
    EXPECT_EQ((*held.Find(21))[0], 99);
    held.DropBefore(30);
    EXPECT_EQ(held.Count(), 0u);
    EXPECT_EQ(held.NextAfter(30), 30);
}

} // namespace
