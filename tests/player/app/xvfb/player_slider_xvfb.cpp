// The position bars' thumb dragged with the real pointer while a 20 s recording plays, in the main
// window and in full screen: pressed where the screen shows it, moved 15 pixels at a time and held,
// the thumb stays under the pointer (read from the screen) however long it is held, and after the
// release the playback goes on from where it was let go. Screenshots: player-slider-held-*.png.
#include "player_session.h"

#include <gtest/gtest.h>

#include <QColor>
#include <QImage>

#include <cstdlib>
#include <string>

namespace {

using namespace playersession;

// A position bar on the 1280x800 screen: its row and the slider's left and right edges. The thumb
// is 14 pixels wide, so it travels the slider's width less 14 over the recording's 20 seconds.
struct Bar {
    const char* name;
    int y;
    int left;
    int right;
    int step; // pixels per pointer move: right or left
    double PixelsPerSecond() const { return (right - left - 14) / 20.0; }
};

const Bar kBars[] = {
    {"main", 725, 441, 1110, 15},
    {"fullscreen", 781, 84, 1020, -15},
};

bool IsBarFill(QRgb p) {
    return p == qRgb(0x00, 0x95, 0xFF) || p == qRgb(0xE4, 0x71, 0x00); // groove, filled part
}

// The thumb's centre on the bar's row: the middle of the first run of pixels that are neither the
// groove's nor the filled part's colour; -1 while the row shows no bar.
int ThumbCentre(const QImage& shot, const Bar& bar) {
    if (shot.isNull())
        return -1;
    int fill = 0, first = -1, last = -1;
    bool closed = false;
    for (int x = bar.left + 9; x < bar.right - 9; ++x) {
        if (IsBarFill(shot.pixel(x, bar.y))) {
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

void Xdo(const std::string& args) {
    Shell("xdotool " + args);
}

TEST(PlayerXvfb, ThePositionBarsThumbFollowsTheRealPointer) {
    ASSERT_TRUE(g_started) << "Xvfb and openbox could not start";
    Process player({Sample("QEL_20240102_091500_N0_03")}); // 20 s
    ASSERT_TRUE(WindowShown()) << player.Stderr();
    for (const Bar& bar : kBars) {
        SCOPED_TRACE(bar.name);
        if (bar.step < 0)
            Key("F12"); // full screen: its own bar under the video
        // Playing, the thumb away from the end it is dragged towards.
        int start = -1;
        const auto end = Clock::now() + std::chrono::seconds(30);
        while (Clock::now() < end) {
            start = ThumbCentre(Shot(), bar);
            if (bar.step > 0 ? start > bar.left + 2 * bar.PixelsPerSecond()
                             : start > bar.left + 12 * bar.PixelsPerSecond())
                break;
            Wait(100);
        }
        ASSERT_GT(start, 0) << "no thumb on the bar";

        // Pressed where it shows, moved by 15 x 15 pixels, then held.
        Xdo("mousemove " + std::to_string(start) + " " + std::to_string(bar.y) + " mousedown 1");
        for (int i = 0; i < 15; ++i) {
            Xdo("mousemove_relative --sync -- " + std::to_string(bar.step) + " 0");
            Wait(50);
        }
        const int pointer = start + 15 * bar.step;
        const auto moved = Clock::now();
        Wait(2000); // the position timer ticks meanwhile
        const int held =
            ThumbCentre(Shot("player-slider-held-" + std::string(bar.name) + ".png"), bar);
        Xdo("mouseup 1");
        EXPECT_LE(std::abs(held - pointer), 16) << "pointer at " << pointer;

        // Playback went on from where the thumb was let go: for the time held and since the
        // release (a loaded machine takes longer over the screenshots), and a second of slack.
        Wait(1500);
        const int after = ThumbCentre(Shot(), bar);
        const double played = std::chrono::duration<double>(Clock::now() - moved).count();
        EXPECT_GE(after, pointer - 16);
        EXPECT_LE(after, pointer + (played + 1) * bar.PixelsPerSecond() + 16);
    }
    Key("Escape");
}

} // namespace
