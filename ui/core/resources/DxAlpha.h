// Drawing that keeps the alpha channel of a 32-bpp DIB section intact.
//
// The back buffer of a translucent host is a 32-bpp DIB whose alpha bytes the system uses when
// the window is pushed as a layered window, while plain GDI drawing (fills, lines, text) writes 0
// into the alpha byte of every pixel it touches. So every drawing primitive of the framework saves
// the alpha bytes of the area it is about to touch and writes them back afterwards.
//
// Saves nest: each backup has its own buffer (taken from a pool, so the common case allocates
// nothing), and rows are addressed in the bitmap's real order (bottom-up or top-down). UI thread
// only.
#pragma once

#include <platform/gdi.h>
#include <platform/types.h>

#include <vector>

namespace ZeDiruvu {

// The saved alpha bytes of a rectangle of a DIB section.
struct CDxAlphaBackup {
    CDxAlphaBackup() = default;
    CDxAlphaBackup(const CDxAlphaBackup&) = delete;
    CDxAlphaBackup& operator=(const CDxAlphaBackup&) = delete;
    ~CDxAlphaBackup();

    std::vector<BYTE> buffer; // empty when nothing was saved
    RECT rect = {};           // in bitmap pixel coordinates, clipped to the bitmap
    BYTE* bits = nullptr;     // the pixels the bytes belong to
    LONG stride = 0;          // bytes from one image row to the next (negative: bottom-up)
    bool saved = false;
};

// False when the bitmap selected in the DC is not 32 bits per pixel. Otherwise the rectangle is
// moved by the DC's viewport origin, clipped to the bitmap and its alpha bytes saved (when the
// protection is on and the bitmap has bits); true even when nothing could be saved.
BOOL DxSaveAlpha(HDC dc, const RECT& rect, CDxAlphaBackup& backup);
// Writes the saved bytes back and releases the buffer; nothing when nothing was saved.
void DxRestoreAlpha(HDC dc, CDxAlphaBackup& backup);

// Saves on construction, restores on destruction.
class CDxAlphaGuard {
public:
    CDxAlphaGuard(HDC dc, const RECT& rect) : m_dc(dc) { DxSaveAlpha(dc, rect, m_backup); }
    ~CDxAlphaGuard() { DxRestoreAlpha(m_dc, m_backup); }
    CDxAlphaGuard(const CDxAlphaGuard&) = delete;
    CDxAlphaGuard& operator=(const CDxAlphaGuard&) = delete;

private:
    HDC m_dc;
    CDxAlphaBackup m_backup;
};

// The process-wide switch (on at start); while off nothing is saved or restored.
void DxSetAlphaProtect(BOOL on);
BOOL DxGetAlphaProtect();

// The alpha-preserving wrappers.
int DxFillSolidRect(HDC dc, const RECT& rect, COLORREF color);
int DxFillRect(HDC dc, const RECT& rect, HBRUSH brush);
// RoundRect with the DC's pen and brush.
BOOL DxRoundRect(HDC dc, const RECT& rect, int ellipseWidth, int ellipseHeight);
// Rectangle with a solid 1-pixel pen of the colour and the given brush.
BOOL DxRectangle(HDC dc, const RECT& rect, COLORREF penColor, HBRUSH brush);
// TextOutW; a length of -1 takes the whole terminated text. Returns the text extent.
SIZE DxTextOut(HDC dc, int x, int y, LPCWSTR text, int length);
// DrawTextW; a length of -1 takes the whole text. An empty text draws nothing and returns 0 and,
// with DT_CALCRECT, sets the rectangle to (0, 0, 0, 0).
int DxDrawText(HDC dc, LPCWSTR text, int length, RECT* rect, UINT format);

struct DXLINE {
    HDC dc;
    int x1, y1;
    int x2, y2;
    COLORREF color;
    DWORD style; // PS_SOLID, PS_DASH, ...
    int width;
};
// A line with a geometric pen with flat ends.
void DxDrawLine(const DXLINE& line);

// A 32-bpp bottom-up DIB section with the colour bytes 0 and every alpha byte set to `alpha`.
// `bits` (may be NULL) receives the pixels. The caller owns the bitmap.
HBITMAP DxCreateDib32(HDC dc, int width, int height, void** bits, BYTE alpha);

} // namespace ZeDiruvu
