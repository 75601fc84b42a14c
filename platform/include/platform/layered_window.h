// UpdateLayeredWindow: a layered window's content, placement and per-pixel alpha in one call.
// Apart from user_display.h because it takes DCs and a BLENDFUNCTION (gdi.h).
#pragma once

#include <platform/gdi.h>
#include <platform/user.h>

#define ULW_COLORKEY 0x00000001
#define ULW_ALPHA 0x00000002
#define ULW_OPAQUE 0x00000004

// Moves and sizes the window (dst, size; null: unchanged), copies its content from `src` at
// `srcPoint` (premultiplied BGRA when the blend has AC_SRC_ALPHA) and shows it with per-pixel
// alpha (ULW_ALPHA) where a compositor runs, opaque otherwise. Colour keys are not supported.
BOOL UpdateLayeredWindow(HWND hwnd, HDC dst, POINT* dstPoint, SIZE* size, HDC src, POINT* srcPoint,
                         COLORREF key, BLENDFUNCTION* blend, DWORD flags);
