// Scoped device-context helpers: a selected font and text colour, off-screen buffers that copy
// themselves to their target, and a memory DC. Each restores its DC in its destructor and must
// not outlive it.
#pragma once

#include <platform/gdi.h>
#include <platform/types.h>
#include <platform/user.h>

namespace ZeDiruvu {

// Selects a font (and a text colour unless -1) for its lifetime.
class CDxFontDC {
public:
    CDxFontDC(HDC dc, HFONT font);
    CDxFontDC(HDC dc, HFONT font, COLORREF textColor);
    virtual ~CDxFontDC();
    CDxFontDC(const CDxFontDC&) = delete;
    CDxFontDC& operator=(const CDxFontDC&) = delete;

    // Another font and, unless -1, text colour; what is restored stays what was there before.
    void Select(HFONT font, COLORREF textColor = CLR_INVALID);

private:
    HDC m_dc;
    HGDIOBJ m_oldFont;
    COLORREF m_oldColor = CLR_INVALID;
};

// An off-screen buffer of (rect.right x rect.bottom) pixels in the target's coordinates; the
// rectangle is copied to the target on destruction.
class CDxBufferDC {
public:
    CDxBufferDC(HDC target, const RECT& rect);
    // For a paint DC from BeginPaint: the buffer is at least 1 x 1 and clipped to the paint
    // rectangle.
    explicit CDxBufferDC(const PAINTSTRUCT& paint);
    virtual ~CDxBufferDC();
    CDxBufferDC(const CDxBufferDC&) = delete;
    CDxBufferDC& operator=(const CDxBufferDC&) = delete;

    operator HDC() const { return m_dc; }
    HDC GetDC() const { return m_dc; }

private:
    void Create(HDC target, const RECT& rect, bool clip);

    HDC m_dc = nullptr;
    HDC m_target;
    HBITMAP m_bitmap = nullptr;
    RECT m_rect;
    HGDIOBJ m_oldBitmap = nullptr;
};

// An off-screen buffer of exactly the rectangle's size; drawing in target coordinates lands in it
// (the viewport origin is moved), and it is copied to (left, top) on destruction.
class CDxBufferDCEx {
public:
    CDxBufferDCEx(HDC target, int left, int top, int right, int bottom);
    virtual ~CDxBufferDCEx();
    CDxBufferDCEx(const CDxBufferDCEx&) = delete;
    CDxBufferDCEx& operator=(const CDxBufferDCEx&) = delete;

    operator HDC() const { return m_dc; }
    HDC GetDC() const { return m_dc; }

private:
    HDC m_dc;
    HDC m_target;
    RECT m_rect;
    HBITMAP m_bitmap;
    HGDIOBJ m_oldBitmap;
};

// A memory DC that may own its bitmap.
class CDxMemDC {
public:
    CDxMemDC() = default;
    // A compatible bitmap of the rectangle's size, owned; viewport origin (-left, -top).
    CDxMemDC(HDC dc, const RECT& rect);
    // The given bitmap (may be NULL) selected, not owned; viewport origin (0, 0).
    CDxMemDC(HDC dc, HBITMAP bitmap);
    ~CDxMemDC();
    CDxMemDC(const CDxMemDC&) = delete;
    CDxMemDC& operator=(const CDxMemDC&) = delete;

    operator HDC() const { return m_dc; }
    HDC GetDC() const { return m_dc; }

    // A bitmap: selects it (not owned), viewport origin (0, 0), returns the bitmap it replaced
    // (an owned bitmap replaced this way belongs to the caller from then on).
    // NULL: selects the DC's first bitmap back and returns the one that was selected, which the
    // caller owns from then on; NULL when nothing was swapped in.
    HBITMAP SelectBitmap(HBITMAP bitmap);

private:
    HDC m_dc = nullptr;
    HBITMAP m_firstBitmap = nullptr; // the DC's own bitmap while another is selected
    bool m_ownsBitmap = false;
    bool m_swapped = false;
};

// The client rectangle of a window, or an empty rectangle when the handle is not a window.
RECT GetClientRectOrEmpty(HWND hwnd);

} // namespace ZeDiruvu
