// Window icons and titles on the display: WM_SETICON gives a top-level window's QWindow an icon
// with the icon's own pixels (the big and the small one as two sizes), an icon set before the
// window is shown is there when it shows, taking the icons away leaves none, and the window never
// destroys the caller's icons.

#include "platform/qt/qt_test_support.h"
#include "platform/temp_folder.h"

#include <platform/dialogs.h>
#include <platform/user_display.h>

#include <QIcon>
#include <QImage>
#include <QPixmap>

namespace {

// An icon file drawn here: the left half `left` (opaque), the right half transparent.
HICON MakeIcon(const testing_support::TempFolder& folder, const std::string& name, int side,
               QRgb left) {
    QImage image(side, side, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    for (int y = 0; y < side; ++y)
        for (int x = 0; x < side / 2; ++x)
            image.setPixel(x, y, left);
    const std::string path = folder / name;
    EXPECT_TRUE(image.save(QString::fromStdString(path)));
    const std::wstring wide = folder.wide(name);
    return static_cast<HICON>(
        LoadImageW(nullptr, wide.c_str(), IMAGE_ICON, side, side, LR_LOADFROMFILE));
}

// The icon's pixels as the platform keeps them (premultiplied ARGB, top row first).
std::vector<uint32_t> IconPixels(HICON icon, int* side) {
    ICONINFO info{};
    if (!GetIconInfo(icon, &info))
        return {};
    BITMAP bm{};
    GetObjectW(info.hbmColor, sizeof bm, &bm);
    std::vector<uint32_t> pixels(size_t(bm.bmWidth) * size_t(bm.bmHeight));
    BITMAPINFO request{};
    request.bmiHeader = {sizeof(BITMAPINFOHEADER), bm.bmWidth, -bm.bmHeight, 1, 32, BI_RGB};
    GetDIBits(nullptr, info.hbmColor, 0, UINT(bm.bmHeight), pixels.data(), &request,
              DIB_RGB_COLORS);
    DeleteObject(info.hbmColor);
    if (info.hbmMask)
        DeleteObject(info.hbmMask);
    *side = bm.bmWidth;
    return pixels;
}

HICON SetIcon(HWND hwnd, WPARAM kind, HICON icon) {
    return reinterpret_cast<HICON>(
        SendMessageW(hwnd, WM_SETICON, kind, reinterpret_cast<LPARAM>(icon)));
}

QImage IconAt(QWindow* window, int side) {
    return window->icon()
        .pixmap(side, side)
        .toImage()
        .convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

class QtWindowIcon : public ::testing::Test {
protected:
    void SetUp() override {
        qttest::EnsureDisplay();
        big = MakeIcon(folder, "big.png", 32, qRgba(0xC0, 0x30, 0x20, 0xFF));
        small = MakeIcon(folder, "small.png", 16, qRgba(0x20, 0xA0, 0x40, 0xFF));
        ASSERT_TRUE(big);
        ASSERT_TRUE(small);
    }
    void TearDown() override {
        // Still the caller's: the windows did not destroy them.
        EXPECT_TRUE(DestroyIcon(big));
        EXPECT_TRUE(DestroyIcon(small));
    }

    testing_support::TempFolder folder;
    HICON big = nullptr;
    HICON small = nullptr;
};

TEST_F(QtWindowIcon, TheBigIconBecomesTheWindowsIconWithItsPixels) {
    qttest::GuiWindow window(WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, RECT{20, 20, 220, 170},
                             RGB(255, 255, 255));
    qttest::PumpPending();
    ASSERT_TRUE(window.qt());
    EXPECT_TRUE(window.qt()->icon().isNull());

    EXPECT_EQ(SetIcon(window.hwnd(), ICON_BIG, big), nullptr);
    ASSERT_FALSE(window.qt()->icon().isNull());
    int side = 0;
    const std::vector<uint32_t> pixels = IconPixels(big, &side);
    ASSERT_EQ(side, 32);
    const QImage shown = IconAt(window.qt(), 32);
    ASSERT_EQ(shown.size(), QSize(32, 32));
    for (const QPoint p : {QPoint(3, 3), QPoint(15, 30), QPoint(16, 3), QPoint(31, 31)})
        EXPECT_EQ(shown.pixel(p), pixels[size_t(p.y()) * 32 + size_t(p.x())])
            << p.x() << "," << p.y();
    EXPECT_EQ(qAlpha(shown.pixel(3, 3)), 0xFF);
    EXPECT_EQ(qRed(shown.pixel(3, 3)), 0xC0);
    EXPECT_EQ(qAlpha(shown.pixel(20, 3)), 0);

    // The small icon joins as the second size.
    EXPECT_EQ(SetIcon(window.hwnd(), ICON_SMALL, small), nullptr);
    const QList<QSize> sizes = window.qt()->icon().availableSizes();
    EXPECT_TRUE(sizes.contains(QSize(32, 32)));
    EXPECT_TRUE(sizes.contains(QSize(16, 16)));
    EXPECT_EQ(qGreen(IconAt(window.qt(), 16).pixel(2, 2)), 0xA0);

    // Taken away: no icon.
    EXPECT_EQ(SetIcon(window.hwnd(), ICON_BIG, nullptr), big);
    EXPECT_EQ(SetIcon(window.hwnd(), ICON_SMALL, nullptr), small);
    EXPECT_TRUE(window.qt()->icon().isNull());
}

TEST_F(QtWindowIcon, AnIconSetBeforeTheWindowShowsIsThereWhenItShows) {
    qttest::GuiWindow window(WS_OVERLAPPEDWINDOW, 0, RECT{20, 20, 220, 170}, RGB(255, 255, 255));
    SetIcon(window.hwnd(), ICON_BIG, big);
    EXPECT_FALSE(window.qt());
    ShowWindow(window.hwnd(), SW_SHOW);
    qttest::PumpPending();
    ASSERT_TRUE(window.qt());
    EXPECT_EQ(qRed(IconAt(window.qt(), 32).pixel(3, 3)), 0xC0);
}

TEST_F(QtWindowIcon, ChildWindowsAndGoneWindowsLeaveTheIconsAlone) {
    {
        qttest::GuiWindow top(WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, RECT{20, 20, 220, 170},
                              RGB(255, 255, 255));
        qttest::GuiWindow child(WS_CHILD | WS_VISIBLE, 0, RECT{10, 10, 60, 60}, RGB(0, 0, 255),
                                top.hwnd());
        qttest::PumpPending();
        SetIcon(top.hwnd(), ICON_BIG, big);
        SetIcon(child.hwnd(), ICON_BIG, small);
        ASSERT_TRUE(child.qt());
        EXPECT_EQ(qRed(IconAt(top.qt(), 32).pixel(3, 3)), 0xC0);
    }
    qttest::PumpPending();
    // Both windows are gone with the icons set; the icons are whole (TearDown destroys them).
    int side = 0;
    const std::vector<uint32_t> pixels = IconPixels(big, &side);
    ASSERT_EQ(side, 32);
    EXPECT_EQ(pixels[3 * 32 + 3], 0xFFC03020u);
}

} // namespace

// A top-level window's text is its QWindow's title, from creation and after WM_SETTEXT; a child's
// text does not reach it.
TEST(QtWindowTitle, TheTopLevelWindowsTextIsItsTitle) {
    qttest::EnsureDisplay();
    qttest::GuiWindow top(WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, RECT{20, 20, 220, 170},
                          RGB(255, 255, 255));
    qttest::GuiWindow child(WS_CHILD | WS_VISIBLE, 0, RECT{10, 10, 60, 60}, RGB(0, 0, 255),
                            top.hwnd());
    qttest::PumpPending();
    ASSERT_TRUE(top.qt());
    EXPECT_EQ(top.qt()->title(), "qt test");
    EXPECT_TRUE(SetWindowTextW(top.hwnd(), L"Options \u9009\u9879"));
    EXPECT_EQ(top.qt()->title(), QString::fromWCharArray(L"Options \u9009\u9879"));
    EXPECT_TRUE(SetWindowTextW(child.hwnd(), L"child"));
    EXPECT_EQ(top.qt()->title(), QString::fromWCharArray(L"Options \u9009\u9879"));
    EXPECT_TRUE(SetWindowTextW(top.hwnd(), L""));
    EXPECT_TRUE(top.qt()->title().isEmpty());
}
