/*
 * Wraps GDI device contexts so that constructors set up the selection or the off-screen bitmap and
 * destructors undo it. The buffer classes also copy their picture to the target at that point, so
 * the target DC must still be valid then. Where a bitmap is owned, it is deselected before it is
 * deleted.
 */
#include "ui/core/resources/DxDC.h"

namespace ZeDiruvu {

CDxFontDC::CDxFontDC(HDC dc, HFONT font) : m_dc(dc), m_oldFont(SelectObject(dc, font)) {}

CDxFontDC::CDxFontDC(HDC dc, HFONT font, COLORREF textColor) : CDxFontDC(dc, font) {
    if (textColor != CLR_INVALID)
        m_oldColor = SetTextColor(dc, textColor);
}

CDxFontDC::~CDxFontDC() {
    SelectObject(m_dc, m_oldFont);
    if (m_oldColor != CLR_INVALID)
        SetTextColor(m_dc, m_oldColor);
}

void CDxFontDC::Select(HFONT font, COLORREF textColor) {
    SelectObject(m_dc, font);
    if (textColor != CLR_INVALID) {
        // Only the first colour change is remembered. After Select with red and then blue,
        // m_oldColor still holds the colour from before red, and the destructor restores that one.
        COLORREF previous = SetTextColor(m_dc, textColor);
        if (m_oldColor == CLR_INVALID)
            m_oldColor = previous;
    }
}

CDxBufferDC::CDxBufferDC(HDC target, const RECT& rect) : m_target(target), m_rect(rect) {
    Create(target, rect, false);
}

CDxBufferDC::CDxBufferDC(const PAINTSTRUCT& paint) : m_target(paint.hdc), m_rect(paint.rcPaint) {
    Create(paint.hdc, paint.rcPaint, true);
}

void CDxBufferDC::Create(HDC target, const RECT& rect, bool clip) {
    m_dc = CreateCompatibleDC(target);
    // The bitmap reaches from (0, 0) to the bottom right corner, so target coordinates work
    // without an origin shift. For {100, 50, 300, 200} it is 300 x 200, of which 200 x 150 pixels
    // are copied back.
    int width = rect.right > 1 ? rect.right : 1;
    int height = rect.bottom > 1 ? rect.bottom : 1;
    m_bitmap = CreateCompatibleBitmap(target, width, height);
    m_oldBitmap = SelectObject(m_dc, m_bitmap);
    if (clip)
        IntersectClipRect(m_dc, rect.left, rect.top, rect.right, rect.bottom);
}

CDxBufferDC::~CDxBufferDC() {
    // The whole rectangle is copied, and the buffer never received the target's pixels, so the
    // user has to paint all of it.
    BitBlt(m_target, m_rect.left, m_rect.top, m_rect.right - m_rect.left,
           m_rect.bottom - m_rect.top, m_dc, m_rect.left, m_rect.top, SRCCOPY);
    SelectObject(m_dc, m_oldBitmap);
    DeleteObject(m_bitmap);
    DeleteDC(m_dc);
}

// The initializers run in the order of the member declarations; m_oldBitmap needs m_dc and
// m_bitmap to exist already.
CDxBufferDCEx::CDxBufferDCEx(HDC target, int left, int top, int right, int bottom)
    : m_dc(CreateCompatibleDC(target)), m_target(target), m_rect{left, top, right, bottom},
      m_bitmap(CreateCompatibleBitmap(target, right - left, bottom - top)),
      m_oldBitmap(SelectObject(m_dc, m_bitmap)) {
    SetViewportOrgEx(m_dc, -left, -top, nullptr);
}

CDxBufferDCEx::~CDxBufferDCEx() {
    // With the origin still moved, source point (0, 0) would map to (-left, -top) instead of the
    // bitmap's corner.
    SetViewportOrgEx(m_dc, 0, 0, nullptr);
    BitBlt(m_target, m_rect.left, m_rect.top, m_rect.right - m_rect.left,
           m_rect.bottom - m_rect.top, m_dc, 0, 0, SRCCOPY);
    SelectObject(m_dc, m_oldBitmap);
    DeleteObject(m_bitmap);
    DeleteDC(m_dc);
}

CDxMemDC::CDxMemDC(HDC dc, const RECT& rect) : m_dc(CreateCompatibleDC(dc)) {
    HBITMAP bitmap = CreateCompatibleBitmap(dc, rect.right - rect.left, rect.bottom - rect.top);
    m_firstBitmap = static_cast<HBITMAP>(SelectObject(m_dc, bitmap));
    m_ownsBitmap = true;
    m_swapped = true;
    SetViewportOrgEx(m_dc, -rect.left, -rect.top, nullptr);
}

CDxMemDC::CDxMemDC(HDC dc, HBITMAP bitmap) : m_dc(CreateCompatibleDC(dc)) {
    if (bitmap) {
        m_firstBitmap = static_cast<HBITMAP>(SelectObject(m_dc, bitmap));
        m_swapped = true;
    }
}

CDxMemDC::~CDxMemDC() {
    if (!m_dc)
        return;
    if (m_swapped) {
        // Selecting the first bitmap back frees the current one from the DC, so it can be deleted
        // here if owned or used elsewhere by its owner.
        HGDIOBJ taken = SelectObject(m_dc, m_firstBitmap);
        if (m_ownsBitmap)
            DeleteObject(taken);
    }
    DeleteDC(m_dc);
}

HBITMAP CDxMemDC::SelectBitmap(HBITMAP bitmap) {
    if (!bitmap) {
        if (!m_swapped)
            return nullptr;
        HBITMAP taken = static_cast<HBITMAP>(SelectObject(m_dc, m_firstBitmap));
        // Clearing both flags keeps the destructor from deleting the bitmap that now belongs to
        // the caller.
        m_swapped = false;
        m_ownsBitmap = false;
        return taken;
    }
    HBITMAP replaced = static_cast<HBITMAP>(SelectObject(m_dc, bitmap));
    // On the first swap the replaced handle is the DC's own bitmap, which has to be kept for the
    // destructor; later swaps must not overwrite it.
    if (!m_swapped) {
        m_firstBitmap = replaced;
        m_swapped = true;
    } else {
        // An owned bitmap swapped out goes to the caller with the returned handle.
        m_ownsBitmap = false;
    }
    SetViewportOrgEx(m_dc, 0, 0, nullptr);
    return replaced;
}

RECT GetClientRectOrEmpty(HWND hwnd) {
    RECT rect = {0, 0, 0, 0};
    if (IsWindow(hwnd))
        GetClientRect(hwnd, &rect);
    return rect;
}

} // namespace ZeDiruvu
