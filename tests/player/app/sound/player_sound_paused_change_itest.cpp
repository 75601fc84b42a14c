// TOSKPlayer changing recordings while one is paused, as a user does it: on a private X screen
// (Xvfb with openbox) with real input through xdotool and a private sound server whose sink's
// monitor is recorded. Two recordings, one with a 440 Hz voice and one with an 880 Hz voice, are
// the list's first two rows: the first plays, Space pauses it, and 3 s later a double click on the
// other row plays the other recording; that one is paused and changed for the first the same
// way, and so on by turns. After each pause nothing of the paused voice may be heard, and the new
// voice is the first sound, clean. (A stop that let the paused output play for a moment to
// release its audio thread let out 10-30 ms of the old voice at about every third change, cut off
// with a click, then 70-180 ms of silence before the new voice; a sync group decoded the new
// voice's first frames from the old voice's decoder state, clipped noise.) Both decoder libraries
// play: recordings of four channels in one file, and recordings in per-channel files (a sync
// group).
// The test waits for what the window shows, read from the screen, rather than for a time: the
// pause (the play button), and at each change the new row selected, the recording playing (the
// pause button) and its position and pictures moving; a change whose voice is not heard says
// which of these came, so an input the program did not take is told from a voice it lost. A
// double click whose recording does not play within a third of the limit is sent again, and
// counted (a second one on the same row plays it again, which the checks allow).
#include "player_screen.h"
#include "player_sound.h"
#include "support/ToneWindows.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <iostream>
#include <mutex>
#include <optional>
#include <sstream>

using namespace qeltest;

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kRate = kPlayerRate;
constexpr int kSeconds = 12;
constexpr double kHz[2] = {440, 880};
constexpr int kPausedMs = 3000;
constexpr int kChanges = 6;
// A sanitised program beside other tests starts slowly; the measure is the sound after the pause.
constexpr int kStartLimitMs = 90000;
// Double clicks on a row before the test gives up on its recording playing, each given a third
// of the limit.
constexpr int kMostDoubleClicks = 3;

// The first two rows of the maximised main window's file list (1280 x 800).
constexpr int kRowX = 100;
int RowY(int row) {
    return 188 + 22 * row;
}

// What the window shows of a change, read from the screen: which of the list's first two rows is
// selected, whether the transport shows its play button (paused or stopped) or its pause button
// (playing), and the position label and the first pane, to see them move.
constexpr int kRowSelectionX = 340;                   // right of the rows' texts
constexpr int kPlayButtonX = 410, kPlayButtonY = 771; // the round play button's rim
constexpr xvfb_screen::Rect kPositionLabel{1120, 716, 1185, 736};
constexpr xvfb_screen::Rect kPane1{380, 30, 810, 340};

struct Shown {
    int selectedRow = -1; // -1: neither of the first two rows
    bool playing = false; // the pause button shows
    uint64_t position = 0, picture = 0;
    bool operator==(const Shown&) const = default;
};

// The skin's selected row and play button are blue; the other rows and the transport are grey.
bool Blue(uint32_t px) {
    const int r = int(px >> 16 & 0xFF), b = int(px & 0xFF);
    return b > 100 && b > r + 40;
}

Shown ReadShown(const xvfb_screen::Screen& screen) {
    Shown shown;
    for (int row = 0; row < 2; ++row)
        if (Blue(screen.Pixel(kRowSelectionX, RowY(row))))
            shown.selectedRow = row;
    shown.playing = !Blue(screen.Pixel(kPlayButtonX, kPlayButtonY));
    shown.position = screen.Hash(kPositionLabel);
    shown.picture = screen.Hash(kPane1);
    return shown;
}

std::string Fixed(double s) {
    std::ostringstream text;
    text.precision(2);
    text << std::fixed << s;
    return text.str();
}

// Every state the window showed from construction on, with the moment it was first read.
class ShownTimeline {
public:
    explicit ShownTimeline(const xvfb_screen::Screen& screen)
        : m_screen(screen), m_thread([this] { Run(); }) {}
    ~ShownTimeline() {
        m_stop = true;
        m_thread.join();
    }
    ShownTimeline(const ShownTimeline&) = delete;
    ShownTimeline& operator=(const ShownTimeline&) = delete;

    // Waits up to `ms` for the window to show what `done` asks for.
    bool WaitFor(const std::function<bool(const Shown&)>& done, int ms) const {
        const auto until = Clock::now() + std::chrono::milliseconds(ms);
        while (!done(Latest())) {
            if (Clock::now() >= until)
                return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return true;
    }
    Shown Latest() const {
        std::lock_guard lock(m_mutex);
        return m_states.empty() ? Shown{} : m_states.back().second;
    }

    // What the window showed from `from` on, at a change to `row`: when the row was selected and
    // the recording played, then how often its position and its pictures moved.
    std::string Describe(Clock::time_point from, int row) const {
        std::lock_guard lock(m_mutex);
        std::optional<double> selected, playing;
        int positionMoves = 0, pictureMoves = 0;
        const Shown* last = nullptr;
        for (const auto& [at, shown] : m_states) {
            if (at >= from) {
                const double s = std::chrono::duration<double>(at - from).count();
                if (!selected && shown.selectedRow == row)
                    selected = s;
                if (!playing && shown.playing)
                    playing = s;
                if (last && playing) {
                    positionMoves += shown.position != last->position;
                    pictureMoves += shown.picture != last->picture;
                }
            }
            last = &shown;
        }
        std::ostringstream text;
        text << "row " << row
             << (selected ? " selected after " + Fixed(*selected) + " s" : " never selected")
             << (playing ? ", playing after " + Fixed(*playing) + " s"
                         : ", the play button still shown (not playing)")
             << ", then the position moved " << positionMoves << " times and the first pane "
             << pictureMoves << " times";
        return text.str();
    }

private:
    void Run() {
        while (!m_stop) {
            const Shown shown = ReadShown(m_screen);
            {
                std::lock_guard lock(m_mutex);
                if (m_states.empty() || !(m_states.back().second == shown))
                    m_states.emplace_back(Clock::now(), shown);
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }

    const xvfb_screen::Screen& m_screen;
    mutable std::mutex m_mutex;
    std::vector<std::pair<Clock::time_point, Shown>> m_states;
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
};

// Writes the two recordings of a case into `folder`, the first at 08:30 and the second at 08:31
// (the list's first and second rows), each with its voice at its tone; returns the first's file.
std::string WriteRecordings(const std::filesystem::path& folder, bool perChannel) {
    std::string first;
    for (int r = 0; r < 2; ++r) {
        recwriter::RecordingSpec spec;
        spec.file.version = recwriter::kVersion300;
        spec.seconds = kSeconds;
        spec.channels = perChannel ? 1 : 4;
        spec.audio = true;
        // Every voice frame a mark: the whole voice at the mark's tone.
        spec.voiceMarkEvery = 1;
        spec.voiceMarkHz = kHz[r];
        const std::string start = "QEL_20240102_083" + std::to_string(r) + "00_";
        for (int c = 1; c <= (perChannel ? 2 : 1); ++c) {
            const auto path =
                folder / (start + (perChannel ? "C" + std::to_string(c) : "N0") + "_01.h264");
            recwriter::WriteRecording(path.string(), spec);
            if (first.empty())
                first = path.string();
        }
    }
    return first;
}

size_t RecordedSamples(const MonitorRecorder& monitor) {
    std::error_code ec;
    const auto bytes = std::filesystem::file_size(monitor.Path(), ec);
    return ec ? 0 : size_t(bytes / 2);
}

class PlayerPausedChange : public ::testing::TestWithParam<LayoutCase> {};

TEST_P(PlayerPausedChange, NothingOfThePausedVoiceIsHeardAndTheNewVoiceComesFirst) {
    std::optional<xvfb_screen::Screen> started;
    xvfb_screen::Screen& screen = xvfb_screen::StartScreen(started);
    ASSERT_TRUE(screen.Ready()) << "Xvfb did not start";
    SoundServer server("player-paused-change");
    ASSERT_TRUE(server.Start()) << "the sound server did not start";
    const auto folder = server.Folder() / "recordings";
    std::filesystem::create_directories(folder);
    const std::string first = WriteRecordings(folder, GetParam().perChannel);

    MonitorRecorder monitor(server, "monitor.raw");
    ASSERT_TRUE(monitor.WaitStarted());
    const std::vector<std::string> env =
        PlayerOnScreenEnv(server.Env(), screen, server.Folder().string());

    pid_t player = Spawn({QEL_PLAYER, first}, env);
    ASSERT_GT(player, 0);
    // Half a second of `row`'s voice from sample `from` on (10 ms windows 5 ms apart).
    const auto voiceHeard = [&](int row, size_t from, int limitMs) {
        const auto until = Clock::now() + std::chrono::milliseconds(limitMs);
        do {
            const auto pcm = ReadPcm(monitor.Path());
            if (tonetest::CountToneWindows(pcm, from, kHz).count[row] > 100)
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        } while (Clock::now() < until);
        return false;
    };
    // Each change: from a second after its pause to the next pause, in the monitor's samples.
    struct Change {
        int pausedRow;
        size_t from = 0, to = SIZE_MAX;
    };
    std::vector<Change> changes;
    int row = 0;
    ASSERT_TRUE(voiceHeard(row, 0, kStartLimitMs)) << "the first recording's voice was not heard";
    const ShownTimeline shown(screen);
    // Why the changes ended early (empty: all were made); the player ends before the test fails.
    std::string stopped;
    if (!shown.WaitFor([](const Shown& s) { return s.selectedRow == 0 && s.playing; },
                       kStartLimitMs))
        stopped = "the first row's recording was not shown playing";
    int doubleClicksAgain = 0;
    for (int n = 0; n < kChanges && stopped.empty(); ++n) {
        const std::string change = "change " + std::to_string(n + 1) + ": ";
        if (!changes.empty())
            changes.back().to = RecordedSamples(monitor);
        Xdotool(screen, {"search", "--onlyvisible", "--name", "^TOSKPlayer$", "windowactivate",
                         "--sync", "key", "space"});
        if (!shown.WaitFor([](const Shown& s) { return !s.playing; }, kStartLimitMs)) {
            stopped = change + "Space did not pause";
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1000));
        changes.push_back({row, RecordedSamples(monitor)});
        std::this_thread::sleep_for(std::chrono::milliseconds(kPausedMs - 1000));
        row = 1 - row;
        const auto clicked = Clock::now();
        // The row's recording plays: the row selected and the pause button shown.
        const auto played = [row](const Shown& s) { return s.selectedRow == row && s.playing; };
        bool playing = false;
        for (int click = 0; click < kMostDoubleClicks && !playing; ++click) {
            doubleClicksAgain += click > 0;
            DoubleClick(screen, kRowX, RowY(row));
            playing = shown.WaitFor(played, kStartLimitMs / kMostDoubleClicks);
        }
        const bool heard = playing && voiceHeard(row, changes.back().from, kStartLimitMs);
        const std::string seen = shown.Describe(clicked, row);
        std::cout << "[ figures  ] " << change << seen << "\n";
        if (!playing)
            stopped = change + "the recording did not play after " +
                      std::to_string(kMostDoubleClicks) + " double clicks on its row: " + seen;
        else if (!heard)
            stopped = change + "the recording played, but its voice was not heard within " +
                      std::to_string(kStartLimitMs / 1000) + " s: " + seen;
    }
    std::cout << "[ figures  ] double clicks sent again, the recording not playing "
              << kStartLimitMs / kMostDoubleClicks / 1000 << " s after one: " << doubleClicksAgain
              << "\n";
    EndChild(player, SIGTERM);
    const auto pcm = monitor.Finish();
    EXPECT_TRUE(stopped.empty()) << stopped;

    for (size_t n = 0; n < changes.size(); ++n) {
        const Change& c = changes[n];
        const auto windows = tonetest::CountToneWindows(pcm, c.from, kHz, kRate, c.to);
        const int paused = c.pausedRow, played = 1 - paused;
        std::cout << "[ figures  ] change " << n + 1 << ": 10 ms windows of the paused voice "
                  << windows.count[paused] << ", of the new voice " << windows.count[played]
                  << "\n";
        EXPECT_EQ(windows.count[paused], 0u)
            << "change " << n + 1 << ": the paused voice was heard "
            << double(windows.first[paused].value_or(0) - c.from) / kRate
            << " s after the check began, a second after the pause";
        EXPECT_GT(windows.count[played], 100u) << "change " << n + 1 << ": the new voice";
        EXPECT_EQ(tonetest::FullScaleSamples(pcm, c.from, c.to), 0)
            << "change " << n + 1 << ": samples at full scale";
    }
}

INSTANTIATE_TEST_SUITE_P(Recordings, PlayerPausedChange, ::testing::ValuesIn(kLayoutCases),
                         ParamName<::testing::TestParamInfo<LayoutCase>>);

} // namespace
