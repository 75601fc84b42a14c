/*
 * Keeps the alpha channel of 32-bit bitmaps intact while GDI draws on them. DxSaveAlpha copies the
 * alpha bytes of the area about to be drawn, and DxRestoreAlpha writes them back afterwards. The
 * drawing wrappers below work out the area they will touch and place a CDxAlphaGuard over it
 * before calling GDI. Copy buffers are recycled through a shared pool that has no lock, so saving
 * and restoring belong on the UI thread.
 */
#include "ui/core/resources/DxAlpha.h"

#include <cassert>
#include <cstring>
#include <thread>
#include <utility>

namespace ZeDiruvu {

namespace {

// While this is off, saving copies nothing and restoring writes nothing, even for a backup taken
// while it was on.
bool g_protect = true;

// Buffers of finished saves, reused by the next ones; large ones are not kept.
constexpr size_t kKeptBufferSize = 65536;
std::vector<std::vector<BYTE>>& FreeBuffers() {
    static std::vector<std::vector<BYTE>> buffers;
    return buffers;
}

void AssertUiThread() {
#ifndef NDEBUG
    // The first thread to get here becomes the owner. The check exists only in debug builds.
    static const std::thread::id owner = std::this_thread::get_id();
    assert(owner == std::this_thread::get_id() && "alpha protection is for the UI thread only");
#endif
}

void ReturnBuffer(std::vector<BYTE>& buffer) {
    // A buffer holds one byte per pixel, so a 256 x 256 area (65536 bytes) can still be kept.
    // clear leaves the capacity in place, which spares the next save an allocation.
    if (buffer.capacity() && buffer.capacity() <= kKeptBufferSize) {
        buffer.clear();
        FreeBuffers().push_back(std::move(buffer));
    }
    // Frees a buffer too large to keep, and leaves a moved-from one in a known empty state.
    buffer = std::vector<BYTE>();
}

// The 32-bpp DIB section selected in the DC, or false.
bool SelectedDib(HDC dc, DIBSECTION& dib, bool& is32) {
    is32 = false;
    HGDIOBJ bitmap = GetCurrentObject(dc, OBJ_BITMAP);
    if (!bitmap)
        return false;
    // For a bitmap that is not a DIB section, GetObjectW fills only the BITMAP part. Zeroing first
    // leaves biSize at 0, which DxSaveAlpha tests.
    std::memset(&dib, 0, sizeof(dib));
    int size = GetObjectW(bitmap, sizeof(dib), &dib);
    if (size < static_cast<int>(sizeof(BITMAP)))
        return false;
    // is32 is reported separately from the result: a 32-bit bitmap without accessible bits sets it
    // but still returns false.
    is32 = dib.dsBm.bmBitsPixel == 32;
    return is32 && dib.dsBm.bmBits != nullptr;
}

} // namespace

// Only recycles the buffer. The alpha is not written back unless DxRestoreAlpha was called before.
CDxAlphaBackup::~CDxAlphaBackup() {
    ReturnBuffer(buffer);
}

void DxSetAlphaProtect(BOOL on) {
    g_protect = on != FALSE;
}

BOOL DxGetAlphaProtect() {
    return g_protect ? TRUE : FALSE;
}

// FALSE means the selected bitmap is not 32-bit. TRUE does not promise a copy: with protection
// off, no accessible bits or an empty area, backup.saved stays false and the restore does nothing.
BOOL DxSaveAlpha(HDC dc, const RECT& rect, CDxAlphaBackup& backup) {
    AssertUiThread();
    ReturnBuffer(backup.buffer);
    backup.saved = false;
    backup.bits = nullptr;
    DIBSECTION dib;
    bool is32 = false;
    bool hasBits = SelectedDib(dc, dib, is32);
    if (!is32)
        return FALSE;
    POINT origin = {};
    GetViewportOrgEx(dc, &origin);
    const LONG width = dib.dsBm.bmWidth;
    const LONG height = dib.dsBm.bmHeight < 0 ? -dib.dsBm.bmHeight : dib.dsBm.bmHeight;
    // Drawing cannot change pixels outside the clip: only the clipped part needs saving (a fill
    // of a whole back buffer clipped to one small invalid region saves that region alone).
    RECT logical = rect;
    RECT clip;
    // An empty intersection becomes a zero-width rectangle, so nothing is saved. If the clip
    // cannot be read, the full rectangle is used.
    if (GetClipBox(dc, &clip) != ERROR && !IntersectRect(&logical, &rect, &clip))
        logical = RECT{rect.left, rect.top, rect.left, rect.top};
    // Moves to bitmap coordinates and then clamps to the bitmap, so the copy loops stay inside the
    // pixels. Left 10 with an origin of -15 gives -5, clamped to 0.
    RECT r = {logical.left + origin.x, logical.top + origin.y, logical.right + origin.x,
              logical.bottom + origin.y};
    r.left = r.left < 0 ? 0 : r.left;
    r.top = r.top < 0 ? 0 : r.top;
    r.right = r.right > width ? width : r.right;
    r.bottom = r.bottom > height ? height : r.bottom;
    backup.rect = r;
    if (!g_protect || !hasBits || r.right <= r.left || r.bottom <= r.top)
        return TRUE;

    // A DIB section with a positive height (the usual case) stores its rows bottom-up.
    bool bottomUp = dib.dsBmih.biSize == 0 || dib.dsBmih.biHeight > 0;
    LONG rowBytes = dib.dsBm.bmWidthBytes ? dib.dsBm.bmWidthBytes : width * 4;
    BYTE* firstRow = static_cast<BYTE*>(dib.dsBm.bmBits);
    // A negative stride lets y count from the top in both layouts. With 3 rows of 400 bytes stored
    // bottom-up, bits points at offset 800, and y = 2 lands on offset 0.
    backup.stride = bottomUp ? -rowBytes : rowBytes;
    backup.bits = bottomUp ? firstRow + static_cast<ptrdiff_t>(height - 1) * rowBytes : firstRow;

    auto& pool = FreeBuffers();
    if (!pool.empty()) {
        backup.buffer = std::move(pool.back());
        pool.pop_back();
    }
    const size_t w = static_cast<size_t>(r.right - r.left);
    backup.buffer.resize(w * static_cast<size_t>(r.bottom - r.top));
    BYTE* out = backup.buffer.data();
    for (LONG y = r.top; y < r.bottom; ++y) {
        // Alpha is the fourth byte of each pixel, hence the + 3 here and the step of 4 below.
        const BYTE* row = backup.bits + static_cast<ptrdiff_t>(y) * backup.stride + r.left * 4 + 3;
        for (size_t x = 0; x < w; ++x)
            *out++ = row[x * 4];
    }
    backup.saved = true;
    return TRUE;
}

void DxRestoreAlpha(HDC dc, CDxAlphaBackup& backup) {
    AssertUiThread();
    if (backup.saved && g_protect) {
        DIBSECTION dib;
        bool is32 = false;
        // Only into the same pixels: the DC must still have that bitmap selected.
        if (SelectedDib(dc, dib, is32)) {
            const RECT& r = backup.rect;
            const size_t w = static_cast<size_t>(r.right - r.left);
            const BYTE* in = backup.buffer.data();
            // Reads the bytes back in the same row order in which the save wrote them.
            for (LONG y = r.top; y < r.bottom; ++y) {
                BYTE* row =
                    backup.bits + static_cast<ptrdiff_t>(y) * backup.stride + r.left * 4 + 3;
                for (size_t x = 0; x < w; ++x)
                    row[x * 4] = *in++;
            }
        }
    }
    // A second restore of the same backup then does nothing.
    backup.saved = false;
    ReturnBuffer(backup.buffer);
}

int DxFillSolidRect(HDC dc, const RECT& rect, COLORREF color) {
    // The guard has to exist before the drawing call and cover every pixel it changes, since only
    // alpha inside its rectangle is preserved.
    CDxAlphaGuard guard(dc, rect);
    HBRUSH brush = CreateSolidBrush(color);
    int result = FillRect(dc, &rect, brush);
    DeleteObject(brush);
    return result;
}

int DxFillRect(HDC dc, const RECT& rect, HBRUSH brush) {
    CDxAlphaGuard guard(dc, rect);
    return FillRect(dc, &rect, brush);
}

BOOL DxRoundRect(HDC dc, const RECT& rect, int ellipseWidth, int ellipseHeight) {
    CDxAlphaGuard guard(dc, rect);
    return RoundRect(dc, rect.left, rect.top, rect.right, rect.bottom, ellipseWidth, ellipseHeight);
}

BOOL DxRectangle(HDC dc, const RECT& rect, COLORREF penColor, HBRUSH brush) {
    CDxAlphaGuard guard(dc, rect);
    HPEN pen = CreatePen(PS_SOLID, 1, penColor);
    HGDIOBJ oldPen = SelectObject(dc, pen);
    // The brush remains the caller's: it is selected out again but not deleted, unlike the pen
    // made here.
    HGDIOBJ oldBrush = SelectObject(dc, brush);
    BOOL result = Rectangle(dc, rect.left, rect.top, rect.right, rect.bottom);
    SelectObject(dc, oldBrush);
    SelectObject(dc, oldPen);
    DeleteObject(pen);
    return result;
}

SIZE DxTextOut(HDC dc, int x, int y, LPCWSTR text, int length) {
    SIZE extent = {0, 0};
    if (!text)
        return extent;
    if (length < 0)
        length = static_cast<int>(std::wcslen(text));
    // Measured before drawing because the guard needs the area. That area takes x, y as the top
    // left corner of the text.
    GetTextExtentPoint32W(dc, text, length, &extent);
    RECT area = {x, y, x + extent.cx, y + extent.cy};
    CDxAlphaGuard guard(dc, area);
    TextOutW(dc, x, y, text, length);
    return extent;
}

int DxDrawText(HDC dc, LPCWSTR text, int length, RECT* rect, UINT format) {
    if (length < 0)
        length = text ? static_cast<int>(std::wcslen(text)) : 0;
    if (!text || length == 0) {
        if (rect && (format & DT_CALCRECT))
            *rect = RECT{0, 0, 0, 0};
        return 0;
    }
    // With DT_CALCRECT the text is only measured, so no pixels change and no guard is needed. Past
    // this point rect is dereferenced and must not be null.
    if (format & DT_CALCRECT)
        return DrawTextW(dc, text, length, rect, format);
    CDxAlphaGuard guard(dc, *rect);
    return DrawTextW(dc, text, length, rect, format);
}

void DxDrawLine(const DXLINE& line) {
    const int half = line.width > 0 ? line.width / 2 : 0;
    const int odd = line.width > 0 ? line.width % 2 : 0;
    const int minX = line.x1 < line.x2 ? line.x1 : line.x2;
    const int maxX = line.x1 < line.x2 ? line.x2 : line.x1;
    const int minY = line.y1 < line.y2 ? line.y1 : line.y2;
    const int maxY = line.y1 < line.y2 ? line.y2 : line.y1;
    RECT area;
    // The flat caps add nothing beyond the end points, so a straight line is widened only across
    // its direction. A horizontal line of width 3 at y = 10 has half 1 and odd 1, giving 9 to 12,
    // that is rows 9, 10 and 11. A slanted line is widened on all sides.
    if (line.x1 == line.x2)
        area = {line.x1 - half, minY, line.x1 + half + odd, maxY};
    else if (line.y1 == line.y2)
        area = {minX, line.y1 - half, maxX, line.y1 + half + odd};
    else
        area = {minX - half, minY - half, maxX + half + odd, maxY + half + odd};
    CDxAlphaGuard guard(line.dc, area);
    LOGBRUSH brush = {BS_SOLID, line.color, 0};
    HPEN pen = ExtCreatePen(line.style | PS_GEOMETRIC | PS_ENDCAP_FLAT,
                            static_cast<DWORD>(line.width), &brush, 0, nullptr);
    HGDIOBJ old = SelectObject(line.dc, pen);
    MoveToEx(line.dc, line.x1, line.y1, nullptr);
    LineTo(line.dc, line.x2, line.y2);
    SelectObject(line.dc, old);
    DeleteObject(pen);
}

// A positive height gives rows stored bottom-up, a negative one top-down. The caller owns the
// returned bitmap; if creation fails, the result is null and so is *bits.
HBITMAP DxCreateDib32(HDC dc, int width, int height, void** bits, BYTE alpha) {
    BITMAPINFO info = {};
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = height;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    void* pixels = nullptr;
    HBITMAP bitmap = CreateDIBSection(dc, &info, DIB_RGB_COLORS, &pixels, nullptr, 0);
    // A new DIB section is all zeros already: only another alpha is written (a back buffer,
    // alpha 0, is left to be drawn, its pages untouched until then).
    if (bitmap && pixels && alpha != 0) {
        BYTE* p = static_cast<BYTE*>(pixels);
        size_t count =
            static_cast<size_t>(width) * static_cast<size_t>(height < 0 ? -height : height);
        for (size_t i = 0; i < count; ++i)
            p[i * 4 + 3] = alpha;
    }
    if (bits)
        *bits = pixels;
    return bitmap;
}

} // namespace ZeDiruvu
