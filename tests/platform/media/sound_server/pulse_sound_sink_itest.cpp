// The sound buffer played through a real sound server: a private PulseAudio server per test,
// its null sink's monitor recorded with parec, and what was recorded measured.
#include "platform/media/connected_sink.h"
#include "platform/media/sound_server.h"
#include "platform/media/stall_watch.h"

#include <platform/media/pulse_sound_sink.h>
#include <platform/media/sound_output.h>
#include <platform/registry.h>
#include <platform/sync.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <mutex>
#include <numbers>
#include <sstream>
#include <string>
#include <thread>

using namespace qeltest;

namespace {

constexpr DWORD kRing = 1280;
constexpr DWORD kStep = 320; // 20 ms
constexpr int kRate = 8000;
// How late a writer may come for its next block while the sink surely waits for it rather than
// give the server silence: the server's queue less the two requests' worth it keeps meanwhile.
// (The feeder, which keeps a notification period ahead, has about 95 ms; a sink that does not
// wait for it, about 40.)
const double kWriterWindowMs =
    plat::PulseSoundSink::Options{}.queueMs - 2 * plat::PulseSoundSink::Options{}.requestMs;
// The sink's thread (libpulse's loop, named by the sink), whose waits for a CPU the stall watch
// keeps apart, looked at every millisecond.
const char* const kSinkThread = "sound-server";
constexpr auto kLook = std::chrono::milliseconds(1);

WAVEFORMATEX Pcm8k() {
    return WAVEFORMATEX{WAVE_FORMAT_PCM, 1, 8000, 16000, 2, 16, 0};
}

// A ring like the decoders' (80 ms, a notification every 20 ms) and a thread that feeds it a
// tone the way they do: a block at the write cursor, then notifications until at most 20 ms of
// what it wrote is left ahead of the write position, skipping ahead when the play cursor has
// passed what it wrote. Blocks of 20 ms by default; the decoders' voice frames are 40 ms.
class TonePlayer {
public:
    TonePlayer(std::shared_ptr<plat::SoundSink> sink, double hz = 440, int16_t amplitude = 8000,
               DWORD blockBytes = kStep)
        : buffer(Pcm8k(), kRing, std::move(sink)), m_hz(hz), m_amplitude(amplitude),
          m_block(blockBytes) {
        m_event = CreateEventW(nullptr, FALSE, FALSE, nullptr);
        DSBPOSITIONNOTIFY points[4];
        for (DWORD i = 0; i < 4; ++i)
            points[i] = {i * kStep, m_event};
        EXPECT_EQ(buffer.SetNotificationPositions(4, points), DS_OK);
        buffer.SetCursorHookForTesting([this] { lateness.Due(); });
    }
    ~TonePlayer() {
        Finish();
        buffer.Stop();
        buffer.SetCursorHookForTesting({});
        CloseHandle(m_event);
    }

    // Plays and feeds `blocks` blocks (0: until Finish); again after Finish.
    void Start(int blocks = 0) {
        m_stop = false;
        m_done = false;
        ASSERT_EQ(buffer.Play(0, 0, DSBPLAY_LOOPING), DS_OK);
        DWORD play = 0, write = 0;
        buffer.GetCurrentPosition(&play, &write);
        m_cursor = write;
        m_written = buffer.PlayedBytes() + (write + kRing - play) % kRing;
        m_thread = std::thread([this, blocks] {
            for (int i = 0; (blocks == 0 || i < blocks) && !m_stop; ++i) {
                bool held = false;
                for (; m_hold && !m_stop; held = true)
                    std::this_thread::sleep_for(std::chrono::milliseconds(1));
                if (const int late = m_late.exchange(0))
                    std::this_thread::sleep_for(std::chrono::milliseconds(late));
                WriteBlock();
                if (held)
                    m_heldUntil = std::chrono::steady_clock::now();
                lateness.Came();
                for (;;) {
                    WaitForSingleObject(m_event, INFINITE);
                    if (!Ahead() || m_stop)
                        break;
                    lateness.Came();
                }
            }
            m_done = true;
        });
    }
    // Waits until the feeder wrote all its blocks and the server has played them.
    bool WaitPlayedOut() {
        for (int i = 0; i < 10000 && !m_done; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        const uint64_t end = m_written;
        for (int i = 0; i < 5000; ++i) {
            if (buffer.PlayedBytes() >= end)
                return m_done;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return false;
    }
    void Finish() {
        m_stop = true;
        SetEvent(m_event);
        if (m_thread.joinable())
            m_thread.join();
    }
    // The feeder stops writing (the buffer plays on) until Resume.
    void Hold() { m_hold = true; }
    void Resume() { m_hold = false; }
    // When the feeder wrote its first block after the last hold (none yet: the epoch).
    std::chrono::steady_clock::time_point HeldUntil() const { return m_heldUntil.load(); }
    // Where the feeder's last block ends, in bytes played since the buffer was made.
    uint64_t WrittenEnd() const { return m_written.load(); }
    // The feeder writes its next block `ms` after it woke for it (a thread the machine runs late).
    void WakeLate(int ms) { m_late = ms; }
    DWORD Block() const { return m_block; }

    plat::SoundBuffer buffer;
    // How late the feeder was: from the cursor's move that woke it (noted as the cursor moves,
    // on the sink's thread) until it had looked at the cursors and written what was due. A sink
    // waits for a writer up to kWriterWindowMs; silence while the feeder was later is the test's.
    Lateness lateness{kWriterWindowMs};

private:
    // More than one notification period of what was written is still ahead of the write position.
    bool Ahead() {
        DWORD play = 0, write = 0;
        buffer.GetCurrentPosition(&play, &write);
        return m_written > buffer.PlayedBytes() + (write + kRing - play) % kRing + kStep;
    }

    void WriteBlock() {
        DWORD play = 0, write = 0;
        buffer.GetCurrentPosition(&play, &write);
        const uint64_t frontier = buffer.PlayedBytes() + (write + kRing - play) % kRing;
        if (m_written < frontier) {
            m_cursor = write;
            m_written = frontier;
        }
        std::vector<uint8_t> block(m_block);
        for (DWORD i = 0; i < m_block / 2; ++i, ++m_sample) {
            const double t = double(m_sample) / kRate;
            const int16_t v =
                int16_t(std::lround(m_amplitude * std::sin(2 * std::numbers::pi * m_hz * t)));
            block[2 * i] = uint8_t(v);
            block[2 * i + 1] = uint8_t(uint16_t(v) >> 8);
        }
        void *p1, *p2;
        DWORD n1, n2;
        if (buffer.Lock(m_cursor, m_block, &p1, &n1, &p2, &n2, 0) != DS_OK)
            return;
        std::memcpy(p1, block.data(), n1);
        if (n2)
            std::memcpy(p2, block.data() + n1, n2);
        buffer.Unlock(p1, n1, p2, n2);
        m_cursor = (m_cursor + m_block) % kRing;
        m_written += m_block;
    }

    double m_hz;
    int16_t m_amplitude;
    DWORD m_block;
    HANDLE m_event = nullptr;
    std::thread m_thread;
    std::atomic<bool> m_stop{false}, m_done{false}, m_hold{false};
    std::atomic<int> m_late{0};
    std::atomic<std::chrono::steady_clock::time_point> m_heldUntil{};
    DWORD m_cursor = 0;
    std::atomic<uint64_t> m_written{0};
    uint64_t m_sample = 0;
};

void Sleep(int ms) {
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

// Loud stretches of a recording, split where it is quiet for at least `gap` samples.
std::vector<Span> Segments(const std::vector<int16_t>& pcm, int threshold, size_t gap) {
    std::vector<Span> out;
    size_t quiet = gap;
    for (size_t i = 0; i < pcm.size(); ++i) {
        if (std::abs(int(pcm[i])) > threshold) {
            if (quiet >= gap)
                out.push_back({i, i + 1});
            out.back().end = i + 1;
            quiet = 0;
        } else {
            ++quiet;
        }
    }
    return out;
}

// The silences inside [from, to): runs of at least 1 ms at or below `threshold` (a 440 Hz tone
// crosses zero in fewer samples), added up, in samples.
size_t Silences(const std::vector<int16_t>& pcm, int threshold, size_t from, size_t to) {
    constexpr size_t kShortest = kRate / 1000;
    size_t total = 0, run = 0;
    for (size_t i = from; i <= std::min(to, pcm.size()); ++i) {
        if (i < std::min(to, pcm.size()) && std::abs(int(pcm[i])) <= threshold) {
            ++run;
            continue;
        }
        if (run >= kShortest)
            total += run;
        run = 0;
    }
    return total;
}

// The level of a tone: the median of its 25 ms windows without a silence (11 whole periods of
// 440 Hz each), edges left out, so that the silences the machine put inside it (a feeder woken
// late) do not move it.
double MedianLevelDb(const std::vector<int16_t>& pcm, const Span& s) {
    constexpr size_t kWindow = kRate / 40;
    std::vector<double> levels;
    for (size_t at = s.first + s.Length() / 8; at + kWindow <= s.end - s.Length() / 8;
         at += kWindow)
        if (Silences(pcm, 20, at, at + kWindow) == 0)
            levels.push_back(LevelDb(pcm, at, at + kWindow));
    std::sort(levels.begin(), levels.end());
    return levels.empty() ? -200.0 : levels[levels.size() / 2];
}

// A tone's sound: every block the feeder wrote, once and in order, whatever the machine did
// meanwhile; and the silences inside it, none longer than a notification period nor all together
// longer than that but for what the test's feeder and the machine did: the feeder later than the
// sink waits for a writer, the machine standing still (a host that stops the test's processes
// stops the sink and its server alike), the server's threads waiting for a CPU (when the watch
// is given the server: a server held back renders silence, whatever the sink gave it).
void ExpectWholeTone(const std::vector<int16_t>& pcm, double seconds, const StallWatch& stalls,
                     const Lateness& feeder, DWORD blockBytes) {
    const Span tone = LoudSpan(pcm, 200);
    const size_t silent = Silences(pcm, 200, tone.first, tone.end);
    // A feeder that comes as late as the sink stops waiting for it may find the sink taking what
    // it writes as it writes it: at most that block goes unheard, each time.
    const double sound = double(tone.Length() - silent);
    EXPECT_LT(sound, seconds * kRate + kStep / 2)
        << "the tone's sound, within one notification, of " << tone.Length() * 1000 / kRate
        << " ms from its first sample to its last";
    EXPECT_GT(sound, seconds * kRate - kStep / 2 - feeder.TimesLate() * blockBytes / 2.0)
        << "the tone's sound, within one notification, of " << tone.Length() * 1000 / kRate
        << " ms from its first sample to its last; the feeder came later than " << kWriterWindowMs
        << " ms " << feeder.TimesLate() << " times";
    EXPECT_NEAR(ToneHz(pcm, tone.first, tone.end), 440.0, 1.0);
    const double longestMs = std::max(
        {stalls.LongestMs(), stalls.WaitedForCpuMs(), feeder.LongestMs() - kWriterWindowMs});
    const double totalMs = stalls.HeldUpTotalMs() + feeder.BeyondMs();
    const auto told = [&] {
        std::ostringstream out;
        out << "; the feeder came " << feeder.LongestMs() << " ms late at the most, "
            << feeder.TimesLate() << " times later than " << kWriterWindowMs
            << " ms; the machine stood still for " << stalls.LongestMs() << " ms at the most, "
            << stalls.TotalMs() << " ms in all; the server waited for a CPU for "
            << stalls.WaitedForCpuMs() << " ms at the most; the machine or the server was held "
            << "up for " << stalls.HeldUpTotalMs() << " ms in all";
        return out.str();
    };
    const Span quiet = LongestQuiet(pcm, 200, tone.first, tone.end);
    EXPECT_LT(quiet.Length(), kStep / 2 + size_t(longestMs * kRate / 1000))
        << "at " << (quiet.first - tone.first) * 1000 / kRate << " ms into the tone" << told();
    EXPECT_LT(silent, kStep / 2 + size_t(totalMs * kRate / 1000))
        << "silent " << silent * 1000 / kRate << " ms inside the tone" << told();
}

class PulseSinkTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(server.Start()) << "the sound server did not start";
        sink = ConnectedSink(server);
        ASSERT_TRUE(sink) << "the sink did not connect";
    }

    SoundServer server{"pulse-sink"};
    std::shared_ptr<plat::PulseSoundSink> sink;
};

TEST_F(PulseSinkTest, ATonePlaysWholeAtItsFrequencyForItsDuration) {
    MonitorRecorder rec(server, "tone.raw");
    ASSERT_TRUE(rec.WaitStarted());
    TonePlayer player(sink);
    ASSERT_TRUE(PollUntil([&] { return sink->OnServer(&player.buffer); }));
    StallWatch stalls(server.Pid());
    player.Start(100); // 2 s
    ASSERT_TRUE(player.WaitPlayedOut());
    Sleep(100);
    const auto pcm = rec.Finish();
    ExpectWholeTone(pcm, 2.0, stalls, player.lateness, player.Block());
    EXPECT_NEAR(MedianLevelDb(pcm, LoudSpan(pcm, 200)),
                20 * std::log10(8000.0 / 32768 / std::sqrt(2.0)), 0.2);
}

// The decoders' 40 ms voice frames from the first on, whether the buffer's stream was made before
// it started or comes only after the first frame was written (the server answers late): the
// first frame runs past the end of the ring, into what lies before the play cursor.
struct StartCase {
    const char* name;
    int serverLateMs; // the server stands still this long after the buffer was made
};

class StreamStart : public PulseSinkTest, public ::testing::WithParamInterface<StartCase> {};

TEST_P(StreamStart, FortyMillisecondFramesPlayWholeAndInOrderFromTheFirst) {
    MonitorRecorder rec(server, "start.raw");
    ASSERT_TRUE(rec.WaitStarted());
    plat::PulseSoundSink::Options options;
    options.server = server.Address();
    options.answerMs = 5000; // the buffer waits for its stream, however late the server is
    auto late = std::make_shared<plat::PulseSoundSink>(options);
    ASSERT_TRUE(PollUntil([&] { return late->Connected(); }));
    StallWatch stalls(server.Pid());
    if (GetParam().serverLateMs > 0)
        server.Pause();
    TonePlayer player(late, 440, 8000, 2 * kStep);
    if (GetParam().serverLateMs == 0) {
        ASSERT_TRUE(PollUntil([&] { return late->OnServer(&player.buffer); }));
    }
    player.Start(50); // 2 s
    Sleep(GetParam().serverLateMs);
    server.Continue();
    ASSERT_TRUE(player.WaitPlayedOut());
    EXPECT_TRUE(late->OnServer(&player.buffer));
    Sleep(100);
    ExpectWholeTone(rec.Finish(), 2.0, stalls, player.lateness, player.Block());
}

INSTANTIATE_TEST_SUITE_P(PulseSink, StreamStart,
                         ::testing::Values(StartCase{"StreamMadeBefore", 0},
                                           StartCase{"ServerAnswersAfterTheFirstFrame", 30}),
                         [](const auto& info) { return std::string(info.param.name); });

// A writer has a notification period to write each block; one woken later than that, while the
// server's queue still holds most of its 100 ms, is waited for: its block is played in its place,
// with no silence before it. The feeder comes 60 ms late twice (a sink that gives the server what
// the ring holds meanwhile plays 20-40 ms of silence before the block); only what the machine
// made it later than the sink's window (kWriterWindowMs) may the server have played as silence.
TEST_F(PulseSinkTest, ABlockWrittenLateWhileTheServerHoldsEnoughPlaysWithoutAGap) {
    MonitorRecorder rec(server, "late.raw");
    ASSERT_TRUE(rec.WaitStarted());
    TonePlayer player(sink);
    ASSERT_TRUE(PollUntil([&] { return sink->OnServer(&player.buffer); }));
    StallWatch stalls;
    player.Start(50); // 1 s
    Sleep(300);
    player.WakeLate(int(kWriterWindowMs));
    Sleep(300);
    player.WakeLate(int(kWriterWindowMs));
    ASSERT_TRUE(player.WaitPlayedOut());
    Sleep(100);
    const auto pcm = rec.Finish();
    const Span tone = LoudSpan(pcm, 200);
    const size_t silent = Silences(pcm, 200, tone.first, tone.end);
    EXPECT_NEAR(double(tone.Length() - silent), 1.0 * kRate, kStep / 2)
        << "the tone's sound, within one notification";
    // What the feeder, or the machine under the sink, took beyond the window.
    const double lateMs = player.lateness.LongestMs();
    const double excusedMs = std::max(stalls.LongestMs(), lateMs - kWriterWindowMs);
    const Span quiet = LongestQuiet(pcm, 200, tone.first, tone.end);
    EXPECT_LT(quiet.Length(), 20 + size_t(std::max(0.0, excusedMs) * kRate / 1000))
        << "at " << (quiet.first - tone.first) * 1000 / kRate << " ms into the tone; the feeder "
        << "came " << lateMs << " ms late at the most, the machine stood still for "
        << stalls.LongestMs() << " ms";
}

TEST_F(PulseSinkTest, VolumeStepsChangeTheLevelByTheirDecibels) {
    const LONG steps[] = {0, -300, -600, -1200, -2000, -3000};
    MonitorRecorder rec(server, "volume.raw");
    ASSERT_TRUE(rec.WaitStarted());
    for (LONG volume : steps) {
        TonePlayer player(sink);
        ASSERT_EQ(player.buffer.SetVolume(volume), DS_OK);
        player.Start(15); // 300 ms
        ASSERT_TRUE(player.WaitPlayedOut());
        player.buffer.Stop();
        Sleep(400);
    }
    {
        // Silent: nothing is heard at all.
        TonePlayer player(sink);
        ASSERT_EQ(player.buffer.SetVolume(DSBVOLUME_MIN), DS_OK);
        player.Start(15);
        ASSERT_TRUE(player.WaitPlayedOut());
    }
    Sleep(100);
    const auto pcm = rec.Finish();
    // Split where it is quiet as long as between two tones (the machine may put shorter
    // silences inside one).
    const auto parts = Segments(pcm, 20, size_t(0.35 * kRate));
    ASSERT_EQ(parts.size(), std::size(steps));
    const double full = MedianLevelDb(pcm, parts[0]);
    for (size_t i = 1; i < parts.size(); ++i)
        EXPECT_NEAR(MedianLevelDb(pcm, parts[i]) - full, steps[i] / 100.0, 0.2) << steps[i];
}

TEST_F(PulseSinkTest, PauseStopsTheSamplesAndTheCursor) {
    MonitorRecorder rec(server, "pause.raw");
    ASSERT_TRUE(rec.WaitStarted());
    TonePlayer player(sink);
    StallWatch stalls;
    player.Start();
    Sleep(500);
    const auto stopped = std::chrono::steady_clock::now();
    ASSERT_EQ(player.buffer.Stop(), DS_OK);
    Sleep(100); // the server has stopped by now
    const uint64_t paused = player.buffer.PlayedBytes();
    Sleep(500);
    EXPECT_EQ(player.buffer.PlayedBytes(), paused);
    const auto played = std::chrono::steady_clock::now();
    ASSERT_EQ(player.buffer.Play(0, 0, DSBPLAY_LOOPING), DS_OK);
    Sleep(500);
    EXPECT_GT(player.buffer.PlayedBytes(), paused + 6000); // at least 375 of the 500 ms
    player.Finish();
    player.buffer.Stop();
    Sleep(100);
    const auto pcm = rec.Finish();
    const Span tone = LoudSpan(pcm, 200);
    const Span pause = LongestQuiet(pcm, 200, tone.first, tone.end);
    // As long as the buffer was stopped (600 ms, and however much later the test's thread came
    // back to play it), give or take the round trips of stopping and starting the stream; and
    // longer by the silence the feeder or the machine put beside it: the feeder later than the
    // sink waits for it, the machine standing still longer than the server's queue.
    const double stoppedS = std::chrono::duration<double>(played - stopped).count();
    const double pauseS = double(pause.Length()) / kRate;
    const double lateMs = player.lateness.LongestMs();
    const double excusedS =
        std::max({0.0, lateMs - kWriterWindowMs, stalls.LongestMs() - 100}) / 1000;
    EXPECT_GT(pauseS, stoppedS - 0.05) << "stopped " << stoppedS << " s by the test's clock";
    EXPECT_LT(pauseS, stoppedS + 0.05 + excusedS)
        << "stopped " << stoppedS << " s by the test's clock; the feeder came " << lateMs
        << " ms late at the most, the machine stood still for " << stalls.LongestMs() << " ms";
}

// What is heard, read by the test's thread every few milliseconds and by whoever the cursor
// wakes at the moment it moves (a writer woken at a notification position reads it there):
// it never goes back.
class HeardWatch {
public:
    explicit HeardWatch(TonePlayer& player) : m_player(player), m_buffer(player.buffer) {
        m_buffer.SetCursorHookForTesting([this] {
            m_player.lateness.Due();
            Read("as the cursor moved");
        });
    }
    ~HeardWatch() {
        m_buffer.SetCursorHookForTesting([&player = m_player] { player.lateness.Due(); });
    }
    uint64_t Read(const char* when = "sampled") {
        std::lock_guard<std::mutex> lock(m_lock);
        const uint64_t heard = m_buffer.HeardBytes();
        if (heard < m_last && m_back.empty())
            m_back = std::to_string(m_last) + " to " + std::to_string(heard) + " " + when;
        m_last = std::max(m_last, heard);
        return heard;
    }
    // How it first went back, if it did.
    std::string WentBack() {
        std::lock_guard<std::mutex> lock(m_lock);
        return m_back;
    }

private:
    TonePlayer& m_player;
    plat::SoundBuffer& m_buffer;
    std::mutex m_lock;
    uint64_t m_last = 0;
    std::string m_back;
};

// How the buffer's stream starts: made for it, or started again after the buffer was stopped
// and cleared (a seek: the stream's queue is flushed and its counts taken again from the server).
struct HeardCase {
    const char* name;
    bool restarted;
};

void PrintTo(const HeardCase& c, std::ostream* os) {
    *os << c.name;
}

class HeardStart : public PulseSinkTest, public ::testing::WithParamInterface<HeardCase> {};

// The server queues 100 ms past what it has read, more than the ring's 60 ms lead past the play
// cursor: the cursor runs up to 40 ms ahead of what the server read, and what is heard never does,
// nor does it go back as the stream starts.
TEST_P(HeardStart, WhatIsHeardNeverGoesBackNorRunsAheadOfWhatTheServerRead) {
    TonePlayer player(sink);
    ASSERT_TRUE(PollUntil([&] { return sink->OnServer(&player.buffer); }));
    if (GetParam().restarted) {
        player.Start();
        Sleep(300);
        player.Finish();
        ASSERT_EQ(player.buffer.Stop(), DS_OK);
        ASSERT_EQ(player.buffer.Clear(), DS_OK);
        ASSERT_TRUE(PollUntil([&] { return sink->OnServer(&player.buffer); }));
    }
    // Where the buffer's counts and the stream's meet as it starts: what the cursor passed
    // before is heard (or dropped unheard), and so is what the server read.
    const int64_t origin = int64_t(player.buffer.PlayedBytes());
    const int64_t readOrigin = sink->ServerReadBytes(&player.buffer);
    ASSERT_GE(readOrigin, 0);
    HeardWatch watch(player);
    ASSERT_EQ(int64_t(watch.Read()), origin);
    player.Start(50);
    int64_t heard = 0;
    for (int i = 0; i < 100; ++i) {
        heard = int64_t(watch.Read()) - origin;
        const int64_t played = int64_t(player.buffer.PlayedBytes()) - origin;
        const int64_t read = sink->ServerReadBytes(&player.buffer);
        ASSERT_GE(read, 0);
        EXPECT_LE(heard, read - readOrigin) << "sample " << i;
        EXPECT_LE(played, read - readOrigin + 2 * kStep) << "sample " << i;
        Sleep(7);
    }
    EXPECT_EQ(watch.WentBack(), "") << "what is heard went back";
    EXPECT_GT(heard, 8000); // it did move: over half a second of it
}

INSTANTIATE_TEST_SUITE_P(PulseSink, HeardStart,
                         ::testing::Values(HeardCase{"NewStream", false},
                                           HeardCase{"StreamStartedAgain", true}),
                         [](const auto& info) { return std::string(info.param.name); });

// The feeder stands still for a while, and the server too, meanwhile or not: stopped while the
// sink gives it silence, it renders the time it stood still at once as it goes on, and runs dry.
struct UnderrunCase {
    const char* name;
    int serverStillMs;
};

void PrintTo(const UnderrunCase& c, std::ostream* os) {
    *os << c.name;
}

class Underrun : public PulseSinkTest, public ::testing::WithParamInterface<UnderrunCase> {};

// A writer that stands still is one underrun, however long, and whatever else runs dry in its
// silence; one on time none.
TEST_P(Underrun, AnUnderrunPlaysSilenceAndIsCountedOnce) {
    const int serverStillMs = GetParam().serverStillMs;
    MonitorRecorder rec(server, "underrun.raw");
    ASSERT_TRUE(rec.WaitStarted());
    TonePlayer player(sink);
    // The buffer plays on the server, which reads it, before the feeder is held: a buffer still
    // on its null sink, or a stream the server has not started, is no test of the server's
    // underruns.
    ASSERT_TRUE(PollUntil([&] { return sink->OnServer(&player.buffer); }));
    auto stalls = std::make_unique<StallWatch>(server.Pid(), kLook, kSinkThread);
    player.Start();
    ASSERT_TRUE(PollUntil([&] { return player.buffer.HeardBytes() > 0; }))
        << "the server never read the buffer";
    Sleep(300);
    // The feeder on time and the machine never still for longer than the least the sink keeps in
    // the server's queue, no underrun; a feeder later than the sink's window, or a machine that
    // held up the sink or its server longer (the server runs dry, also when one of its threads
    // waited that long for a CPU), may have made one each time.
    // At least `least`, at most `most` and one for each time anything was held up since the
    // watches started (the sink's own thread too: held back, it leaves the server's queue to run
    // dry as the server's threads do). A failure also tells how long the feeder has been due
    // without coming, and where the buffer's cursor, the sink and the feeder stand.
    const auto expectUnderruns = [&](uint64_t least, uint64_t most, const char* when) {
        const uint64_t underruns = player.buffer.Underruns();
        const int timesLate = player.lateness.TimesLate();
        const int timesStill = stalls->TimesLongerThan(40);
        const int timesWaited = stalls->TimesWaitedForCpuLongerThan(40);
        const int timesSinkWaited = stalls->TimesOwnThreadWaitedLongerThan(40);
        std::ostringstream where;
        where << "; the feeder has been due for " << player.lateness.DueForMs() << " ms; played "
              << player.buffer.PlayedBytes() << ", held " << player.buffer.Held()
              << ", the feeder's last block ends at " << player.WrittenEnd();
        EXPECT_GE(underruns, least) << when << where.str();
        EXPECT_LE(underruns, most + timesLate + timesStill + timesWaited + timesSinkWaited)
            << when << "; the feeder came late " << timesLate << " times, "
            << player.lateness.LongestMs() << " ms at the most; the machine stood still "
            << timesStill << " times, " << stalls->LongestMs()
            << " ms at the most; the server waited for a CPU " << timesWaited << " times, "
            << stalls->WaitedForCpuMs() << " ms at the most; the sink's thread " << timesSinkWaited
            << " times, " << stalls->OwnThreadWaitedMs() << " ms at the most" << where.str();
        return underruns;
    };
    const uint64_t before = expectUnderruns(0, 0, "playing");
    const auto held = std::chrono::steady_clock::now();
    player.Hold();
    Sleep(150);
    if (serverStillMs > 0) {
        server.Pause();
        Sleep(serverStillMs);
        server.Continue();
    }
    Sleep(150);
    // The hold is one underrun once the sink has read past the feeder's last block, however
    // late anything came; the server running dry on its own before (held up as above) is one
    // more each time, counted since the buffer started as on the way here.
    EXPECT_TRUE(PollUntil([&] {
        return player.buffer.PlayedBytes() + player.buffer.Held() > player.WrittenEnd();
    })) << "the sink never read past the feeder's last block";
    const uint64_t afterHold = expectUnderruns(before + 1, 1, "held");
    const double heldUpBeforeMs = std::max(stalls->LongestMs(), stalls->WaitedForCpuMs());
    player.lateness.Reset();
    stalls = std::make_unique<StallWatch>(server.Pid(), kLook, kSinkThread);
    player.Resume();
    Sleep(300);
    // The feeder comes back behind the cursor and catches up a block at each notification: it
    // may leave the sink one more short silence meanwhile.
    expectUnderruns(afterHold, afterHold + 1, "resumed");
    player.Finish();
    player.buffer.Stop();
    Sleep(100);
    const auto pcm = rec.Finish();
    const Span tone = LoudSpan(pcm, 200);
    // The time the feeder stood still (from the hold to its next block, by the test's clock),
    // less what the server held for it: the block written ahead and the queue the sink lets run
    // down while it waits for the feeder; longer by the longest time the machine stood still or
    // the server waited for a CPU meanwhile. (A server that stood still meanwhile renders its
    // own time line: how it catches up is its own.)
    if (serverStillMs > 0)
        return;
    const double heldS = std::chrono::duration<double>(player.HeldUntil() - held).count();
    const double heldUpMs =
        std::max({heldUpBeforeMs, stalls->LongestMs(), stalls->WaitedForCpuMs()});
    const Span gap = LongestQuiet(pcm, 200, tone.first, tone.end);
    EXPECT_GT(gap.Length(), size_t((heldS - 0.15) * kRate)) << "held " << heldS << " s";
    EXPECT_LT(gap.Length(), size_t((heldS + 0.1 + heldUpMs / 1000) * kRate))
        << "held " << heldS << " s; the machine or the server was held up for " << heldUpMs
        << " ms at the most";
}

INSTANTIATE_TEST_SUITE_P(PulseSink, Underrun,
                         ::testing::Values(UnderrunCase{"FeederStill", 0},
                                           UnderrunCase{"FeederAndServerStill", 300}),
                         [](const auto& info) { return std::string(info.param.name); });

// The server runs dry in the silence of a writer that stands still, and its word of that comes
// only after the sink has taken the writer's next block: still one silence, one underrun. The
// sink's thread is held where the cursor first moves in the silence it counted (its hook: the
// sink has read past the feeder's last block), longer than the server's queue, and the feeder
// goes on meanwhile, so that its next block is taken before the server's word is read. Only a
// feeder later than the sink waits for it afterwards, or a machine that held up the sink or its
// server (a server thread that waited for a CPU longer than the sink's margin runs dry on its
// own, in the sound; so does a server whose queue the sink's own thread, waiting as long, left
// to run low: after running dry it holds only what the sink gave it on going on), may make
// more.
TEST_F(PulseSinkTest, TheServerRunningDryInAWritersSilenceIsThatUnderrunThoughItsWordComesLate) {
    // Used by the player's cursor hook: they outlive it.
    std::atomic<bool> silent{false}, armed{true}, released{false};
    std::atomic<uint64_t> before{0};
    std::atomic<uint64_t> writtenAtRelease{0}, underrunsAfterRelease{0};
    TonePlayer player(sink);
    ASSERT_TRUE(PollUntil([&] { return sink->OnServer(&player.buffer); }));
    player.buffer.SetCursorHookForTesting([&] {
        if (!silent) {
            player.lateness.Due();
            return;
        }
        // An underrun counted before the sink read past the feeder's block is the server's
        // own, in the sound: not the silence held here.
        const uint64_t reading = player.buffer.PlayedBytes() + player.buffer.Held();
        if (reading <= player.WrittenEnd() || player.buffer.Underruns() == before ||
            !armed.exchange(false))
            return;
        Sleep(3 * int(plat::PulseSoundSink::Options{}.queueMs));
        player.Resume();
        PollUntil([&] { return player.buffer.Written() > 0; });
        writtenAtRelease = player.buffer.Written();
        silent = false;
        released = true;
    });
    player.Start();
    Sleep(300);
    StallWatch stalls(server.Pid(), kLook, kSinkThread);
    player.lateness.Reset();
    before = player.buffer.Underruns();
    silent = true;
    player.Hold();
    ASSERT_TRUE(PollUntil([&] { return released.load(); }));
    Sleep(30);
    underrunsAfterRelease = player.buffer.Underruns();
    Sleep(270);
    const uint64_t underruns = player.buffer.Underruns();
    const int timesLate = player.lateness.TimesLate();
    const int timesStill = stalls.TimesLongerThan(40);
    const int timesWaited = stalls.TimesWaitedForCpuLongerThan(40);
    const int timesSinkWaited = stalls.TimesOwnThreadWaitedLongerThan(40);
    EXPECT_GE(underruns, before + 1);
    EXPECT_LE(underruns, before + 1 + timesLate + timesStill + timesWaited + timesSinkWaited)
        << "the feeder came late " << timesLate << " times, " << player.lateness.LongestMs()
        << " ms at the most; the machine stood still " << timesStill << " times, "
        << stalls.LongestMs() << " ms at the most; the server waited for a CPU " << timesWaited
        << " times, " << stalls.WaitedForCpuMs() << " ms at the most; the sink's thread "
        << timesSinkWaited << " times, " << stalls.OwnThreadWaitedMs()
        << " ms at the most; the feeder had written " << writtenAtRelease.load()
        << " bytes ahead when the sink went on, and " << underrunsAfterRelease.load() - before
        << " underruns were counted within 30 ms of that";
}

// A buffer released and another of its format made soon after (a change of recording) on a
// server at a desktop's pace, whose idle null sink renders up to two seconds ahead: the new
// buffer takes the released one's stream and is heard at once, not after what the idle sink
// rendered ahead. A kept stream nobody takes leaves the server after `keepMs`.
int SinkInputs(const SoundServer& server) {
    const std::string out =
        RunTool("PULSE_SERVER=" + server.Address() + " pactl list short sink-inputs");
    return int(std::count(out.begin(), out.end(), '\n'));
}

TEST(PulseSinkKeptStream, TheNextBufferIsHeardAtOnceAndAStreamNobodyTakesGoes) {
    constexpr DWORD kKeepMs = 1000;
    constexpr int kPauseMs = 100;
    SoundServer server("pulse-kept", false, SinkPace::Desktop);
    ASSERT_TRUE(server.Start()) << "the sound server did not start";
    MonitorRecorder monitor(server, "kept.raw", MonitorRecorder::kDesktopLatencyMs);
    ASSERT_TRUE(monitor.WaitStarted());
    plat::PulseSoundSink::Options options;
    options.server = server.Address();
    options.keepMs = kKeepMs;
    auto sink = std::make_shared<plat::PulseSoundSink>(options);
    ASSERT_TRUE(PollUntil([&] { return sink->Connected(); }));
    // From the first buffer played out to the second one's Play by the test's clock: the pause,
    // and however late the test's thread came for it.
    std::chrono::steady_clock::time_point playedOut, playing;
    for (int buffer = 0; buffer < 2; ++buffer) {
        if (buffer > 0)
            Sleep(kPauseMs);
        TonePlayer player(sink);
        ASSERT_TRUE(PollUntil([&] { return sink->OnServer(&player.buffer); }));
        playing = std::chrono::steady_clock::now();
        player.Start(25);
        ASSERT_TRUE(player.WaitPlayedOut());
        if (buffer == 0)
            playedOut = std::chrono::steady_clock::now();
    }
    const double betweenS = std::chrono::duration<double>(playing - playedOut).count();
    // The server is asked from the release on until the stream is gone. An answer says how
    // things stood at some moment between the question and the answer: one that came before
    // `keepMs` had passed sees the stream, one asked after `keepMs` and a tick of the sink's
    // timer does not. (The first answer may come only after `keepMs` on a loaded machine: a new
    // process asks the server.)
    using Clock = std::chrono::steady_clock;
    const auto released = Clock::now();
    const auto since = [&](Clock::time_point t) {
        return std::chrono::duration<double, std::milli>(t - released).count();
    };
    int asked = 0, seen = 0;
    double goneMs = -1;
    while (goneMs < 0 && since(Clock::now()) < kKeepMs + 10000) {
        const auto question = Clock::now();
        const int inputs = SinkInputs(server);
        const auto answer = Clock::now();
        ++asked;
        EXPECT_LE(inputs, 1) << "one stream kept";
        if (inputs > 0) {
            ++seen;
            EXPECT_LT(since(question), kKeepMs + 300)
                << "the stream is still there " << since(question) << " ms after the release";
        } else {
            goneMs = since(answer);
            EXPECT_GE(goneMs, kKeepMs) << "the released stream is kept for " << kKeepMs << " ms";
        }
        Sleep(50);
    }
    std::cout << "[ figures  ] the kept stream was seen " << seen << " of " << asked
              << " times, gone " << goneMs << " ms after the release\n";
    EXPECT_GT(goneMs, 0) << "the kept stream nobody took is gone";
    // The recorder's last block comes within its latency.
    Sleep(MonitorRecorder::kDesktopLatencyMs + 300);
    // The longest quiet inside the two tones lies between them (the pause at least).
    const auto pcm = monitor.Finish();
    const Span tones = LoudSpan(pcm, 300);
    const double silent = double(LongestQuiet(pcm, 300, tones.first, tones.end).Length()) / kRate;
    std::cout << "[ figures  ] silent " << silent << " s between the two buffers, " << betweenS
              << " s between them by the test's clock\n";
    EXPECT_GE(silent, kPauseMs / 1000.0);
    EXPECT_LE(silent, betweenS + 0.4) << "the second buffer is heard at once";
}

TEST(PulseSinkLatency, TheServersSinkRunsAtTensOfMillisecondsWhileABufferPlays) {
    // A server at a desktop's pace: nothing but the buffer's stream asks it for a latency.
    SoundServer server("pulse-latency", false, SinkPace::Desktop);
    ASSERT_TRUE(server.Start()) << "the sound server did not start";
    plat::PulseSoundSink::Options options;
    options.server = server.Address();
    auto sink = std::make_shared<plat::PulseSoundSink>(options);
    ASSERT_TRUE(PollUntil([&] { return sink->Connected(); }));
    TonePlayer player(sink);
    ASSERT_TRUE(PollUntil([&] { return sink->OnServer(&player.buffer); }));
    player.Start();
    Sleep(300);
    const long usec = server.SinkLatencyUsec();
    // A request's worth: the sink counts it as held by the server's sink, not yet heard.
    EXPECT_NEAR(usec, 20000, 5000) << "the sink's configured latency";
}

// Samples a buffer's play cursor every millisecond while it lives. A sample says where the
// cursor stood at some moment between the time before it and the time after it: the cursor
// surely stood still from the first sample after the one that saw it move to the last sample
// before the one that sees it move again, however late the watch's own thread came (a late watch
// sees a shorter stillness, never a longer one).
class CursorWatch {
public:
    using Clock = std::chrono::steady_clock;
    explicit CursorWatch(const plat::SoundBuffer& buffer) : m_buffer(buffer) {
        const auto now = Clock::now();
        m_still.push_back({now, now, buffer.PlayedBytes()});
        m_thread = std::thread([this] {
            while (!m_stop) {
                const auto before = Clock::now();
                const uint64_t played = m_buffer.PlayedBytes();
                const auto after = Clock::now();
                {
                    std::lock_guard<std::mutex> lock(m_lock);
                    if (played != m_still.back().played)
                        m_still.push_back({after, after, played});
                    else
                        m_still.back().last = before;
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
        });
    }
    ~CursorWatch() {
        m_stop = true;
        m_thread.join();
    }
    // The longest time in [from, to) that the cursor surely did not move, in milliseconds.
    double LongestStill(Clock::time_point from, Clock::time_point to) {
        std::lock_guard<std::mutex> lock(m_lock);
        double longest = 0;
        for (const Still& still : m_still) {
            const auto begin = std::max(still.first, from);
            const auto end = std::min(still.last, to);
            if (end > begin)
                longest = std::max(longest,
                                   std::chrono::duration<double, std::milli>(end - begin).count());
        }
        return longest;
    }

private:
    // The cursor stood at `played` from `first` to `last` at least.
    struct Still {
        Clock::time_point first, last;
        uint64_t played;
    };
    const plat::SoundBuffer& m_buffer;
    std::mutex m_lock;
    std::vector<Still> m_still;
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
};

// Waits up to `ms` for a loud sample past `fromSample` in a recording being made; the
// milliseconds from `start` till then, or -1.
double WaitForTone(const std::filesystem::path& raw, size_t fromSample,
                   std::chrono::steady_clock::time_point start, int ms) {
    for (;;) {
        const double waited =
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
                .count();
        if (LoudSpan(ReadPcm(raw), 200, fromSample).Length() > 0)
            return waited;
        if (waited > ms)
            return -1;
        Sleep(5);
    }
}

// How the server goes away while a buffer plays, and comes back.
enum class Outage {
    KilledMidPlay,       // it dies while the buffer plays on it, and is started again
    StoppedBeforeAttach, // it is stopped (SIGSTOP) before the buffer comes, and goes on later
    StoppedMidPlay,      // it is stopped while the buffer plays on it, and goes on later
};

struct OutageCase {
    const char* name;
    Outage outage;
};

void PrintTo(const OutageCase& c, std::ostream* os) {
    *os << c.name;
}

class ServerOutage : public PulseSinkTest, public ::testing::WithParamInterface<OutageCase> {};

// While the server is gone the cursor keeps the buffer's pace on a null sink (the decoders take
// an output that consumes nothing for 200 ms for a lost one); once the server is back the buffer
// plays there again within 2 s, without a gap of 50 ms afterwards. A server stopped while it plays
// the buffer keeps it: the cursor waits with the server (the decoders' stall), and goes on with it.
TEST_P(ServerOutage, TheCursorKeepsThePaceAndTheSoundComesBackWithinTwoSeconds) {
    constexpr double kStallMs = 200;
    const Outage outage = GetParam().outage;
    StallWatch stallsGone;
    auto rec = std::make_unique<MonitorRecorder>(server, "before.raw");
    ASSERT_TRUE(rec->WaitStarted());
    if (outage == Outage::StoppedBeforeAttach)
        server.Pause();
    const auto gone = CursorWatch::Clock::now();
    TonePlayer player(sink);
    CursorWatch watch(player.buffer);
    player.Start();
    if (outage == Outage::KilledMidPlay) {
        ASSERT_TRUE(PollUntil([&] { return sink->OnServer(&player.buffer); }));
        Sleep(300);
        server.Kill();
        ASSERT_TRUE(PollUntil([&] { return !sink->OnServer(&player.buffer); }));
        EXPECT_FALSE(sink->Connected());
    } else if (outage == Outage::StoppedMidPlay) {
        ASSERT_TRUE(PollUntil([&] { return sink->OnServer(&player.buffer); }));
        Sleep(300);
        server.Pause();
    }
    Sleep(1500);
    EXPECT_EQ(sink->OnServer(&player.buffer), outage == Outage::StoppedMidPlay);
    if (outage != Outage::StoppedMidPlay) {
        // But for the machine's own stalls, which hold up the sink's threads as well.
        EXPECT_LT(watch.LongestStill(gone, CursorWatch::Clock::now()),
                  kStallMs + stallsGone.LongestMs())
            << "the machine stood still for " << stallsGone.LongestMs() << " ms at the most";
    }
    size_t from = 0;
    if (outage == Outage::KilledMidPlay) {
        ASSERT_TRUE(server.Start()) << "the sound server did not start again";
        rec = std::make_unique<MonitorRecorder>(server, "after.raw");
        ASSERT_TRUE(rec->Running());
    } else {
        from = ReadPcm(rec->Path()).size();
        server.Continue();
    }
    StallWatch stalls;
    const auto back = CursorWatch::Clock::now();
    const double heardMs = WaitForTone(rec->Path(), from, back, 5000);
    ASSERT_GE(heardMs, 0) << "the sound did not come back";
    EXPECT_LE(heardMs, 2000) << "the sound came back after " << heardMs << " ms";
    EXPECT_TRUE(sink->OnServer(&player.buffer));
    std::cout << "[ figures  ] sound back " << heardMs << " ms after the server\n";
    // A quarter of a second later the sound stays (a server that went on first renders the time
    // it was stopped, and starts the stream again once it has its queue back).
    const size_t settled = ReadPcm(rec->Path()).size() + kRate / 4;
    player.lateness.Reset();
    Sleep(1250);
    const auto pcm = rec->Finish();
    const Span tone = LoudSpan(pcm, 200, settled);
    EXPECT_GT(tone.Length(), size_t(0.8 * kRate)) << "the sound did not stay";
    const Span gap = LongestQuiet(pcm, 200, tone.first, tone.end);
    // A gap as long as the machine itself stood still is the machine's, and so is one as long as
    // the feeder came later than the sink waits for it.
    const double excusedMs =
        std::max(stalls.LongestMs(), player.lateness.LongestMs() - kWriterWindowMs);
    EXPECT_LT(gap.Length(), size_t(kRate / 20) + size_t(excusedMs * kRate / 1000))
        << "at " << (gap.first - settled) * 1000 / kRate << " ms of "
        << (pcm.size() - settled) * 1000 / kRate << ", underruns " << player.buffer.Underruns()
        << "; the machine stood still for " << stalls.LongestMs()
        << " ms at the most; the feeder came " << player.lateness.LongestMs()
        << " ms late at the most";
    EXPECT_NEAR(ToneHz(pcm, tone.first, tone.end), 440.0, 1.5);
}

const OutageCase kOutages[] = {
    {"killed mid-play", Outage::KilledMidPlay},
    {"stopped before the buffer came", Outage::StoppedBeforeAttach},
    {"stopped mid-play", Outage::StoppedMidPlay},
};

INSTANTIATE_TEST_SUITE_P(Outages, ServerOutage, ::testing::ValuesIn(kOutages),
                         [](const ::testing::TestParamInfo<OutageCase>& info) {
                             std::string name = info.param.name;
                             for (char& ch : name)
                                 if (!std::isalnum(static_cast<unsigned char>(ch)))
                                     ch = '_';
                             return name;
                         });

// The choice of sink at start: the environment variable, then the setting; the server's sink
// unless the null sink is asked for, also while no server answers (it may start later).
class SoundOutputChoiceTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(server.Start()) << "the sound server did not start";
        plat::SetSettingsRootForTesting((settings.path / "config").string());
    }
    void TearDown() override {
        unsetenv("QEL_SOUND_OUTPUT");
        unsetenv("PULSE_SERVER");
        plat::SetSettingsRootForTesting("");
    }
    void SetSetting(const std::wstring& value) {
        HKEY key = nullptr;
        ASSERT_EQ(RegCreateKeyW(HKEY_CURRENT_USER, L"Software\\QelSuite\\Sound", &key),
                  ERROR_SUCCESS);
        ASSERT_EQ(RegSetValueExW(key, L"Output", 0, REG_SZ,
                                 reinterpret_cast<const BYTE*>(value.c_str()),
                                 DWORD((value.size() + 1) * sizeof(WCHAR))),
                  ERROR_SUCCESS);
        RegCloseKey(key);
    }

    SoundServer server{"pulse-choice"};
    TempDir settings{"pulse-settings"};
};

TEST_F(SoundOutputChoiceTest, EnvironmentThenSettingTheNullSinkOnlyWhenAskedFor) {
    enum Sink { Null, Server, NoServerYet };
    struct Row {
        const char* env;        // nullptr: unset
        const wchar_t* setting; // nullptr: unset
        bool serverUp;
        Sink expected;
    };
    const Row rows[] = {
        {nullptr, nullptr, true, Server},
        {nullptr, nullptr, false, NoServerYet},
        {"null", nullptr, true, Null},
        {"server", nullptr, false, NoServerYet},
        {"SERVER", L"null", true, Server},
        {nullptr, L"null", true, Null},
        {nullptr, L"server", false, NoServerYet},
        {"auto", L"null", true, Server},
        {"null", nullptr, false, Null},
        {"auto", nullptr, false, NoServerYet},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string(row.env ? row.env : "-") + " " + (row.setting ? "setting" : "-") +
                     (row.serverUp ? " up" : " down"));
        if (row.env)
            setenv("QEL_SOUND_OUTPUT", row.env, 1);
        else
            unsetenv("QEL_SOUND_OUTPUT");
        if (row.setting)
            SetSetting(row.setting);
        else
            SetSetting(L"");
        setenv("PULSE_SERVER",
               row.serverUp ? server.Address().c_str()
                            : ("unix:" + (settings.path / "none.sock").string()).c_str(),
               1);
        const auto sink = plat::ChooseSoundSink(plat::SoundOutputChoice());
        auto* pulse = dynamic_cast<plat::PulseSoundSink*>(sink.get());
        switch (row.expected) {
        case Null:
            EXPECT_NE(dynamic_cast<plat::NullSoundSink*>(sink.get()), nullptr);
            break;
        case Server:
            ASSERT_NE(pulse, nullptr);
            EXPECT_TRUE(PollUntil([&] { return pulse->Connected(); }));
            break;
        case NoServerYet:
            ASSERT_NE(pulse, nullptr);
            Sleep(300);
            EXPECT_FALSE(pulse->Connected());
            break;
        }
    }
}

} // namespace
