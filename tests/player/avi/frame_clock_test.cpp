// The export's clock: the frames due as the recording's pictures reach their moments, and the
// silence that keeps the file's voice on the recording's time line; at a stop as many frames as
// make the video as long as the voice. How far the pictures went.
#include "player/avi/FrameClock.h"
#include "player/avi/PictureTime.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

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

// A picture copied out of a pane is placed on the pane's own time, also when another reader saw a
// later picture of the pane first.
TEST(PictureTime, ACopiedPictureTakesItsPanesTime) {
    constexpr uint64_t t0 = 1700000000000ull;
    struct Case {
        const char* name;
        uint64_t copied; // the timestamp of the picture copied
        int64_t ms;
    };
    const Case cases[] = {
        {"the pane's last picture", t0 + 400, 400},
        {"one the pane showed before its last", t0 + 320, 320},
        {"a newer one: seen", t0 + 480, 480},
        {"one before the pane's first: at its start", t0 - 100, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CPictureTime time;
        time.See(0, t0);
        time.See(0, t0 + 400);
        EXPECT_EQ(time.MomentOf(0, c.copied), c.ms);
    }
}

// The frames wait for every chosen channel's pictures, but never more than a while for a channel
// whose pictures lag or stopped; channels that never showed do not hold them.
TEST(PictureTime, TheFramesFollowTheSlowestChosenChannel) {
    constexpr uint64_t t0 = 1700000000000ull;
    CPictureTime time;
    EXPECT_EQ(time.ReachedByAll(0xF, 300), 0) << "before any picture";
    time.See(0, t0);
    time.See(1, t0);
    time.See(0, t0 + 400);
    time.See(1, t0 + 360);
    EXPECT_EQ(time.ReachedByAll(0x3, 300), 360);
    EXPECT_EQ(time.ReachedByAll(0x1, 300), 400) << "channel 2 not chosen";
    EXPECT_EQ(time.ReachedByAll(0x9, 300), 400) << "channel 4 showed nothing";
    time.See(0, t0 + 1000);
    EXPECT_EQ(time.ReachedByAll(0x3, 300), 700) << "channel 2 stopped: 300 ms behind at most";
}

} // namespace
