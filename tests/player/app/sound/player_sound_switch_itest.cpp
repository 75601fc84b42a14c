// TOSKPlayer changing recordings as a user changes them, on a private X screen (Xvfb with openbox,
// the screen read straight from its file, real mouse input through xdotool) with a private sound
// server whose null sink nothing else keeps quick: its monitor is recorded by a recorder that asks
// for no short latency, so the sink keeps a desktop's idle pace between two streams (an idle null
// sink renders up to two seconds ahead). Four recordings of four channels with a 440 Hz voice:
// a double click on another row while one plays, Stop and a double click, the Next button, and
// the automatic continuation at a recording's end each show the new pictures within a fraction of
// a second (the first pane stands still no longer) and the voice is silent not much longer (on
// the sink's own time line, less the time the user let pass after Stop); a server that held each
// new stream for the two seconds its idle sink rendered ahead left both black and silent for 2 s.
#include "player_screen.h"
#include "player_sound.h"

#include <gtest/gtest.h>

#include <atomic>
#include <iostream>
#include <mutex>
#include <optional>

using namespace qeltest;

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kSeconds = 3; // each recording
constexpr int kRecordings = 4;
// A release build on a quiet machine shows the pictures within 0.3 s; a sanitised one on a busy
// machine takes up to twice that to open a recording, with any sound output. Longer by what held
// the change up that the program could not help: the machine standing still, or one of the
// player's threads waiting for a CPU (the test's stall watch sees both).
constexpr double kPicturesWithinS = 0.6;
// How often the player's threads are looked at for their waits: a program of many threads.
constexpr auto kPlayerLookEvery = std::chrono::milliseconds(10);
constexpr double kVoiceSilentAtMostS = 0.8;
// The shortest quiet stretch inside the voice counted.
constexpr size_t kGapSamples = kPlayerRate / 25; // 40 ms
// A sanitised program beside busy loops starts slowly; the measures are the changes.
constexpr auto kStartLimit = std::chrono::seconds(90);
constexpr int kStopPauseMs = 500;

// Places on the maximised main window (1280 x 800): inside the first pane, a row of the file
// list, the transport buttons.
constexpr xvfb_screen::Rect kPane1{380, 30, 810, 340};
int RowY(int row) {
    return 188 + 22 * row;
}
constexpr int kStopX = 458, kNextX = 494, kTransportY = 771;

double Seconds(Clock::duration d) {
    return std::chrono::duration<double>(d).count();
}

// Every moment the first pane's picture changed, from construction on.
class PaneChanges {
public:
    explicit PaneChanges(const xvfb_screen::Screen& screen)
        : m_screen(screen), m_thread([this] { Run(); }) {}
    ~PaneChanges() {
        m_stop = true;
        m_thread.join();
    }
    // The longest the pane stood still within [from, to).
    double LongestStill(Clock::time_point from, Clock::time_point to) const {
        std::lock_guard lock(m_mutex);
        Clock::time_point last = from;
        double longest = 0;
        for (const auto t : m_changes) {
            if (t < from || t >= to)
                continue;
            longest = std::max(longest, Seconds(t - last));
            last = t;
        }
        return std::max(longest, Seconds(to - last));
    }
    // The moments the pane changed within [from, to), in seconds after `at`: where a change that
    // stood still too long spent its time (the old recording's end, the black of the opening, the
    // new first picture, the second one that waits for the sound to start).
    std::string ChangesAround(Clock::time_point at, Clock::time_point from,
                              Clock::time_point to) const {
        std::lock_guard lock(m_mutex);
        std::string text;
        for (const auto t : m_changes)
            if (t >= from && t < to)
                text += (text.empty() ? "" : " ") + std::to_string(Seconds(t - at)).substr(0, 6);
        return text.empty() ? "none" : text;
    }

private:
    void Run() {
        uint64_t last = m_screen.Hash(kPane1);
        while (!m_stop) {
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
            const uint64_t h = m_screen.Hash(kPane1);
            if (h != last) {
                std::lock_guard lock(m_mutex);
                m_changes.push_back(Clock::now());
            }
            last = h;
        }
    }

    const xvfb_screen::Screen& m_screen;
    mutable std::mutex m_mutex;
    std::vector<Clock::time_point> m_changes;
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
};

// The `count` longest quiet stretches inside the voice on the sink, in their order: a change of
// recording is quiet longer than a stretch the machine's load left empty.
std::vector<Span> LongestQuiets(const std::vector<int16_t>& pcm, size_t count) {
    std::vector<Span> quiets;
    const Span voice = LoudSpan(pcm, kPlayerLoud);
    size_t quiet = 0;
    for (size_t i = voice.first; i < voice.end; ++i) {
        if (std::abs(int(pcm[i])) <= kPlayerLoud) {
            ++quiet;
            continue;
        }
        if (quiet >= kGapSamples)
            quiets.push_back({i - quiet, i});
        quiet = 0;
    }
    std::sort(quiets.begin(), quiets.end(),
              [](const Span& a, const Span& b) { return a.Length() > b.Length(); });
    quiets.resize(std::min(quiets.size(), count));
    std::sort(quiets.begin(), quiets.end(),
              [](const Span& a, const Span& b) { return a.first < b.first; });
    return quiets;
}

enum class Move { DoubleClick, StopAndDoubleClick, NextButton, Continuation };

struct Change {
    const char* name;
    Move move;
    double picturesStillS = 0; // the longest the first pane stood still around it
};

TEST(PlayerSoundSwitch, EveryChangeOfRecordingShowsItsPicturesAndVoiceWithinAFractionOfASecond) {
    std::optional<xvfb_screen::Screen> started;
    xvfb_screen::Screen& screen = xvfb_screen::StartScreen(started);
    ASSERT_TRUE(screen.Ready()) << "Xvfb did not start";
    SoundServer server("player-switch", false, SinkPace::Desktop);
    ASSERT_TRUE(server.Start()) << "the sound server did not start";
    const auto folder = server.Folder() / "recordings";
    std::filesystem::create_directories(folder);
    recwriter::RecordingSpec spec;
    spec.file.version = recwriter::kVersion300;
    spec.seconds = kSeconds;
    spec.channels = 4;
    spec.audio = true;
    for (int r = 0; r < kRecordings; ++r)
        recwriter::WriteRecording(
            (folder / ("QEL_20240102_08" + std::to_string(30 + r) + "00_N0_01.h264")).string(),
            spec);

    MonitorRecorder monitor(server, "monitor.raw", MonitorRecorder::kDesktopLatencyMs);
    ASSERT_TRUE(monitor.WaitStarted());
    const std::vector<std::string> env =
        PlayerOnScreenEnv(server.Env(), screen, server.Folder().string());
    const auto click = [&](int x, int y) {
        return Xdotool(screen, {"mousemove", std::to_string(x), std::to_string(y), "click", "1"});
    };

    pid_t player = Spawn({QEL_PLAYER, (folder / "QEL_20240102_083000_N0_01.h264").string()}, env);
    ASSERT_GT(player, 0);
    // Playing: pictures in the first pane and the voice on the sink's monitor, whose blocks a
    // recorder at a desktop's latency gets only now and then: the screen says when.
    const auto t0 = Clock::now();
    while (!screen.Shows(kPane1) && Clock::now() - t0 < kStartLimit)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_TRUE(screen.Shows(kPane1)) << "the first pane never showed pictures";
    // The first start on a sink that idled may wait for the server; the changes come after it.
    const uint64_t firstPicture = screen.Hash(kPane1);
    while (screen.Hash(kPane1) == firstPicture && Clock::now() - t0 < kStartLimit)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    PaneChanges changes(screen);
    StallWatch stalls(player, kPlayerLookEvery);
    const auto settle = [] { std::this_thread::sleep_for(std::chrono::milliseconds(1000)); };
    settle();

    std::vector<Change> done;
    std::vector<Clock::time_point> at;
    Clock::duration paused{};
    // Row 0 plays; a double click on row 2 plays it.
    at.push_back(DoubleClick(screen, 100, RowY(2)));
    done.push_back({"a double click while playing", Move::DoubleClick});
    settle();
    // Stop, a pause, a double click on row 0.
    const auto stopped = click(kStopX, kTransportY);
    std::this_thread::sleep_for(std::chrono::milliseconds(kStopPauseMs));
    at.push_back(DoubleClick(screen, 100, RowY(0)));
    paused = at.back() - stopped;
    done.push_back({"Stop and a double click", Move::StopAndDoubleClick});
    settle();
    // Next: row 1, which then plays to its end and the next row follows.
    at.push_back(click(kNextX, kTransportY));
    done.push_back({"the Next button", Move::NextButton});
    const auto continued = at.back() + std::chrono::seconds(kSeconds);
    std::this_thread::sleep_for(continued - Clock::now() + std::chrono::milliseconds(1000));
    at.push_back(continued);
    done.push_back({"the continuation at the end", Move::Continuation});
    EndChild(player, SIGTERM);
    // The recorder's last block comes within its latency.
    std::this_thread::sleep_for(
        std::chrono::milliseconds(MonitorRecorder::kDesktopLatencyMs + 500));
    const auto pcm = monitor.Finish();

    for (size_t i = 0; i < done.size(); ++i) {
        Change& c = done[i];
        // The first pane stands still while the new recording opens (the Stop's pause aside);
        // the continuation's moment is known within a second. The windows do not overlap.
        const auto from = c.move == Move::StopAndDoubleClick ? at[i] - std::chrono::milliseconds(50)
                          : c.move == Move::Continuation     ? at[i] - std::chrono::seconds(1)
                                                         : at[i] - std::chrono::milliseconds(200);
        const auto to = at[i] + std::chrono::milliseconds(700);
        c.picturesStillS = changes.LongestStill(from, to);
        const double stillMs = stalls.LongestMs(from, to);
        const double waitedMs = stalls.WaitedForCpuMs(from, to);
        std::cout << "[ figures  ] " << c.name << ": pictures still " << c.picturesStillS
                  << " s; the machine stood still for " << stillMs
                  << " ms, a thread of the player waited for a CPU for " << waitedMs
                  << " ms at the most meanwhile\n";
        EXPECT_LE(c.picturesStillS, kPicturesWithinS + std::max(stillMs, waitedMs) / 1000)
            << c.name << "; the pane changed at (s after the input) "
            << changes.ChangesAround(at[i], from, to);
    }
    // The voice stops at most once at each change, the Stop's the longest (it holds the user's
    // pause); a change whose voice goes on within 40 ms leaves no quiet stretch at all.
    const auto quiets = LongestQuiets(pcm, done.size());
    ASSERT_FALSE(quiets.empty()) << "the voice should stop at the Stop";
    const auto stop =
        std::max_element(quiets.begin(), quiets.end(),
                         [](const Span& a, const Span& b) { return a.Length() < b.Length(); });
    for (const Span& quiet : quiets) {
        double silentS = double(quiet.Length()) / kPlayerRate;
        const char* name = "another change";
        if (&quiet == &*stop) {
            silentS -= Seconds(paused);
            name = done[1].name;
        }
        std::cout << "[ figures  ] " << name << ": voice silent " << silentS << " s\n";
        EXPECT_LE(silentS, kVoiceSilentAtMostS) << name;
    }
    std::cout << "[ figures  ] changes whose voice went on within 40 ms: "
              << done.size() - quiets.size() << "\n";
}

} // namespace
