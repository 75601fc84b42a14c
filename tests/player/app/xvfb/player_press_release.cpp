// A press in one of the player's lists (the file list on a row and below the rows, the GPS list,
// the alarm list), moved onto Search or Import with the real pointer and released there, as a hand
// does: neither button clicks, so no dialog comes. Each drag is followed by a click on the other
// list tab, which the main window takes only while no modal dialog of a click holds it: the
// page shown changes, and then no new window has come. A plain click on each button still opens
// its dialog. Screenshots: player-press-release-*.png.
//
// A press on the file list's first row, while it plays, released off the list (over a pane at the
// second row's height, over a pane below the rows, on Stop) leaves that row selected, so that at
// its end the second row plays; a press on Search released on the third row opens nothing and
// selects nothing; a click on the second row selects it, and the third plays at the end. Which
// recording plays the panes tell: the first has pictures in one channel, the second in two, the
// third in three. Screenshots: player-list-release-*.png.
#include "player_session.h"

#include "RecordingWriter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <iostream>
#include <set>
#include <string>
#include <vector>

namespace {

using namespace playersession;

const QPoint kSearchButton(268, 101);
const QPoint kImportButton(91, 102);
const QPoint kFileTab(55, 140);
const QPoint kAlarmTab(147, 140);
constexpr int kFirstRowY = 188;
constexpr int kThirdRowY = 232;

// The file list is the page shown: its third row has text (more than one colour) where the alarm
// list (one alarm recording of the three here) shows only its background.
bool FileListShown(const QImage& shot) {
    if (shot.isNull())
        return false;
    const QRgb background = shot.pixel(12, kThirdRowY);
    for (int y = kThirdRowY - 5; y <= kThirdRowY + 5; ++y)
        for (int x = 12; x < 330; ++x)
            if (shot.pixel(x, y) != background)
                return true;
    return false;
}

std::string Xy(QPoint p) {
    return std::to_string(p.x()) + " " + std::to_string(p.y());
}

class PressRelease {
public:
    explicit PressRelease(unsigned long main) : m_main(main), m_before(ManagedWindows()) {}

    // A window that was not there at the start, 0 while there is none.
    unsigned long NewWindow() const {
        for (unsigned long window : ManagedWindows())
            if (std::find(m_before.begin(), m_before.end(), window) == m_before.end())
                return window;
        return 0;
    }
    // Shows the file list's or the alarm list's page with a click on its tab; false when the page
    // did not change (a modal dialog holds the main window).
    bool ShowPage(bool files) {
        if (FileListShown(Shot()) == files)
            return true;
        Click(files ? kFileTab : kAlarmTab);
        return Until([&] { return FileListShown(Shot()) == files; }, 20000);
    }
    // Closes every window that came, with Escape, until the main window is active again.
    void CloseNewWindows() {
        for (int i = 0; i < 5 && (NewWindow() != 0 || ActiveWindow() != m_main); ++i) {
            Key("Escape");
            Until([&] { return NewWindow() == 0 && ActiveWindow() == m_main; }, 5000);
        }
    }

private:
    unsigned long m_main;
    std::vector<unsigned long> m_before;
};

TEST(PlayerXvfb, APressInAListReleasedOnAButtonClicksNothing) {
    ASSERT_TRUE(g_started) << "Xvfb and openbox could not start";
    Process player({Sample("QEL_20240102_083000_N0_01")}); // 40 s, its folder listed
    ASSERT_TRUE(WindowShown()) << player.Stderr();
    unsigned long main = 0;
    ASSERT_TRUE(Until([&] { return (main = MainWindow()) != 0 && ActiveWindow() == main; }, 30000));
    ASSERT_TRUE(Until([] { return FileListShown(Shot()); }, 30000)) << "no recording listed";
    PressRelease screen(main);

    struct List {
        const char* name;
        QPoint press;
        bool filePage; // the file list's page is shown for the press (else the alarm list's)
    };
    const List lists[] = {
        {"file list, the first row", {200, kFirstRowY}, true},
        {"file list, below the rows", {200, 500}, true},
        {"GPS list", {200, 700}, true},
        {"alarm list", {200, 400}, false},
    };
    struct Button {
        const char* name;
        QPoint at;
    };
    const Button buttons[] = {{"search", kSearchButton}, {"import", kImportButton}};
    int drags = 0, clicked = 0;
    for (const Button& button : buttons) {
        for (const List& list : lists) {
            SCOPED_TRACE(std::string(list.name) + " -> " + button.name);
            ASSERT_TRUE(screen.ShowPage(list.filePage)) << "the list's page does not show";
            // Pressed in the list, moved as a hand does and released on the button.
            Shell("xdotool mousemove " + Xy(list.press) + " mousedown 1 mousemove 230 300 " +
                  "sleep 0.2 mousemove " + Xy(button.at) + " sleep 0.2 mouseup 1");
            ++drags;
            // The main window takes the next click on a tab: no modal dialog came.
            const bool taken = screen.ShowPage(!list.filePage);
            const unsigned long came = screen.NewWindow();
            if (came != 0 || !taken) {
                ++clicked;
                Shot("player-press-release-" + std::string(button.name) + "-" +
                     std::to_string(drags) + ".png");
            } else if (drags == 2) {
                Shot("player-press-release-after-a-drag.png"); // the alarm list's page, no dialog
            }
            EXPECT_TRUE(taken) << "the main window did not take a click after the release";
            EXPECT_EQ(came, 0u) << "a window came: the release clicked " << button.name;
            screen.CloseNewWindows();
        }
        // A plain click on the button opens its dialog.
        SCOPED_TRACE(std::string("a click on ") + button.name);
        ASSERT_TRUE(Until([&] { return ActiveWindow() == main; }));
        Click(button.at);
        unsigned long dialog = 0;
        EXPECT_TRUE(Until(
            [&] {
                dialog = screen.NewWindow();
                return dialog != 0 && ActiveWindow() == dialog;
            },
            45000))
            << "no dialog after a click";
        Wait(500);
        Shot("player-press-release-click-" + std::string(button.name) + ".png");
        screen.CloseNewWindows();
    }
    std::cout << "[ figures  ] drags from a list released on a button: " << drags
              << ", of which clicked: " << clicked << "\n";
    ASSERT_TRUE(Until([&] { return ActiveWindow() == main; }));
    Click(kCloseButton);
    EXPECT_EQ(player.WaitExit(20000), 0);
}

// The file list's rows, the Stop button, and inside the four panes (below their title bars).
int RowY(int row) {
    return kFirstRowY + 22 * row;
}
constexpr int kRowX = 100;
const QPoint kStopButton(458, 771);
const QRect kPanes[4] = {QRect(390, 50, 410, 280), QRect(840, 50, 420, 280),
                         QRect(390, 400, 410, 290), QRect(840, 400, 420, 290)};
// The first recording's length: the cases' presses all end before it does, also on a loaded
// machine, where seeing it play may take several seconds.
constexpr int kFirstSeconds = 16;

// A pane shows a picture: 12 x 12 samples of it hold more than 8 colours (an empty pane is plain).
bool PaneShows(const QImage& shot, const QRect& pane) {
    std::set<QRgb> colours;
    for (int i = 0; i < 12; ++i)
        for (int j = 0; j < 12; ++j)
            colours.insert(shot.pixel(pane.left() + pane.width() * j / 12,
                                      pane.top() + pane.height() * i / 12));
    return colours.size() > 8;
}

bool SamePane(const QImage& a, const QImage& b, const QRect& pane) {
    for (int y = pane.top(); y <= pane.bottom(); y += 4)
        for (int x = pane.left(); x <= pane.right(); x += 4)
            if (a.pixel(x, y) != b.pixel(x, y))
                return false;
    return true;
}

// What the player shows: the file list's highlighted row and the recording that plays, told by
// the panes whose pictures move (the first recording's pictures move in one pane, the second's in
// two, the third's in three); -1 for none.
struct Playback {
    int row = -1;
    int recording = -1;
};

Playback Look(const std::string& name = "") {
    const QImage a = Shot();
    Wait(400);
    const QImage b = Shot(name);
    Playback seen;
    if (a.isNull() || b.isNull())
        return seen;
    for (int row = 0; row < 3 && seen.row < 0; ++row) {
        const QRgb p = b.pixel(330, RowY(row));
        if (std::abs(qRed(p) - 0x3D) < 12 && std::abs(qGreen(p) - 0x5A) < 12 &&
            std::abs(qBlue(p) - 0x80) < 12)
            seen.row = row;
    }
    int moving = 0;
    while (moving < 4 && PaneShows(b, kPanes[moving]) && !SamePane(a, b, kPanes[moving]))
        ++moving;
    for (int pane = moving + 1; pane < 4; ++pane)
        if (!SamePane(a, b, kPanes[pane]) && PaneShows(b, kPanes[pane]))
            return seen; // pictures move in a pane after one that stands still: no recording's
    seen.recording = moving - 1;
    return seen;
}

std::ostream& operator<<(std::ostream& out, const Playback& p) {
    return out << "row " << p.row << " highlighted, recording " << p.recording << " plays";
}

// Three recordings listed, the first playing (16 s long, the others longer). A press on its row
// released off the list, a press elsewhere released on a row, a click on a row: what the list
// keeps selected right after, and what plays once the first recording has ended (the row after
// the selected one).
TEST(PlayerXvfb, AReleaseOffTheFileListKeepsItsRowSelected) {
    ASSERT_TRUE(g_started) << "Xvfb and openbox could not start";
    const fs::path folder = g_work / "list-release";
    fs::create_directories(folder);
    const std::string titles[] = {"QEL_20240106_100000_N0_01", "QEL_20240106_101000_N0_01",
                                  "QEL_20240106_102000_N0_01"};
    for (int r = 0; r < 3; ++r) {
        recwriter::RecordingSpec spec;
        spec.file.version = recwriter::kVersion300;
        spec.channels = 4;
        spec.channelMask = uint8_t((2 << r) - 1); // pictures in channels 1 to r + 1
        spec.seconds = r == 0 ? kFirstSeconds : 40;
        recwriter::WriteRecording((folder / (titles[r] + ".h264")).string(), spec);
    }
    Process player({(folder / (titles[0] + ".h264")).string()});
    ASSERT_TRUE(WindowShown()) << player.Stderr();
    unsigned long main = 0;
    ASSERT_TRUE(Until([&] { return (main = MainWindow()) != 0 && ActiveWindow() == main; }, 30000));
    ASSERT_TRUE(Until([] { return FileListShown(Shot()); }, 30000)) << "no recording listed";
    PressRelease screen(main);

    struct Case {
        const char* name;
        QPoint press, release;
        int selected; // the row highlighted after the release
        int next;     // the row that plays after the first recording's end
    };
    const QPoint firstRow(kRowX, RowY(0));
    const Case cases[] = {
        {"row 1 released over a pane at row 2's height", firstRow, {600, RowY(1)}, 0, 1},
        {"row 1 released over a pane below the rows", firstRow, {600, 550}, 0, 1},
        {"row 1 released on Stop", firstRow, kStopButton, 0, 1},
        {"Search released on row 3", kSearchButton, {kRowX, RowY(2)}, 0, 1},
        {"a click on row 2", {kRowX, RowY(1)}, {kRowX, RowY(1)}, 1, 2},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string shot = "player-list-release-" + std::to_string(++n);
        // The first row from its start.
        Click(firstRow, 2);
        ASSERT_TRUE(Until(
            [] {
                const Playback p = Look();
                return p.row == 0 && p.recording == 0;
            },
            30000))
            << "the first row does not play: " << Look(shot + "-start.png");
        // Pressed, moved as a hand does and released.
        std::string input = "xdotool mousemove " + Xy(c.press) + " mousedown 1 sleep 0.1";
        if (c.release != c.press)
            input += " mousemove " + Xy((c.press + c.release) / 2) + " sleep 0.2 mousemove " +
                     Xy(c.release) + " sleep 0.2";
        Shell(input + " mouseup 1");
        Wait(300);
        // The first recording plays on (the release came before its end), its row or the row
        // clicked highlighted, no dialog.
        const Playback released = Look(shot + "-released.png");
        EXPECT_EQ(released.row, c.selected) << released;
        EXPECT_EQ(released.recording, 0) << released;
        EXPECT_EQ(screen.NewWindow(), 0u) << "a window came";
        screen.CloseNewWindows();
        // At its end, the row after the highlighted one plays.
        Until(
            [&] {
                const Playback p = Look();
                return p.row == c.next && p.recording == c.next;
            },
            (kFirstSeconds + 30) * 1000);
        const Playback ended = Look(shot + "-end.png");
        EXPECT_EQ(ended.row, c.next) << ended;
        EXPECT_EQ(ended.recording, c.next) << ended;
    }
    ASSERT_TRUE(Until([&] { return ActiveWindow() == main; }));
    Click(kCloseButton);
    EXPECT_EQ(player.WaitExit(20000), 0);
}

} // namespace
