// Invalidation and WM_PAINT. A window's invalid area is kept in its thread's queue, which makes
// WM_PAINT for it when nothing else is waiting. BeginPaint hands out a DC on the window's backing
// store clipped to the paint rectangle; EndPaint tells the display backend what was drawn.

#include "../gdi/WindowDc.h"
#include "ThreadQueue.h"
#include "WindowTable.h"

#include <algorithm>
#include <cstring>

using namespace plat::user;

namespace {

RECT Intersect(const RECT& a, const RECT& b) {
    return RECT{std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right),
                std::min(a.bottom, b.bottom)};
}

bool IsEmpty(const RECT& r) {
    return r.right <= r.left || r.bottom <= r.top;
}

std::shared_ptr<ThreadQueue> QueueOf(HWND hwnd, RECT* client) {
    std::shared_lock lock(WindowLock());
    Window* window = FindWindowLocked(hwnd);
    if (!window) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return nullptr;
    }
    if (client)
        *client = RECT{0, 0, window->rect.right - window->rect.left,
                       window->rect.bottom - window->rect.top};
    return window->queue;
}

} // namespace

BOOL InvalidateRect(HWND hwnd, const RECT* rect, BOOL erase) {
    RECT client{};
    auto queue = QueueOf(hwnd, &client);
    if (!queue)
        return FALSE;
    RECT area = rect ? Intersect(*rect, client) : client;
    if (!IsEmpty(area))
        queue->Invalidate(hwnd, area, erase != FALSE);
    return TRUE;
}

BOOL ValidateRect(HWND hwnd, const RECT* rect) {
    auto queue = QueueOf(hwnd, nullptr);
    if (!queue)
        return FALSE;
    return queue->Validate(hwnd, rect) ? TRUE : FALSE;
}

BOOL UpdateWindow(HWND hwnd) {
    auto queue = QueueOf(hwnd, nullptr);
    if (!queue)
        return FALSE;
    if (queue->HasInvalid(hwnd))
        SendMessageW(hwnd, WM_PAINT, 0, 0);
    return TRUE;
}

HDC BeginPaint(HWND hwnd, LPPAINTSTRUCT paint) {
    if (!paint) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    std::memset(paint, 0, sizeof *paint);
    auto queue = QueueOf(hwnd, nullptr);
    if (!queue)
        return nullptr;
    bool erase = false;
    queue->TakeInvalid(hwnd, &paint->rcPaint, &erase);
    paint->hdc = plat::gdi::CreatePaintDc(hwnd, paint->rcPaint);
    if (!paint->hdc)
        return nullptr;
    // As on Windows: fErase stays TRUE when the window did not erase its background.
    if (erase)
        paint->fErase = SendMessageW(hwnd, WM_ERASEBKGND, reinterpret_cast<WPARAM>(paint->hdc), 0)
                            ? FALSE
                            : TRUE;
    return paint->hdc;
}

BOOL EndPaint(HWND hwnd, const PAINTSTRUCT* paint) {
    if (!paint)
        return IsWindow(hwnd);
    plat::gdi::EndPaintDc(hwnd, paint->hdc, paint->rcPaint);
    return TRUE;
}
