// TOSKPlayer as a user runs it, on a private Xvfb (1280x800) with openbox: started on a folder of
// recordings it fills the lists and plays the four panes (their pixels change); a double click
// plays another row; Space pauses and plays again; Right and Left step the speed; '1' shows one
// pane and '5' the four again; F12 enters full screen and Esc leaves it; the snapshot button
// saves a picture through the save dialog; a second start hands its file over and ends with 0, a
// second start without a file only raises the window; the close button ends the program with 0.
// A bare file name and a relative path handed over from another folder open their recordings, and
// a hand-over shows a minimised player again. A folder argument lists that folder's recordings
// only; a second start handed a damaged recording ends while the player tells of it.
// Without the map database or the skin archive the start shows why and ends with 1.
// A second start while an AVI export runs ends with 0 while it runs and reaches the main window
// only after the export dialog has closed; the export holds its own recording whole. The main
// window gives the window manager the program's icon (_NET_WM_ICON). A folder named in Chinese,
// typed into the import dialog, lists its recordings, which play; one named with an emoji does so
// from the command line. The About, Options and Format dialogs are transient for the main window: a
// click on the main window (disabled while one is open) leaves the dialog above it and active. No
// dialog offers minimise or maximise; the main window keeps its minimise. The options dialog works
// from the keyboard alone. A language chosen in the options shows from the next start (the options
// say so). Screenshots go to the test's output folder (player-*.png).
#include "player_session.h"

#include "RecordingWriter.h"
#include "platform/media/avi_tools.h"
#include "support/ScreenPath.h"

#include <gtest/gtest.h>

#include <QColor>
#include <QImage>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <signal.h>
#include <spawn.h>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using namespace playersession;

constexpr int kWidth = 1280;
constexpr int kHeight = 800;
// Places on the main window (the layout is anchored to the top left and the bottom).
const QRect kPane1(380, 40, 400, 280);   // inside the first of the four panes
const QRect kPane4(840, 400, 400, 280);  // inside the fourth
const QRect kSideBar(10, 300, 330, 300); // under the lists
const QRect kSpeedBar(780, kHeight - 42, 320, 26);
const QPoint kMinimiseButton(54, 19);
const QPoint kSnapshotButton(654, kHeight - 29);
const QPoint kImportButton(91, 102);
int RowY(int row) {
    return 188 + 22 * row;
}
const QColor kSelectedRow(0x3D, 0x5A, 0x80);

class XvfbEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
        g_work = fs::temp_directory_path() / ("player-xvfb-" + std::to_string(getpid()));
        fs::create_directories(g_work / "runtime");
        fs::permissions(g_work / "runtime", fs::perms::owner_all);
        setenv("XDG_RUNTIME_DIR", (g_work / "runtime").c_str(), 1);
        setenv("XDG_CONFIG_HOME", (g_work / "config").c_str(), 1);
        setenv("XDG_DATA_HOME", (g_work / "data").c_str(), 1);
        setenv("QT_QPA_PLATFORM", "xcb", 1);
        g_samples = g_work / "samples";
        fs::create_directories(g_samples);
        WriteSample("QEL_20240102_083000_N0_01", 40);
        WriteSample("QEL_20240102_091500_N0_03", 20);
        WriteSample("QEL_20240103_140000_N0_01", 20);
        g_x = new qttest::XvfbDisplay("1280x800x24");
        g_started = g_x->Start();
    }
    void TearDown() override {
        delete g_x;
        g_x = nullptr;
        std::error_code ec;
        fs::remove_all(g_work, ec);
    }

    static void WriteSample(const std::string& title, int seconds) {
        recwriter::RecordingSpec spec;
        spec.file.version = recwriter::kVersion300;
        spec.channels = 4;
        spec.seconds = seconds;
        spec.audio = spec.gps = true;
        recwriter::WriteRecording((g_samples / (title + ".h264")).string(), spec);
    }
};

const auto* const kEnvironment = ::testing::AddGlobalTestEnvironment(new XvfbEnvironment);

// The share of pixels of `area` that differ between two pictures.
double Changed(const QImage& a, const QImage& b, const QRect& area) {
    if (a.isNull() || b.isNull())
        return 0;
    int changed = 0;
    for (int y = area.top(); y <= area.bottom(); y += 2)
        for (int x = area.left(); x <= area.right(); x += 2)
            changed += a.pixel(x, y) != b.pixel(x, y);
    return double(changed) / double((area.width() / 2 + 1) * (area.height() / 2 + 1));
}

// Polls the screen until `done` holds for a picture (or `ms` pass).
template <typename F> bool ScreenUntil(F done, int ms) {
    const auto end = Clock::now() + std::chrono::milliseconds(ms);
    while (Clock::now() < end) {
        if (done(Shot()))
            return true;
        Wait(200);
    }
    return false;
}

bool Playing() {
    const QImage a = Shot();
    Wait(400);
    const QImage b = Shot();
    return Changed(a, b, kPane1) > 0.05 && Changed(a, b, kPane4) > 0.05;
}

bool Near(QRgb pixel, const QColor& color) {
    return std::abs(qRed(pixel) - color.red()) < 12 &&
           std::abs(qGreen(pixel) - color.green()) < 12 &&
           std::abs(qBlue(pixel) - color.blue()) < 12;
}

bool RowSelected(const QImage& shot, int row) {
    return !shot.isNull() && Near(shot.pixel(330, RowY(row)), kSelectedRow);
}

// The main window's icon as the window manager reads it (_NET_WM_ICON, through xprop): the
// first picture of the property, null while it has none. The main window is the program's
// window that covers the screen.
QImage MainWindowIcon() {
    const fs::path out = g_work / "icon.txt";
    const std::string size = std::to_string(kWidth) + "x" + std::to_string(kHeight);
    Shell("for w in $(xdotool search --onlyvisible --classname '^TOSKPlayer$'); do "
          "xdotool getwindowgeometry $w | grep -q 'Geometry: " +
          size + "' && xprop -id $w -notype -f _NET_WM_ICON 32c ' $0+' _NET_WM_ICON; done > " +
          out.string() + " 2>/dev/null");
    std::ifstream in(out);
    std::string line;
    while (std::getline(in, line)) {
        if (line.rfind("_NET_WM_ICON ", 0) != 0)
            continue;
        std::vector<unsigned long> v;
        std::istringstream numbers(line.substr(13));
        for (std::string item; std::getline(numbers, item, ',');)
            v.push_back(std::stoul(item));
        if (v.size() < 2 || v[0] == 0 || v[1] == 0 || v.size() < 2 + v[0] * v[1])
            continue;
        QImage image(static_cast<int>(v[0]), static_cast<int>(v[1]), QImage::Format_ARGB32);
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                image.setPixel(x, y, QRgb(v[2 + size_t(y) * v[0] + size_t(x)]));
        return image;
    }
    return {};
}

TEST(PlayerXvfb, PlaysAsAUserRunsIt) {
    ASSERT_TRUE(g_started) << "Xvfb and openbox could not start";
    Process player({Sample("QEL_20240102_083000_N0_01")});
    ASSERT_TRUE(WindowShown()) << player.Stderr();

    // The window carries the program's icon (res/icon_128.ico): a blue tile at the icon size.
    QImage icon;
    const auto iconEnd = Clock::now() + std::chrono::seconds(10);
    while ((icon = MainWindowIcon()).isNull() && Clock::now() < iconEnd)
        Wait(200);
    ASSERT_FALSE(icon.isNull()) << "the main window has no _NET_WM_ICON";
    EXPECT_EQ(icon.size(), QSize(32, 32));
    icon.scaled(128, 128).save("player-icon.png");
    int tile = 0;
    for (int y = 0; y < icon.height(); ++y)
        for (int x = 0; x < icon.width(); ++x)
            tile +=
                Near(icon.pixel(x, y), QColor(0x2F, 0x6F, 0xB8)) && qAlpha(icon.pixel(x, y)) == 255;
    EXPECT_GT(tile, 200);

    // The lists fill and the recording of the argument plays in the four panes.
    ASSERT_TRUE(ScreenUntil([](const QImage& s) { return RowSelected(s, 0); }, 30000));
    ASSERT_TRUE(ScreenUntil([](const QImage&) { return Playing(); }, 30000));
    const QImage playing = Shot("player-playing.png");
    EXPECT_FALSE(RowSelected(playing, 1));

    // A double click plays another row.
    Click(QPoint(100, RowY(1)), 2);
    EXPECT_TRUE(ScreenUntil([](const QImage& s) { return RowSelected(s, 1); }, 10000));
    EXPECT_TRUE(ScreenUntil([](const QImage&) { return Playing(); }, 20000));

    // Space pauses (the panes stand still) and plays again.
    Key("space");
    Wait(600);
    const QImage paused1 = Shot();
    Wait(800);
    const QImage paused2 = Shot("player-paused.png");
    EXPECT_LT(Changed(paused1, paused2, kPane1), 0.01);
    Key("space");
    EXPECT_TRUE(ScreenUntil([](const QImage&) { return Playing(); }, 10000));

    // Right and Left step the speed: the lit speed button moves and comes back.
    const QImage normal = Shot();
    Key("Right");
    const QImage faster = Shot("player-faster.png");
    EXPECT_GT(Changed(normal, faster, kSpeedBar), 0.01);
    Key("Left");
    EXPECT_LT(Changed(normal, Shot(), kSpeedBar), 0.01);

    // '1' shows the first pane alone (over where the fourth was), '5' the four again.
    Key("1");
    Wait(500);
    const QImage single = Shot("player-single.png");
    Key("5");
    Wait(500);
    const QImage four = Shot();
    EXPECT_GT(Changed(single, four, QRect(815, 330, 20, 60)), 0.3); // the panes' border

    // F12: full screen (the side bar goes); Esc: back.
    const QImage withBar = Shot();
    Key("F12");
    Wait(700);
    const QImage full = Shot("player-fullscreen.png");
    EXPECT_GT(Changed(withBar, full, kSideBar), 0.3);
    Key("Escape");
    Wait(700);
    EXPECT_LT(Changed(withBar, Shot(), kSideBar), 0.05);

    // A snapshot through the save dialog.
    const fs::path picture = g_work / "snapshot-test.bmp";
    Click(kSnapshotButton);
    Wait(2000);
    Shot("player-save-dialog.png");
    Shell("xdotool key ctrl+a");
    Shell("xdotool type --delay 20 '" + picture.string() + "'");
    Key("Return");
    EXPECT_TRUE(ScreenUntil([&](const QImage&) { return fs::exists(picture); }, 10000));
    if (fs::exists(picture)) {
        std::ifstream in(picture, std::ios::binary);
        char magic[2] = {};
        in.read(magic, 2);
        EXPECT_EQ(std::string(magic, 2), "BM");
        EXPECT_GT(fs::file_size(picture), 1000u);
    }

    // A second start hands its file over and ends with 0; the running player plays it.
    Process second({Sample("QEL_20240103_140000_N0_01")});
    EXPECT_EQ(second.WaitExit(30000), 0);
    EXPECT_TRUE(ScreenUntil([](const QImage& s) { return RowSelected(s, 2); }, 20000));
    Shot("player-handed-over.png");
    // Without a file it only raises the window: the selection stays.
    Process third({});
    EXPECT_EQ(third.WaitExit(30000), 0);
    Wait(1000);
    EXPECT_TRUE(RowSelected(Shot(), 2));

    // The close button ends the program with 0.
    Click(kCloseButton);
    EXPECT_EQ(player.WaitExit(20000), 0);
}

// A file named as a user types it: a bare name in the recordings' folder, and a relative path with
// a doubled separator handed from another working folder to the running player while it is
// minimised; the player shows itself again and plays it.
TEST(PlayerXvfb, RelativePathsAndAMinimisedPlayer) {
    ASSERT_TRUE(g_started) << "Xvfb and openbox could not start";
    Process player({"QEL_20240102_091500_N0_03.h264"}, QEL_PLAYER, g_samples);
    ASSERT_TRUE(WindowShown()) << player.Stderr();
    EXPECT_TRUE(ScreenUntil([](const QImage& s) { return RowSelected(s, 1); }, 30000));
    EXPECT_TRUE(ScreenUntil([](const QImage&) { return Playing(); }, 30000));

    // Minimised, the player leaves the screen to the desktop.
    const QImage shown = Shot();
    Click(kMinimiseButton);
    EXPECT_TRUE(
        ScreenUntil([&](const QImage& s) { return Changed(shown, s, kSideBar) > 0.5; }, 10000));
    Shot("player-minimised.png");

    Process second({g_samples.filename().string() + "//QEL_20240103_140000_N0_01.h264"}, QEL_PLAYER,
                   g_work);
    EXPECT_EQ(second.WaitExit(30000), 0);
    EXPECT_TRUE(ScreenUntil([](const QImage& s) { return RowSelected(s, 2); }, 20000));
    EXPECT_TRUE(ScreenUntil([](const QImage&) { return Playing(); }, 20000));
    Shot("player-restored.png");

    Click(kCloseButton);
    EXPECT_EQ(player.WaitExit(20000), 0);
}

// The window a window is transient for (WM_TRANSIENT_FOR), 0 without one.
unsigned long TransientFor(unsigned long window) {
    const std::string line = Output("xprop -id " + std::to_string(window) + " WM_TRANSIENT_FOR");
    const size_t hash = line.find('#');
    return hash == std::string::npos ? 0 : std::stoul(line.substr(hash + 1), nullptr, 16);
}

// The windows the window manager manages, bottom first (_NET_CLIENT_LIST_STACKING).
std::vector<unsigned long> Stacking() {
    const std::string line = Output("xprop -root _NET_CLIENT_LIST_STACKING");
    std::vector<unsigned long> ids;
    for (size_t at = line.find("0x"); at != std::string::npos; at = line.find("0x", at + 2))
        ids.push_back(std::stoul(line.substr(at), nullptr, 16));
    return ids;
}

bool Above(unsigned long upper, unsigned long lower) {
    const std::vector<unsigned long> ids = Stacking();
    const auto u = std::find(ids.begin(), ids.end(), upper);
    const auto l = std::find(ids.begin(), ids.end(), lower);
    return u != ids.end() && l != ids.end() && u > l;
}

// Clicks the main window's button at `button` once the program shows the pointer over it (its
// hover look): the program takes input on the window then, whatever the machine's load.
void ClickOnceHot(QPoint button) {
    Shell("xdotool mousemove " + std::to_string(kPane1.center().x()) + " " +
          std::to_string(kPane1.center().y()));
    const QImage away = Shot();
    Shell("xdotool mousemove " + std::to_string(button.x()) + " " + std::to_string(button.y()));
    const QRect look(button - QPoint(10, 10), QSize(20, 20));
    ASSERT_TRUE(ScreenUntil([&](const QImage& s) { return Changed(away, s, look) > 0.3; }, 30000))
        << "no hover look at " << button.x() << "," << button.y();
    Click(button);
}

TEST(PlayerXvfb, TheDialogsStayAboveTheMainWindow) {
    ASSERT_TRUE(g_started) << "Xvfb and openbox could not start";
    Process player({});
    ASSERT_TRUE(WindowShown()) << player.Stderr();
    unsigned long main = 0;
    ASSERT_TRUE(Until([&] { return (main = MainWindow()) != 0 && ActiveWindow() == main; }, 30000));
    struct Opening {
        const char* name;
        std::function<void()> open;
    };
    const Opening dialogs[] = {
        {"about", [] { Key("F1"); }},
        {"options", [] { Click(QPoint(302, 20)); }},
        {"format", [] { Click(QPoint(336, 20)); }},
    };
    for (const Opening& d : dialogs) {
        SCOPED_TRACE(d.name);
        ASSERT_TRUE(Until([&] { return ActiveWindow() == main; }));
        d.open();
        unsigned long dialog = 0;
        ASSERT_TRUE(Until([&] { return (dialog = ActiveWindow()) != main && dialog != 0; }));
        Wait(500);
        dialog = ActiveWindow();
        if (const unsigned long owner = TransientFor(dialog); owner != main && owner != 0) {
            // A message box over the dialog (the formatter without a card says so at once):
            // it belongs to the dialog, which belongs to the main window.
            EXPECT_EQ(TransientFor(owner), main);
            Key("Return");
            ASSERT_TRUE(Until([&] { return ActiveWindow() == owner; }));
            dialog = owner;
        }
        EXPECT_EQ(TransientFor(dialog), main);
        // A click on the main window (on a pane, then on the lists): the dialog stays in front.
        for (QPoint at : {QPoint(1100, 600), QPoint(100, RowY(1))}) {
            Click(at);
            EXPECT_TRUE(Until([&] { return ActiveWindow() == dialog && Above(dialog, main); }))
                << at.x() << "," << at.y();
        }
        Shot(std::string("player-dialog-") + d.name + ".png");
        Key("Escape"); // to the dialog, which has the focus
    }
    ASSERT_TRUE(Until([&] { return ActiveWindow() == main; }));
    Click(kCloseButton);
    EXPECT_EQ(player.WaitExit(20000), 0);
}

// What the window manager offers for a window (_NET_WM_ALLOWED_ACTIONS): minimise, maximise,
// resize.
struct Offered {
    bool minimise = false, maximise = false, resize = false;
    bool operator==(const Offered&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Offered& o) {
    return out << "minimise " << o.minimise << ", maximise " << o.maximise << ", resize "
               << o.resize;
}

Offered OfferedFor(unsigned long window) {
    const std::string allowed =
        Output("xprop -id " + std::to_string(window) + " _NET_WM_ALLOWED_ACTIONS");
    auto has = [&](const char* action) { return allowed.find(action) != std::string::npos; };
    return {has("_NET_WM_ACTION_MINIMIZE"), has("_NET_WM_ACTION_MAXIMIZE_HORZ"),
            has("_NET_WM_ACTION_RESIZE")};
}

// Every dialog of the player as the user opens it offers neither minimise nor maximise, and only
// Qt's file and folder dialogs may be resized (as the system's are); the main window keeps its
// minimise. The About box, the options, the formatter (with its box that says there is no card),
// the search, the import's folder dialog, the AVI export, and the snapshot's save dialog with its
// question before it replaces a file. A screenshot of the About box.
TEST(PlayerXvfb, TheDialogsOfferNeitherMinimiseNorMaximise) {
    ASSERT_TRUE(g_started) << "Xvfb and openbox could not start";
    const fs::path taken = g_work / "taken.bmp";
    std::ofstream(taken) << "kept";
    Process player({Sample("QEL_20240102_091500_N0_03")});
    ASSERT_TRUE(WindowShown()) << player.Stderr();
    ASSERT_TRUE(ScreenUntil([](const QImage&) { return Playing(); }, 30000));
    unsigned long main = 0;
    ASSERT_TRUE(Until([&] { return (main = MainWindow()) != 0 && ActiveWindow() == main; }, 30000));
    ASSERT_NE(main, 0u);
    EXPECT_EQ(OfferedFor(main), (Offered{true, false, false}));

    const Offered fixed{}, sizable{false, false, true};
    struct Step {
        const char* name;
        std::function<void()> act; // opens the window, or answers the one before
        Offered offered;
    };
    const std::vector<std::vector<Step>> openings = {
        {{"about", [] { Key("F1"); }, fixed}},
        {{"options", [] { Click(QPoint(302, 20)); }, fixed}},
        {{"no card box", [] { Click(QPoint(336, 20)); }, fixed},
         {"format", [] { Key("Return"); }, fixed}},
        {{"search", [] { Click(QPoint(270, 102)); }, fixed}},
        {{"import folder", [] { Click(QPoint(90, 102)); }, sizable}},
        {{"avi export", [] { Click(QPoint(690, kHeight - 29)); }, fixed}},
        {{"snapshot save", [] { Click(kSnapshotButton); }, sizable},
         {"replace question",
          [&] {
              Shell("xdotool key ctrl+a");
              Shell("xdotool type --delay 20 '" + taken.string() + "'");
              Key("Return");
          },
          fixed}},
    };
    for (const std::vector<Step>& steps : openings) {
        std::vector<unsigned long> opened{main};
        for (const Step& step : steps) {
            SCOPED_TRACE(step.name);
            step.act();
            unsigned long window = 0;
            ASSERT_TRUE(Until([&] {
                window = ActiveWindow();
                return window != 0 && window != opened.back() &&
                       std::find(opened.begin(), opened.end(), window) == opened.end();
            }));
            Wait(500);
            window = ActiveWindow();
            EXPECT_EQ(OfferedFor(window), step.offered);
            if (std::string(step.name) == "about")
                Shot("player-about-frame.png");
            if (std::string(step.name) == "replace question")
                Shot("player-replace-question.png");
            opened.push_back(window);
        }
        // Closed from the innermost out (a box's Escape answers it as No or OK).
        for (size_t i = opened.size() - 1; i > 0; --i) {
            if (ActiveWindow() == opened[i])
                Key("Escape");
            ASSERT_TRUE(Until([&] { return ActiveWindow() != opened[i]; }));
        }
        ASSERT_TRUE(Until([&] { return ActiveWindow() == main; }));
    }
    std::ifstream kept(taken);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(kept), {}), "kept");
    Click(kCloseButton);
    EXPECT_EQ(player.WaitExit(20000), 0);
}

// The row shows a recording: the file list's row has text (more than one colour), not only its
// background.
bool RowListed(const QImage& shot, int row) {
    if (shot.isNull())
        return false;
    const QRgb background = shot.pixel(12, RowY(row));
    for (int y = RowY(row) - 5; y <= RowY(row) + 5; ++y)
        for (int x = 12; x < 330; ++x)
            if (shot.pixel(x, y) != background)
                return true;
    return false;
}

// The windows titled "TOSKPlayer" that are shown: the main window and the program's message boxes.
int WindowsShown() {
    const fs::path out = g_work / "windows.txt";
    Shell("xdotool search --onlyvisible --name '^TOSKPlayer$' > " + out.string() + " 2>/dev/null");
    std::ifstream in(out);
    int count = 0;
    for (std::string line; std::getline(in, line);)
        count += !line.empty();
    return count;
}

// A folder named on the command line without a separator at its end is that folder: the
// recordings of the folder beside it are not listed. A second start handed a damaged recording
// ends as soon as the running player has taken it, while the player's box that says the recording
// cannot be opened is still open.
TEST(PlayerXvfb, AFolderArgumentAndTheHandOverOfADamagedRecording) {
    ASSERT_TRUE(g_started) << "Xvfb and openbox could not start";
    const fs::path card = g_work / "card";
    for (const char* folder : {"one", "two", "bad"})
        fs::create_directories(card / folder);
    fs::create_hard_link(Sample("QEL_20240102_091500_N0_03"),
                         card / "one" / "QEL_20240102_091500_N0_03.h264");
    for (const char* title : {"QEL_20240102_083000_N0_01", "QEL_20240103_140000_N0_01"})
        fs::create_hard_link(Sample(title), card / "two" / (std::string(title) + ".h264"));
    const fs::path damaged = card / "bad" / "QEL_20240104_080000_N0_01.h264";
    std::ofstream(damaged) << std::string(4096, 'x');

    Process player({(card / "one").string()});
    ASSERT_TRUE(WindowShown()) << player.Stderr();
    ASSERT_TRUE(ScreenUntil([](const QImage& s) { return RowListed(s, 0); }, 30000));
    Wait(1500);
    const QImage listed = Shot("player-folder-argument.png");
    EXPECT_TRUE(RowListed(listed, 0));
    EXPECT_FALSE(RowListed(listed, 1));

    Process second({damaged.string()});
    EXPECT_EQ(second.WaitExit(20000), 0);
    ASSERT_TRUE(Until([] { return WindowsShown() == 2; }, 30000)) << "no message box";
    Shot("player-damaged-handed-over.png");
    Shell("xdotool search --onlyvisible --name '^TOSKPlayer$' windowactivate --sync key Return "
          ">/dev/null 2>&1");
    EXPECT_TRUE(Until([] { return WindowsShown() == 1; }));
    EXPECT_EQ(second.WaitExit(5000), 0);
    Click(kCloseButton);
    EXPECT_EQ(player.WaitExit(20000), 0);
    fs::remove_all(card);
}

// The title of a window, as the window manager shows it.
std::string Title(unsigned long window) {
    return Output("xdotool getwindowname " + std::to_string(window));
}

// The player speaks the language of the file chosen in its options from the next start on: the
// options dialog says so on saving, and after the restart the lists, the About box and the
// options are in English (screenshots of each, in both languages).
TEST(PlayerXvfb, TheChosenLanguageShowsFromTheNextStart) {
    ASSERT_TRUE(g_started) << "Xvfb and openbox could not start";
    fs::remove_all(g_work / "config"); // no language chosen yet: Chinese
    const QPoint kAlarmTab(147, 140), kFileTab(55, 140), kOptions(302, 20);
    struct Language {
        const char* name;
        const char* about;
        const char* options;
    };
    const Language languages[] = {{"chs", "关于", "系统设置"}, {"eng", "About", "Settings"}};
    for (const Language& language : languages) {
        SCOPED_TRACE(language.name);
        Process player({Sample("QEL_20240102_091500_N0_03")});
        ASSERT_TRUE(WindowShown()) << player.Stderr();
        unsigned long main = 0;
        ASSERT_TRUE(
            Until([&] { return (main = MainWindow()) != 0 && ActiveWindow() == main; }, 30000));
        const std::string name = language.name;
        Wait(1500);
        Shot("player-language-" + name + "-files.png");
        Click(kAlarmTab);
        Shot("player-language-" + name + "-alarms.png");
        Click(kFileTab);

        Key("F1");
        unsigned long about = 0;
        ASSERT_TRUE(Until([&] { return (about = ActiveWindow()) != main && about != 0; }));
        Wait(300);
        EXPECT_EQ(Title(about), language.about);
        Shot("player-language-" + name + "-about.png");
        Key("Escape");
        ASSERT_TRUE(Until([&] { return ActiveWindow() == main; }));

        Click(kOptions);
        unsigned long options = 0;
        ASSERT_TRUE(Until([&] { return (options = ActiveWindow()) != main && options != 0; }));
        Wait(300);
        EXPECT_EQ(Title(options), language.options);
        Shot("player-language-" + name + "-options.png");
        if (name == "eng") {
            Key("Escape");
        } else {
            // The language list (at 100, 32 of the dialog, 230 wide): English, then Save.
            ClickIn(options, 215, 45);
            Key("e");
            Key("Return");
            ClickIn(options, 212, 272);
            unsigned long told = 0;
            ASSERT_TRUE(Until([&] { return (told = ActiveWindow()) != options && told != 0; }));
            Wait(300);
            EXPECT_EQ(TransientFor(told), options);
            Shot("player-language-" + name + "-restart.png");
            Key("Return");
        }
        ASSERT_TRUE(Until([&] { return ActiveWindow() == main; }));
        Click(kCloseButton);
        EXPECT_EQ(player.WaitExit(20000), 0) << player.Stderr();
    }
    fs::remove_all(g_work / "config"); // the next tests start in Chinese again
}

// The options dialog from the keyboard alone: it opens with the focus on the language list, Tab
// goes on to the GPS correction box, Space unticks it and Enter saves.
TEST(PlayerXvfb, TheOptionsDialogFromTheKeyboard) {
    ASSERT_TRUE(g_started) << "Xvfb and openbox could not start";
    const fs::path settings = g_work / "config" / "qel-suite" / "settings.conf";
    fs::remove(settings);
    Process player({});
    ASSERT_TRUE(WindowShown()) << player.Stderr();
    unsigned long main = 0;
    // The main window on the screen and active (the first window called active may be another
    // one, gone since: a click then went in before the main window was there).
    ASSERT_TRUE(Until([&] { return (main = MainWindow()) != 0 && ActiveWindow() == main; }, 30000));
    ASSERT_NO_FATAL_FAILURE(ClickOnceHot(QPoint(302, 20))); // the options button
    ASSERT_TRUE(Until([&] { return ActiveWindow() != main && ActiveWindow() != 0; }));
    Wait(500);
    Key("Tab");
    Key("space");
    Shot("player-options-from-the-keyboard.png");
    Key("Return");
    ASSERT_TRUE(Until([&] { return ActiveWindow() == main; }));
    std::ifstream file(settings);
    const std::string text((std::istreambuf_iterator<char>(file)),
                           std::istreambuf_iterator<char>());
    EXPECT_NE(text.find("\"GPSCalib\"=dword:00000000"), std::string::npos) << text;
    Click(kCloseButton);
    EXPECT_EQ(player.WaitExit(20000), 0);
}

// A copy of the program folder without one of its parts.
fs::path FolderWithout(const std::string& missing) {
    const fs::path dir = g_work / ("without-" + missing);
    fs::remove_all(dir);
    fs::create_directories(dir);
    const fs::path source(QEL_PLAYER_DIR);
    fs::copy_file(QEL_PLAYER, dir / "TOSKPlayer");
    for (const char* part :
         {"Skins", "Language", "Dialogs", "Map", "MapData.dat", "TOSKPlayer.png", "FileType.ico"}) {
        if (part != missing && fs::exists(source / part))
            fs::create_symlink(source / part, dir / part);
    }
    return dir / "TOSKPlayer";
}

struct FailedStart {
    std::string missing;
    std::string message;
};

TEST(PlayerXvfb, AStartWithoutItsPartsSaysWhyAndEndsWithOne) {
    ASSERT_TRUE(g_started) << "Xvfb and openbox could not start";
    const FailedStart cases[] = {
        {"MapData.dat", "地图数据丢失或损坏！请重新安装软件！"},
        {"Skins", "皮肤文件丢失！请重新安装软件！"},
    };
    for (const FailedStart& c : cases) {
        SCOPED_TRACE(c.missing);
        Process player({Sample("QEL_20240102_083000_N0_01")}, FolderWithout(c.missing).string());
        // The message box, captioned with the program's name.
        ASSERT_TRUE(WindowShown());
        Wait(800);
        Shot("player-without-" + std::string(c.missing == "Skins" ? "skin" : "mapdata") + ".png");
        EXPECT_NE(player.Stderr().find(c.message), std::string::npos) << player.Stderr();
        Shell("xdotool search --name '^TOSKPlayer$' windowactivate --sync key Return "
              ">/dev/null 2>&1");
        int code = player.WaitExit(10000);
        if (code < 0) { // the box had not taken the key yet
            Key("Return");
            code = player.WaitExit(10000);
        }
        EXPECT_EQ(code, 1);
    }
}

// The user exports a 20 s recording to AVI; 4 s into it a second start hands over another
// recording. The second start ends with 0 while the export runs, the main window keeps its
// recording while the dialog is open, the export says it finished and holds its recording whole
// (200 frames, 160,000 voice samples, as ffprobe and ffmpeg count them); once the dialog has
// closed the handed-over recording plays.
TEST(PlayerXvfb, ASecondStartWaitsForTheAviExport) {
    ASSERT_TRUE(g_started) << "Xvfb and openbox could not start";
    // The export writes to the user's videos folder.
    const fs::path videos = g_work / "videos";
    fs::create_directories(videos);
    struct UserDirs {
        explicit UserDirs(const fs::path& folder) {
            fs::create_directories(file.parent_path());
            std::ofstream(file) << "XDG_VIDEOS_DIR=\"" << folder.string() << "\"\n";
        }
        ~UserDirs() { fs::remove(file); }
        fs::path file = g_work / "config" / "user-dirs.dirs";
    } userDirs(videos);
    const fs::path out = videos / "out.avi";
    Process player({Sample("QEL_20240102_091500_N0_03")});
    ASSERT_TRUE(WindowShown()) << player.Stderr();
    ASSERT_TRUE(ScreenUntil([](const QImage& s) { return RowSelected(s, 1); }, 30000));
    ASSERT_TRUE(ScreenUntil([](const QImage&) { return Playing(); }, 30000));
    unsigned long main = 0;
    ASSERT_TRUE(Until([&] { return (main = MainWindow()) != 0 && ActiveWindow() == main; }, 30000));
    // The recording is 20 s long: while a busy machine brought the window up, it may have ended
    // and the list gone on. It is played again and paused at once (Space), so that it is still
    // the main window's recording, not at its end, when the dialog opens.
    Click(QPoint(100, RowY(1)), 2);
    Key("space");
    ASSERT_TRUE(
        ScreenUntil([](const QImage& s) { return RowSelected(s, 1) && !Playing(); }, 30000));

    // The convert button; the dialog opens with the focus on its channel list, and Start is the
    // eighth tab stop after it.
    Click(QPoint(690, kHeight - 29));
    ASSERT_TRUE(Until([&] { return ActiveWindow() != main && ActiveWindow() != 0; }));
    Wait(500);
    for (int i = 0; i < 8; ++i)
        Key("Tab");
    Key("space");
    Wait(4000);
    // The second start ends without waiting for the export: while it still runs (its file is
    // put at its path only when it has finished), however slowly a busy machine starts a program.
    Process second({Sample("QEL_20240103_140000_N0_01")});
    EXPECT_EQ(second.WaitExit(60000), 0);
    EXPECT_FALSE(fs::exists(out)) << "the second start ended only with the export";
    Wait(2000);
    const QImage during = Shot("player-avi-export-handed-over.png");
    EXPECT_TRUE(RowSelected(during, 1));
    EXPECT_FALSE(RowSelected(during, 2));

    // The export ends by itself and says so (only a finished export is put at its path).
    ASSERT_TRUE(Until([&] { return fs::exists(out); }, 60000));
    Wait(1500);
    Shot("player-avi-export-finished.png");
    EXPECT_EQ(WindowsShown(), 2); // the main window and the export's box
    EXPECT_TRUE(RowSelected(Shot(), 1));
    const qeltest::Fields probe = qeltest::ProbeAvi(out);
    EXPECT_EQ(probe.count("v.nb_read_frames") ? probe.at("v.nb_read_frames") : "", "200");
    EXPECT_EQ(qeltest::DecodeAudio(out, g_work / "sound.raw").size(), 160000u);

    // The box, then the dialog, closed: the handed-over recording plays.
    Key("Return");
    Wait(500);
    Key("Escape");
    EXPECT_TRUE(ScreenUntil([](const QImage& s) { return RowSelected(s, 2); }, 20000));
    EXPECT_TRUE(ScreenUntil([](const QImage&) { return Playing(); }, 20000));
    Click(kCloseButton);
    EXPECT_EQ(player.WaitExit(20000), 0);
}

// Puts `text` on the clipboard (xclip serves it) and waits until it is served.
bool SetClipboard(const std::string& text) {
    const fs::path in = g_work / "clipboard.txt", out = g_work / "clipboard-read.txt";
    std::ofstream(in) << text;
    if (!Shell("xclip -selection clipboard -i < '" + in.string() + "'"))
        return false;
    return Until([&] {
        Shell("timeout 5 xclip -o -selection clipboard > '" + out.string() + "' 2>/dev/null");
        std::ifstream read(out);
        return std::string(std::istreambuf_iterator<char>(read), {}) == text;
    });
}

// The user imports a folder named in Chinese: the import button, the folder's path pasted into
// the folder dialog, the folder the dialog then offers taken, Enter. The lists show the
// folder's two recordings, not the three of the start, and the first plays. A folder named with
// an emoji, given on the command line, lists its recording too.
TEST(PlayerXvfb, AFolderNamedInChineseIsImportedAndPlays) {
    ASSERT_TRUE(g_started) << "Xvfb and openbox could not start";
    const fs::path folder = g_work / "v_cjk研发";
    fs::create_directories(folder);
    for (const char* title : {"QEL_20240102_083000_N0_01", "QEL_20240103_140000_N0_01"})
        fs::create_hard_link(Sample(title), folder / (std::string(title) + ".h264"));
    const fs::path emoji = g_work / "bus 🚌 day";
    fs::create_directories(emoji);
    fs::create_hard_link(Sample("QEL_20240102_091500_N0_03"),
                         emoji / "QEL_20240102_091500_N0_03.h264");

    Process player({g_samples.string()});
    ASSERT_TRUE(WindowShown()) << player.Stderr();
    ASSERT_TRUE(ScreenUntil([](const QImage& s) { return RowListed(s, 2); }, 30000));
    unsigned long main = 0;
    ASSERT_TRUE(Until([&] { return (main = MainWindow()) != 0 && ActiveWindow() == main; }, 30000));

    Click(kImportButton);
    ASSERT_TRUE(Until([&] { return ActiveWindow() != main && ActiveWindow() != 0; }));
    Wait(800);
    // Pasted, not typed: xdotool types a character beyond the keyboard's by mapping a spare key
    // to it for the moment, and a busy program that reads the key after it was mapped back gets
    // another character or none (a dialog then left open, the folder not found).
    ASSERT_TRUE(SetClipboard(folder.string()));
    Key("ctrl+a");
    Key("ctrl+v");
    Wait(1000);
    // The dialog offers the folder below what was pasted; Down and Enter take it, Enter chooses
    // it.
    Key("Down");
    Shot("player-import-dialog-chinese.png");
    Key("Return");
    // The first Enter may only take the offered folder into the name box; a dialog that closes
    // is given as long as a busy machine takes: a second Enter after it had closed would go to
    // the main window.
    if (!Until([&] { return ActiveWindow() == main; }, 10000))
        Key("Return");
    if (!Until([&] { return ActiveWindow() == main; }, 20000)) {
        Shot("player-import-dialog-chinese-left-open.png");
        FAIL() << "the folder dialog did not close: player-import-dialog-chinese-left-open.png";
    }
    ASSERT_TRUE(ScreenUntil([](const QImage& s) { return RowListed(s, 0); }, 30000));
    Wait(1500);
    const QImage listed = Shot();
    EXPECT_TRUE(RowListed(listed, 1));
    EXPECT_FALSE(RowListed(listed, 2)) << "the list still shows the recordings of the start";
    Click(QPoint(100, RowY(0)), 2);
    EXPECT_TRUE(ScreenUntil([](const QImage& s) { return RowSelected(s, 0); }, 10000));
    EXPECT_TRUE(ScreenUntil([](const QImage&) { return Playing(); }, 20000));
    const QImage playing = Shot("player-imported-chinese-folder.png");
    EXPECT_TRUE(playing.save(
        QString::fromStdString(testsupport::ScreenPath("player-imported-chinese-folder.png"))));
    Click(kCloseButton);
    EXPECT_EQ(player.WaitExit(20000), 0) << player.Stderr();
    EXPECT_EQ(player.Stderr().find("exception"), std::string::npos) << player.Stderr();

    Process second({emoji.string()});
    ASSERT_TRUE(WindowShown()) << second.Stderr();
    EXPECT_TRUE(ScreenUntil([](const QImage& s) { return RowListed(s, 0); }, 30000));
    Wait(1500);
    EXPECT_FALSE(RowListed(Shot("player-emoji-folder-argument.png"), 1));
    Click(kCloseButton);
    EXPECT_EQ(second.WaitExit(20000), 0) << second.Stderr();
}

} // namespace
