// The position bars' thumb dragged with the real pointer while a 20 s recording plays, in the main
// window and in full screen: pressed where the screen shows it, moved 15 pixels at a time and held,
// the thumb stays under the pointer (read from the screen) however long it is held, and after the
// release the playback goes on from where it was let go. Screenshots: player-slider-held-*.png.
// A drag past the bar's end ends the recording; the next one in the list plays from its start once
// the button is let go (the end waits while the user holds the button), and neither the moves of
// the button still held nor its release move it on.
#include "player_session.h"

#include "RecordingWriter.h"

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

// The file list's rows: the selected one is the playing recording.
bool RowSelected(const QImage& shot, int row) {
    if (shot.isNull())
        return false;
    const QRgb p = shot.pixel(330, 188 + 22 * row);
    return std::abs(qRed(p) - 0x3D) < 12 && std::abs(qGreen(p) - 0x5A) < 12 &&
           std::abs(qBlue(p) - 0x80) < 12;
}

// The left button, let go however the case ends.
class LeftButton {
public:
    void Press() {
        Xdo("mousedown 1");
        m_down = true;
    }
    void Release() {
        Xdo("mouseup 1");
        m_down = false;
    }
    ~LeftButton() {
        if (m_down)
            Release();
    }

private:
    bool m_down = false;
};

// Three 20 s recordings in a folder, the first playing. The thumb is pressed and dragged past the
// bar's right end: the first recording ends, and the second starts when the button is let go. A
// drag held there (moved a pixel at a time, as a hand does: the first recording stays until the
// release) and a drag that goes on past the end and is let go at once: either way the second
// recording plays on from its start, the third is not reached.
TEST(PlayerXvfb, ADragPastTheEndLetsTheNextRecordingPlayFromItsStart) {
    ASSERT_TRUE(g_started) << "Xvfb and openbox could not start";
    const fs::path folder = g_work / "drag-end";
    fs::create_directories(folder);
    const char* const titles[] = {"QEL_20240105_100000_N0_01", "QEL_20240105_101000_N0_01",
                                  "QEL_20240105_102000_N0_01"};
    for (const char* title : titles) {
        recwriter::RecordingSpec spec;
        spec.file.version = recwriter::kVersion300;
        spec.channels = 4;
        spec.seconds = 20;
        spec.audio = spec.gps = true;
        recwriter::WriteRecording((folder / (std::string(title) + ".h264")).string(), spec);
    }
    const Bar& bar = kBars[0];
    // The second recording's thumb: it started once the pointer had passed the bar's end, so it
    // has played at most as long as since then, with three seconds of slack for the screenshots.
    const auto nearStart = [&](const QImage& shot, Clock::time_point pastTheEnd) {
        const double since = std::chrono::duration<double>(Clock::now() - pastTheEnd).count();
        const int thumb = ThumbCentre(shot, bar);
        return thumb > 0 && thumb <= bar.left + 7 + (since + 3) * bar.PixelsPerSecond();
    };
    const auto secondPlays = [] { return RowSelected(Shot(), 1); };
    struct Case {
        const char* name;
        bool held; // held past the end until the second recording plays, else let go at once
    };
    // Each case on its own: a failed one ends only itself.
    const auto drag = [&](const Case& c) {
        SCOPED_TRACE(c.name);
        Process player({(folder / (std::string(titles[0]) + ".h264")).string()});
        ASSERT_TRUE(WindowShown()) << player.Stderr();
        int start = -1;
        ASSERT_TRUE(Until(
            [&] {
                const QImage shot = Shot();
                start = ThumbCentre(shot, bar);
                return RowSelected(shot, 0) && start > bar.left + 2 * bar.PixelsPerSecond();
            },
            30000))
            << "the first recording does not play";

        LeftButton button;
        Xdo("mousemove " + std::to_string(start) + " " + std::to_string(bar.y));
        button.Press();
        const int steps = (bar.right + 40 - start) / 30 + 1;
        for (int i = 0; i < steps; ++i) {
            Xdo("mousemove_relative --sync -- 30 0");
            Wait(30);
        }
        const auto pastTheEnd = Clock::now();
        if (c.held) {
            for (int i = 0; i < 5; ++i) { // a hand holding still: a pixel this way or that
                Xdo("mousemove_relative --sync -- " + std::string(i % 2 ? "-1" : "1") + " 0");
                Wait(300);
            }
            Wait(3000);
            const QImage held = Shot("player-slider-held-past-the-end.png");
            EXPECT_TRUE(RowSelected(held, 0)) << "the end did not wait for the release";
        } else {
            for (int i = 0; i < 40; ++i) { // on past the end for a while, then let go
                Xdo("mousemove_relative --sync -- " + std::string(i % 2 ? "-1" : "2") + " 0");
                Wait(50);
            }
        }
        button.Release();
        ASSERT_TRUE(Until(secondPlays, 15000)) << "the second recording does not play";
        Wait(1500);
        const QImage after =
            Shot("player-slider-after-the-end-" + std::string(c.held ? "held" : "let-go") + ".png");
        EXPECT_TRUE(RowSelected(after, 1)) << "the second recording was left";
        EXPECT_TRUE(nearStart(after, pastTheEnd)) << "thumb at " << ThumbCentre(after, bar);
    };
    for (const Case& c : {Case{"held", true}, Case{"let go at once", false}})
        drag(c);
}

} // namespace
