/*
 * Turns the bytes of a BMP file into a GDI bitmap and draws it copied, stretched or tiled,
 * optionally leaving out one key colour. Loading first checks the raw bytes, then gives GDI a
 * rebuilt header together with the pixel rows inside the caller's data. Drawing selects the bitmap
 * into a temporary memory DC and blits from there, directly when no key colour is set and through
 * DxTransparentBlt otherwise. Stretch and tile requests whose source and destination sizes match
 * are passed on to Draw.
 */
#include "ui/core/resources/DxBitmap.h"

#include <platform/user.h>

#include <cstring>
#include <vector>

namespace ZeDiruvu {

namespace {

constexpr size_t kFileHeader = 14;
constexpr size_t kInfoHeader = 40;
// Bounds both sides, so the largest image takes 16384 * 4 = 65536 bytes a row and 2^30 bytes in
// all, which the 64-bit product in CheckBmp holds easily.
constexpr LONG kMaxSide = 16384;

// Assembles the value byte by byte because the fields of a BMP file are not aligned; the pixel
// offset, for instance, sits at byte 10.
DWORD Le32(const BYTE* p) {
    return static_cast<DWORD>(p[0]) | (static_cast<DWORD>(p[1]) << 8) |
           (static_cast<DWORD>(p[2]) << 16) | (static_cast<DWORD>(p[3]) << 24);
}

// The header and colour table of a BMP file image as one BITMAPINFO block with a 40-byte header,
// and the offset of its pixel rows; false for anything outside the bytes at hand.
bool CheckBmp(const BYTE* data, size_t size, std::vector<BYTE>& info, size_t& pixels) {
    if (size < kFileHeader + kInfoHeader || data[0] != 'B' || data[1] != 'M')
        return false;
    if (Le32(data + 2) > size)
        return false;
    const DWORD headerSize = Le32(data + kFileHeader);
    if (headerSize < kInfoHeader || headerSize > size - kFileHeader)
        return false;
    // Works on a copy: the source may be unaligned, and the fields are rewritten below without
    // touching the caller's data.
    BITMAPINFOHEADER header;
    std::memcpy(&header, data + kFileHeader, kInfoHeader);
    // A negative height marks a top-down image. The checks use the magnitude, while the header
    // keeps the sign so that GDI reads the rows in the right order.
    const LONG height = header.biHeight < 0 ? -header.biHeight : header.biHeight;
    if (header.biWidth <= 0 || header.biWidth > kMaxSide || height <= 0 || height > kMaxSide ||
        header.biPlanes != 1)
        return false;
    const WORD bpp = header.biBitCount;
    if (bpp != 1 && bpp != 8 && bpp != 24 && bpp != 32)
        return false;
    size_t tableAt = kFileHeader + headerSize;
    if (header.biCompression == BI_BITFIELDS && bpp == 32) {
        // Only the usual masks (what BI_RGB means); a 40-byte header is followed by them.
        const BYTE* masks = data + kFileHeader + kInfoHeader;
        // After a 40-byte header the masks take 12 bytes of their own, which moves the end of the
        // headers from 54 to 66. The subtraction cannot wrap, since headerSize is at most size -
        // 14.
        if (headerSize == kInfoHeader) {
            if (size - tableAt < 12)
                return false;
            tableAt += 12;
        }
        if (Le32(masks) != 0x00FF0000 || Le32(masks + 4) != 0x0000FF00 ||
            Le32(masks + 8) != 0x000000FF)
            return false;
        header.biCompression = BI_RGB;
    }
    if (header.biCompression != BI_RGB)
        return false;
    size_t colours = 0;
    if (bpp <= 8) {
        // A biClrUsed of 0 stands for a full table: 2 entries at 1 bpp, 256 at 8 bpp. At 24 and 32
        // bpp the count stays 0 and a table in the file is ignored.
        size_t most = size_t{1} << bpp;
        colours = header.biClrUsed ? header.biClrUsed : most;
        if (colours > most)
            return false;
    }
    if (colours * 4 > size - tableAt)
        return false;
    const size_t offset = Le32(data + 10);
    // Rows are padded to whole 32-bit units: 3 pixels at 24 bpp are 72 bits, (72 + 31) / 32 = 3
    // units, so 12 bytes.
    const unsigned long long stride =
        ((static_cast<unsigned long long>(header.biWidth) * bpp + 31) / 32) * 4;
    // The test offset > size has to come before size - offset, because the unsigned difference
    // would wrap. The first test keeps the pixel rows from overlapping the headers or the table.
    if (offset < tableAt + colours * 4 || offset > size ||
        stride * static_cast<unsigned long long>(height) > size - offset)
        return false;
    // The copy is cut to 40 bytes whatever the file's header size, because the colour table is
    // placed directly behind it. A biSizeImage of 0 is valid for BI_RGB.
    header.biSize = kInfoHeader;
    header.biClrUsed = static_cast<DWORD>(colours);
    header.biSizeImage = 0;
    // Room for at least one colour entry keeps the block as large as a BITMAPINFO, which declares
    // one.
    info.resize(kInfoHeader + (colours ? colours : 1) * 4);
    std::memcpy(info.data(), &header, kInfoHeader);
    if (colours)
        std::memcpy(info.data() + kInfoHeader, data + tableAt, colours * 4);
    pixels = offset;
    return true;
}

// Reads "%02x%02x%02x": up to two hexadecimal digits per component, stopping at the first
// component without one; missing components count 0.
COLORREF ParseMask(const char* text) {
    BYTE parts[3] = {0, 0, 0};
    while (*text == ' ' || *text == '\t')
        ++text;
    for (int i = 0; i < 3; ++i) {
        int value = 0, digits = 0;
        // The terminating zero is not a digit, so the loop cannot run past the text. "ff8" gives
        // 255, 8, 0, while "12 34" gives 18, 0, 0 because the blank ends the parse.
        for (; digits < 2; ++digits, ++text) {
            char c = *text;
            int d = c >= '0' && c <= '9'   ? c - '0'
                    : c >= 'a' && c <= 'f' ? c - 'a' + 10
                    : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                           : -1;
            if (d < 0)
                break;
            value = value * 16 + d;
        }
        if (digits == 0)
            break;
        parts[i] = static_cast<BYTE>(value);
    }
    return RGB(parts[0], parts[1], parts[2]);
}

} // namespace

CDxBitmap::~CDxBitmap() {
    Free();
}

void CDxBitmap::Free() {
    if (m_bitmap)
        DeleteObject(m_bitmap);
    m_bitmap = nullptr;
}

BOOL CDxBitmap::LoadFromMemory(const void* data, DWORD size) {
    // The old image goes first, so a failed load leaves the object null rather than showing the
    // previous picture.
    Free();
    std::vector<BYTE> info;
    size_t pixels = 0;
    if (!data || !CheckBmp(static_cast<const BYTE*>(data), size, info, pixels))
        return FALSE;
    const BITMAPINFO* header = reinterpret_cast<const BITMAPINFO*>(info.data());
    HDC screen = GetDC(nullptr);
    // CBM_INIT converts the rows to the screen's format right here, so the bitmap does not depend
    // on the caller's data afterwards.
    m_bitmap = CreateDIBitmap(screen, &header->bmiHeader, CBM_INIT,
                              static_cast<const BYTE*>(data) + pixels, header, DIB_RGB_COLORS);
    ReleaseDC(nullptr, screen);
    return m_bitmap != nullptr;
}

int CDxBitmap::GetWidth() {
    BITMAP bm = {};
    return m_bitmap && GetObjectW(m_bitmap, sizeof(bm), &bm) ? bm.bmWidth : 0;
}

int CDxBitmap::GetHeight() {
    BITMAP bm = {};
    return m_bitmap && GetObjectW(m_bitmap, sizeof(bm), &bm) ? bm.bmHeight : 0;
}

BOOL CDxBitmap::Draw(HDC dc, int x, int y, int width, int height, int srcX, int srcY, BYTE) {
    if (IsNull())
        return FALSE;
    HDC memory = CreateCompatibleDC(dc);
    HGDIOBJ old = SelectObject(memory, m_bitmap);
    BOOL result = TRUE;
    // CLR_INVALID means that no key colour is set. The keyed branch leaves the result TRUE, as
    // DxTransparentBlt returns nothing.
    if (m_mask == CLR_INVALID)
        result = BitBlt(dc, x, y, width, height, memory, srcX, srcY, SRCCOPY);
    else
        DxTransparentBlt(dc, RECT{x, y, x + width, y + height}, memory,
                         RECT{srcX, srcY, srcX + width, srcY + height}, m_mask);
    SelectObject(memory, old);
    DeleteDC(memory);
    return result;
}

BOOL CDxBitmap::StretchDraw(HDC dc, int x, int y, int width, int height, int srcX, int srcY,
                            int srcWidth, int srcHeight, BYTE opacity) {
    if (width == srcWidth && height == srcHeight)
        return Draw(dc, x, y, width, height, srcX, srcY, opacity);
    if (IsNull())
        return FALSE;
    HDC memory = CreateCompatibleDC(dc);
    HGDIOBJ old = SelectObject(memory, m_bitmap);
    BOOL result = TRUE;
    if (m_mask == CLR_INVALID)
        result =
            StretchBlt(dc, x, y, width, height, memory, srcX, srcY, srcWidth, srcHeight, SRCCOPY);
    else
        DxTransparentBlt(dc, RECT{x, y, x + width, y + height}, memory,
                         RECT{srcX, srcY, srcX + srcWidth, srcY + srcHeight}, m_mask);
    SelectObject(memory, old);
    DeleteDC(memory);
    return result;
}

BOOL CDxBitmap::TileDraw(HDC dc, int x, int y, int width, int height, int srcX, int srcY,
                         int srcWidth, int srcHeight, BYTE opacity) {
    if (width == srcWidth && height == srcHeight)
        return Draw(dc, x, y, width, height, srcX, srcY, opacity);
    if (IsNull())
        return FALSE;
    // Draw copies at 1:1 from the same source corner for each tile, so a tile with a smaller tw or
    // th is cropped instead of squeezed.
    ForEachTile(x, y, width, height, srcWidth, srcHeight, [&](int tx, int ty, int tw, int th) {
        Draw(dc, tx, ty, tw, th, srcX, srcY, opacity);
    });
    return TRUE;
}

void CDxBitmap::LoadAttributes(pugi::xml_node node) {
    // Without the attribute the current key stays. Text that does not start with a hex digit makes
    // black the key; it does not switch keying off.
    if (pugi::xml_attribute mask = node.attribute("mask"))
        m_mask = ParseMask(mask.value());
}

void DxTransparentBlt(HDC dest, const RECT& destRect, HDC src, const RECT& srcRect, COLORREF key) {
    const int width = destRect.right - destRect.left;
    const int height = destRect.bottom - destRect.top;
    const int srcWidth = srcRect.right - srcRect.left;
    const int srcHeight = srcRect.bottom - srcRect.top;
    // Empty or inverted rectangles leave before a GDI object exists, so this path has nothing to
    // release.
    if (width <= 0 || height <= 0 || srcWidth <= 0 || srcHeight <= 0)
        return;
    HDC colourDc = CreateCompatibleDC(dest);
    HDC maskDc = CreateCompatibleDC(dest);
    // Made from dest because a fresh memory DC holds a monochrome bitmap, and a bitmap compatible
    // with it would lose the colours.
    HBITMAP colour = CreateCompatibleBitmap(dest, width, height);
    HBITMAP mask = CreateBitmap(width, height, 1, 1, nullptr);
    HGDIOBJ oldColour = SelectObject(colourDc, colour);
    HGDIOBJ oldMask = SelectObject(maskDc, mask);

    // Scaling happens once, here, so the mask derived from this copy matches it pixel by pixel.
    if (width == srcWidth && height == srcHeight)
        BitBlt(colourDc, 0, 0, width, height, src, srcRect.left, srcRect.top, SRCCOPY);
    else
        StretchBlt(colourDc, 0, 0, width, height, src, srcRect.left, srcRect.top, srcWidth,
                   srcHeight, SRCCOPY);
    // Key pixels become 1 in the mask, all others 0.
    SetBkColor(colourDc, key);
    // A blit from colour to monochrome compares with the background colour of the source DC, which
    // is why the key is set on colourDc.
    BitBlt(maskDc, 0, 0, width, height, colourDc, 0, 0, SRCCOPY);
    // Key pixels of the colour copy become black.
    SetBkColor(colourDc, RGB(0, 0, 0));
    SetTextColor(colourDc, RGB(255, 255, 255));
    // From monochrome to colour, 1 bits take the target's background colour and 0 bits its text
    // colour. Key pixels are ANDed with black, the others with white, which keeps them.
    BitBlt(colourDc, 0, 0, width, height, maskDc, 0, 0, SRCAND);
    // Clear the destination where the image is opaque, then put the image in.
    COLORREF oldBk = SetBkColor(dest, RGB(255, 255, 255));
    COLORREF oldText = SetTextColor(dest, RGB(0, 0, 0));
    // Blue over green: the mask gives black, the AND clears the green and the OR below puts in
    // blue. At a key pixel the AND with white keeps the green and the OR adds black, so green
    // stays.
    BitBlt(dest, destRect.left, destRect.top, width, height, maskDc, 0, 0, SRCAND);
    BitBlt(dest, destRect.left, destRect.top, width, height, colourDc, 0, 0, SRCPAINT);
    SetBkColor(dest, oldBk);
    SetTextColor(dest, oldText);

    // The bitmaps must leave their DCs first, as GDI does not delete a selected bitmap.
    SelectObject(maskDc, oldMask);
    SelectObject(colourDc, oldColour);
    DeleteObject(mask);
    DeleteObject(colour);
    DeleteDC(maskDc);
    DeleteDC(colourDc);
}

} // namespace ZeDiruvu
