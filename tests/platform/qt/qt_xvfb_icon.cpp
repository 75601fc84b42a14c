// A window's icon on a real X server with a window manager: WM_SETICON publishes the icon's
// pixels as the window's _NET_WM_ICON (read back with xprop), and openbox draws it in the title
// bar of a framed window (a screenshot taken with ImageMagick's import, kept as
// qt-xvfb-icon.png in the test's folder).

#include "platform/qt/qt_test_support.h"
#include "platform/qt/xvfb_session.h"
#include "platform/temp_folder.h"

#include <platform/user_display.h>

#include <QImage>
#include <QWindow>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <vector>

namespace {

namespace fs = std::filesystem;
using qttest::GuiWindow;
using qttest::XvfbDisplay;

constexpr QRgb kLeft = qRgb(0xD0, 0x20, 0x20);
constexpr QRgb kRight = qRgb(0x20, 0x40, 0xE0);

// A 32 x 32 icon: the left half red, the right half blue.
HICON MakeIcon(const testing_support::TempFolder& folder) {
    QImage image(32, 32, QImage::Format_ARGB32);
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 32; ++x)
            image.setPixel(x, y, x < 16 ? kLeft : kRight);
    EXPECT_TRUE(image.save(QString::fromStdString(folder / "icon.png")));
    const std::wstring path = folder.wide("icon.png");
    return static_cast<HICON>(
        LoadImageW(nullptr, path.c_str(), IMAGE_ICON, 32, 32, LR_LOADFROMFILE));
}

// The window's _NET_WM_ICON as numbers (width, height, then ARGB pixels); empty without one.
std::vector<unsigned long> NetWmIcon(WId window, const std::string& out) {
    const std::string command = "xprop -id " + std::to_string(window) +
                                " -notype -f _NET_WM_ICON 32c ' $0+' _NET_WM_ICON > " + out;
    if (!XvfbDisplay::Run(command))
        return {};
    std::ifstream in(out);
    std::string text((std::istreambuf_iterator<char>(in)), {});
    const size_t start = text.find("_NET_WM_ICON ");
    if (start == std::string::npos)
        return {};
    std::vector<unsigned long> values;
    std::istringstream numbers(text.substr(start + 13));
    std::string item;
    while (std::getline(numbers, item, ','))
        values.push_back(std::stoul(item));
    return values;
}

int CountNear(const QImage& image, const QRect& area, QRgb want) {
    int n = 0;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x) {
            const QRgb p = image.pixel(x, y);
            n += std::abs(qRed(p) - qRed(want)) <= 12 && std::abs(qGreen(p) - qGreen(want)) <= 12 &&
                 std::abs(qBlue(p) - qBlue(want)) <= 12;
        }
    return n;
}

TEST(XvfbIcon, TheWindowManagerShowsTheWindowsIcon) {
    ASSERT_TRUE(qttest::XvfbQtSession::Started()) << "Xvfb with openbox did not start";
    testing_support::TempFolder folder;
    HICON icon = MakeIcon(folder);
    ASSERT_TRUE(icon);
    {
        GuiWindow window(WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, RECT{200, 150, 600, 400},
                         RGB(240, 240, 240));
        SendMessageW(window.hwnd(), WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(icon));
        // A window mapped while the fresh window manager still settles may never be exposed:
        // it is mapped again once.
        auto exposed = [&] { return window.qt() && window.qt()->isExposed(); };
        if (!qttest::PumpUntil(exposed, 2500)) {
            ShowWindow(window.hwnd(), SW_HIDE);
            ShowWindow(window.hwnd(), SW_SHOW);
        }
        ASSERT_TRUE(qttest::PumpUntil(exposed));
        qttest::PumpUntil([] { return false; }, 500);

        // The property: 32 x 32, the icon's pixels row by row.
        const std::vector<unsigned long> values =
            NetWmIcon(window.qt()->winId(), folder / "xprop.txt");
        ASSERT_GE(values.size(), 2u + 32 * 32);
        EXPECT_EQ(values[0], 32u);
        EXPECT_EQ(values[1], 32u);
        EXPECT_EQ(values[2 + 5 * 32 + 3], 0xFF000000u | kLeft);
        EXPECT_EQ(values[2 + 5 * 32 + 28], 0xFF000000u | kRight);

        // The title bar shows it, left of the title.
        QImage shot;
        const QRect client = window.qt()->geometry();
        const QMargins frame = window.qt()->frameMargins();
        ASSERT_GT(frame.top(), 8) << "the window has no title bar";
        const QRect titleBar(client.left(), client.top() - frame.top(), 60, frame.top());
        qttest::PumpUntil([&] {
            const std::string path = folder / "shot.png";
            if (!XvfbDisplay::Run("import -window root " + path))
                return false;
            shot = QImage(QString::fromStdString(path));
            return !shot.isNull() && CountNear(shot, titleBar, kLeft) > 10;
        });
        ASSERT_FALSE(shot.isNull());
        shot.save(QString::fromStdString((fs::current_path() / "qt-xvfb-icon.png").string()));
        EXPECT_GT(CountNear(shot, titleBar, kLeft), 10);
        EXPECT_GT(CountNear(shot, titleBar, kRight), 10);
    }
    EXPECT_TRUE(DestroyIcon(icon));
}

} // namespace
