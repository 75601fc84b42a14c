// The search dialog's date typed as a user types it: a click on the year of the date field that
// shows today, 2024, Right, 01, Right, 02 typed (a full part stays selected until the user moves
// on), and the field shows 2024-01-02 (a screenshot); leaving the field with Tab and coming back
// keeps it; a click on the day and 05 typed make it 2024-01-05, and the drop-down calendar's next
// day 2024-01-06. The field is read back part by part as the user can read it: each part selected
// (Home, Right) and copied (Ctrl+C), the clipboard read with xclip. Each step waits for what it
// needs: the keys for the field to have the keyboard, a read for its copy. A click on Search after
// which no window comes is sent again, and counted; a dialog that comes but does not become active
// is told from one that never came.
#include "player_session.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <iostream>
#include <string>
#include <vector>

namespace {

using namespace playersession;

// Where the dialog shows its date field (its template's place), and the search button.
constexpr int kDateLeft = 120, kDateTop = 68, kDateWidth = 216, kDateHeight = 24;
constexpr int kDayOffset = 66; // the day's digits, right of "2024-01-" as the field shows it
const QPoint kSearchButton(270, 102);
// How long the search dialog may take to come after the click on Search, and the clicks on Search
// before the test gives up on it, each given a third of the limit.
constexpr int kDialogLimitMs = 45000;
constexpr int kMostClicks = 3;

std::string Clipboard() {
    return Output("xclip -o -selection clipboard");
}

// How many pixels two pictures of the screen differ in.
int Differing(const QImage& a, const QImage& b) {
    if (a.isNull() || b.isNull() || a.size() != b.size())
        return 0;
    int count = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x)
            count += a.pixel(x, y) != b.pixel(x, y);
    return count;
}

// The window that has the keyboard (a control's own window inside a dialog).
unsigned long FocusWindow() {
    const std::string id = Output("xdotool getwindowfocus -f");
    return id.empty() ? 0 : std::stoul(id);
}

// The parts of the focused date field, each selected and copied in turn from the first, are
// `want` (each copy waited for: no two parts in a row read the same).
void ExpectParts(const std::vector<std::string>& want, const char* when) {
    SCOPED_TRACE(when);
    for (size_t part = 0; part < want.size(); ++part) {
        Shell(std::string("xdotool key ") + (part ? "Right" : "Home") + " ctrl+c");
        std::string copied;
        Until([&] { return (copied = Clipboard()) == want[part]; }, 3000);
        EXPECT_EQ(copied, want[part]) << "part " << part;
    }
}

TEST(PlayerXvfb, TheSearchDateIsTypedPartByPart) {
    ASSERT_TRUE(g_started) << "Xvfb and openbox could not start";
    Process player({});
    ASSERT_TRUE(WindowShown()) << player.Stderr();
    // The main window is the active window that covers the screen: not one a player before
    // this one left active as it went, nor one that is not in its place yet (the button would
    // not be under the pointer).
    unsigned long main = 0;
    std::string geometry;
    ASSERT_TRUE(Until(
        [&] {
            main = ActiveWindow();
            geometry = main ? Output("xdotool getwindowgeometry " + std::to_string(main)) : "";
            return geometry.find("Position: 0,0") != std::string::npos &&
                   geometry.find("Geometry: 1280x800") != std::string::npos;
        },
        30000))
        << geometry;
    // The search dialog is the window active after the click on Search. A click the player did
    // not take brings no window: after a third of the limit without a new window the click is
    // sent again, and counted. A new window that does not become active is told apart: no click
    // is sent again then (the player took one).
    const std::vector<unsigned long> managed = ManagedWindows();
    unsigned long dialog = 0;
    std::vector<unsigned long> came; // windows taken on since the first click
    const auto opened = [&] {
        const unsigned long active = ActiveWindow();
        if (active != 0 && active != main) {
            dialog = active;
            return true;
        }
        came.clear();
        for (unsigned long window : ManagedWindows())
            if (std::find(managed.begin(), managed.end(), window) == managed.end())
                came.push_back(window);
        return false;
    };
    int clicks = 0;
    while (!dialog && came.empty() && clicks < kMostClicks) {
        Click(kSearchButton);
        ++clicks;
        Until(opened, kDialogLimitMs / kMostClicks);
    }
    if (!dialog && !came.empty()) // it came: another third for it to become active
        Until(opened, kDialogLimitMs / kMostClicks);
    std::cout << "[ figures  ] clicks on Search sent again, no window having come "
              << kDialogLimitMs / kMostClicks / 1000 << " s after one: " << clicks - 1 << "\n";
    Shot("player-search-today.png");
    ASSERT_TRUE(dialog) << (came.empty() ? "no search dialog: no window came after " +
                                               std::to_string(clicks) + " clicks on Search"
                                         : "a window came after the click on Search (" +
                                               std::to_string(came.front()) +
                                               "), but it did not become active");
    Wait(500);

    const unsigned long before = FocusWindow();
    ClickIn(dialog, kDateLeft + 14, kDateTop + kDateHeight / 2); // on the year
    unsigned long date = 0;
    ASSERT_TRUE(Until([&] { return (date = FocusWindow()) != before && date != 0; }))
        << "the date field did not take the keyboard";
    Shell("xdotool type --delay 120 2024");
    Key("Right");
    Shell("xdotool type --delay 120 01");
    Key("Right");
    Shell("xdotool type --delay 120 02");
    Wait(300);
    Shot("player-search-typed-date.png");
    ExpectParts({"2024", "01", "02"}, "typed");

    Key("Tab"); // to the start time, and back
    ASSERT_TRUE(Until([&] { return FocusWindow() != date; }));
    Key("shift+Tab");
    ASSERT_TRUE(Until([&] { return FocusWindow() == date; }));
    ExpectParts({"2024", "01", "02"}, "left and come back to");

    // A click on the day selects the day, whatever part was selected before.
    ClickIn(dialog, kDateLeft + kDayOffset, kDateTop + kDateHeight / 2);
    Shell("xdotool type --delay 120 05");
    Wait(300);
    Shot("player-search-typed-day.png");
    ExpectParts({"2024", "01", "05"}, "the day typed");

    // The calendar still drops down from the arrow and takes the next day (Right, Enter).
    const QImage closed = Shot();
    ClickIn(dialog, kDateLeft + kDateWidth - 8, kDateTop + kDateHeight / 2);
    ASSERT_TRUE(Until([&] { return Differing(closed, Shot()) > 2000; })) << "no calendar";
    Shot("player-search-calendar.png");
    Shell("xdotool key Right Return");
    ExpectParts({"2024", "01", "06"}, "the calendar's day");

    Key("Escape");
    ASSERT_TRUE(Until([&] { return ActiveWindow() == main; }));
    Click(kCloseButton);
    EXPECT_EQ(player.WaitExit(20000), 0);
}

} // namespace
