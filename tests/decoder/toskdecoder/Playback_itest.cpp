// The player through libTOSKDecoder.so's exports, on four-channel recordings of versions 0x200 and
// 0x300, with the platform clock driven by hand.
#include "decoder/toskdecoder/TOSKDecoder.h"

#include "decoder/toskdecoder/ToskTestSupport.h"

#include <gtest/gtest.h>

#include <memory>
#include <mutex>

using namespace tosktest;

namespace {

// Plays generated four-channel recordings through the exports and checks which picture each of
// four windows shows. A typical test fetches a shared fixture, opens it on the four panes, starts
// play, steps the manual clock and waits until the panes have reached a given number of presents,
// then compares pictures with those the fixture holds. Sound tests collect the blocks handed to
// the audio callback, and end-of-file tests count messages posted to a further window. The clock
// moves only when a test advances it, so frame numbers can be stated exactly. The suite runs once
// for each of two recording versions; the last test stands outside it and needs neither ffmpeg nor
// a recording.
constexpr UINT kFileEnd = 0x8401;
// 352 x 288 pixels at three bytes each, 304128 bytes: the exact size of one copied picture.
constexpr int32_t kCopyBytes = 352 * 288 * 3;

struct Fixtures {
    std::unique_ptr<TempDir> dir;
    std::map<std::string, Fixture> made;
};

Fixtures& Shared() {
    // Built on first use and kept until the program ends, so the directory outlives the tests that
    // read from it.
    static Fixtures f;
    return f;
}

// One fixture per name for the whole program (encoding and decoding take a while).
const Fixture& Get(const std::string& name, const FixtureSpec& spec) {
    Fixtures& f = Shared();
    if (!f.dir)
        f.dir = std::make_unique<TempDir>("tosk-play");
    // The name alone is the key. A spec passed under a name already made is ignored, so recordings
    // that differ need names that differ.
    auto it = f.made.find(name);
    if (it == f.made.end())
        it = f.made.emplace(name, MakeFixture(*f.dir / (name + ".rec"), spec)).first;
    // References into a std::map stay valid when more fixtures are added, so a test may keep this
    // one.
    return it->second;
}

FixtureSpec Spec(uint32_t version, bool audio = false) {
    FixtureSpec s;
    s.version = version;
    s.audio = audio;
    // The channels get different sound whenever there is any, so that a test can tell which one is
    // playing.
    s.distinctVoice = audio;
    return s;
}

std::string Name(uint32_t version, const std::string& what) {
    return (version == 0x300 ? "v300_" : "v200_") + what;
}

// Blocks arrive through the callback while the test thread counts them, so each access takes the
// lock. Copy hands out a snapshot that can be examined without it.
struct AudioLog {
    std::mutex lock;
    std::vector<std::vector<int16_t>> blocks;
    size_t Count() {
        std::lock_guard g(lock);
        return blocks.size();
    }
    std::vector<std::vector<int16_t>> Copy() {
        std::lock_guard g(lock);
        return blocks;
    }
    static void CALLBACK OnAudio(const int16_t* pcm, int32_t bytes, void* user) {
        auto* self = static_cast<AudioLog*>(user);
        std::lock_guard g(self->lock);
        // The length comes in bytes and a sample has two, hence the division. The samples are
        // copied because the log keeps them beyond the call.
        self->blocks.emplace_back(pcm, pcm + bytes / 2);
    }
};

class ToskPlayback : public ::testing::TestWithParam<uint32_t> {
protected:
    void SetUp() override {
        if (!qeltest::HaveTool("ffmpeg"))
            GTEST_SKIP() << "ffmpeg not installed";
        // The manual clock is in place before the decoder is initialised and is removed after its
        // release, so the decoder runs on it from start to end.
        time = std::make_unique<ManualTime>();
        ASSERT_TRUE(QEL_InitDecoder(nullptr));
    }
    void TearDown() override {
        // gtest calls TearDown after a skipped SetUp too, so these two calls also run when no
        // decoder was initialised.
        QEL_CloseFile();
        QEL_ReleaseDecoder();
        time.reset();
    }

    bool Open(const Fixture& f) {
        const VideoMargins margins{2, 15, 2, 2};
        // The panes are passed in channel order: panes[c - 1] shows channel c, which
        // ExpectPictures relies on.
        return QEL_OpenFile(Wide(f.path).c_str(), &margins, panes[0].hwnd(), panes[1].hwnd(),
                            panes[2].hwnd(), panes[3].hwnd());
    }
    bool WaitPresents(uint64_t n) {
        // Counts run on from the start of the test, and each pane must stand at exactly n. A pane
        // that has gone past n fails the wait just as one that lags behind does.
        return WaitUntil([&] {
            for (auto& p : panes)
                if (Presents(p.hwnd()) != n)
                    return false;
            return true;
        });
    }
    uint64_t Presents0() { return Presents(panes[0].hwnd()); }
    // One step of the clock once the pacer waits on it (the decoding threads wait on their
    // events; the steps wait for the pictures instead).
    void Tick(uint64_t ms = 40) { time->AdvanceParkedMs(ms, 1); }
    // Every pane shows picture `index` of its channel, and the copy-out gives the same.
    void ExpectPictures(const Fixture& f, size_t index) {
        for (int c = 1; c <= 4; ++c) {
            SCOPED_TRACE("channel " + std::to_string(c) + ", picture " + std::to_string(index));
            EXPECT_TRUE(TargetPicture(panes[c - 1].hwnd()) == f.Picture(c, index));
            std::vector<uint8_t> copy(kCopyBytes);
            // Length goes in as the buffer's capacity and comes back as the number of bytes
            // written, so it is set again for every channel.
            int32_t length = kCopyBytes;
            // Copy-out ports are 64 plus the channel number: 65 to 68 for channels 1 to 4.
            ASSERT_TRUE(QEL_CopyFrameData(64 + c, copy.data(), &length));
            EXPECT_EQ(length, kCopyBytes);
            EXPECT_TRUE(copy == f.Picture(c, index));
        }
    }

    std::unique_ptr<ManualTime> time;
    MessageWindow panes[4];
    MessageWindow endWindow;
};

TEST_P(ToskPlayback, PicturesReachTheFourTargetsInStep) {
    const Fixture& f = Get(Name(GetParam(), "video"), Spec(GetParam()));
    ASSERT_TRUE(Open(f));
    MediaFileInfoEx info{};
    ASSERT_TRUE(QEL_GetFileInfo(&info));
    EXPECT_EQ(info.ChannelCount, 4u);
    EXPECT_EQ(info.VideoFound, 1);
    EXPECT_EQ(info.Duration, 2u);
    ASSERT_TRUE(QEL_Play());
    // The first picture appears on Play without a tick, so present k shows index k - 1 after k - 1
    // ticks.
    for (size_t k = 1; k <= 6; ++k) {
        if (k > 1)
            Tick(); // one tick of 25 frames per second
        ASSERT_TRUE(WaitPresents(k)) << "tick " << k;
        ExpectPictures(f, k - 1);
    }
}

TEST_P(ToskPlayback, SpeedLevelsChangeFramesPerTick) {
    const Fixture& f = Get(Name(GetParam(), "video"), Spec(GetParam()));
    ASSERT_TRUE(Open(f));
    ASSERT_TRUE(QEL_Play());
    ASSERT_TRUE(WaitPresents(1));
    // Level 2: interval 10 ms, four frames per 40 ms tick, three of them only decoded.
    QEL_SetPlaySpeed(2);
    EXPECT_EQ(QEL_GetPlaySpeed(), 2);
    Tick();
    ASSERT_TRUE(WaitPresents(2));
    // Index 0 was on screen and four frames were consumed, which leads to index 4. Indexes 1 to 3
    // were never presented, so the count rose by just one.
    ExpectPictures(f, 4);
    // Level -1: the tick under way ends as it was set, then one frame per 80 ms.
    QEL_SetPlaySpeed(-1);
    Tick();
    ASSERT_TRUE(WaitPresents(3));
    ExpectPictures(f, 5);
    Tick();
    Settle();
    // Half of the 80 ms interval has passed, so no new picture is due. The next tick completes it
    // and brings index 6.
    EXPECT_EQ(Presents0(), 3u);
    Tick();
    ASSERT_TRUE(WaitPresents(4));
    ExpectPictures(f, 6);
}

TEST_P(ToskPlayback, PauseHoldsThePicturesAndResumeGoesOn) {
    const Fixture& f = Get(Name(GetParam(), "video"), Spec(GetParam()));
    ASSERT_TRUE(Open(f));
    ASSERT_TRUE(QEL_Play());
    ASSERT_TRUE(WaitPresents(1));
    ASSERT_TRUE(QEL_Pause());
    for (int i = 0; i < 3; ++i)
        Tick();
    Settle();
    EXPECT_EQ(Presents0(), 1u);
    // The refresh does not count as a present: after Resume and one tick the panes are expected at
    // 2.
    QEL_RefreshPlay(1);
    ASSERT_TRUE(QEL_Resume());
    Tick();
    ASSERT_TRUE(WaitPresents(2));
    // Index 1 follows index 0 directly; the three ticks spent in the pause are not made up for.
    ExpectPictures(f, 1);
}

TEST_P(ToskPlayback, SeekShowsThePictureOfTheSecondWhilePaused) {
    const Fixture& f = Get(Name(GetParam(), "video"), Spec(GetParam()));
    ASSERT_TRUE(Open(f));
    ASSERT_TRUE(QEL_Play());
    ASSERT_TRUE(WaitPresents(1));
    ASSERT_TRUE(QEL_Pause());
    ASSERT_TRUE(QEL_SetPlayPos(1));
    // No tick comes before this wait: the seek itself presents a picture although play is paused.
    // Second 1 at 25 frames per second is index 25.
    ASSERT_TRUE(WaitPresents(2));
    ExpectPictures(f, 25);
    EXPECT_EQ(QEL_GetPlayPos(), 1);
    ASSERT_TRUE(QEL_Resume());
    Tick();
    ASSERT_TRUE(WaitPresents(3));
    ExpectPictures(f, 26);
}

TEST_P(ToskPlayback, StopKeepsTheFileAndPlayStartsAgain) {
    const Fixture& f = Get(Name(GetParam(), "video"), Spec(GetParam()));
    ASSERT_TRUE(Open(f));
    ASSERT_TRUE(QEL_Play());
    ASSERT_TRUE(WaitPresents(1));
    ASSERT_TRUE(QEL_Stop());
    ASSERT_TRUE(QEL_Stop()); // nothing the second time
    // AdvanceMs and not Tick, because Tick first waits for a thread parked on the clock.
    for (int i = 0; i < 5; ++i)
        time->AdvanceMs(40); // no pacer any more
    Settle();
    EXPECT_EQ(Presents0(), 1u);
    ASSERT_TRUE(QEL_Play());
    ASSERT_TRUE(WaitPresents(2));
    // Play after Stop goes on with the next picture, index 1, and shows it without a tick. It does
    // not return to the start of the file.
    ExpectPictures(f, 1);
}

TEST_P(ToskPlayback, StopAndCloseAfterOpenWithoutPlayReturn) {
    const Fixture& f = Get(Name(GetParam(), "video"), Spec(GetParam()));
    ASSERT_TRUE(Open(f));
    EXPECT_TRUE(QEL_Stop());
    QEL_CloseFile();
    ASSERT_TRUE(Open(f));
    QEL_CloseFile();
    ASSERT_TRUE(Open(f));
    ASSERT_TRUE(Open(f)); // a second open closes the first
    // The release comes while a file is still open. TearDown then closes and releases once more,
    // which has to return as well.
    EXPECT_TRUE(QEL_ReleaseDecoder());
}

TEST_P(ToskPlayback, EndOfFileIsPostedOnce) {
    const Fixture& f = Get(Name(GetParam(), "video"), Spec(GetParam()));
    ASSERT_TRUE(Open(f));
    ASSERT_TRUE(QEL_SetFileEndMsg(endWindow.hwnd(), kFileEnd));
    QEL_SetPlaySpeed(4); // 20 frames per tick: 50 frames end on the third tick
    ASSERT_TRUE(QEL_Play());
    // Messages are added up over the polls, so one taken in any of them is kept, and two would
    // fail the check for exactly one.
    int posted = 0;
    for (int i = 0; i < 20 && posted == 0; ++i) {
        Tick();
        WaitUntil([&] { return (posted += endWindow.Take(kFileEnd)) > 0; }, 50);
    }
    ASSERT_EQ(posted, 1);
    // Changing the speed after the end must not start the playback again or post a second message.
    QEL_SetPlaySpeed(0);
    QEL_SetPlaySpeed(1);
    for (int i = 0; i < 10; ++i)
        time->AdvanceMs(40); // the pacer has ended
    Settle();
    EXPECT_EQ(endWindow.Take(kFileEnd), 0);
    // Two ticks showed a picture; the third ran into the end, and its last picture is the
    // recording's last.
    ASSERT_TRUE(WaitPresents(3));
    // 20 + 20 + 10 frames make up the 50, so the third group stops at index 49.
    ExpectPictures(f, 49);
}

TEST_P(ToskPlayback, SoundFollowsTheActivePort) {
    const Fixture& f = Get(Name(GetParam(), "audio"), Spec(GetParam(), true));
    ASSERT_TRUE(Open(f));
    AudioLog log;
    ASSERT_TRUE(QEL_SetAudioDataCallBack(&AudioLog::OnAudio, &log));
    QEL_SetActivePort(2);
    QEL_SetActivePort(5); // ignored
    ASSERT_TRUE(QEL_Play());
    // Steps the clock until enough blocks have arrived, giving up after 400 steps, which is 8 s of
    // clock time.
    auto collect = [&](size_t count) {
        for (int i = 0; i < 400 && log.Count() < count; ++i) {
            time->AdvanceMs(20); // one notification of the sound buffer
            WaitUntil([&] { return log.Count() >= count; }, 20);
        }
        return log.Count() >= count;
    };
    ASSERT_TRUE(collect(8));
    // Channel 2's sound, frame by frame, and nothing of the others.
    const auto expected = DecodeVoice(f.Voice(2));
    const auto played = log.Copy();
    for (size_t i = 0; i < 8; ++i)
        EXPECT_TRUE(played[i] == expected[i]) << "block " << i;
    // Pictures went on with the sound.
    EXPECT_GT(Presents0(), 0u);

    QEL_SetActivePort(4);
    ASSERT_TRUE(collect(played.size() + 14));
    const auto later = log.Copy();
    // Of at least 14 blocks that came after the snapshot, the last four are checked, which leaves
    // room for channel 2 sound already on its way at the switch. A tone crosses zero twice a
    // period: 1600 x 2 x 0.04 = 128. The tolerance of 16 keeps channel 2's 64 well out of range.
    for (size_t i = later.size() - 4; i < later.size(); ++i) {
        // Channel 4's tone is 1600 Hz: 128 sign changes in 40 ms (channel 2's: 64).
        EXPECT_NEAR(ZeroCrossings(later[i]), 128, 16) << "block " << i;
    }
}

TEST_P(ToskPlayback, StopAfterStopSoundReturns) {
    const Fixture& f = Get(Name(GetParam(), "audio"), Spec(GetParam(), true));
    ASSERT_TRUE(Open(f));
    AudioLog log;
    ASSERT_TRUE(QEL_SetAudioDataCallBack(&AudioLog::OnAudio, &log));
    ASSERT_TRUE(QEL_Play());
    for (int i = 0; i < 100 && log.Count() < 3; ++i) {
        time->AdvanceMs(20);
        WaitUntil([&] { return log.Count() >= 3; }, 20);
    }
    ASSERT_GE(log.Count(), 3u);
    ASSERT_TRUE(QEL_StopSound());
    time->AdvanceMs(20);
    Settle();
    // That the call returns is the point here: the sound that had been running was stopped before
    // it.
    EXPECT_TRUE(QEL_Stop());
    ASSERT_TRUE(QEL_PlaySound());
    EXPECT_TRUE(QEL_Play());
    QEL_CloseFile();
}

TEST_P(ToskPlayback, SoundDrivenEndIsPostedOnce) {
    const Fixture& f = Get(Name(GetParam(), "audio"), Spec(GetParam(), true));
    ASSERT_TRUE(Open(f));
    ASSERT_TRUE(QEL_SetFileEndMsg(endWindow.hwnd(), kFileEnd));
    ASSERT_TRUE(QEL_SetVolume(50));
    // The getter answers on a different scale from the setter: 50 reads back as -1393.
    EXPECT_EQ(QEL_GetVolume(), -1393);
    ASSERT_TRUE(QEL_Play());
    int posted = 0;
    // The sound moves this recording forward, so the clock goes in 20 ms steps, up to 2000 of
    // them, and the loop stops at the first message.
    for (int i = 0; i < 2000 && posted == 0; ++i) {
        time->AdvanceMs(20);
        WaitUntil([&] { return (posted += endWindow.Take(kFileEnd)) > 0; }, 5);
    }
    ASSERT_EQ(posted, 1);
    QEL_SetPlaySpeed(2);
    for (int i = 0; i < 10; ++i)
        time->AdvanceMs(40);
    Settle();
    EXPECT_EQ(endWindow.Take(kFileEnd), 0);
}

TEST_P(ToskPlayback, CopyFrameDataRefusesWhatItCannotDeliver) {
    const Fixture& f = Get(Name(GetParam(), "video"), Spec(GetParam()));
    std::vector<uint8_t> buffer(kCopyBytes);
    int32_t length = kCopyBytes;
    EXPECT_FALSE(QEL_CopyFrameData(65, buffer.data(), &length)); // nothing open
    ASSERT_TRUE(Open(f));
    // An open file is not enough; a picture can be copied once play has shown one.
    EXPECT_FALSE(QEL_CopyFrameData(65, buffer.data(), &length)); // nothing decoded yet
    ASSERT_TRUE(QEL_Play());
    ASSERT_TRUE(WaitPresents(1));
    struct Row {
        int32_t port;
        int32_t capacity;
        bool buffer;
        BOOL result;
    } rows[] = {
        {65, kCopyBytes, true, TRUE},   {68, kCopyBytes, true, TRUE},
        {64, kCopyBytes, true, FALSE},  {69, kCopyBytes, true, FALSE},
        {1, kCopyBytes, true, FALSE},   {65, kCopyBytes - 1, true, FALSE},
        {65, kCopyBytes, false, FALSE},
    };
    for (const Row& r : rows) {
        // Set afresh for each row, since the call may have changed it.
        length = r.capacity;
        EXPECT_EQ(QEL_CopyFrameData(r.port, r.buffer ? buffer.data() : nullptr, &length), r.result)
            << "port " << r.port << " capacity " << r.capacity;
    }
    EXPECT_FALSE(QEL_CopyFrameData(65, buffer.data(), nullptr));
}

TEST_P(ToskPlayback, CapturePictureWritesTheChannelsPicture) {
    const Fixture& f = Get(Name(GetParam(), "video"), Spec(GetParam()));
    ASSERT_TRUE(Open(f));
    ASSERT_TRUE(QEL_Play());
    ASSERT_TRUE(WaitPresents(1));
    TempDir dir("tosk-shot");
    const auto shot = dir / "shot.jpg";
    // Here the channel is given by its plain number, without the 64 that the copy-out adds.
    ASSERT_TRUE(QEL_CapturePicture(3, Wide(shot).c_str()));
    const auto bytes = qeltest::ReadFile(shot);
    // A bitmap's file header and info header take 14 + 40 = 54 bytes, so anything longer holds
    // pixels too. The file starts with BM although its name ends in .jpg.
    ASSERT_GT(bytes.size(), 54u);
    EXPECT_EQ(bytes[0], 'B');
    EXPECT_EQ(bytes[1], 'M');
    EXPECT_FALSE(QEL_CapturePicture(5, Wide(shot).c_str()));
}

TEST_P(ToskPlayback, RepairedRecordingStillPlays) {
    FixtureSpec spec = Spec(GetParam());
    spec.trailer = false;
    // The query below appends to the fixture file itself, so this recording has a name of its own
    // that the other tests do not use.
    const Fixture& f = Get(Name(GetParam(), "untrailered"), spec);
    const auto before = qeltest::ReadFile(f.path);
    MediaFileInfoEx info{};
    ASSERT_TRUE(QEL_GetFileInfoEx(Wide(f.path).c_str(), &info));
    // Four channels every 40 ms up to 1960 ms: the 51st video frame from the end lies at 1480 ms.
    EXPECT_EQ(info.Duration, 1u);
    const auto after = qeltest::ReadFile(f.path);
    ASSERT_EQ(after.size(), before.size() + 20);
    EXPECT_TRUE(std::equal(before.begin(), before.end(), after.begin()));
    ASSERT_TRUE(Open(f));
    MediaFileInfoEx open{};
    ASSERT_TRUE(QEL_GetFileInfo(&open));
    EXPECT_EQ(open.Duration, 1u);
    ASSERT_TRUE(QEL_Play());
    for (size_t k = 1; k <= 3; ++k) {
        if (k > 1)
            Tick();
        ASSERT_TRUE(WaitPresents(k));
        ExpectPictures(f, k - 1);
    }
}

INSTANTIATE_TEST_SUITE_P(Versions, ToskPlayback, ::testing::Values(0x200u, 0x300u),
                         [](const auto& info) { return info.param == 0x300 ? "v300" : "v200"; });

TEST(ToskLibrary, ExportsAnswerZeroBeforeInit) {
    MediaFileInfoEx info{};
    EXPECT_FALSE(QEL_Play());
    EXPECT_FALSE(QEL_GetFileInfo(&info));
    EXPECT_FALSE(QEL_OpenFile(L"/nonexistent", nullptr, nullptr, nullptr, nullptr, nullptr));
    EXPECT_EQ(QEL_GetPlayPos(), 0);
    // A release with nothing initialised still succeeds, unlike the calls above.
    EXPECT_TRUE(QEL_ReleaseDecoder());
    ASSERT_TRUE(QEL_InitDecoder(nullptr));
    // Initialising twice succeeds, and the test follows it with a single release.
    EXPECT_TRUE(QEL_InitDecoder(nullptr));
    EXPECT_FALSE(QEL_GetFileInfo(nullptr));
    // Once the decoder is initialised, the query succeeds even with no file open; only the null
    // pointer is refused.
    EXPECT_TRUE(QEL_GetFileInfo(&info));
    EXPECT_FALSE(QEL_OpenFile(L"/nonexistent", nullptr, nullptr, nullptr, nullptr, nullptr));
    EXPECT_TRUE(QEL_ReleaseDecoder());
}

} // namespace
