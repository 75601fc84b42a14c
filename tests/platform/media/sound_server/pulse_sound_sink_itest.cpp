// The sound buffer played through a real sound server: a private PulseAudio server per test,
// its null sink's monitor recorded with parec, and what was recorded measured.
#include "platform/media/sound_server.h"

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
#include <numbers>
#include <thread>

using namespace qeltest;

namespace {

constexpr DWORD kRing = 1280;
constexpr DWORD kStep = 320; // 20 ms
constexpr int kRate = 8000;

WAVEFORMATEX Pcm8k() {
    return WAVEFORMATEX{WAVE_FORMAT_PCM, 1, 8000, 16000, 2, 16, 0};
}

// A ring like the decoders' (80 ms, a notification every 20 ms) and a thread that feeds it a
// tone the way they do: 20 ms at the write cursor per notification, skipping ahead when the
// play cursor has passed what it wrote.
class TonePlayer {
public:
    TonePlayer(std::shared_ptr<plat::SoundSink> sink, double hz = 440, int16_t amplitude = 8000)
        : buffer(Pcm8k(), kRing, std::move(sink)), m_hz(hz), m_amplitude(amplitude) {
        m_event = CreateEventW(nullptr, FALSE, FALSE, nullptr);
        DSBPOSITIONNOTIFY points[4];
        for (DWORD i = 0; i < 4; ++i)
            points[i] = {i * kStep, m_event};
        EXPECT_EQ(buffer.SetNotificationPositions(4, points), DS_OK);
    }
    ~TonePlayer() {
        Finish();
        buffer.Stop();
        CloseHandle(m_event);
    }

    // Plays and feeds `blocks` blocks of 20 ms (0: until Finish).
    void Start(int blocks = 0) {
        ASSERT_EQ(buffer.Play(0, 0, DSBPLAY_LOOPING), DS_OK);
        DWORD play = 0, write = 0;
        buffer.GetCurrentPosition(&play, &write);
        m_cursor = write;
        m_written = buffer.PlayedBytes() + (write + kRing - play) % kRing;
        m_thread = std::thread([this, blocks] {
            for (int i = 0; (blocks == 0 || i < blocks) && !m_stop; ++i) {
                while (m_hold && !m_stop)
                    std::this_thread::sleep_for(std::chrono::milliseconds(1));
                WriteBlock();
                WaitForSingleObject(m_event, INFINITE);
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

    plat::SoundBuffer buffer;

private:
    void WriteBlock() {
        DWORD play = 0, write = 0;
        buffer.GetCurrentPosition(&play, &write);
        const uint64_t frontier = buffer.PlayedBytes() + (write + kRing - play) % kRing;
        if (m_written < frontier) {
            m_cursor = write;
            m_written = frontier;
        }
        std::vector<uint8_t> block(kStep);
        for (DWORD i = 0; i < kStep / 2; ++i, ++m_sample) {
            const double t = double(m_sample) / kRate;
            const int16_t v =
                int16_t(std::lround(m_amplitude * std::sin(2 * std::numbers::pi * m_hz * t)));
            block[2 * i] = uint8_t(v);
            block[2 * i + 1] = uint8_t(uint16_t(v) >> 8);
        }
        void *p1, *p2;
        DWORD n1, n2;
        if (buffer.Lock(m_cursor, kStep, &p1, &n1, &p2, &n2, 0) != DS_OK)
            return;
        std::memcpy(p1, block.data(), n1);
        if (n2)
            std::memcpy(p2, block.data() + n1, n2);
        buffer.Unlock(p1, n1, p2, n2);
        m_cursor = (m_cursor + kStep) % kRing;
        m_written += kStep;
    }

    double m_hz;
    int16_t m_amplitude;
    HANDLE m_event = nullptr;
    std::thread m_thread;
    std::atomic<bool> m_stop{false}, m_done{false}, m_hold{false};
    DWORD m_cursor = 0;
    uint64_t m_written = 0;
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

class PulseSinkTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(server.Start()) << "the sound server did not start";
        plat::PulseSoundSink::Options options;
        options.server = server.Address();
        sink = std::make_shared<plat::PulseSoundSink>(options);
        ASSERT_TRUE(sink->Connected());
    }

    SoundServer server{"pulse-sink"};
    std::shared_ptr<plat::PulseSoundSink> sink;
};

TEST_F(PulseSinkTest, ATonePlaysWholeAtItsFrequencyForItsDuration) {
    MonitorRecorder rec(server, "tone.raw");
    ASSERT_TRUE(rec.WaitStarted());
    TonePlayer player(sink);
    ASSERT_TRUE(sink->OnServer(&player.buffer));
    player.Start(100); // 2 s
    ASSERT_TRUE(player.WaitPlayedOut());
    Sleep(100);
    const auto pcm = rec.Finish();
    const Span tone = LoudSpan(pcm, 200);
    EXPECT_NEAR(double(tone.Length()), 2.0 * kRate, kStep / 2) << "within one notification";
    EXPECT_NEAR(ToneHz(pcm, tone.first, tone.end), 440.0, 1.0);
    // No gap inside as long as a notification period.
    EXPECT_LT(LongestQuiet(pcm, 200, tone.first, tone.end).Length(), kStep / 2);
    EXPECT_NEAR(LevelDb(pcm, tone.first, tone.end),
                20 * std::log10(8000.0 / 32768 / std::sqrt(2.0)), 0.2);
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
    const auto parts = Segments(pcm, 20, 1600);
    ASSERT_EQ(parts.size(), std::size(steps));
    // The level of a tone: the median of its 25 ms windows (11 whole periods of 440 Hz each),
    // edges left out, so a block the feeder wrote late on a busy machine (an underrun of one
    // notification) does not move it.
    auto middle = [&](const Span& s) {
        constexpr size_t kWindow = kRate / 40;
        std::vector<double> levels;
        for (size_t at = s.first + s.Length() / 8; at + kWindow <= s.end - s.Length() / 8;
             at += kWindow)
            levels.push_back(LevelDb(pcm, at, at + kWindow));
        std::sort(levels.begin(), levels.end());
        return levels.empty() ? -200.0 : levels[levels.size() / 2];
    };
    const double full = middle(parts[0]);
    for (size_t i = 1; i < parts.size(); ++i)
        EXPECT_NEAR(middle(parts[i]) - full, steps[i] / 100.0, 0.2) << steps[i];
}

TEST_F(PulseSinkTest, PauseStopsTheSamplesAndTheCursor) {
    MonitorRecorder rec(server, "pause.raw");
    ASSERT_TRUE(rec.WaitStarted());
    TonePlayer player(sink);
    player.Start();
    Sleep(500);
    ASSERT_EQ(player.buffer.Stop(), DS_OK);
    Sleep(100); // the server has stopped by now
    const uint64_t paused = player.buffer.PlayedBytes();
    Sleep(500);
    EXPECT_EQ(player.buffer.PlayedBytes(), paused);
    ASSERT_EQ(player.buffer.Play(0, 0, DSBPLAY_LOOPING), DS_OK);
    Sleep(500);
    EXPECT_GT(player.buffer.PlayedBytes(), paused + 6000); // at least 375 of the 500 ms
    player.Finish();
    player.buffer.Stop();
    Sleep(100);
    const auto pcm = rec.Finish();
    const Span tone = LoudSpan(pcm, 200);
    const Span pause = LongestQuiet(pcm, 200, tone.first, tone.end);
    // 600 ms stopped, give or take the round trips of stopping and starting the stream.
    EXPECT_NEAR(double(pause.Length()), 0.6 * kRate, 0.05 * kRate);
}

TEST_F(PulseSinkTest, ThePlayCursorNeverRunsAheadOfWhatTheServerRead) {
    TonePlayer player(sink);
    player.Start(50);
    uint64_t last = 0;
    for (int i = 0; i < 100; ++i) {
        const uint64_t played = player.buffer.PlayedBytes();
        const int64_t read = sink->ServerReadBytes(&player.buffer);
        ASSERT_GE(read, 0);
        EXPECT_LE(played, uint64_t(read)) << "sample " << i;
        EXPECT_GE(played, last);
        last = played;
        Sleep(7);
    }
    EXPECT_GT(last, 8000u); // it did move: over half a second of it
}

TEST_F(PulseSinkTest, AnUnderrunPlaysSilenceAndIsCounted) {
    MonitorRecorder rec(server, "underrun.raw");
    ASSERT_TRUE(rec.WaitStarted());
    TonePlayer player(sink);
    player.Start();
    Sleep(300);
    EXPECT_EQ(player.buffer.Underruns(), 0u);
    player.Hold();
    Sleep(300);
    EXPECT_EQ(player.buffer.Underruns(), 1u);
    player.Resume();
    Sleep(300);
    EXPECT_EQ(player.buffer.Underruns(), 1u);
    player.Finish();
    player.buffer.Stop();
    Sleep(100);
    const auto pcm = rec.Finish();
    const Span tone = LoudSpan(pcm, 200);
    const Span gap = LongestQuiet(pcm, 200, tone.first, tone.end);
    EXPECT_GT(gap.Length(), size_t(0.2 * kRate));
    EXPECT_LT(gap.Length(), size_t(0.4 * kRate));
}

TEST_F(PulseSinkTest, AServerGoneMidPlayLeavesTheBufferPlayingAndOneThatComesBackIsUsedAgain) {
    TonePlayer player(sink);
    player.Start();
    Sleep(200);
    server.Kill();
    ASSERT_TRUE(PollUntil([&] { return !sink->OnServer(&player.buffer); }));
    EXPECT_FALSE(sink->Connected());
    // The cursor keeps the pace on its null sink, and the feeder keeps being woken.
    const uint64_t before = player.buffer.PlayedBytes();
    Sleep(500);
    const uint64_t moved = player.buffer.PlayedBytes() - before;
    EXPECT_GT(moved, 6000u);
    EXPECT_LT(moved, 10000u);

    ASSERT_TRUE(server.Start()) << "the sound server did not start again";
    MonitorRecorder rec(server, "back.raw");
    ASSERT_TRUE(rec.WaitStarted());
    TonePlayer next(sink, 600);
    EXPECT_TRUE(sink->OnServer(&next.buffer));
    EXPECT_TRUE(sink->Connected());
    EXPECT_FALSE(sink->OnServer(&player.buffer)); // the old one stays where it is
    next.Start(25);
    ASSERT_TRUE(next.WaitPlayedOut());
    Sleep(100);
    const auto pcm = rec.Finish();
    const Span tone = LoudSpan(pcm, 200);
    EXPECT_NEAR(double(tone.Length()), 0.5 * kRate, kStep / 2);
    EXPECT_NEAR(ToneHz(pcm, tone.first, tone.end), 600.0, 1.5);
}

// The choice of sink at start: the environment variable, then the setting, then whether a
// server answers.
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

TEST_F(SoundOutputChoiceTest, EnvironmentThenSettingThenWhetherAServerAnswers) {
    enum Sink { Null, Server, DeadServer };
    struct Row {
        const char* env;        // nullptr: unset
        const wchar_t* setting; // nullptr: unset
        bool serverUp;
        Sink expected;
    };
    const Row rows[] = {
        {nullptr, nullptr, true, Server},        {nullptr, nullptr, false, Null},
        {"null", nullptr, true, Null},           {"server", nullptr, false, DeadServer},
        {"SERVER", L"null", true, Server},       {nullptr, L"null", true, Null},
        {nullptr, L"server", false, DeadServer}, {"auto", L"null", true, Server},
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
            EXPECT_TRUE(pulse->Connected());
            break;
        case DeadServer:
            ASSERT_NE(pulse, nullptr);
            EXPECT_FALSE(pulse->Connected());
            break;
        }
    }
}

} // namespace
