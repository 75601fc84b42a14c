#include "platform/media/ServerSockets.h"

#include <platform/clock.h>
#include <platform/media/sound.h>
#include <platform/sync.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

WAVEFORMATEX Pcm8k() {
    return WAVEFORMATEX{WAVE_FORMAT_PCM, 1, 8000, 16000, 2, 16, 0};
}

struct Events {
    Events() {
        for (auto& e : handles)
            e = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    }
    ~Events() {
        for (auto e : handles)
            CloseHandle(e);
    }
    bool Signalled(int i) { return WaitForSingleObject(handles[i], 0) == WAIT_OBJECT_0; }
    HANDLE handles[4];
};

// A 1280-byte ring with notifications every 320 bytes, each on its own event.
struct Ring {
    explicit Ring(std::shared_ptr<plat::SoundSink> sink) : buffer(Pcm8k(), 1280, std::move(sink)) {
        DSBPOSITIONNOTIFY points[4];
        for (int i = 0; i < 4; ++i)
            points[i] = {DWORD(320 * i), events.handles[i]};
        EXPECT_EQ(buffer.SetNotificationPositions(4, points), DS_OK);
    }
    void Write(DWORD offset, const std::vector<uint8_t>& data) {
        void *p1, *p2;
        DWORD n1, n2;
        ASSERT_EQ(buffer.Lock(offset, DWORD(data.size()), &p1, &n1, &p2, &n2, 0), DS_OK);
        std::memcpy(p1, data.data(), n1);
        if (n2)
            std::memcpy(p2, data.data() + n1, n2);
        ASSERT_EQ(buffer.Unlock(p1, n1, p2, n2), DS_OK);
    }
    Events events;
    plat::SoundBuffer buffer;
};

std::vector<uint8_t> Samples(size_t count, int16_t value) {
    std::vector<uint8_t> out(count * 2);
    for (size_t i = 0; i < count; ++i) {
        out[2 * i] = uint8_t(value);
        out[2 * i + 1] = uint8_t(uint16_t(value) >> 8);
    }
    return out;
}

TEST(SoundBuffer, LockSplitsAtTheEndOfTheRing) {
    plat::SoundBuffer b(Pcm8k(), 1280, nullptr);
    void *p1, *p2;
    DWORD n1, n2;
    ASSERT_EQ(b.Lock(1120, 320, &p1, &n1, &p2, &n2, 0), DS_OK);
    EXPECT_EQ(n1, 160u);
    EXPECT_EQ(n2, 160u);
    EXPECT_NE(p2, nullptr);
    ASSERT_EQ(b.Unlock(p1, n1, p2, n2), DS_OK);

    ASSERT_EQ(b.Lock(0, 320, &p1, &n1, &p2, &n2, 0), DS_OK);
    EXPECT_EQ(n1, 320u);
    EXPECT_EQ(n2, 0u);
    EXPECT_EQ(p2, nullptr);
    // One lock at a time; unlocking foreign pointers fails.
    EXPECT_EQ(b.Lock(0, 10, &p1, &n1, &p2, &n2, 0), DSERR_INVALIDCALL);
    EXPECT_EQ(b.Unlock(&n1, 4, nullptr, 0), DSERR_INVALIDPARAM);
    ASSERT_EQ(b.Unlock(p1, n1, nullptr, 0), DS_OK);
    EXPECT_EQ(b.Lock(1280, 10, &p1, &n1, &p2, &n2, 0), DSERR_INVALIDPARAM);
    EXPECT_EQ(b.Lock(0, 1281, &p1, &n1, &p2, &n2, 0), DSERR_INVALIDPARAM);
}

TEST(SoundBuffer, WrappedWriteIsPlayedInOrderThenSilence) {
    auto sink = std::make_shared<plat::ManualSoundSink>();
    Ring r(sink);
    ASSERT_EQ(r.buffer.SetCurrentPosition(1120), DS_OK);
    auto a = Samples(80, 1000), b = Samples(80, -1000);
    std::vector<uint8_t> block = a;
    block.insert(block.end(), b.begin(), b.end());
    r.Write(1120, block);
    ASSERT_EQ(r.buffer.Play(0, 0, DSBPLAY_LOOPING), DS_OK);
    EXPECT_EQ(sink->Pull(320), block);
    DWORD play = 0, write = 0;
    ASSERT_EQ(r.buffer.GetCurrentPosition(&play, &write), DS_OK);
    EXPECT_EQ(play, 160u);
    // A turn later nothing new was written: the ring plays silence, not the old block.
    sink->Pull(960);
    EXPECT_EQ(sink->Pull(320), std::vector<uint8_t>(320, 0));
}

TEST(SoundBuffer, NotificationsFireAsThePlayCursorReachesThem) {
    auto sink = std::make_shared<plat::ManualSoundSink>();
    Ring r(sink);
    ASSERT_EQ(r.buffer.Play(0, 0, DSBPLAY_LOOPING), DS_OK);
    sink->Pull(319);
    for (int i = 0; i < 4; ++i)
        EXPECT_FALSE(r.events.Signalled(i));
    sink->Pull(1);
    EXPECT_TRUE(r.events.Signalled(1));
    sink->Pull(640);
    EXPECT_TRUE(r.events.Signalled(2));
    EXPECT_TRUE(r.events.Signalled(3));
    EXPECT_FALSE(r.events.Signalled(0));
    sink->Pull(320); // wraps onto 0
    EXPECT_TRUE(r.events.Signalled(0));
}

TEST(SoundBuffer, StoppedBufferNeitherMovesNorNotifies) {
    auto sink = std::make_shared<plat::ManualSoundSink>();
    Ring r(sink);
    r.Write(0, Samples(160, 500));
    EXPECT_EQ(sink->Pull(640), std::vector<uint8_t>(640, 0));
    DWORD play = 99;
    r.buffer.GetCurrentPosition(&play, nullptr);
    EXPECT_EQ(play, 0u);
    EXPECT_FALSE(r.events.Signalled(1));
    DWORD status = 1;
    r.buffer.GetStatus(&status);
    EXPECT_EQ(status, 0u);
}

// A holding sink (a sound server) moves the cursor over what it held as it learns what was read,
// also after the buffer stopped, on a thread of its own. Once Stop has returned no position is
// signalled any more, whatever that thread does: the owner closes its events next.
TEST(SoundBuffer, NoPositionIsSignalledOnceStopHasReturned) {
    for (int round = 0; round < 50; ++round) {
        auto sink = std::make_shared<plat::ManualSoundSink>();
        Ring r(sink);
        ASSERT_EQ(r.buffer.Play(0, 0, DSBPLAY_LOOPING), DS_OK);
        std::atomic<int> moves{0};
        std::atomic<bool> done{false};
        std::thread server([&] {
            std::vector<uint8_t> taken;
            while (!done) {
                if (r.buffer.Held() < 320)
                    r.buffer.Take(160, taken); // nothing once stopped
                moves += r.buffer.Advance(80) > 0;
            }
        });
        while (moves < 4 + round % 7)
            std::this_thread::yield();
        ASSERT_EQ(r.buffer.Stop(), DS_OK);
        for (HANDLE e : r.events.handles)
            ResetEvent(e);
        while (r.buffer.Held() > 0) // what the sink held passes by, over a position
            std::this_thread::yield();
        done = true;
        server.join();
        for (int i = 0; i < 4; ++i)
            EXPECT_FALSE(r.events.Signalled(i)) << "position " << i << ", round " << round;
    }
}

// A holding sink (a sound server) took sound ahead of the cursor and went away: the sink that
// takes over passes over what it held as silence at its own pace, notifying each position on the
// way, and plays what lies after it.
TEST(SoundBuffer, ASinkTakingOverPassesOverWhatTheLastOneHeld) {
    auto sink = std::make_shared<plat::ManualSoundSink>();
    Ring r(sink);
    r.Write(0, Samples(480, 700)); // 960 bytes
    ASSERT_EQ(r.buffer.Play(0, 0, DSBPLAY_LOOPING), DS_OK);
    std::vector<uint8_t> taken;
    ASSERT_TRUE(r.buffer.Take(640, taken));
    ASSERT_EQ(r.buffer.Advance(320), 320u);
    ASSERT_EQ(r.buffer.Held(), 320u);
    EXPECT_TRUE(r.events.Signalled(1));

    EXPECT_EQ(sink->Pull(160), std::vector<uint8_t>(160, 0));
    EXPECT_EQ(r.buffer.Held(), 160u);
    EXPECT_FALSE(r.events.Signalled(2));
    std::vector<uint8_t> expected(160, 0);
    const auto after = Samples(80, 700);
    expected.insert(expected.end(), after.begin(), after.end());
    EXPECT_EQ(sink->Pull(320), expected) << "the held rest as silence, then the ring";
    EXPECT_TRUE(r.events.Signalled(2));
    EXPECT_EQ(r.buffer.Held(), 0u);
    EXPECT_EQ(r.buffer.PlayedBytes(), 800u);
    EXPECT_EQ(sink->Pull(160), Samples(80, 700));
    EXPECT_EQ(r.buffer.Underruns(), 0u);
}

// What a holding sink's writer and the sink do, in order: the writer writes where its last block
// ended (or where the sink reads, if that is later), or skips a stretch; the sink reads and moves
// the cursor over what it read; its output runs dry where it had read all but the last `bytes`
// (it learns that late by that much).
struct SilenceAct {
    enum Kind { Write, Skip, Read, Dry } kind;
    DWORD bytes;
};

struct SilenceCase {
    const char* name;
    std::vector<SilenceAct> acts;
    uint64_t underruns;
};

// A holding sink's output that runs dry is an underrun, and so is a writer that comes late (the
// sink reads past what it wrote); one silence is one underrun, whichever the sink learns of first
// and however late it learns that its output ran dry: a spot inside the late writer's silence, or
// where its next block came too late, is that silence; a silence after sound is another.
TEST(SoundBuffer, OneSilenceIsOneUnderrunWhateverOrderTheSinkLearnsOfIt) {
    using A = SilenceAct;
    const SilenceCase cases[] = {
        {"the writer on time, the output dry", {{A::Write, 640}, {A::Read, 320}, {A::Dry, 0}}, 1},
        {"dry in the late writer's silence",
         {{A::Write, 320}, {A::Read, 320}, {A::Read, 320}, {A::Dry, 0}},
         1},
        {"dry, then the writer late",
         {{A::Write, 320}, {A::Read, 320}, {A::Dry, 0}, {A::Read, 320}},
         1},
        {"dry where the silence ended, told after the writer's next block",
         {{A::Write, 320},
          {A::Read, 320},
          {A::Read, 320},
          {A::Write, 320},
          {A::Read, 320},
          {A::Dry, 320}},
         1},
        {"dry inside the silence, told after the writer's next block",
         {{A::Write, 320},
          {A::Read, 320},
          {A::Read, 640},
          {A::Write, 320},
          {A::Read, 320},
          {A::Dry, 480}},
         1},
        {"dry in the stretch the writer skipped after the silence, told after its next block",
         {{A::Write, 320},
          {A::Read, 320},
          {A::Read, 320},
          {A::Skip, 320},
          {A::Write, 320},
          {A::Read, 320},
          {A::Read, 320},
          {A::Dry, 480}},
         1},
        {"dry in a stretch the writer skipped after sound that followed the silence",
         {{A::Write, 320},
          {A::Read, 320},
          {A::Read, 320},
          {A::Write, 320},
          {A::Skip, 320},
          {A::Write, 320},
          {A::Read, 320},
          {A::Read, 320},
          {A::Read, 320},
          {A::Dry, 480}},
         2},
        {"a silence after sound",
         {{A::Write, 320},
          {A::Read, 320},
          {A::Read, 320},
          {A::Write, 320},
          {A::Read, 320},
          {A::Read, 320}},
         2},
        {"dry after the sound that followed the silence, told late",
         {{A::Write, 320},
          {A::Read, 320},
          {A::Read, 320},
          {A::Write, 640},
          {A::Read, 320},
          {A::Read, 320},
          {A::Dry, 320}},
         2},
        {"dry with sound after it, told in the late writer's silence",
         {{A::Write, 640}, {A::Read, 320}, {A::Read, 320}, {A::Read, 320}, {A::Dry, 640}},
         2},
        {"dry in a silence, told after the sound after it and the next silence",
         {{A::Write, 320},
          {A::Read, 320},
          {A::Read, 320},
          {A::Write, 320},
          {A::Read, 320},
          {A::Read, 320},
          {A::Dry, 800}},
         2},
        {"dry in a silence, told after two more silences",
         {{A::Write, 320},
          {A::Read, 320},
          {A::Read, 320},
          {A::Write, 320},
          {A::Read, 320},
          {A::Read, 320},
          {A::Write, 320},
          {A::Read, 320},
          {A::Read, 320},
          {A::Dry, 1440}},
         3},
    };
    for (const SilenceCase& c : cases) {
        Ring r(std::make_shared<plat::ManualSoundSink>());
        ASSERT_EQ(r.buffer.Play(0, 0, DSBPLAY_LOOPING), DS_OK);
        uint64_t read = 0, writerEnd = 0;
        std::vector<uint8_t> taken;
        for (const SilenceAct& act : c.acts) {
            switch (act.kind) {
            case A::Write:
                writerEnd = std::max(writerEnd, read);
                r.Write(DWORD(writerEnd % 1280), Samples(act.bytes / 2, 700));
                writerEnd += act.bytes;
                break;
            case A::Skip:
                writerEnd = std::max(writerEnd, read) + act.bytes;
                break;
            case A::Read:
                ASSERT_TRUE(r.buffer.Take(act.bytes, taken)) << c.name;
                ASSERT_EQ(r.buffer.Advance(act.bytes), act.bytes) << c.name;
                read += act.bytes;
                break;
            case A::Dry:
                r.buffer.CountUnderrun(act.bytes);
                break;
            }
        }
        EXPECT_EQ(r.buffer.Underruns(), c.underruns) << c.name;
    }
}

TEST(SoundBuffer, VolumeScalesInHundredthsOfADecibel) {
    struct Row {
        LONG volume;
        int16_t expected; // of a 10000 sample
    };
    for (const Row& row : {Row{0, 10000}, Row{-600, 5012}, Row{-2000, 1000}, Row{-10000, 0}}) {
        auto sink = std::make_shared<plat::ManualSoundSink>();
        plat::SoundBuffer b(Pcm8k(), 1280, sink);
        ASSERT_EQ(b.SetVolume(row.volume), DS_OK);
        LONG v = 1;
        b.GetVolume(&v);
        EXPECT_EQ(v, row.volume);
        void *p1, *p2;
        DWORD n1, n2;
        ASSERT_EQ(b.Lock(0, 2, &p1, &n1, &p2, &n2, 0), DS_OK);
        const auto s = Samples(1, 10000);
        std::memcpy(p1, s.data(), 2);
        b.Unlock(p1, n1, p2, n2);
        b.Play(0, 0, DSBPLAY_LOOPING);
        const auto out = sink->Pull(2);
        EXPECT_NEAR(int16_t(out[0] | out[1] << 8), row.expected, 2) << row.volume;
    }
    plat::SoundBuffer b(Pcm8k(), 1280, nullptr);
    EXPECT_EQ(b.SetVolume(1), DSERR_INVALIDPARAM);
    EXPECT_EQ(b.SetVolume(-10001), DSERR_INVALIDPARAM);
}

class NullSinkOnManualClock : public ::testing::Test {
protected:
    void SetUp() override { plat::SetClock(&clock); }
    void TearDown() override { plat::SetClock(nullptr); }
    plat::ManualClock clock;
};

TEST_F(NullSinkOnManualClock, ConsumesByTheClock) {
    auto sink = std::make_shared<plat::NullSoundSink>(16000);
    Ring r(sink);
    ASSERT_EQ(r.buffer.Play(0, 0, DSBPLAY_LOOPING), DS_OK);
    clock.AdvanceMs(19);
    EXPECT_FALSE(r.events.Signalled(1));
    DWORD play = 0;
    r.buffer.GetCurrentPosition(&play, nullptr);
    EXPECT_EQ(play, 304u); // 19 ms at 16000 bytes/s
    clock.AdvanceMs(1);
    EXPECT_TRUE(r.events.Signalled(1));
    clock.AdvanceMs(60); // 80 ms: one whole turn
    r.buffer.GetCurrentPosition(&play, nullptr);
    EXPECT_EQ(play, 0u);
    EXPECT_TRUE(r.events.Signalled(2));
    EXPECT_TRUE(r.events.Signalled(3));
    EXPECT_TRUE(r.events.Signalled(0));
}

// The null sink's wake count once its thread has gone to sleep (it looks once more after a
// change, then sleeps).
uint64_t SettledWakes(const plat::NullSoundSink& sink) {
    uint64_t wakes = sink.WakeCount();
    for (int i = 0; i < 200; ++i) {
        Sleep(20);
        const uint64_t now = sink.WakeCount();
        if (now == wakes)
            return now;
        wakes = now;
    }
    return wakes;
}

// On the steady clock the sink's thread keeps time only while a buffer plays.
TEST(NullSinkOnSteadyClock, SleepsWhileNothingPlays) {
    auto sink = std::make_shared<plat::NullSoundSink>(16000);
    Ring r(sink);
    auto settledWakes = [&] { return SettledWakes(*sink); };
    const uint64_t idle = settledWakes();
    Sleep(150);
    EXPECT_EQ(sink->WakeCount(), idle); // time passing wakes nothing

    ASSERT_EQ(r.buffer.Play(0, 0, DSBPLAY_LOOPING), DS_OK);
    EXPECT_EQ(WaitForSingleObject(r.events.handles[1], 5000), WAIT_OBJECT_0); // 20 ms of sound
    EXPECT_GT(sink->WakeCount(), idle);

    ASSERT_EQ(r.buffer.Stop(), DS_OK);
    const uint64_t stopped = settledWakes();
    DWORD play = 0;
    r.buffer.GetCurrentPosition(&play, nullptr);
    Sleep(150);
    EXPECT_EQ(sink->WakeCount(), stopped);
    DWORD later = 0;
    r.buffer.GetCurrentPosition(&later, nullptr);
    EXPECT_EQ(later, play);
}

// While a buffer with notification positions plays, the thread wakes when the next one is due,
// not more often, and never takes sound ahead of the clock; a buffer without positions still moves.
TEST(NullSinkOnSteadyClock, WakesWhenANotificationIsDue) {
    auto sink = std::make_shared<plat::NullSoundSink>(16000);
    Ring r(sink);
    const uint64_t before = SettledWakes(*sink);
    const auto start = std::chrono::steady_clock::now();
    ASSERT_EQ(r.buffer.Play(0, 0, DSBPLAY_LOOPING), DS_OK);
    constexpr int kNotifications = 8; // two turns of the ring, 160 ms
    for (int i = 1; i <= kNotifications; ++i)
        ASSERT_EQ(WaitForSingleObject(r.events.handles[i % 4], 5000), WAIT_OBJECT_0) << i;
    const auto elapsed = std::chrono::steady_clock::now() - start;
    const uint64_t wakes = sink->WakeCount() - before;
    ASSERT_EQ(r.buffer.Stop(), DS_OK);
    EXPECT_GE(elapsed, std::chrono::milliseconds(155));
    // One wake for the start, one per notification, and one spare.
    EXPECT_LE(wakes, uint64_t(kNotifications + 2));

    plat::SoundBuffer plain(Pcm8k(), 1280, sink);
    ASSERT_EQ(plain.Play(0, 0, DSBPLAY_LOOPING), DS_OK);
    DWORD play = 0;
    for (int i = 0; i < 500 && play == 0; ++i) {
        Sleep(10);
        plain.GetCurrentPosition(&play, nullptr);
    }
    EXPECT_NE(play, 0u);
    plain.Stop();
}

// A buffer that already plays when it is attached (a stream moved off a sound server that went
// away) wakes the sleeping thread: its cursor goes on.
TEST(NullSinkOnSteadyClock, APlayingBufferAttachedWakesIt) {
    auto sink = std::make_shared<plat::NullSoundSink>(16000);
    Ring r(nullptr);
    ASSERT_EQ(r.buffer.Play(0, 0, DSBPLAY_LOOPING), DS_OK);
    SettledWakes(*sink);
    sink->Attach(&r.buffer);
    EXPECT_EQ(WaitForSingleObject(r.events.handles[1], 5000), WAIT_OBJECT_0); // 20 ms of sound
    sink->Detach(&r.buffer);
}

TEST(DefaultSoundSink, IsTheInstalledSinkOrTheChosenOne) {
    setenv("QEL_SOUND_OUTPUT", "null", 1); // no sound server here, even on a desktop
    auto manual = std::make_shared<plat::ManualSoundSink>();
    plat::SetDefaultSoundSink(manual);
    EXPECT_EQ(plat::DefaultSoundSink(), manual);
    plat::SetDefaultSoundSink(nullptr);
    auto fallback = plat::DefaultSoundSink();
    EXPECT_NE(fallback, nullptr);
    EXPECT_NE(dynamic_cast<plat::NullSoundSink*>(fallback.get()), nullptr);
    EXPECT_EQ(plat::DefaultSoundSink(), fallback); // chosen once
    unsetenv("QEL_SOUND_OUTPUT");
}

TEST(DefaultSoundSink, AThreadsScopeGoesBeforeTheInstalledSinkOnThatThreadOnly) {
    auto installed = std::make_shared<plat::ManualSoundSink>();
    auto outer = std::make_shared<plat::ManualSoundSink>();
    auto inner = std::make_shared<plat::ManualSoundSink>();
    plat::SetDefaultSoundSink(installed);
    {
        plat::ThreadSoundSinkScope a(outer);
        EXPECT_EQ(plat::DefaultSoundSink(), outer);
        {
            plat::ThreadSoundSinkScope b(inner);
            EXPECT_EQ(plat::DefaultSoundSink(), inner);
            std::shared_ptr<plat::SoundSink> elsewhere;
            std::thread([&] { elsewhere = plat::DefaultSoundSink(); }).join();
            EXPECT_EQ(elsewhere, installed);
        }
        EXPECT_EQ(plat::DefaultSoundSink(), outer);
    }
    EXPECT_EQ(plat::DefaultSoundSink(), installed);
    plat::SetDefaultSoundSink(nullptr);
}

} // namespace

// Where the server sink looks for a server's socket before it tries a whole connection: the
// server named, else the user's and the system's default sockets; nothing (connect to find out)
// when a host is named or no runtime folder is known.
TEST(ServerSockets, AreTheSocketsTheClientLibraryWouldConnectTo) {
    struct Row {
        const char* named;       // the sink's option
        const char* pulseServer; // $PULSE_SERVER; nullptr: unset
        const char* runtimePath; // $PULSE_RUNTIME_PATH
        const char* xdgRuntime;  // $XDG_RUNTIME_DIR
        std::vector<std::string> sockets;
    };
    const Row rows[] = {
        {"",
         nullptr,
         nullptr,
         "/run/user/7",
         {"/run/user/7/pulse/native", "/var/run/pulse/native"}},
        {"", nullptr, "/tmp/pa", "/run/user/7", {"/tmp/pa/native", "/var/run/pulse/native"}},
        {"", nullptr, nullptr, nullptr, {}},
        {"", "unix:/tmp/a.sock", nullptr, "/run/user/7", {"/tmp/a.sock"}},
        {"", "/tmp/a.sock {abc}unix:/tmp/b.sock", nullptr, nullptr, {"/tmp/a.sock", "/tmp/b.sock"}},
        {"", "tcp:host:4713", nullptr, "/run/user/7", {}},
        {"", "unix:/tmp/a.sock otherhost", nullptr, nullptr, {}},
        {"unix:/tmp/named.sock", "unix:/tmp/a.sock", nullptr, nullptr, {"/tmp/named.sock"}},
    };
    const char* const names[] = {"PULSE_SERVER", "PULSE_RUNTIME_PATH", "XDG_RUNTIME_DIR"};
    std::vector<std::pair<const char*, std::string>> saved;
    for (const char* name : names)
        if (const char* value = std::getenv(name))
            saved.emplace_back(name, value);
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string(row.named) + " | " + (row.pulseServer ? row.pulseServer : "-"));
        const char* values[] = {row.pulseServer, row.runtimePath, row.xdgRuntime};
        for (size_t i = 0; i < 3; ++i) {
            if (values[i])
                setenv(names[i], values[i], 1);
            else
                unsetenv(names[i]);
        }
        EXPECT_EQ(plat::media::ServerSockets(row.named), row.sockets);
    }
    for (const char* name : names)
        unsetenv(name);
    for (const auto& [name, value] : saved)
        setenv(name, value.c_str(), 1);
    // Nothing told: a connection finds out. A path that is not there: no server.
    EXPECT_TRUE(plat::media::MaySocketBeThere({}));
    EXPECT_FALSE(plat::media::MaySocketBeThere({"/nonexistent/qel/native"}));
    EXPECT_TRUE(plat::media::MaySocketBeThere({"/nonexistent/qel/native", "/"}));
}
