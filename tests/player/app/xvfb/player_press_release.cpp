// A press in one of the player's lists (the file list on a row and below the rows, the GPS list,
// the alarm list), moved onto Search or Import with the real pointer and released there, as a hand
// does: neither button clicks, so no dialog comes. Each drag is followed by a click on the other
// list tab, which the main window takes only while no modal dialog of a click holds it: the
// page shown changes, and then no new window has come. A plain click on each button still opens
// its dialog. Screenshots: player-press-release-*.png.
#include "player_session.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <iostream>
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

} // namespace
