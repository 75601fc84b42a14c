// Layered windows: UpdateLayeredWindow places the window and shows the source's premultiplied
// alpha per pixel; without a per-pixel blend the window is opaque.

#include "platform/qt/qt_test_support.h"

#include <platform/layered_window.h>

#include <QImage>
#include <QScreen>

namespace {

// Grabs the window from the screen, so the test sees what is displayed and not merely the bitmap
// it passed in.
QImage Shown(HWND hwnd) {
    QWindow* w = plat::QtWindowOf(hwnd);
    return w->screen()->grabWindow(w->winId()).toImage();
}

TEST(QtLayered, UpdateLayeredWindowPlacesAndShowsPerPixelAlpha) {
    qttest::EnsureDisplay();
    qttest::GuiWindow window(WS_POPUP | WS_VISIBLE, WS_EX_LAYERED, RECT{10, 10, 20, 20},
                             qttest::kNoPaint);
    const int w = 40, h = 30;
    BITMAPINFO bi{};
    bi.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    bi.bmiHeader.biWidth = w;
    // A positive height makes the rows run bottom-up, which does not matter here because all
    // pixels are the same.
    bi.bmiHeader.biHeight = h;
    bi.bmiHeader.biPlanes = 1;
    bi.bmiHeader.biBitCount = 32;
    bi.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    HDC mem = CreateCompatibleDC(nullptr);
    HBITMAP dib = CreateDIBSection(mem, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
    ASSERT_TRUE(dib);
    HGDIOBJ old = SelectObject(mem, dib);
    auto* px = static_cast<uint32_t*>(bits);
    for (int i = 0; i < w * h; ++i)
        px[i] = 0x80800000u; // red at half opacity, premultiplied
    // Both differ from the 10 by 10 window created at (10, 10), so the rectangle read later shows
    // that the call moved and resized it.
    POINT at{100, 60}, from{0, 0};
    SIZE size{w, h};
    // The constant alpha of 255 leaves the per-pixel alpha unscaled.
    BLENDFUNCTION blend{AC_SRC_OVER, 0, 255, AC_SRC_ALPHA};
    ASSERT_TRUE(
        UpdateLayeredWindow(window.hwnd(), nullptr, &at, &size, mem, &from, 0, &blend, ULW_ALPHA));
    qttest::PumpPending();
    RECT r{};
    GetWindowRect(window.hwnd(), &r);
    EXPECT_EQ(r.left, 100);
    EXPECT_EQ(r.top, 60);
    EXPECT_EQ(r.right - r.left, w);
    QImage shown = Shown(window.hwnd());
    ASSERT_EQ(shown.size(), QSize(w, h));
    // Read in premultiplied form, red stays 0x80 as in the source; without premultiplication it
    // would be 0xFF.
    QRgb p = shown.convertToFormat(QImage::Format_ARGB32_Premultiplied).pixel(5, 5);
    EXPECT_EQ(qRed(p), 0x80);
    if (shown.hasAlphaChannel())
        EXPECT_EQ(qAlpha(p), 0x80);

    // Not a layered window: refused.
    qttest::GuiWindow plain(WS_POPUP, 0, RECT{0, 0, 10, 10}, qttest::kNoPaint);
    // The arguments are those that succeeded above.
    EXPECT_FALSE(
        UpdateLayeredWindow(plain.hwnd(), nullptr, &at, &size, mem, &from, 0, &blend, ULW_ALPHA));
    // The bitmap must be out of the DC before it can be deleted.
    SelectObject(mem, old);
    DeleteObject(dib);
    DeleteDC(mem);
}

} // namespace
