// Sync groups through the exported C functions: several channel files of one recording played on
// a manual clock, the pictures of every pane identified against ffmpeg's decode.
#include "decoder/qeldecoder/QelDecoder.h"

#include "decoder/qeldecoder/QelFixtures.h"

#include <platform/clock.h>
#include <platform/media/sound.h>
#include <platform/sync.h>
#include <platform/user.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <thread>

using namespace qeltest;

namespace {

const VideoMargins kMargins{2, 15, 2, 2};
constexpr UINT kFileEndMessage = 0x8401;

struct Recording {
    std::unique_ptr<TempDir> dir;
    std::vector<ChannelFile> files;
};

// Four channel files of one 4-second recording (patterns differ per file); file 1 carries GPS.
Recording& PlainRecording() {
    static Recording r = [] {
        Recording rec;
        rec.dir = std::make_unique<TempDir>("qelsync");
        for (int i = 0; i < 4; ++i) {
            ChannelSpec spec;
            spec.pattern = i;
            spec.gps = i == 0;
            rec.files.push_back(
                MakeChannelFile(*rec.dir / ("ch" + std::to_string(i + 1) + ".rec"), spec));
        }
        return rec;
    }();
    return r;
}

// Two files with voice; file 1 carries GPS.
Recording& VoiceRecording() {
    static Recording r = [] {
        Recording rec;
        rec.dir = std::make_unique<TempDir>("qelvoice");
        for (int i = 0; i < 2; ++i) {
            ChannelSpec spec;
            spec.pattern = i;
            spec.audio = true;
            spec.gps = i == 0;
            rec.files.push_back(
                MakeChannelFile(*rec.dir / ("v" + std::to_string(i + 1) + ".rec"), spec));
        }
        return rec;
    }();
    return r;
}

// Two files, key frames every 2 s (index entries point back to them).
Recording& SparseKeyRecording() {
    static Recording r = [] {
        Recording rec;
        rec.dir = std::make_unique<TempDir>("qelsparse");
        for (int i = 0; i < 2; ++i) {
            ChannelSpec spec;
            spec.seconds = 6;
            spec.gop = 50;
            spec.pattern = i + 4;
            rec.files.push_back(
                MakeChannelFile(*rec.dir / ("k" + std::to_string(i + 1) + ".rec"), spec));
        }
        return rec;
    }();
    return r;
}

// A window on the test thread that counts the file-end messages posted to it.
class EndWindow {
public:
    EndWindow() {
        static const ATOM atom = [] {
            WNDCLASSW wc{};
            wc.lpfnWndProc = DefWindowProcW;
            wc.lpszClassName = L"QelSyncEndWindow";
            return RegisterClassW(&wc);
        }();
        (void)atom;
        m_hwnd = CreateWindowExW(0, L"QelSyncEndWindow", L"", 0, 0, 0, 0, 0, nullptr, nullptr,
                                 nullptr, nullptr);
    }
    ~EndWindow() { DestroyWindow(m_hwnd); }
    HWND hwnd() const { return m_hwnd; }
    // Takes every file-end message waiting in the queue.
    int Take() {
        int n = 0;
        MSG msg;
        while (PeekMessageW(&msg, m_hwnd, kFileEndMessage, kFileEndMessage, PM_REMOVE))
            ++n;
        return n;
    }

private:
    HWND m_hwnd = nullptr;
};

class SyncGroupExports : public ::testing::Test {
protected:
    void SetUp() override {
        if (!HaveTool("ffmpeg"))
            GTEST_SKIP() << "ffmpeg not installed";
        plat::SetClock(&clock);
        // A sink of this test's own, stopped before its clock goes (its thread reads the clock).
        sink = std::make_shared<plat::NullSoundSink>();
        plat::SetDefaultSoundSink(sink);
        ASSERT_TRUE(QELNET_Decoder_Init());
    }
    void TearDown() override {
        QELNET_Decoder_Cleanup();
        recorders.clear();
        plat::SetDefaultSoundSink(nullptr);
        sink.reset();
        plat::SetClock(nullptr);
    }

    // A group playing `count` files of `rec`, each on its own recorded pane.
    int32_t MakeGroup(Recording& rec, size_t count) {
        const int32_t group = QELNET_SyncGroup_Create();
        EXPECT_NE(group, 0);
        for (size_t i = 0; i < count; ++i) {
            recorders.push_back(std::make_unique<PaneRecorder>(FakePane(i + 1), rec.files[i]));
            MediaFileInfo info{};
            EXPECT_EQ(QELNET_SyncGroup_AddFile(group, rec.files[i].WidePath().c_str(),
                                               FakePane(i + 1), &kMargins, &info),
                      int32_t(i + 1));
            EXPECT_EQ(info.Width, rec.files[i].width);
            EXPECT_EQ(info.FramesPerSecond, 25);
        }
        return group;
    }
    // Waits until every pane has shown at least `n` pictures.
    bool AllShown(size_t n) {
        return WaitFor([&] {
            for (auto& r : recorders)
                if (r->Count() < n)
                    return false;
            return true;
        });
    }
    // Moves the clock by `ms` and waits until every pane has shown `n` pictures.
    void Step(uint64_t ms, size_t n) {
        clock.AdvanceMs(ms);
        ASSERT_TRUE(AllShown(n)) << "after " << ms << " ms, expected " << n << " pictures";
    }

    // Advances the clock one 40 ms tick at a time, each time waiting for the next picture of
    // every pane, until the file-end message arrives. Returns the number of messages taken.
    int RunToEnd(EndWindow& end) {
        int ends = 0;
        for (int tick = 0; tick < 1000 && ends == 0; ++tick) {
            std::vector<size_t> before;
            for (auto& r : recorders)
                before.push_back(r->Count());
            clock.AdvanceMs(40);
            EXPECT_TRUE(WaitFor([&] {
                ends += end.Take();
                if (ends > 0)
                    return true;
                for (size_t i = 0; i < recorders.size(); ++i)
                    if (recorders[i]->Count() <= before[i])
                        return false;
                return true;
            }));
        }
        return ends;
    }

    plat::ManualClock clock;
    std::shared_ptr<plat::NullSoundSink> sink;
    std::vector<std::unique_ptr<PaneRecorder>> recorders;
};

TEST_F(SyncGroupExports, PanesShowTheirOwnFramesInOrderAndInStep) {
    Recording& rec = PlainRecording();
    const int32_t group = MakeGroup(rec, 4);
    QELNET_SyncGroup_Play(group);
    ASSERT_TRUE(AllShown(1));
    for (size_t tick = 1; tick <= 12; ++tick)
        Step(40, tick + 1);
    std::vector<int> expected;
    for (int i = 0; i <= 12; ++i)
        expected.push_back(i);
    for (auto& r : recorders)
        EXPECT_EQ(r->Shown(), expected);
    EXPECT_EQ(QELNET_SyncGroup_GetPos(group), 0);
    QELNET_SyncGroup_Stop(group);
    QELNET_SyncGroup_Destroy(group);
}

struct SpeedRow {
    int32_t level;
    uint64_t stepMs;
    int steps;
    std::vector<int> shown; // frame indexes shown, the first from Play's own tick
};

TEST_F(SyncGroupExports, SpeedLevelsChangeThePace) {
    Recording& rec = PlainRecording();
    const std::vector<SpeedRow> rows = {
        {0, 40, 3, {0, 1, 2, 3}},
        // 20 ms interval: two frames per 40 ms tick, the first decoded only.
        {1, 40, 3, {1, 3, 5, 7}},
        // 10 ms: four per tick, three decoded only.
        {2, 40, 3, {3, 7, 11, 15}},
        // 2.5 ms rounds down to 2: twenty per tick.
        {4, 40, 2, {19, 39, 59}},
        // 80 ms and 160 ms: one frame every second or fourth 40 ms step.
        {-1, 40, 4, {0, 1, 2}},
        {-2, 40, 8, {0, 1, 2}},
    };
    for (const SpeedRow& row : rows) {
        SCOPED_TRACE("level " + std::to_string(row.level));
        recorders.clear();
        const int32_t group = MakeGroup(rec, 2);
        QELNET_SyncGroup_SetSpeed(group, row.level);
        EXPECT_EQ(QELNET_SyncGroup_GetSpeed(group), row.level);
        QELNET_SyncGroup_Play(group);
        ASSERT_TRUE(AllShown(1));
        for (int s = 1; s <= row.steps; ++s) {
            clock.AdvanceMs(row.stepMs);
            // A slow level shows a picture only every few steps.
            const size_t due =
                1 + size_t(s * int(row.stepMs) / (row.level < 0 ? 40 << -row.level : 40));
            ASSERT_TRUE(AllShown(due));
        }
        for (auto& r : recorders)
            EXPECT_EQ(r->Shown(), row.shown);
        QELNET_SyncGroup_Destroy(group);
    }
}

TEST_F(SyncGroupExports, KeyFrameOnlyPlayShowsOnlyKeyFrames) {
    Recording& rec = PlainRecording();
    // Key frames sit at 0, 25, 50, ...; play goes from index entry to index entry, starting after
    // the first one. At level 1 every other key frame is decoded only, but the last picture of
    // the recording is shown in every pane.
    const int entries = int(rec.files[0].layout.index.size());
    ASSERT_GE(entries, 3);
    std::vector<int> everyKey, everyOtherKey;
    for (int e = 1; e < entries; ++e)
        everyKey.push_back(25 * e);
    for (int e = 2; e < entries; e += 2)
        everyOtherKey.push_back(25 * e);
    if (everyOtherKey.back() != everyKey.back())
        everyOtherKey.push_back(everyKey.back());
    for (const auto& [level, expected] : {std::pair{0, everyKey}, std::pair{1, everyOtherKey}}) {
        SCOPED_TRACE("level " + std::to_string(level));
        recorders.clear();
        EndWindow end;
        const int32_t group = MakeGroup(rec, 3);
        QELNET_SyncGroup_SetIFrameShift(group, 1);
        QELNET_SyncGroup_SetSpeed(group, level);
        QELNET_SyncGroup_SetFileEndMsg(group, end.hwnd(), kFileEndMessage);
        QELNET_SyncGroup_Play(group);
        ASSERT_TRUE(AllShown(1));
        const int ends = RunToEnd(end);
        for (auto& r : recorders)
            EXPECT_EQ(r->Shown(), expected);
        QELNET_SyncGroup_Stop(group);
        EXPECT_EQ(ends + end.Take(), 1);
        QELNET_SyncGroup_Destroy(group);
    }
}

TEST_F(SyncGroupExports, SeekLandsOnTheKeyFrameAtOrBeforeTheSecond) {
    Recording& rec = SparseKeyRecording();
    const int32_t group = MakeGroup(rec, 2);
    QELNET_SyncGroup_Play(group);
    ASSERT_TRUE(AllShown(1));
    Step(40, 2);
    QELNET_SyncGroup_Pause(group);
    struct Row {
        int32_t second;
        int frame; // key frames every 50 frames (2 s)
    };
    size_t shown = 2;
    for (const Row& row : {Row{3, 50}, Row{1, 0}, Row{4, 100}, Row{2, 50}}) {
        SCOPED_TRACE("second " + std::to_string(row.second));
        QELNET_SyncGroup_SetPos(group, row.second);
        ++shown;
        ASSERT_TRUE(AllShown(shown));
        for (auto& r : recorders)
            EXPECT_EQ(r->Last(), row.frame);
        EXPECT_EQ(QELNET_SyncGroup_GetPos(group), row.frame / 25);
    }
    // Resuming goes on from the frame sought.
    QELNET_SyncGroup_Resume(group);
    Step(40, shown + 1);
    for (auto& r : recorders)
        EXPECT_EQ(r->Shown()[shown], 51);
    QELNET_SyncGroup_Destroy(group);
}

// The player seeks by pausing, setting the position and resuming. While the sound sets the pace the
// pacer waits for it; after the seek it reads again itself (until it meets the voice), so playback
// goes on from the second sought.
TEST_F(SyncGroupExports, ASeekWhileTheSoundSetsThePaceGoesOnFromTheSecondSought) {
    Recording& rec = VoiceRecording();
    const int32_t group = MakeGroup(rec, 2);
    // Time goes on at twice the real pace.
    std::atomic<bool> done{false};
    std::thread time([&] {
        while (!done) {
            clock.AdvanceMs(20);
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    });
    // Every pane has shown `n` pictures more than it had at `from`, within 10 s.
    auto goesOn = [&](const std::vector<size_t>& from, size_t n) {
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        for (;;) {
            bool all = true;
            for (size_t i = 0; i < recorders.size(); ++i)
                all = all && recorders[i]->Count() >= from[i] + n;
            if (all)
                return true;
            if (std::chrono::steady_clock::now() > until)
                return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    };
    auto counts = [&] {
        std::vector<size_t> c;
        for (auto& r : recorders)
            c.push_back(r->Count());
        return c;
    };
    QELNET_SyncGroup_Play(group);
    EXPECT_TRUE(goesOn(std::vector<size_t>(recorders.size(), 0), 10)); // the sound sets the pace
    QELNET_SyncGroup_Pause(group);
    QELNET_SyncGroup_SetPos(group, 2);
    QELNET_SyncGroup_Resume(group);
    EXPECT_TRUE(goesOn(counts(), 10)) << "pictures stay at " << recorders[0]->Count();
    EXPECT_GE(QELNET_SyncGroup_GetPos(group), 2);
    done = true;
    time.join();
    QELNET_SyncGroup_Destroy(group);
}

TEST_F(SyncGroupExports, PauseHoldsThePictureAndResumeGoesOn) {
    Recording& rec = PlainRecording();
    const int32_t group = MakeGroup(rec, 2);
    QELNET_SyncGroup_Play(group);
    ASSERT_TRUE(AllShown(1));
    Step(40, 2);
    QELNET_SyncGroup_Pause(group);
    for (int i = 0; i < 10; ++i)
        clock.AdvanceMs(40);
    // A refresh while paused shows no new picture.
    QELNET_SyncGroup_RefreshPlay(group, 1);
    const size_t before = recorders[0]->Count();
    QELNET_SyncGroup_Resume(group);
    Step(40, 3);
    EXPECT_EQ(before, 2u);
    for (auto& r : recorders) {
        const auto shown = r->Shown();
        ASSERT_GE(shown.size(), 3u);
        EXPECT_EQ(shown[0], 0);
        EXPECT_EQ(shown[1], 1);
        EXPECT_EQ(shown[2], 2) << "no frame is shown or lost while paused";
    }
    QELNET_SyncGroup_Destroy(group);
}

TEST_F(SyncGroupExports, LateFramesOfAnotherFileNeverReachItsPane) {
    // File 2 starts two seconds before file 1: its first 50 frames are behind the clock.
    TempDir dir("qellate");
    ChannelSpec a;
    a.seconds = 3;
    ChannelSpec b = a;
    b.pattern = 1;
    b.offsetMs = -2000;
    Recording rec;
    rec.files.push_back(MakeChannelFile(dir / "a.rec", a));
    rec.files.push_back(MakeChannelFile(dir / "b.rec", b));
    const int32_t group = MakeGroup(rec, 2);
    QELNET_SyncGroup_Play(group);
    ASSERT_TRUE(AllShown(1));
    for (size_t tick = 1; tick <= 5; ++tick)
        Step(40, tick + 1);
    EXPECT_EQ(recorders[0]->Shown(), (std::vector<int>{0, 1, 2, 3, 4, 5}));
    EXPECT_EQ(recorders[1]->Shown(), (std::vector<int>{50, 51, 52, 53, 54, 55}));
    QELNET_SyncGroup_Destroy(group);
}

TEST_F(SyncGroupExports, EndOfFileIsPostedOnceAndNotAfterStop) {
    TempDir dir("qelend");
    ChannelSpec spec;
    spec.seconds = 1;
    spec.audio = true;
    Recording rec;
    rec.files.push_back(MakeChannelFile(dir / "e.rec", spec));
    EndWindow end;
    const int32_t group = MakeGroup(rec, 1);
    QELNET_SyncGroup_SetFileEndMsg(group, end.hwnd(), kFileEndMessage);
    QELNET_SyncGroup_SetSpeed(group, 3); // 8 frames per tick, the pacer drives
    QELNET_SyncGroup_Play(group);
    ASSERT_TRUE(AllShown(1));
    int ends = RunToEnd(end);
    // Back at normal speed the sound would drive, and finds the end too: still one message.
    QELNET_SyncGroup_SetSpeed(group, 0);
    for (int i = 0; i < 5; ++i)
        clock.AdvanceMs(40);
    QELNET_SyncGroup_Stop(group);
    EXPECT_EQ(ends + end.Take(), 1);

    // Stopped before the end: the end message is not posted, and it was reset by Stop anyway.
    recorders.clear();
    const int32_t again = MakeGroup(rec, 1);
    QELNET_SyncGroup_SetFileEndMsg(again, end.hwnd(), kFileEndMessage);
    QELNET_SyncGroup_Play(again);
    ASSERT_TRUE(AllShown(1));
    QELNET_SyncGroup_Stop(again);
    for (int i = 0; i < 40; ++i)
        clock.AdvanceMs(40);
    EXPECT_EQ(end.Take(), 0);
    // After Stop the group is empty: a file added again is number 1.
    recorders.clear();
    recorders.push_back(std::make_unique<PaneRecorder>(FakePane(1), rec.files[0]));
    EXPECT_EQ(QELNET_SyncGroup_AddFile(again, rec.files[0].WidePath().c_str(), FakePane(1),
                                       &kMargins, nullptr),
              1);
    QELNET_SyncGroup_Play(again);
    for (int i = 0; i < 40; ++i)
        clock.AdvanceMs(40);
    QELNET_SyncGroup_Stop(again);
    EXPECT_EQ(end.Take(), 0) << "the end message must be set again after Stop";
    QELNET_SyncGroup_Destroy(group);
    QELNET_SyncGroup_Destroy(again);
}

TEST_F(SyncGroupExports, StopOnTheEndMessageLosesNoPicture) {
    // The player stops as soon as the end message comes. Here the clock runs far ahead of the
    // decoding threads, so they still hold pictures when the data ends, and the files that do
    // not set the clock are behind (their late pictures are decoded only): every pane must still
    // end on the recording's last picture, shown before the end is reported.
    Recording& rec = PlainRecording();
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        recorders.clear();
        EndWindow end;
        const int32_t group = MakeGroup(rec, 4);
        QELNET_SyncGroup_SetFileEndMsg(group, end.hwnd(), kFileEndMessage);
        QELNET_SyncGroup_Play(group);
        int ends = 0;
        for (int i = 0; i < 200000 && ends == 0; ++i) {
            clock.AdvanceMs(40);
            std::this_thread::yield();
            ends = end.Take();
        }
        ASSERT_EQ(ends, 1);
        QELNET_SyncGroup_Stop(group);
        for (auto& r : recorders) {
            const std::vector<int> shown = r->Shown();
            ASSERT_FALSE(shown.empty());
            EXPECT_EQ(shown.back(), int(rec.files[0].hashes.size()) - 1)
                << ::testing::PrintToString(shown);
            EXPECT_TRUE(std::is_sorted(shown.begin(), shown.end()));
        }
        QELNET_SyncGroup_Destroy(group);
    }
}

struct GpsCall {
    DWORD tick;
    GpsRecord record;
};
std::mutex g_gpsLock;
std::vector<GpsCall> g_gpsCalls;

void CALLBACK OnGps(int32_t reserved, const uint8_t* record, int32_t length, void* user) {
    EXPECT_EQ(reserved, 0);
    EXPECT_EQ(length, 35);
    EXPECT_EQ(user, reinterpret_cast<void*>(0x1234));
    std::lock_guard<std::mutex> lock(g_gpsLock);
    g_gpsCalls.push_back({GetTickCount(), LoadRecord<GpsRecord>(record)});
}

TEST_F(SyncGroupExports, GpsCallbacksCarryTheRecordedPositionsAtMostOnceASecond) {
    Recording& rec = PlainRecording();
    struct Row {
        int32_t level;
        std::vector<size_t> fixes; // which of the file's GPS frames are reported
    };
    // At level 0 a GPS frame comes every 1000 ms of clock; at level 1 every 500 ms, and every
    // other one is held back; at level 2 every 250 ms.
    for (const Row& row : {Row{0, {0, 1, 2, 3}}, Row{1, {0, 2}}, Row{2, {0}}}) {
        SCOPED_TRACE("level " + std::to_string(row.level));
        {
            std::lock_guard<std::mutex> lock(g_gpsLock);
            g_gpsCalls.clear();
        }
        recorders.clear();
        EndWindow end;
        const int32_t group = MakeGroup(rec, 1);
        QELNET_SyncGroup_SetGPSDataCallBack(group, &OnGps, reinterpret_cast<void*>(0x1234));
        QELNET_SyncGroup_SetFileEndMsg(group, end.hwnd(), kFileEndMessage);
        QELNET_SyncGroup_SetSpeed(group, row.level);
        QELNET_SyncGroup_Play(group);
        ASSERT_TRUE(AllShown(1));
        EXPECT_EQ(RunToEnd(end), 1);
        QELNET_SyncGroup_Stop(group);
        std::lock_guard<std::mutex> lock(g_gpsLock);
        ASSERT_EQ(g_gpsCalls.size(), row.fixes.size());
        for (size_t i = 0; i < g_gpsCalls.size(); ++i) {
            const GpsWritten& fix = rec.files[0].gps[row.fixes[i]];
            EXPECT_NEAR(g_gpsCalls[i].record.Longitude, fix.longitude, 1e-6) << i;
            EXPECT_NEAR(g_gpsCalls[i].record.Latitude, fix.latitude, 1e-6) << i;
            EXPECT_EQ(g_gpsCalls[i].record.Mark2, 'E');
            if (i > 0) {
                // The throttle keeps its own time stamps; the callback reads the clock a little
                // later, after the pacer may have moved the manual clock on by one 40 ms tick.
                EXPECT_GE(g_gpsCalls[i].tick - g_gpsCalls[i - 1].tick, 1000u - 40u);
            }
        }
        QELNET_SyncGroup_Destroy(group);
    }
}

} // namespace

namespace {

// Runs `call` on a thread of its own: true when it returns within a generous limit. A call that
// hangs is left behind (the test fails instead of hanging).
bool Returns(std::function<void()> call) {
    auto done = std::make_shared<std::atomic<bool>>(false);
    std::thread([call = std::move(call), done] {
        call();
        *done = true;
    }).detach();
    return WaitFor([&] { return done->load(); });
}

// How many of this process's descriptors refer to `path`.
int OpenCount(const std::string& path) {
    const auto target = std::filesystem::canonical(path);
    int n = 0;
    for (const auto& fd : std::filesystem::directory_iterator("/proc/self/fd")) {
        std::error_code error;
        const auto to = std::filesystem::read_symlink(fd.path(), error);
        if (!error && to == target)
            ++n;
    }
    return n;
}

struct CallbackStop {
    int32_t group = 0;
    bool destroy = false;
    std::atomic<int> calls{0};
};

void CALLBACK StopFromGps(int32_t, const uint8_t*, int32_t, void* user) {
    auto* self = static_cast<CallbackStop*>(user);
    if (self->calls++ > 0)
        return;
    if (self->destroy)
        QELNET_SyncGroup_Destroy(self->group);
    else
        QELNET_SyncGroup_Stop(self->group);
}

} // namespace

TEST_F(SyncGroupExports, StopOrDestroyFromTheGpsCallbackClosesTheFiles) {
    struct Row {
        bool destroy;
        bool voice; // the sound drives, and the callback comes from the audio thread
    };
    for (const Row row : {Row{false, false}, Row{true, false}, Row{false, true}, Row{true, true}}) {
        const std::string name =
            std::string(row.destroy ? "destroy" : "stop") + (row.voice ? ", voice" : "");
        SCOPED_TRACE(name);
        Recording& rec = row.voice ? VoiceRecording() : PlainRecording();
        recorders.clear();
        CallbackStop stop;
        stop.destroy = row.destroy;
        stop.group = MakeGroup(rec, 2);
        ASSERT_GT(OpenCount(rec.files[0].path), 0);
        QELNET_SyncGroup_SetGPSDataCallBack(stop.group, &StopFromGps, &stop);
        QELNET_SyncGroup_Play(stop.group);
        QELNET_SyncGroup_SetActive(stop.group, 1);
        // Time goes on as it does for the player, until the files are closed.
        std::atomic<bool> closed{false};
        std::thread time([&] {
            while (!closed) {
                clock.AdvanceMs(20);
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
            }
        });
        ASSERT_TRUE(WaitFor([&] { return stop.calls > 0; }));
        const auto asked = std::chrono::steady_clock::now();
        // The stop is finished once the callback has returned: the files are closed and the
        // group is empty.
        EXPECT_TRUE(WaitFor([&] {
            return OpenCount(rec.files[0].path) == 0 && OpenCount(rec.files[1].path) == 0 &&
                   QELNET_SyncGroup_GetDuration(stop.group) == 0;
        }));
        closed = true;
        time.join();
        std::printf("%s from the callback: files closed after %lld ms\n", name.c_str(),
                    static_cast<long long>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                               std::chrono::steady_clock::now() - asked)
                                               .count()));
        EXPECT_TRUE(Returns([&] { QELNET_SyncGroup_Stop(stop.group); }));
        EXPECT_TRUE(Returns([&] { QELNET_SyncGroup_Destroy(stop.group); }));
        // The library goes on: a new group plays.
        recorders.clear();
        const int32_t again = MakeGroup(rec, 1);
        QELNET_SyncGroup_Play(again);
        EXPECT_TRUE(AllShown(1));
        EXPECT_TRUE(Returns([&] {
            QELNET_SyncGroup_Stop(again);
            QELNET_SyncGroup_Destroy(again);
        }));
    }
}

TEST_F(SyncGroupExports, CallersDoingWhatUsersDo) {
    // A recording cut off in the middle of a frame (a card pulled while writing), a seek past
    // the end while playing, and panes switched while the sound drives: each still plays to one
    // end message with the pictures in order.
    TempDir dir("qelusers");
    Recording cut;
    {
        ChannelSpec spec;
        spec.audio = true;
        cut.files.push_back(MakeChannelFile(dir / "cut.rec", spec));
        const auto size = std::filesystem::file_size(cut.files[0].path);
        std::filesystem::resize_file(cut.files[0].path, size * 6 / 10 + 7);
    }
    struct Row {
        const char* name;
        Recording* rec;
        size_t files;
        std::function<void(int32_t group)> during; // after the first picture
    };
    const Row rows[] = {
        {"cut off", &cut, 1, [](int32_t) {}},
        {"seek past the end", &VoiceRecording(), 2,
         [](int32_t group) { QELNET_SyncGroup_SetPos(group, 100); }},
        {"pane switch", &VoiceRecording(), 2,
         [&](int32_t group) {
             for (int i = 0; i < 10; ++i)
                 clock.AdvanceMs(40);
             QELNET_SyncGroup_SetActive(group, 2);
             for (int i = 0; i < 10; ++i)
                 clock.AdvanceMs(40);
             QELNET_SyncGroup_SetActive(group, 1);
         }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        recorders.clear();
        EndWindow end;
        const int32_t group = MakeGroup(*row.rec, row.files);
        QELNET_SyncGroup_SetFileEndMsg(group, end.hwnd(), kFileEndMessage);
        QELNET_SyncGroup_Play(group);
        QELNET_SyncGroup_SetActive(group, 1);
        ASSERT_TRUE(AllShown(1));
        row.during(group);
        int ends = 0;
        for (int i = 0; i < 2000 && ends == 0; ++i) {
            clock.AdvanceMs(20);
            std::this_thread::sleep_for(std::chrono::microseconds(300));
            ends = end.Take();
        }
        EXPECT_EQ(ends, 1);
        EXPECT_TRUE(Returns([&] { QELNET_SyncGroup_Stop(group); }));
        for (auto& r : recorders) {
            const std::vector<int> shown = r->Shown();
            EXPECT_TRUE(std::is_sorted(shown.begin(), shown.end()))
                << ::testing::PrintToString(shown);
            EXPECT_EQ(std::count(shown.begin(), shown.end(), -1), 0);
        }
        QELNET_SyncGroup_Destroy(group);
    }
}
