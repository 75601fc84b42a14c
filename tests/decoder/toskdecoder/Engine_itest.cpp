// The player's classes directly: channel mapping, refused files, intervals, dropped frames, the
// library's sync objects and the picture scaler.
#include "decoder/toskdecoder/CMultiChannelPlayer.h"
#include "decoder/toskdecoder/CVideoChannel.h"
#include "decoder/toskdecoder/CxSyncObject.h"

#include "decoder/toskdecoder/ToskTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <thread>

using namespace tosktest;

namespace {

HWND Pane(uintptr_t n) {
    return reinterpret_cast<HWND>(0x7100 + n * 16);
}

class ToskEngine : public ::testing::Test {
protected:
    void SetUp() override {
        if (!qeltest::HaveTool("ffmpeg"))
            GTEST_SKIP() << "ffmpeg not installed";
        time = std::make_unique<ManualTime>();
        CMemUnitPool::Init(40, nullptr);
        baseline = CMemUnitPool::Get()->Outstanding();
    }
    void TearDown() override { time.reset(); }

    BOOL Open(tosk::CMultiChannelPlayer& player, const std::filesystem::path& path,
              uintptr_t first) {
        return player.Open(Wide(path).c_str(), nullptr, Pane(first), Pane(first + 1),
                           Pane(first + 2), Pane(first + 3));
    }
    std::filesystem::path WriteWith(const std::string& name, recwriter::RecordingSpec spec,
                                    const std::function<void(recwriter::FileOptions&)>& change) {
        recwriter::RecordingWriter made = recwriter::MakeRecordingWriter(spec);
        recwriter::FileOptions options = made.Options();
        change(options);
        recwriter::RecordingWriter writer(options);
        for (const auto& frame : made.Frames())
            writer.Add(frame);
        const auto path = dir / name;
        EXPECT_TRUE(writer.Write(path.string()));
        return path;
    }

    std::unique_ptr<ManualTime> time;
    TempDir dir{"tosk-engine"};
    long baseline = 0;
};

TEST_F(ToskEngine, RecordedChannelsTakeTheWindowsInOrder) {
    FixtureSpec spec;
    spec.channelMask = 0b0101; // channels 1 and 3
    spec.decode = false;
    for (uint32_t version : {0x200u, 0x300u}) {
        SCOPED_TRACE(version);
        spec.version = version;
        const Fixture f = MakeFixture(dir / ("gaps" + std::to_string(version)), spec);
        tosk::CMultiChannelPlayer player;
        ASSERT_TRUE(Open(player, f.path, 0));
        EXPECT_EQ(player.ChannelCount(), 2);
        EXPECT_EQ(player.ChannelWindow(0), Pane(0));
        EXPECT_EQ(player.ChannelWindow(2), Pane(1));
        EXPECT_FALSE(player.IsChannelOpen(1));
        EXPECT_FALSE(player.IsChannelOpen(3));
        EXPECT_EQ(player.ActiveChannel(), 1);
        player.SetActivePort(2);
        EXPECT_EQ(player.ActiveChannel(), 3);
        player.SetActivePort(3); // two recorded channels: ignored
        player.SetActivePort(0);
        EXPECT_EQ(player.ActiveChannel(), 3);
        MediaFileInfoEx info{};
        ASSERT_TRUE(player.GetFileInfo(&info));
        EXPECT_EQ(info.ChannelCount, 2u);
        if (version == 0x200) {
            EXPECT_EQ(info.ChannelEnabled[0], 1);
            EXPECT_EQ(info.ChannelEnabled[1], 0);
            EXPECT_EQ(info.ChannelEnabled[2], 1);
        } else {
            EXPECT_EQ(info.ChannelEnabled[0], 0); // version 0x300 names its channels otherwise
        }
    }
}

TEST_F(ToskEngine, CloseAfterFourChannelsThenOpenOneChannel) {
    FixtureSpec four;
    four.decode = false;
    FixtureSpec one = four;
    one.channels = 1;
    const Fixture a = MakeFixture(dir / "four.rec", four);
    const Fixture b = MakeFixture(dir / "one.rec", one);
    tosk::CMultiChannelPlayer player;
    ASSERT_TRUE(Open(player, a.path, 10));
    EXPECT_EQ(player.ChannelCount(), 4);
    player.Close();
    ASSERT_TRUE(Open(player, b.path, 20));
    EXPECT_EQ(player.ChannelCount(), 1);
    EXPECT_TRUE(player.IsChannelOpen(0));
    for (int slot = 1; slot < 4; ++slot)
        EXPECT_FALSE(player.IsChannelOpen(slot));
}

TEST_F(ToskEngine, FilesItCannotPlayAreRefused) {
    struct Row {
        const char* what;
        uint32_t version;
        uint8_t fps;
    } rows[] = {{"version 0x102", 0x102, 25},
                {"version 0x101", 0x101, 25},
                {"an unknown version", 0x250, 25},
                {"no frame rate", 0x200, 0}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        recwriter::FileOptions o;
        o.version = row.version;
        o.framesPerSecond = row.fps;
        recwriter::RecordingWriter w(o);
        w.Add({recwriter::kKindVideo, 1, true, 1000, {0, 0, 0, 1, 0x65}});
        const auto path = dir / "refused.rec";
        ASSERT_TRUE(w.Write(path.string()));
        tosk::CMultiChannelPlayer player;
        EXPECT_FALSE(Open(player, path, 30));
        EXPECT_FALSE(player.IsOpen());
    }
    tosk::CMultiChannelPlayer player;
    EXPECT_FALSE(Open(player, dir / "missing.rec", 30));
}

TEST_F(ToskEngine, SpeedLevelsSetTheFrameInterval) {
    FixtureSpec spec;
    spec.decode = false;
    const Fixture f = MakeFixture(dir / "speed.rec", spec);
    tosk::CMultiChannelPlayer player;
    ASSERT_TRUE(Open(player, f.path, 40));
    struct Row {
        int32_t level;
        uint32_t interval;
    } rows[] = {{1, 20}, {2, 10}, {4, 2}, {-1, 80}, {-4, 640}, {0, 40}, {7, 40}};
    for (const Row& row : rows) {
        player.SetSpeed(row.level);
        EXPECT_EQ(player.FrameInterval(), row.interval) << "level " << row.level;
        EXPECT_EQ(player.GetSpeed(), row.level);
    }
}

TEST_F(ToskEngine, FramesOfChannelsThatAreNotOpenAreDropped) {
    // Four channels of frames, but only channel 1 enabled (0x200) or present (0x300).
    recwriter::RecordingSpec spec;
    spec.channels = 4;
    spec.seconds = 1;
    for (uint32_t version : {0x200u, 0x300u}) {
        SCOPED_TRACE(version);
        spec.file.version = version;
        const auto path = WriteWith("one-of-four.rec", spec, [](recwriter::FileOptions& o) {
            o.channelEnabled = {1, 0, 0, 0};
            o.channels = {};
            o.channels[0] = {1, 0, 352, 288};
        });
        tosk::CMultiChannelPlayer player;
        ASSERT_TRUE(Open(player, path, version == 0x200 ? 50 : 54));
        ASSERT_EQ(player.ChannelCount(), 1);
        ASSERT_TRUE(player.Play());
        const HWND pane = Pane(version == 0x200 ? 50 : 54);
        for (uint64_t k = 1; k <= 25; ++k) {
            if (k > 1)
                time->AdvanceParkedMs(40, 1); // the pacer (decoding threads wait on their events)
            ASSERT_TRUE(WaitUntil([&] { return Presents(pane) == k; })) << "tick " << k;
            // Frames of the three other channels do not pile up anywhere.
            EXPECT_LT(CMemUnitPool::Get()->Outstanding() - baseline, 4);
        }
        player.Close();
        EXPECT_EQ(CMemUnitPool::Get()->Outstanding(), baseline);
    }
}

TEST_F(ToskEngine, TypeByteNamesTheChannel) {
    // Channel 3's pictures arrive under Type 0x13; frames of Type 0x15 (no such channel) are
    // released.
    recwriter::RecordingSpec spec;
    spec.channels = 4;
    spec.seconds = 1;
    spec.file.version = 0x200;
    recwriter::RecordingWriter made = recwriter::MakeRecordingWriter(spec);
    recwriter::RecordingWriter writer(made.Options());
    for (auto frame : made.Frames()) {
        writer.Add(frame);
        if (frame.kind == recwriter::kKindVideo && frame.channel == 4) {
            frame.typeByte = 0x15;
            writer.Add(frame);
        }
    }
    const auto path = dir / "types.rec";
    ASSERT_TRUE(writer.Write(path.string()));
    tosk::CMultiChannelPlayer player;
    ASSERT_TRUE(Open(player, path, 60));
    ASSERT_TRUE(player.Play());
    for (uint64_t k = 1; k <= 25; ++k) {
        if (k > 1)
            time->AdvanceParkedMs(40, 1); // the pacer (decoding threads wait on their events)
        // Every channel shows its picture, so none holds a unit that would skip the next tick.
        ASSERT_TRUE(WaitUntil([&] {
            for (uintptr_t pane = 60; pane < 64; ++pane)
                if (Presents(Pane(pane)) != k)
                    return false;
            return true;
        })) << "tick "
            << k;
    }
    ASSERT_TRUE(WaitUntil([&] { return CMemUnitPool::Get()->Outstanding() == baseline; }));
    // Channel 4 got its own frames only.
    EXPECT_EQ(Presents(Pane(63)), 25u);
    player.Close();
}

TEST(ToskSyncObjects, MutexAndCriticalSectionLockAndUnlock) {
    tosk::CxMutex mutex;
    tosk::CxCriticalSection section;
    for (tosk::CxSyncObject* object :
         {static_cast<tosk::CxSyncObject*>(&mutex), static_cast<tosk::CxSyncObject*>(&section)}) {
        {
            tosk::CxSingleLock lock(object, TRUE);
            EXPECT_TRUE(lock.IsLocked());
            // Another thread cannot take it while it is held.
            bool taken = true;
            std::thread([&] {
                if (object == &mutex)
                    taken = object->Lock(0);
                else
                    taken = false; // a section's Lock waits without a time limit
            }).join();
            EXPECT_FALSE(taken);
            EXPECT_TRUE(lock.Unlock());
            EXPECT_FALSE(lock.IsLocked());
            EXPECT_TRUE(lock.Unlock()); // not locked: nothing to do
        }
        bool taken = false;
        std::thread([&] {
            taken = object->Lock(0);
            object->Unlock();
        }).join();
        EXPECT_TRUE(taken);
        int32_t previous = -1;
        EXPECT_TRUE(object->Unlock(1, &previous));
    }
    // Both are recursive for their owner.
    tosk::CxSingleLock outer(&section, TRUE);
    tosk::CxSingleLock inner(&section, TRUE);
    EXPECT_TRUE(inner.IsLocked());
}

// Pictures copied out 10 a second from channels that show 25: a window that no display shows
// gets its pictures converted only when they are taken (once each, however often), with the
// same bytes a shown window gets, unless a reader takes every picture (each converted once, in
// order, with its moment, and kept by the reader as it was handed over while the channel goes
// on); a shown window gets every picture converted and presented.
TEST_F(ToskEngine, PanesNoDisplayShowsConvertOnlyThePicturesTaken) {
    const Fixture f = MakeFixture(dir / "taken.rec", FixtureSpec{});
    constexpr int32_t kCopyBytes = tosk::CMultiChannelPlayer::kCopyBytes;
    // The pictures a copy 10 times a second finds: the 1st, 3rd, 6th, 8th and 11th of 12; the
    // 6th is copied twice.
    const std::vector<uint64_t> takenAfter = {1, 3, 6, 6, 8, 11};
    struct Row {
        bool onDemand;
        bool reader;
        uintptr_t firstPane;
        uint64_t conversions; // per channel after 12 pictures and the copies
        uint64_t presents;    // per window
        // Channel 1 after a snapshot of its last picture.
        uint64_t conversionsWithSnapshot;
        uint64_t presentsWithSnapshot;
    };
    const Row rows[] = {{true, false, 70, 5, 0, 6, 1},
                        {true, true, 90, 12, 0, 12, 1},
                        {false, false, 80, 12, 12, 12, 12}};
    for (const Row& row : rows) {
        SCOPED_TRACE(!row.onDemand ? "shown" : row.reader ? "read" : "shown by no display");
        struct Read {
            uint64_t timestampMs;
            std::shared_ptr<const plat::BgrPicture> picture;
        };
        std::vector<Read> read[4];
        for (uintptr_t n = 0; n < 4; ++n) {
            const auto target = plat::VideoTargetFor(Pane(row.firstPane + n));
            target->SetPresentOnDemand(row.onDemand);
            if (row.reader)
                target->SetPictureReader(
                    [&, n](uint64_t timestampMs,
                           const std::shared_ptr<const plat::BgrPicture>& picture) {
                        read[n].push_back({timestampMs, picture}); // kept, not copied
                    });
        }
        tosk::CMultiChannelPlayer player;
        ASSERT_TRUE(Open(player, f.path, row.firstPane));
        ASSERT_TRUE(player.Play());
        size_t next = 0;
        for (uint64_t k = 1; k <= 12; ++k) {
            if (k > 1)
                time->AdvanceParkedMs(40, 1);
            ASSERT_TRUE(WaitUntil([&] {
                for (int slot = 0; slot < 4; ++slot)
                    if (player.Channel(slot).ShownCount() != k)
                        return false;
                return true;
            })) << "picture "
                << k;
            for (; next < takenAfter.size() && takenAfter[next] == k; ++next)
                for (int c = 1; c <= 4; ++c) {
                    std::vector<uint8_t> copy(kCopyBytes);
                    int32_t length = kCopyBytes;
                    ASSERT_TRUE(player.CopyFrameData(64 + c, copy.data(), &length));
                    EXPECT_TRUE(copy == f.Picture(c, k - 1))
                        << "channel " << c << ", picture " << k;
                }
        }
        for (int slot = 0; slot < 4; ++slot) {
            EXPECT_EQ(player.Channel(slot).ConversionCount(), row.conversions) << "slot " << slot;
            EXPECT_EQ(Presents(Pane(row.firstPane + uintptr_t(slot))), row.presents);
        }
        // Asked for through the player, the last picture reaches the window's target.
        const auto snapshot = dir / "snapshot.bmp";
        ASSERT_TRUE(player.CapturePicture(1, Wide(snapshot).c_str()));
        EXPECT_TRUE(TargetPicture(Pane(row.firstPane)) == f.Picture(1, 11));
        EXPECT_EQ(Presents(Pane(row.firstPane)), row.presentsWithSnapshot);
        EXPECT_EQ(player.Channel(0).ConversionCount(), row.conversionsWithSnapshot);
        player.Close();
        for (uintptr_t n = 0; n < 4; ++n) {
            plat::VideoTargetFor(Pane(row.firstPane + n))->SetPictureReader(nullptr);
            plat::RemoveVideoTarget(Pane(row.firstPane + n));
        }
        for (int c = 1; row.reader && c <= 4; ++c) {
            ASSERT_EQ(read[c - 1].size(), 12u) << "channel " << c;
            for (size_t k = 0; k < 12; ++k) {
                EXPECT_EQ(read[c - 1][k].timestampMs, read[c - 1][0].timestampMs + 40 * k);
                const plat::BgrPicture& kept = *read[c - 1][k].picture;
                EXPECT_TRUE(std::equal(kept.Pixels.begin(), kept.Pixels.end(),
                                       f.Picture(c, k).begin(), f.Picture(c, k).end()))
                    << "channel " << c << ", picture " << k + 1;
            }
        }
    }
}

} // namespace
