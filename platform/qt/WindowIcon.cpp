#include "WindowIcon.h"

#include <platform/gdi.h>
#include <platform/sync.h>
#include <platform/user.h>
#include <platform/user_display.h>

#include <QPixmap>

namespace plat::qt {

QImage IconImage(HICON icon) {
    ICONINFO info{};
    if (!icon || !GetIconInfo(icon, &info))
        return {};
    // The colour bitmap carries the alpha (premultiplied, as the icons are loaded); a mask adds
    // nothing to it.
    if (info.hbmMask)
        DeleteObject(info.hbmMask);
    QImage image;
    BITMAP bm{};
    if (info.hbmColor && GetObjectW(info.hbmColor, sizeof bm, &bm) == sizeof bm && bm.bmWidth > 0 &&
        bm.bmHeight > 0) {
        image = QImage(bm.bmWidth, bm.bmHeight, QImage::Format_ARGB32_Premultiplied);
        BITMAPINFO request{};
        request.bmiHeader.biSize = sizeof request.bmiHeader;
        request.bmiHeader.biWidth = bm.bmWidth;
        request.bmiHeader.biHeight = -bm.bmHeight; // top-down, as QImage's rows
        request.bmiHeader.biPlanes = 1;
        request.bmiHeader.biBitCount = 32;
        request.bmiHeader.biCompression = BI_RGB;
        if (GetDIBits(nullptr, info.hbmColor, 0, UINT(bm.bmHeight), image.bits(), &request,
                      DIB_RGB_COLORS) != bm.bmHeight)
            image = QImage();
    }
    if (info.hbmColor)
        DeleteObject(info.hbmColor);
    return image;
}

QIcon WindowIconOf(HWND hwnd) {
    QIcon icon;
    // Asked of the window's own thread only: a send to another thread would wait for it.
    if (GetWindowThreadProcessId(hwnd, nullptr) != GetCurrentThreadId())
        return icon;
    for (WPARAM kind : {WPARAM(ICON_BIG), WPARAM(ICON_SMALL)}) {
        const auto handle = reinterpret_cast<HICON>(SendMessageW(hwnd, WM_GETICON, kind, 0));
        const QImage image = IconImage(handle);
        if (!image.isNull())
            icon.addPixmap(QPixmap::fromImage(image));
    }
    return icon;
}

} // namespace plat::qt
