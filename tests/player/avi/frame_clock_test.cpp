// The export's clock: the frames due as the recording's pictures reach their moments, and the
// silence that keeps the file's voice on the recording's time line; at a stop as many frames as
// make the video as long as the voice. How far the pictures went. The frames held for their
// moments.
#include "player/avi/FrameClock.h"
#include "player/avi/HeldFrames.h"
#include "player/avi/PictureTime.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// Where each voice block goes: right after the voice before it, or after silence up to its
// moment where the recording went on without voice for kVoiceBehindMs or more.
TEST(FrameClock, EachVoiceBlockGoesAtItsMomentOrRightAfterTheVoiceBefore) {
    struct Case {
        const char* name;
        uint64_t track; // samples in the file
        int64_t at;     // the block's moment, ms (negative: not known)
        uint64_t silence;
    };
    const Case cases[] = {
        {"the first voice with the first pictures", 0, 0, 0},
        {"contiguous voice", 3200, 400, 0},
        {"a batch stamped with one moment: right after the voice before", 4800, 400, 0},
        {"sound a little long against its stamps: right after", 8800, 1050, 0},
        {"sound short of its stamps by less than 100 ms: right after", 8000, 1090, 0},
        {"100 ms short: silence up to its moment", 8000, 1100, 800},
        {"voice that starts a second after the pictures", 0, 1000, 8000},
        {"voice after a pause from 2 s to 4 s", 16000, 4000, 16000},
        {"a moment not known: right after", 16000, -1, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CFrameClock::VoiceComes(c.track, c.at), c.silence) << c.name;
}

// Where no voice comes, the track follows the pictures with silence, a second behind them (the
// last voice before a pause may still come), and never moves for time that passed without
// pictures (a process held up, a loaded machine).
TEST(FrameClock, SilenceFollowsThePicturesWhereNoVoiceComes) {
    struct Step {
        const char* what;
        int64_t pictures; // the recording's time its pictures reached, ms
        uint64_t track;   // samples in the file
        uint64_t silence; // SilenceDue
        int64_t moment;   // the recording's time then
    };
    const Step steps[] = {
        {"the frames start", 0, 0, 0, 0},
        {"voice may still come", 900, 0, 0, 900},
        {"a second on", 1500, 0, 4000, 1500},
        {"the pictures stand still (a held process): no more silence", 1500, 4000, 0, 1500},
        {"the pictures never go back", 1200, 4000, 0, 1500},
        {"voice written ahead of the pictures: none", 2000, 12000, 0, 2000},
    };
    CFrameClock clock;
    for (const Step& s : steps) {
        SCOPED_TRACE(s.what);
        clock.SeeRecording(s.pictures);
        EXPECT_EQ(clock.SilenceDue(s.track), s.silence);
        EXPECT_EQ(clock.MomentMs(), s.moment);
    }
}

TEST(FrameClock, FramesAreDueAtTheirMoments) {
    CFrameClock clock;
    EXPECT_EQ(clock.Reached(), 1); // frame 0 at once
    clock.SeeRecording(99);
    EXPECT_EQ(clock.Reached(), 1);
    clock.SeeRecording(100);
    EXPECT_EQ(clock.Reached(), 2);
    clock.SeeRecording(7960);
    EXPECT_EQ(clock.Reached(), 80);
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

// How far the recording went by the pictures of its four panes: each pane by its own timestamps,
// never back, a break in a pane's timestamps counted as no time.
TEST(PictureTime, TheNewestPaneSaysHowFarTheRecordingWent) {
    struct Sight {
        int pane;
        uint64_t timestamp;
        int64_t ms; // the recording's time then
    };
    struct Case {
        const char* name;
        std::vector<Sight> sights;
    };
    constexpr uint64_t t0 = 1700000000000ull;
    const Case cases[] = {
        {"the panes together",
         {{0, t0, 0}, {1, t0, 0}, {0, t0 + 40, 40}, {1, t0 + 40, 40}, {1, t0 + 80, 80}}},
        {"a pane that shows later takes its place by the timestamps",
         {{0, t0, 0}, {0, t0 + 400, 400}, {3, t0 + 360, 400}, {3, t0 + 440, 440}}},
        {"a pane whose camera keeps another time starts where the recording is",
         {{0, t0, 0}, {0, t0 + 400, 400}, {2, 5000, 400}, {2, 5040, 440}, {0, t0 + 420, 440}}},
        {"a pane that goes back in time counts on from there",
         {{0, t0, 0}, {0, t0 + 1000, 1000}, {0, t0 + 200, 1000}, {0, t0 + 240, 1040}}},
        {"a voice frame's timestamp placed by the pane furthest on",
         {{0, t0, 0}, {0, t0 + 400, 400}}},
        {"a jump far ahead is a break, not time",
         {{0, t0, 0}, {0, t0 + 3600000, 0}, {0, t0 + 3600040, 40}}},
        {"a pane held up a while (a loaded machine) loses nothing",
         {{0, t0, 0}, {0, t0 + 1500, 1500}}},
        {"the time never goes back",
         {{0, t0, 0}, {0, t0 + 800, 800}, {1, t0 + 100, 800}, {1, t0 + 140, 800}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CPictureTime time;
        EXPECT_FALSE(time.Started());
        for (const Sight& s : c.sights) {
            time.See(s.pane, s.timestamp);
            EXPECT_EQ(time.Ms(), s.ms) << "pane " << s.pane << " at " << s.timestamp - t0;
        }
        EXPECT_TRUE(time.Started());
    }
}

// A voice frame's timestamp on the recording's time, by the clock of the pictures.
TEST(PictureTime, AVoiceTimestampIsPlacedByThePicturesClock) {
    constexpr uint64_t t0 = 1700000000000ull;
    CPictureTime time;
    EXPECT_EQ(time.Place(t0), -1) << "before any picture";
    time.See(0, t0);
    time.See(0, t0 + 400);
    time.See(1, 5000); // a camera of another clock
    EXPECT_EQ(time.Place(t0 + 400), 400);
    EXPECT_EQ(time.Place(t0 + 1000), 1000) << "voice ahead of the pictures";
    EXPECT_EQ(time.Place(t0 - 200), 0) << "voice before the first picture";
    EXPECT_EQ(time.Place(t0 + 3600000), -1) << "another clock";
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
    EXPECT_EQ(held.Find(21), nullptr);
    EXPECT_EQ(held.NextAfter(30), 30); // none held
}

} // namespace
