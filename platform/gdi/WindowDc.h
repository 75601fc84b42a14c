// Paint DCs for the window manager's BeginPaint/EndPaint, and the end of a window's backing store.
#pragma once

#include <platform/gdi.h>

namespace plat::gdi {

// A DC on the window's backing store clipped to `paint` (client coordinates). Null for a
// handle that names no window.
HDC CreatePaintDc(HWND hwnd, const RECT& paint);
// Deletes the paint DC and reports the paint area as drawn.
void EndPaintDc(HWND hwnd, HDC dc, const RECT& paint);
// Frees the backing store of a destroyed window.
void DropBackingStore(HWND hwnd);

} // namespace plat::gdi
