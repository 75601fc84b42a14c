// TOSKPlayer when the user picks, stops or moves in a recording's last half second, as a user does
// it: on a private X screen (Xvfb with openbox, the screen read straight from its file), real keys
// and pointer through xdotool, and a private sound server whose sink's monitor is recorded. Five
// recordings (the first 4 s long, the others longer) of four channels in one file, each with its
// own voice (a tone of its own in channel 1) and its own channels besides channel 1, so that the
// panes that show pictures tell which recording plays: Down, the Next button, a double click on
// another row (also at a hand's pace, the end coming between its clicks), Stop, and a press on the
// position bar's thumb held over the end and then dragged back, each at a moment of the first row's
// last half second. Afterwards the recording picked plays (the row after the first for Down and
// Next, the row double-clicked, the first row on from where the thumb was let go) or the stop
// holds, and from the moment of the input on no picture and no sound of any other recording comes:
// neither the row after the first (the end of the first played on) nor the one after the picked one
// (the first row's end acted on after the pick). The first row played again from the bar's start
// may reach its end again before the look: the second row may follow it then, but shows nothing
// while the thumb is held and is heard only once the first row's voice, heard again from the
// thumb's return to the start, has gone on for half a recording at least. Beside busy loops xdotool
// may deliver the input late, after the first row's end: a row whose input provably reached the X
// server only after the player had moved on to the second row by itself (the screen showed it
// before the pointer reached the input's place) is judged as the user acting on the second row: the
// command acts on it, and its pictures and voice may come too. A row whose input reached the X
// server only after the first row's time was over may go either way (the player may have acted on
// the end before the input came): what plays afterwards (for the thumb, what showed while it was
// held) tells which, and the rest must follow from that order. On a quiet machine every input comes
// in time.
#include "player_screen.h"
#include "player_sound.h"

#include <X11/Xlib.h>
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <iostream>
#include <mutex>
#include <optional>
#include <sstream>

using namespace qeltest;

namespace {

using Clock = std::chrono::steady_clock;

// The first recording's length; the others play on through the checks after the input, however
// slowly a loaded machine runs them, so that a picked row never reaches its own end meanwhile.
constexpr int kSeconds = 4;
constexpr int kLaterSeconds = 12;
constexpr int kRecordings = 5;
// Each recording's voice, and the one channel besides channel 1 it has pictures in: the second
// pane shows that channel's pattern. The rows after the first, after the second and after the
// picked rows have a pattern other than the first row's and the picked row's.
constexpr double kToneHz[kRecordings] = {400, 650, 900, 1150, 1400};
constexpr int kMarkChannel[kRecordings] = {2, 3, 4, 3, 2};
// A sanitised program beside busy loops starts slowly.
constexpr auto kStartLimit = std::chrono::seconds(90);
// After the input, until what it chose is looked at: at least kSettle, and then until the screen
// shows it, at most kSettleLimit more (when either order may hold, the first order's outcome
// must stand for kStood). The screen may show a moment of the second row from kEndSeen before
// the first row's end as the test sees it (its first picture came up late).
constexpr auto kSettle = std::chrono::milliseconds(1500);
constexpr auto kEndSeen = std::chrono::milliseconds(500);
constexpr auto kSettleLimit = std::chrono::seconds(8);
constexpr auto kStood = std::chrono::seconds(3);

// Places on the maximised main window (1280 x 800): inside the four panes (below their title
// bars), a row of the file list, the transport buttons, the position bar.
constexpr xvfb_screen::Rect kPanes[4] = {
    {390, 50, 800, 330}, {840, 50, 1260, 330}, {390, 400, 800, 690}, {840, 400, 1260, 690}};
int RowY(int row) {
    return 188 + 22 * row;
}
constexpr int kRowX = 100;
constexpr int kStopX = 458, kNextX = 494, kTransportY = 771;
constexpr int kBarY = 725, kBarLeft = 441, kBarRight = 1110;

double Seconds(Clock::duration d) {
    return std::chrono::duration<double>(d).count();
}

bool Near(uint32_t pixel, uint32_t rgb, int within = 12) {
    for (int shift : {0, 8, 16})
        if (std::abs(int((pixel >> shift) & 0xFF) - int((rgb >> shift) & 0xFF)) >= within)
            return false;
    return true;
}

bool RowSelected(const xvfb_screen::Screen& screen, int row) {
    return Near(screen.Pixel(330, RowY(row)), 0x3D5A80);
}

// The row highlighted, -1 for none.
int HighlightedRow(const xvfb_screen::Screen& screen) {
    for (int row = 0; row < kRecordings; ++row)
        if (RowSelected(screen, row))
            return row;
    return -1;
}

// Whether the first pane shows a new picture within 300 ms.
bool PicturesMove(const xvfb_screen::Screen& screen) {
    const uint64_t h = screen.Hash(kPanes[0]);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    return screen.Hash(kPanes[0]) != h;
}

// The screen as it is now, saved as `name` (a PNG) in the working folder.
void SaveScreen(const xvfb_screen::Screen& screen, std::string name) {
    std::replace(name.begin(), name.end(), ' ', '-');
    // Written before the test goes on (or ends, and its screen with it).
    const pid_t convert = Spawn({"convert", "xwd:" + screen.Dir() + "/Xvfb_screen0", name}, {});
    if (convert > 0)
        waitpid(convert, nullptr, 0);
}

// The thumb's centre on the position bar: the first run of pixels that are neither the groove's
// nor the filled part's colour; -1 while the row shows no bar.
int ThumbCentre(const xvfb_screen::Screen& screen) {
    int fill = 0, first = -1, last = -1;
    bool closed = false;
    for (int x = kBarLeft + 9; x < kBarRight - 9; ++x) {
        const uint32_t p = screen.Pixel(x, kBarY);
        if (p == 0x0095FF || p == 0xE47100) {
            ++fill;
            closed = first >= 0;
        } else if (first < 0) {
            first = last = x;
        } else if (!closed) {
            last = x;
        }
    }
    return fill > 100 && first >= 0 ? (first + last) / 2 : -1;
}

// The first row's thumb at the bar's start: the first row highlighted, the thumb where position 0
// puts it (a second's step further on lies 160 pixels right).
bool FirstRowThumbAtStart(const xvfb_screen::Screen& screen) {
    const int thumb = ThumbCentre(screen);
    return RowSelected(screen, 0) && thumb >= 0 && thumb < kBarLeft + 40;
}

// The panes 3 and 4 show nothing: the recordings have pictures in two channels, which the
// decoder draws into the first two panes.
bool LowerPanesBlack(const xvfb_screen::Screen& screen) {
    return !screen.Shows(kPanes[2]) && !screen.Shows(kPanes[3]);
}

// The phase of a pane's red-difference colour down its rows, and its strength. The recordings'
// moving test pattern varies that colour with the picture's row alone, shifted by the pattern's
// number (the channel's), 30/16 radians a number; the moving parts (the brightness and the
// other colour) vary along the row too, and the mean over a row leaves them out.
std::pair<double, double> RowColourPhase(const xvfb_screen::Screen& screen,
                                         const xvfb_screen::Rect& r) {
    // A picture of 288 rows drawn into a pane 352 pixels high less its title bar and frame.
    constexpr double kPerRow = 288.0 / (352 - 17) / 16;
    std::vector<double> rows;
    double mean = 0;
    for (int y = r.top; y < r.bottom; ++y) {
        double sum = 0;
        int n = 0;
        for (int x = r.left; x < r.right; x += 6, ++n) {
            const uint32_t p = screen.Pixel(x, y);
            sum += 0.5 * double((p >> 16) & 0xFF) - 0.4187 * double((p >> 8) & 0xFF) -
                   0.0813 * double(p & 0xFF);
        }
        rows.push_back(sum / n);
        mean += sum / n;
    }
    mean /= double(rows.size());
    double c = 0, s = 0;
    for (size_t i = 0; i < rows.size(); ++i) {
        const double a = kPerRow * double(r.top + int(i));
        c += (rows[i] - mean) * std::cos(a);
        s += (rows[i] - mean) * std::sin(a);
    }
    return {std::atan2(-s, c), std::hypot(c, s) / double(rows.size())};
}

// Where the phases are measured: the first two panes below their title bars.
constexpr xvfb_screen::Rect kPhaseArea[2] = {{370, 20, 810, 345}, {830, 20, 1270, 345}};
constexpr double kLeastStrength = 1.5;

// The number of the pattern the second pane shows (the recording's second channel less one), -1
// when it shows no picture or none of the patterns. `reference`: the phase of pattern 0 there
// (the first pane's, which always shows channel 1).
int SecondPanePattern(const xvfb_screen::Screen& screen, double reference) {
    if (!screen.Shows(kPanes[1]))
        return -1;
    const auto [phase, strength] = RowColourPhase(screen, kPhaseArea[1]);
    if (strength < kLeastStrength)
        return -1;
    const double shift = std::fmod(phase - reference + 4 * M_PI, 2 * M_PI);
    for (int p = 1; p <= 3; ++p) {
        const double d = std::abs(shift - std::fmod(30.0 / 16 * p, 2 * M_PI));
        if (std::min(d, 2 * M_PI - d) < 0.9)
            return p;
    }
    return -1;
}

int PatternOf(int recording) {
    return kMarkChannel[recording] - 1;
}

// The pattern in the second pane every few milliseconds, from construction on (-1: none, or the
// pane changed while it was read).
class PaneLog {
public:
    PaneLog(const xvfb_screen::Screen& screen, double reference)
        : m_screen(screen), m_reference(reference), m_thread([this] { Run(); }) {}
    ~PaneLog() {
        m_stop = true;
        m_thread.join();
    }
    // The first moment within [from, to) at which the screen showed `row` played: highlighted
    // (true), or its pattern in the second pane (false).
    std::optional<std::pair<Clock::time_point, bool>> Showed(int row, Clock::time_point from,
                                                             Clock::time_point to) const {
        std::lock_guard lock(m_mutex);
        for (const auto& [t, pattern, selected] : m_log)
            if (t >= from && t < to && (selected == row || pattern == PatternOf(row)))
                return std::make_pair(t, selected == row);
        return std::nullopt;
    }
    // The first moment within [from, to) at which the second pane showed a pattern outside
    // `allowed`: its seconds after `from`, the pattern, and the row highlighted then (two rows
    // share a pattern).
    std::optional<std::tuple<double, int, int>>
    Outside(const std::vector<int>& allowed, Clock::time_point from, Clock::time_point to) const {
        std::lock_guard lock(m_mutex);
        for (const auto& [t, pattern, selected] : m_log)
            if (t >= from && t < to && pattern >= 0 &&
                std::find(allowed.begin(), allowed.end(), pattern) == allowed.end())
                return std::make_tuple(Seconds(t - from), pattern, selected);
        return std::nullopt;
    }

private:
    void Run() {
        while (!m_stop) {
            // A pane drawn while it was read (a picture coming over the black of its clearing)
            // tells no pattern.
            const uint64_t before = m_screen.Hash(kPanes[1]);
            int pattern = SecondPanePattern(m_screen, m_reference);
            if (m_screen.Hash(kPanes[1]) != before)
                pattern = -1;
            const int selected = HighlightedRow(m_screen);
            {
                std::lock_guard lock(m_mutex);
                m_log.emplace_back(Clock::now(), pattern, selected);
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(3));
        }
    }

    const xvfb_screen::Screen& m_screen;
    const double m_reference;
    mutable std::mutex m_mutex;
    std::vector<std::tuple<Clock::time_point, int, int>> m_log; // pattern, highlighted row
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
};

// Where the X server has the pointer, asked every millisecond from construction on: the input's
// first step (the pointer moved to where it acts) reached the X server after the last moment the
// pointer was seen elsewhere.
class PointerLog {
public:
    explicit PointerLog(const xvfb_screen::Screen& screen)
        : m_display(XOpenDisplay(screen.Display().c_str())), m_thread([this] { Run(); }) {}
    ~PointerLog() {
        m_stop = true;
        m_thread.join();
        if (m_display)
            XCloseDisplay(m_display);
    }
    bool Ready() const { return m_display != nullptr; }
    // The last moment the pointer was seen elsewhere than at (x, y) before it was first seen there
    // at or after `from`; nullopt if it was not seen there.
    std::optional<Clock::time_point> LastElsewhere(int x, int y, Clock::time_point from) const {
        std::lock_guard lock(m_mutex);
        std::optional<Clock::time_point> elsewhere;
        for (const auto& [t, px, py] : m_log) {
            if (px == x && py == y) {
                if (t >= from)
                    return elsewhere;
            } else {
                elsewhere = t;
            }
        }
        return std::nullopt;
    }

private:
    void Run() {
        while (!m_stop && m_display) {
            Window root = 0, child = 0;
            int x = 0, y = 0, wx = 0, wy = 0;
            unsigned mask = 0;
            XQueryPointer(m_display, DefaultRootWindow(m_display), &root, &child, &x, &y, &wx, &wy,
                          &mask);
            {
                std::lock_guard lock(m_mutex);
                m_log.emplace_back(Clock::now(), x, y);
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }

    Display* const m_display;
    mutable std::mutex m_mutex;
    std::vector<std::tuple<Clock::time_point, int, int>> m_log;
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
};

// The power of `hz` in pcm[from, from + n) (Goertzel), as a share of the block's power.
double ToneShare(const std::vector<int16_t>& pcm, size_t from, size_t n, double hz) {
    const double w = 2 * M_PI * hz / kPlayerRate;
    double s1 = 0, s2 = 0, energy = 0;
    for (size_t i = from; i < from + n; ++i) {
        const double x = pcm[i];
        energy += x * x;
        const double s = x + 2 * std::cos(w) * s1 - s2;
        s2 = s1;
        s1 = s;
    }
    const double power = s1 * s1 + s2 * s2 - 2 * std::cos(w) * s1 * s2;
    return energy > 0 ? 2 * power / (double(n) * energy) : 0;
}

// The recordings whose voice is heard in pcm[from, to): blocks of 20 ms (every 10 ms) that are
// loud and whose power lies mostly in one recording's tone; for each, the first such block's
// start in seconds after `from`.
std::vector<std::pair<int, double>> VoicesHeard(const std::vector<int16_t>& pcm, size_t from,
                                                size_t to) {
    constexpr size_t kBlock = kPlayerRate / 50, kHop = kPlayerRate / 100;
    std::vector<std::pair<int, double>> heard;
    to = std::min(to, pcm.size());
    for (size_t at = from; at + kBlock <= to; at += kHop) {
        int loud = 0;
        for (size_t i = at; i < at + kBlock; ++i)
            loud += std::abs(int(pcm[i])) > kPlayerLoud;
        if (loud < int(kBlock) / 4)
            continue;
        for (int r = 0; r < kRecordings; ++r) {
            if (ToneShare(pcm, at, kBlock, kToneHz[r]) < 0.6)
                continue;
            if (std::none_of(heard.begin(), heard.end(),
                             [&](const auto& h) { return h.first == r; }))
                heard.emplace_back(r, double(at - from) / kPlayerRate);
        }
    }
    return heard;
}

// When `row`'s voice is first heard in `heard` (as VoicesHeard tells).
std::optional<double> FirstHeard(const std::vector<std::pair<int, double>>& heard, int row) {
    for (const auto& [r, at] : heard)
        if (r == row)
            return at;
    return std::nullopt;
}

// Runs xdotool with `args` on `screen` to its end; returns the moment it ended. Started with
// posix_spawn: a fork of this process (sanitised, with threads) took up to 0.3 s beside busy
// loops, and the input's moment in the recording's last half second would be lost in it.
Clock::time_point Xdo(const xvfb_screen::Screen& screen, const std::vector<std::string>& args) {
    std::vector<std::string> argv{"xdotool"};
    argv.insert(argv.end(), args.begin(), args.end());
    const pid_t pid = xvfb_screen::Spawn(argv, screen.Environment());
    int status = 0;
    if (pid > 0)
        waitpid(pid, &status, 0);
    return Clock::now();
}

size_t SamplesIn(const std::filesystem::path& raw) {
    std::error_code ec;
    const auto size = std::filesystem::file_size(raw, ec);
    return ec ? 0 : size_t(size / 2);
}

enum class Input {
    Down,
    NextButton,
    DoubleClickRow2,
    HandDoubleClickRow2,
    Stop,
    ThumbHeldOverTheEnd
};

struct Case {
    const char* name;
    Input input;
    double beforeEndS; // the input's moment, before the first row's end
    int picked;        // the row that plays afterwards; -1: none (stopped)
};

const Case kCases[] = {
    {"Down 0.4 s before the end", Input::Down, 0.4, 1},
    {"Down 0.1 s before the end", Input::Down, 0.1, 1},
    {"Next 0.45 s before the end", Input::NextButton, 0.45, 1},
    {"Next 0.15 s before the end", Input::NextButton, 0.15, 1},
    {"double click on row 2 0.3 s before the end", Input::DoubleClickRow2, 0.3, 2},
    {"double click on row 2 0.1 s before the end", Input::DoubleClickRow2, 0.1, 2},
    // The end comes between the two clicks: the first has highlighted row 2, the second is yet
    // to come.
    {"double click on row 2 at a hand's pace, its first click 0.1 s before the end",
     Input::HandDoubleClickRow2, 0.1, 2},
    {"Stop 0.25 s before the end", Input::Stop, 0.25, -1},
    {"Stop 0.05 s before the end", Input::Stop, 0.05, -1},
    {"thumb pressed 0.45 s before the end, held and dragged back", Input::ThumbHeldOverTheEnd, 0.45,
     0},
    {"thumb pressed 0.15 s before the end, held and dragged back", Input::ThumbHeldOverTheEnd, 0.15,
     0},
};

struct Done {
    const Case* c = nullptr;
    size_t soundFrom = 0, soundTo = 0; // the monitor's samples from the first row's start on
    Clock::time_point asked{};         // the double click on the first row had reached the X server
    Clock::time_point firstPicture{};
    Clock::time_point firstRowShown{}; // the second pane showed the first row's pattern
    // xdotool started on the input, and it ended: the X server took the input in between.
    Clock::time_point sent{}, input{};
    // The last moment the pointer was seen elsewhere before it reached the input's place.
    std::optional<Clock::time_point> notYet;
    // The player had moved on to the second row by itself before the input came; then the input
    // acts on that row.
    bool movedOn = false;
    bool afterEnd = false; // the input came after the first row's time: either order may hold
    // When and how the screen showed the second row before the input came (highlighted: true).
    std::optional<std::pair<Clock::time_point, bool>> secondShown;
    // The thumb row: the release was sent at `letGo` (the button was held until then); the
    // screen first showed the first row's thumb back at the bar's start at `atStart`, the
    // monitor having `soundAtStart` samples then. The first row plays again from there, and may
    // reach its end again before the look: then the second row plays.
    Clock::time_point letGo{};
    std::optional<Clock::time_point> atStart;
    size_t soundAtStart = 0;
    bool again = false;         // judged as the first row played again
    int row = 0;                // the row that plays (or stands stopped) afterwards
    std::vector<int> allowed{}; // the rows whose pictures and voices may come
};

TEST(PlayerEndPick, WhatTheUserPicksInARecordingsLastHalfSecondPlaysAndNothingElse) {
    std::optional<xvfb_screen::Screen> started;
    xvfb_screen::Screen& screen = xvfb_screen::StartScreen(started);
    ASSERT_TRUE(screen.Ready()) << "Xvfb did not start";
    SoundServer server("player-end-pick");
    ASSERT_TRUE(server.Start()) << "the sound server did not start";
    const auto folder = server.Folder() / "recordings";
    std::filesystem::create_directories(folder);
    for (int r = 0; r < kRecordings; ++r) {
        recwriter::RecordingSpec spec;
        spec.file.version = recwriter::kVersion300;
        spec.seconds = r == 0 ? kSeconds : kLaterSeconds;
        spec.channels = 4;
        spec.channelMask = uint8_t(1 | 1 << (kMarkChannel[r] - 1));
        spec.audio = true;
        spec.voiceMask = 1;
        spec.voiceMarkEvery = 1; // every voice frame: the recording's own tone
        spec.voiceMarkHz = kToneHz[r];
        recwriter::WriteRecording(
            (folder / ("QEL_20240102_08" + std::to_string(30 + r) + "00_N0_01.h264")).string(),
            spec);
    }
    MonitorRecorder monitor(server, "monitor.raw");
    ASSERT_TRUE(monitor.WaitStarted());
    const std::vector<std::string> env =
        PlayerOnScreenEnv(server.Env(), screen, server.Folder().string());
    const auto xdo = [&](std::vector<std::string> args) { return Xdo(screen, args); };
    // Both clicks with nothing between them (see DoubleClick), or `pause` seconds apart as a hand
    // double-clicks (within the double-click time).
    const auto doubleClick = [&](int x, int y, const char* pause = nullptr) {
        std::vector<std::string> args{
            "mousemove", std::to_string(x), std::to_string(y), "mousedown", "1", "mouseup", "1"};
        if (pause)
            args.insert(args.end(), {"sleep", pause});
        args.insert(args.end(), {"mousedown", "1", "mouseup", "1"});
        return xdo(args);
    };
    // A button clicked as a hand clicks it: held down for a tenth of a second.
    const auto click = [&](int x, int y) {
        return xdo({"mousemove", std::to_string(x), std::to_string(y), "mousedown", "1", "sleep",
                    "0.1", "mouseup", "1"});
    };
    const auto wait = [](auto d) { std::this_thread::sleep_for(d); };
    using std::chrono::milliseconds;

    pid_t player = Spawn({QEL_PLAYER, (folder / "QEL_20240102_083000_N0_01.h264").string()}, env);
    ASSERT_GT(player, 0);
    const auto t0 = Clock::now();
    while (!(screen.Shows(kPanes[0]) && screen.Shows(kPanes[1])) && Clock::now() - t0 < kStartLimit)
        wait(milliseconds(20));
    ASSERT_TRUE(screen.Shows(kPanes[0])) << "the first row never played";
    wait(milliseconds(300));
    const double reference = RowColourPhase(screen, kPhaseArea[0]).first;
    const auto pattern = [&] { return SecondPanePattern(screen, reference); };
    ASSERT_EQ(pattern(), PatternOf(0)) << "the second pane shows another pattern";
    PaneLog panes(screen, reference);
    PointerLog pointer(screen);
    ASSERT_TRUE(pointer.Ready()) << "no connection to the X server";

    std::vector<Done> done;
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        Done d;
        d.c = &c;
        // From a stop, the first row afresh; its first picture starts its 4 s. (A loaded machine
        // may take a while over the Stop: the first pane's picture stands still once it has.)
        click(kStopX, kTransportY);
        wait(milliseconds(700));
        ASSERT_TRUE(PollUntil([&] { return !PicturesMove(screen); }, 8000))
            << "the player does not stop";
        const uint64_t before = screen.Hash(kPanes[0]);
        // (With a pause between the clicks: two clicks within a millisecond reached the player as
        // one now and then on a loaded machine, the X server passing on one press.)
        doubleClick(kRowX, RowY(0), "0.03");
        const auto asked = Clock::now();
        d.asked = asked;
        // The first pane's first picture (its clearing shows black): the moment the recording's
        // time starts, or a little after.
        while (!(screen.Hash(kPanes[0]) != before && screen.Shows(kPanes[0])) &&
               Clock::now() - asked < std::chrono::seconds(30))
            wait(milliseconds(1));
        d.firstPicture = Clock::now();
        if (screen.Hash(kPanes[0]) == before) {
            SaveScreen(screen, "player-end-pick-setup-" + std::to_string(done.size()) + ".png");
            FAIL() << "the double click on the first row plays nothing: row "
                   << HighlightedRow(screen) << " is highlighted";
        }
        // (The second pane's first picture may come a while after the first's.)
        if (!PollUntil([&] { return pattern() == PatternOf(0); }, 8000)) {
            SaveScreen(screen, "player-end-pick-setup-" + std::to_string(done.size()) + ".png");
            FAIL() << "the first row does not play: the second pane shows pattern " << pattern()
                   << ", row " << HighlightedRow(screen) << " is highlighted";
        }
        d.firstRowShown = Clock::now();
        d.soundFrom = SamplesIn(monitor.Path());
        const auto end = d.firstPicture + std::chrono::seconds(kSeconds);
        std::this_thread::sleep_until(end - milliseconds(int(c.beforeEndS * 1000)));
        d.sent = Clock::now();
        // Where the input's first step puts the pointer (for Down: over the empty third pane).
        int atX = kRowX, atY = RowY(2);
        switch (c.input) {
        case Input::Down:
            atX = 600, atY = 550;
            d.input = xdo({"mousemove", "600", "550", "key", "Down"});
            break;
        case Input::NextButton:
            atX = kNextX, atY = kTransportY;
            d.input = click(kNextX, kTransportY);
            break;
        case Input::DoubleClickRow2:
            d.input = doubleClick(kRowX, RowY(2));
            break;
        case Input::HandDoubleClickRow2:
            d.input = doubleClick(kRowX, RowY(2), "0.25");
            break;
        case Input::Stop:
            atX = kStopX, atY = kTransportY;
            d.input = click(kStopX, kTransportY);
            break;
        case Input::ThumbHeldOverTheEnd: {
            // Pressed where the screen shows the thumb, held still past the end, then dragged
            // back to the bar's start and let go.
            const int thumb = ThumbCentre(screen);
            ASSERT_GT(thumb, 0) << "no thumb on the position bar";
            atX = thumb, atY = kBarY;
            d.input =
                xdo({"mousemove", std::to_string(thumb), std::to_string(kBarY), "mousedown", "1"});
            wait(milliseconds(int(c.beforeEndS * 1000) + 500));
            // Each step of the drag may seek: the first row plays on from the bar's start (at the
            // latest) once the screen shows its thumb there.
            const auto seenAtStart = [&] {
                if (!d.atStart && FirstRowThumbAtStart(screen)) {
                    d.atStart = Clock::now();
                    d.soundAtStart = SamplesIn(monitor.Path());
                }
                return d.atStart.has_value();
            };
            for (int i = 0; i < 25; ++i) {
                xdo({"mousemove_relative", "--sync", "--", "-30", "0"});
                wait(milliseconds(20));
                seenAtStart();
            }
            d.letGo = Clock::now();
            xdo({"mouseup", "1"});
            // (A loaded player may draw the drag's last steps late.)
            PollUntil(seenAtStart, 1000);
            break;
        }
        }
        wait(kSettle);
        d.notYet = pointer.LastElsewhere(atX, atY, d.sent);
        // The player cannot move on before the end: what the screen showed of the second row
        // earlier was another picture read in passing.
        if (d.notYet)
            d.secondShown = panes.Showed(1, std::max(d.firstRowShown, end - kEndSeen), *d.notYet);
        d.movedOn = d.secondShown.has_value();
        // Down, Next and the double click go on to the third row from the second, a stop stops
        // the second, the thumb moves in it.
        const int fromSecond =
            c.input == Input::Stop || c.input == Input::ThumbHeldOverTheEnd ? 1 : 2;
        const int fromFirst = c.picked < 0 ? 0 : c.picked;
        // The input reached the X server only after the first row's time was over (xdotool came
        // late): the player may have acted on the end before it, or not yet.
        d.afterEnd = !d.movedOn && d.notYet && *d.notYet >= end;
        // What the input leads to, once the player has done it (a loaded machine may take
        // seconds): the row highlighted, its pattern shown and its pictures moving, or after Stop
        // its pictures standing still.
        const auto shows = [&](int row) {
            if (!RowSelected(screen, row) || (c.picked >= 0 && pattern() != PatternOf(row)))
                return false;
            // Playing, its pictures move (a picture held at the end does not count); stopped,
            // they stand still.
            return PicturesMove(screen) == (c.picked >= 0) && RowSelected(screen, row);
        };
        // (The first row played again from where the thumb was let go may have reached its end
        // again: the second row plays then.)
        const bool thumb = c.input == Input::ThumbHeldOverTheEnd;
        std::optional<Clock::time_point> firstSince;
        for (const auto start = Clock::now(); Clock::now() - start < kSettleLimit;
             wait(milliseconds(20))) {
            if ((d.movedOn || d.afterEnd || thumb) && shows(fromSecond))
                break;
            if (d.movedOn || !shows(fromFirst)) {
                firstSince.reset();
                continue;
            }
            // After the end, what the user's input leads to first is on the other order's way:
            // it counts once it has stood for kStood.
            firstSince = firstSince.value_or(Clock::now());
            if (!d.afterEnd || Clock::now() - *firstSince >= kStood)
                break;
        }
        // While the thumb is held the first row's end waits: the second row shows before the
        // release only when the player had moved on to it before the press.
        const auto secondWhileHeld =
            thumb ? panes.Showed(1, std::max(d.firstRowShown, end - kEndSeen), d.letGo)
                  : std::nullopt;
        // Which came first, told by what plays now (for the thumb, by what showed while it was
        // held); the rest must follow from it. (A double click on the third row ends there either
        // way: the second may have shown.)
        if (d.afterEnd)
            d.movedOn = thumb ? secondWhileHeld.has_value()
                              : fromSecond == c.picked || RowSelected(screen, fromSecond);
        d.row = fromFirst;
        d.allowed = {0, d.row};
        if (d.movedOn) {
            d.row = fromSecond;
            d.allowed = {0, 1, d.row};
        }
        // The first row played again from the bar's start may have reached its end again by the
        // look, and the second row play: whether it came only then, the pictures seen while the
        // thumb was held and the voices heard from its return to the start tell.
        d.again = thumb && !d.movedOn;
        if (d.again)
            d.allowed = {0, 1};
        const int row = d.row;
        SaveScreen(screen, std::string("player-end-pick-") + c.name + ".png");
        if (d.again) {
            EXPECT_FALSE(secondWhileHeld)
                << "row 1 showed while the thumb was held ("
                << (secondWhileHeld->second ? "highlighted" : "in the second pane") << " "
                << Seconds(secondWhileHeld->first - d.input) << " s after the press)";
            EXPECT_TRUE(d.atStart)
                << "the screen never showed row 0's thumb back at the bar's start";
            // The first row plays, or the second after it (between the two, nothing may move for
            // a while).
            bool plays = false;
            for (const auto start = Clock::now(); !plays && Clock::now() - start < kSettleLimit;)
                plays = shows(0) || shows(1);
            EXPECT_TRUE(plays) << "neither row 0 nor row 1 plays: row " << HighlightedRow(screen)
                               << " is highlighted";
            EXPECT_TRUE(LowerPanesBlack(screen));
        } else {
            // What plays now: the picked row, highlighted, its pattern in the second pane, its
            // pictures moving; after Stop, the first row highlighted and its pictures standing
            // still.
            EXPECT_TRUE(RowSelected(screen, row)) << "row " << row << " is not the highlighted one";
            // Moving: a new picture within a second (beside busy loops the pictures of a playing
            // row can stand for a few tenths of a second).
            const uint64_t a = screen.Hash(kPanes[0]);
            const bool moving = PollUntil([&] { return screen.Hash(kPanes[0]) != a; }, 1000);
            EXPECT_TRUE(moving != (c.picked < 0))
                << (moving ? "something plays after Stop" : "nothing plays");
            EXPECT_TRUE(LowerPanesBlack(screen));
            const int shown = pattern();
            EXPECT_TRUE(shown == PatternOf(row) || (c.picked < 0 && shown < 0))
                << "the second pane shows pattern " << shown << ", row " << row << "'s is "
                << PatternOf(row);
        }
        // From the input on, only the first row's and the picked row's pictures (and the second
        // row's when the player had moved on to it, or after the first row played again).
        std::vector<int> patterns;
        for (int r : d.allowed)
            patterns.push_back(PatternOf(r));
        // (From the first click of a double click at a hand's pace on: the end may come between
        // its clicks.)
        const auto from =
            c.input == Input::HandDoubleClickRow2 ? d.notYet.value_or(d.input) : d.input;
        const auto outside = panes.Outside(patterns, from - milliseconds(20), Clock::now());
        EXPECT_FALSE(outside) << "another recording's pictures (pattern " << std::get<1>(*outside)
                              << ", row " << std::get<2>(*outside) << " highlighted) "
                              << std::get<0>(*outside) << " s after the input";
        click(kStopX, kTransportY);
        wait(milliseconds(700));
        d.soundTo = SamplesIn(monitor.Path());
        done.push_back(d);
    }
    EndChild(player, SIGTERM);
    const auto pcm = monitor.Finish();

    // The voices heard from the first row's start until the case's stop: the first row's, the
    // picked row's and nothing else.
    for (const Done& d : done) {
        const Case& c = *d.c;
        const auto heard = VoicesHeard(pcm, d.soundFrom, d.soundTo);
        std::ostringstream said;
        for (const auto& [r, at] : heard)
            said << " row " << r << " from " << at << " s;";
        std::cout << "[ figures  ] " << c.name << ": first picture "
                  << Seconds(d.firstPicture - d.asked) << " s after the double click; input "
                  << Seconds(d.sent - d.firstPicture) << "-" << Seconds(d.input - d.firstPicture)
                  << " s after the first picture, reached the X server after "
                  << (d.notYet ? Seconds(*d.notYet - d.firstPicture) : -1.0) << " s"
                  << (d.secondShown ? ", after the player had moved on to the second row" : "");
        if (d.afterEnd)
            std::cout << ", after the first row's time was over ("
                      << (d.movedOn ? "the end acted on first" : "the input first") << ")";
        if (d.secondShown)
            std::cout << " (shown " << (d.secondShown->second ? "highlighted" : "in the pane")
                      << " at " << Seconds(d.secondShown->first - d.firstPicture) << " s)";
        if (d.atStart)
            std::cout << ", the thumb back at the bar's start at "
                      << Seconds(*d.atStart - d.firstPicture) << " s (let go at "
                      << Seconds(d.letGo - d.firstPicture) << " s)";
        std::cout << "; voices:" << said.str() << "\n";
        const int wanted = c.picked < 0 ? -1 : d.row;
        bool first = false, picked = wanted <= 0;
        for (const auto& [r, at] : heard) {
            first = first || r == 0;
            picked = picked || r == wanted;
            EXPECT_TRUE(std::find(d.allowed.begin(), d.allowed.end(), r) != d.allowed.end())
                << c.name << ": the voice of row " << r << " is heard";
        }
        EXPECT_TRUE(first && picked) << c.name << ": voices heard:" << said.str();
        // After the thumb's return to the bar's start, the first row's voice again, and the second
        // row's only once the first's had gone on for half a recording at least (the first row
        // plays all of it from there).
        if (d.again && d.atStart) {
            const double atStart = double(d.soundAtStart - d.soundFrom) / kPlayerRate;
            const auto again = FirstHeard(VoicesHeard(pcm, d.soundAtStart, d.soundTo), 0);
            const auto second = FirstHeard(heard, 1);
            EXPECT_TRUE(again) << c.name << ": row 0's voice is not heard again";
            EXPECT_TRUE(!second || (again && *second >= atStart + *again + kSeconds / 2.0))
                << c.name << ": row 1's voice from " << (second ? *second : -1.0)
                << " s, row 0's again from " << atStart + again.value_or(-1.0) << " s";
        }
    }
}

} // namespace
