// Windows' backing stores, for the display backend.
//
// Every window has a 32-bpp BGRA backing store the size of its client rectangle, rows from the
// bottom up as in a DIB section. Paint DCs (BeginPaint), window DCs (GetDC, GetWindowDC) draw
// into it; it follows the window's size when a DC is taken or the store is read (pixels that
// still fit keep their place from the top left, new ones are zero).
//
// The display backend reads the pixels with ReadBackingStore and learns of changes through the
// listener: it is called, on the drawing thread and without any lock held, after EndPaint (with
// the paint rectangle) and after ReleaseDC of a window DC (with the whole client area).
#pragma once

#include <platform/types.h>

#include <cstdint>
#include <functional>

namespace plat {

struct BackingStoreBits {
    int Width = 0;
    int Height = 0;
    int Stride = 0;                // bytes from one row to the next in memory
    const uint8_t* Bits = nullptr; // the bottom row first (bottom-up)
    // Row y counted from the top of the window.
    const uint8_t* Row(int y) const { return Bits + size_t(Height - 1 - y) * size_t(Stride); }
};

// Calls `read` with the window's pixels while the drawing lock is held (keep it short; do not
// call GDI from it). False for a handle that names no window.
bool ReadBackingStore(HWND hwnd, const std::function<void(const BackingStoreBits&)>& read);

// Called when an area (client coordinates) of a window's backing store was drawn. One listener
// per process; null removes it.
using BackingStoreListener = std::function<void(HWND hwnd, const RECT& changed)>;
void SetBackingStoreListener(BackingStoreListener listener);

// Tells the listener that an area was drawn (for drawing that does not end with EndPaint or
// ReleaseDC, e.g. a back buffer kept in a DC that stays taken).
void NotifyBackingStoreChanged(HWND hwnd, const RECT& changed);

} // namespace plat
