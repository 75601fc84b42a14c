// UpdateLayeredWindow over the window's backing store: the source is copied in with all four
// bytes (a blit keeps alpha), then the display is told to use that alpha.

#include <platform/display_backend.h>
#include <platform/layered_window.h>

BOOL UpdateLayeredWindow(HWND hwnd, HDC, POINT* dstPoint, SIZE* size, HDC src, POINT* srcPoint,
                         COLORREF, BLENDFUNCTION* blend, DWORD flags) {
    if (!IsWindow(hwnd) || !(GetWindowLongPtrW(hwnd, GWL_EXSTYLE) & WS_EX_LAYERED) ||
        (flags & ULW_COLORKEY)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    if (dstPoint || size) {
        UINT swp =
            SWP_NOZORDER | SWP_NOACTIVATE | (dstPoint ? 0 : SWP_NOMOVE) | (size ? 0 : SWP_NOSIZE);
        SetWindowPos(hwnd, nullptr, dstPoint ? dstPoint->x : 0, dstPoint ? dstPoint->y : 0,
                     size ? size->cx : 0, size ? size->cy : 0, swp);
    }
    bool perPixel = (flags & ULW_ALPHA) && blend && (blend->AlphaFormat & AC_SRC_ALPHA);
    BYTE alpha = (flags & ULW_ALPHA) && blend ? blend->SourceConstantAlpha : 255;
    if (auto* backend = plat::DisplayBackend())
        backend->WindowLayered(hwnd, alpha, perPixel);
    if (src) {
        RECT client{};
        GetClientRect(hwnd, &client);
        HDC dc = GetDC(hwnd);
        BitBlt(dc, 0, 0, client.right, client.bottom, src, srcPoint ? srcPoint->x : 0,
               srcPoint ? srcPoint->y : 0, SRCCOPY);
        ReleaseDC(hwnd, dc); // reports the area drawn: the display shows it
    }
    return TRUE;
}
