// The search dialog's date typed as a user types it: a click on the year of the date field that
// shows today, 20240102 typed, and the field shows 2024-01-02 (a screenshot); leaving the field
// with Tab and coming back keeps it; a click on the day and 05 typed make it 2024-01-05. The field
// is read back part by part as the user can read it: each part selected (Home, Right) and copied
// (Ctrl+C), the clipboard read with xclip.
#include "player_session.h"

#include <gtest/gtest.h>

namespace {

using namespace playersession;

// Where the dialog shows its date field (its template's place), and the search button.
constexpr int kDateLeft = 120, kDateTop = 68, kDateHeight = 24;
constexpr int kDayOffset = 66; // the day's digits, right of "2024-01-" as the field shows it
const QPoint kSearchButton(270, 102);

std::string Clipboard() {
    return Output("xclip -o -selection clipboard");
}

// The parts of the focused date field, each selected and copied in turn from the first.
std::vector<std::string> CopiedParts() {
    std::vector<std::string> parts;
    Key("Home");
    for (int part = 0; part < 3; ++part) {
        if (part)
            Key("Right");
        Key("ctrl+c");
        parts.push_back(Clipboard());
    }
    return parts;
}

TEST(PlayerXvfb, TheSearchDateIsTypedPartByPart) {
    ASSERT_TRUE(g_started) << "Xvfb and openbox could not start";
    Process player({});
    ASSERT_TRUE(WindowShown()) << player.Stderr();
    unsigned long main = 0;
    ASSERT_TRUE(Until([&] { return (main = ActiveWindow()) != 0; }, 30000));
    Click(kSearchButton);
    unsigned long dialog = 0;
    ASSERT_TRUE(Until([&] { return (dialog = ActiveWindow()) != main && dialog != 0; }));
    Wait(500);
    Shot("player-search-today.png");

    ClickIn(dialog, kDateLeft + 14, kDateTop + kDateHeight / 2); // on the year
    Shell("xdotool type --delay 120 20240102");
    Wait(300);
    Shot("player-search-typed-date.png");
    const std::vector<std::string> want{"2024", "01", "02"};
    EXPECT_EQ(CopiedParts(), want);

    Key("Tab"); // to the start time, and back
    Key("shift+Tab");
    EXPECT_EQ(CopiedParts(), want) << "the date fell back once left";

    // A click on the day selects the day, whatever part was selected before.
    ClickIn(dialog, kDateLeft + kDayOffset, kDateTop + kDateHeight / 2);
    Shell("xdotool type --delay 120 05");
    Wait(300);
    Shot("player-search-typed-day.png");
    EXPECT_EQ(CopiedParts(), (std::vector<std::string>{"2024", "01", "05"}));

    Key("Escape");
    ASSERT_TRUE(Until([&] { return ActiveWindow() == main; }));
    Click(kCloseButton);
    EXPECT_EQ(player.WaitExit(20000), 0);
}

} // namespace
