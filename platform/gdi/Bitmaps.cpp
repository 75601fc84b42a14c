// Bitmaps: compatible, monochrome and DIB-section bitmaps, DIB bits in and out.

#include "Paint.h"

#include <cstdlib>
#include <cstring>

using namespace plat::gdi;

namespace {

// Creates bitmaps and moves pixels between callers' buffers and Surface objects, which hold one
// 32-bit value per pixel even when monochrome. Creation checks the size first, then gets a bitmap
// from NewBitmap under DrawingLock and hands its handle to the caller. Incoming DIBs are decoded
// by one shared routine into a temporary top-down surface, which is then copied into a new bitmap
// or stretched onto a DC. Outgoing pixels are read row by row from the bitmap's surface and
// repacked into the layout the caller asked for.
constexpr int kMaxSide = 32768;

// Takes 64-bit values so that callers can negate a biHeight of -2^31 before the check. Zero and
// negative sides fail, so callers that accept zero must replace it beforehand.
bool SaneSize(int64_t w, int64_t h) {
    return w > 0 && h > 0 && w <= kMaxSide && h <= kMaxSide;
}

// Reads a DIB (1, 4, 8, 24 or 32 bpp, BI_RGB or BI_BITFIELDS for 32) into a top-down surface.
// Pixels of fewer than 32 bits get alpha 0, as when GDI converts them.
std::unique_ptr<Surface> SurfaceFromDib(const BITMAPINFO* info, const void* bits) {
    if (!info || !bits)
        return nullptr;
    const BITMAPINFOHEADER& h = info->bmiHeader;
    const int64_t width = h.biWidth;
    // Widened before negation, because -(-2^31) does not fit in 32 bits.
    const int64_t height = h.biHeight < 0 ? -int64_t(h.biHeight) : h.biHeight;
    const int bpp = h.biBitCount;
    if (!SaneSize(width, height) || (h.biCompression != BI_RGB && h.biCompression != BI_BITFIELDS))
        return nullptr;
    if (bpp != 1 && bpp != 4 && bpp != 8 && bpp != 24 && bpp != 32)
        return nullptr;
    auto surface = std::make_unique<Surface>(int(width), int(height), false, false);
    // DIB rows are padded to whole 32-bit units: 5 pixels at 24 bpp are 120 bits, so (120 + 31) /
    // 32 * 4 gives 16 bytes.
    const size_t rowBytes = (size_t(width) * size_t(bpp) + 31) / 32 * 4;
    const auto* base = static_cast<const uint8_t*>(bits);
    const bool topDown = h.biHeight < 0;
    for (int64_t y = 0; y < height; ++y) {
        // A positive biHeight means the bottom row is stored first. With 3 rows, output row 0 then
        // reads stored row 2.
        const uint8_t* row = base + rowBytes * size_t(topDown ? y : height - 1 - y);
        uint32_t* out = surface->Row(int(y));
        for (int64_t x = 0; x < width; ++x) {
            switch (bpp) {
            case 32:
                // Copies the fourth byte too, so whatever alpha the DIB carries is kept. memcpy
                // also avoids assuming that the caller's buffer is aligned for uint32_t.
                std::memcpy(&out[x], row + 4 * x, 4);
                break;
            case 24:
                out[x] = uint32_t(row[3 * x]) | uint32_t(row[3 * x + 1]) << 8 |
                         uint32_t(row[3 * x + 2]) << 16;
                break;
            default: {
                // Packed pixels start at the high bits of each byte. At 4 bpp, x = 3 starts at bit
                // 12, which is byte 1 with a shift of 8 - 4 - 4 = 0, the low half.
                const size_t bit = size_t(x) * size_t(bpp);
                const unsigned index =
                    (row[bit / 8] >> (8 - bpp - int(bit % 8))) & ((1u << bpp) - 1);
                // A biClrUsed of zero means a full colour table, for example 16 entries at 4 bpp.
                const size_t colors = h.biClrUsed ? h.biClrUsed : (size_t(1) << bpp);
                // With a short table a pixel can name an entry past its end; it becomes black
                // instead of reading beyond the declared colours.
                if (index < colors) {
                    const RGBQUAD& q = info->bmiColors[index];
                    out[x] =
                        uint32_t(q.rgbBlue) | uint32_t(q.rgbGreen) << 8 | uint32_t(q.rgbRed) << 16;
                } else {
                    out[x] = 0;
                }
            }
            }
        }
    }
    return surface;
}

} // namespace

// The new bitmap is monochrome just when the DC's current target is; a DC without a target gives a
// colour bitmap.
HBITMAP CreateCompatibleBitmap(HDC dc, int width, int height) {
    Guard guard(DrawingLock());
    auto d = FindDc(dc);
    if (!d) {
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    // One zero side turns both into 1, so 0 x 50 yields a 1 x 1 bitmap. Negative sides are left
    // alone and fail the size check.
    if (width == 0 || height == 0)
        width = height = 1;
    if (!SaneSize(width, height)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    const bool mono = d->Target() && d->Target()->Mono();
    auto bitmap = NewBitmap(width, height, mono, false, false);
    return bitmap ? static_cast<HBITMAP>(bitmap->handle) : nullptr;
}

// Accepts one plane of 1 or 32 bpp, with input rows ordered from the top. When bits is null the
// pixels stay as NewBitmap left them.
HBITMAP CreateBitmap(int width, int height, UINT planes, UINT bitsPerPixel, const void* bits) {
    if (width == 0 || height == 0)
        width = height = 1;
    if (!SaneSize(width, height) || planes != 1 || (bitsPerPixel != 1 && bitsPerPixel != 32)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    const bool mono = bitsPerPixel == 1;
    Guard guard(DrawingLock());
    auto bitmap = NewBitmap(width, height, mono, false, false);
    if (!bitmap)
        return nullptr;
    if (bits) {
        Surface& s = *bitmap->surface;
        const auto* in = static_cast<const uint8_t*>(bits);
        // Monochrome rows here are padded to 16 bits, not to the 32 bits of a DIB: 17 pixels take
        // (17 + 15) / 16 * 2 = 4 bytes.
        const size_t rowBytes = mono ? size_t(width + 15) / 16 * 2 : size_t(width) * 4;
        for (int y = 0; y < height; ++y) {
            const uint8_t* row = in + size_t(y) * rowBytes;
            uint32_t* out = s.Row(y);
            if (!mono) {
                std::memcpy(out, row, rowBytes);
                continue;
            }
            // The highest bit is the leftmost pixel. Each bit expands to a full pixel, set bits to
            // white and clear bits to black.
            for (int x = 0; x < width; ++x)
                out[x] = (row[x / 8] >> (7 - x % 8)) & 1 ? 0x00FFFFFFu : 0u;
        }
    }
    return static_cast<HBITMAP>(bitmap->handle);
}

// Only 32 bpp is accepted, so the caller can work directly on the surface's own pixels with no
// conversion step. The DC, usage, section handle and offset are ignored.
HBITMAP CreateDIBSection(HDC, const BITMAPINFO* info, UINT, void** bits, HANDLE, DWORD) {
    // Cleared before any check, so a failed call leaves the caller with a null pointer rather than
    // an old one.
    if (bits)
        *bits = nullptr;
    if (!info) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    const BITMAPINFOHEADER& h = info->bmiHeader;
    const int64_t height = h.biHeight < 0 ? -int64_t(h.biHeight) : h.biHeight;
    if (h.biSize < sizeof(BITMAPINFOHEADER) || h.biBitCount != 32 ||
        (h.biCompression != BI_RGB && h.biCompression != BI_BITFIELDS) ||
        !SaneSize(h.biWidth, height)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    Guard guard(DrawingLock());
    // The sign of biHeight is passed on as a flag, since the caller will address the memory in the
    // row order it asked for.
    auto bitmap = NewBitmap(h.biWidth, int(height), false, h.biHeight > 0, true);
    if (!bitmap) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    // This points into the bitmap's surface, not to a copy, so it must not be used after that
    // surface is gone.
    if (bits)
        *bits = bitmap->surface->Bits();
    return static_cast<HBITMAP>(bitmap->handle);
}

// The new bitmap's size comes from header, while the initial pixels are described by info. The two
// may differ, so only their common top-left area is filled.
HBITMAP CreateDIBitmap(HDC dc, const BITMAPINFOHEADER* header, DWORD init, const void* bits,
                       const BITMAPINFO* info, UINT) {
    if (!header) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    const int64_t height = header->biHeight < 0 ? -int64_t(header->biHeight) : header->biHeight;
    if (!SaneSize(header->biWidth, height)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    std::unique_ptr<Surface> pixels;
    // Decoding comes before the lock and before NewBitmap, so bad input fails without leaving a
    // bitmap behind. Without CBM_INIT, bits and info are not read.
    if (init & CBM_INIT) {
        pixels = SurfaceFromDib(info, bits);
        if (!pixels) {
            SetLastError(ERROR_INVALID_PARAMETER);
            return nullptr;
        }
    }
    Guard guard(DrawingLock());
    auto d = dc ? FindDc(dc) : nullptr;
    const bool mono = d && d->Target() && d->Target()->Mono();
    auto bitmap = NewBitmap(header->biWidth, int(height), mono, false, false);
    if (!bitmap)
        return nullptr;
    if (pixels) {
        Surface& s = *bitmap->surface;
        // For a monochrome bitmap each decoded colour is reduced by MonoPixelOf; otherwise the
        // pixel is stored unchanged.
        for (int y = 0; y < s.Height() && y < pixels->Height(); ++y)
            for (int x = 0; x < s.Width() && x < pixels->Width(); ++x)
                s.Row(y)[x] = mono ? MonoPixelOf(ColorOf(pixels->Row(y)[x])) : pixels->Row(y)[x];
    }
    return static_cast<HBITMAP>(bitmap->handle);
}

// Works in two modes: with null bits it describes the bitmap in info, otherwise it copies scan
// lines and returns how many were written. The copy mode takes its format from the caller's
// header, so biWidth, biHeight and biBitCount must be set beforehand.
int GetDIBits(HDC, HBITMAP bitmap, UINT start, UINT lines, void* bits, BITMAPINFO* info, UINT) {
    Guard guard(DrawingLock());
    auto b = FindBitmap(bitmap);
    if (!b || !info)
        return 0;
    const Surface& s = *b->surface;
    BITMAPINFOHEADER& h = info->bmiHeader;
    if (!bits) {
        h.biWidth = s.Width();
        h.biHeight = s.Height();
        h.biPlanes = 1;
        // A depth already set by the caller is kept and used for the size below. At 24 bpp a width
        // of 3 gives 12 bytes per row.
        if (h.biBitCount == 0)
            h.biBitCount = s.Mono() ? 1 : 32;
        h.biCompression = BI_RGB;
        h.biSizeImage = DWORD((size_t(s.Width()) * h.biBitCount + 31) / 32 * 4 * s.Height());
        return s.Height();
    }
    // There is no scaling or clipping across, so the width must match the surface exactly.
    if ((h.biBitCount != 32 && h.biBitCount != 24) || h.biWidth != s.Width())
        return 0;
    const bool topDown = h.biHeight < 0;
    const size_t rowBytes = (size_t(s.Width()) * h.biBitCount + 31) / 32 * 4;
    int copied = 0;
    auto* out = static_cast<uint8_t*>(bits);
    // Stops at the last row of the surface, so asking for too many lines gives a smaller count,
    // and a start past the end gives 0.
    for (UINT i = 0; i < lines && start + i < UINT(s.Height()); ++i) {
        const UINT scan = start + i; // scan line 0 is the bottom one of a bottom-up DIB
        const int y = topDown ? int(scan) : s.Height() - 1 - int(scan);
        const uint32_t* row = s.Row(y);
        // Output is packed from the start of bits, whatever start is. For a bottom-up copy of a
        // 10-row bitmap with start 2, row 7 goes to offset 0.
        uint8_t* to = out + size_t(i) * rowBytes;
        if (h.biBitCount == 32) {
            std::memcpy(to, row, size_t(s.Width()) * 4);
        } else {
            for (int x = 0; x < s.Width(); ++x) {
                to[3 * x] = uint8_t(row[x]);
                to[3 * x + 1] = uint8_t(row[x] >> 8);
                to[3 * x + 2] = uint8_t(row[x] >> 16);
            }
        }
        ++copied;
    }
    return copied;
}

// Returns raw rows from the top, cut off at size bytes, with the byte count as result. Colour rows
// are 4 bytes per pixel; monochrome rows are packed to 1 bit and padded to 16 bits.
LONG GetBitmapBits(HBITMAP bitmap, LONG size, LPVOID bits) {
    Guard guard(DrawingLock());
    auto b = FindBitmap(bitmap);
    if (!b || !bits || size <= 0)
        return 0;
    const Surface& s = *b->surface;
    auto* out = static_cast<uint8_t*>(bits);
    if (!s.Mono()) {
        const size_t total = std::min<size_t>(size_t(size), size_t(s.Width()) * s.Height() * 4);
        size_t done = 0;
        for (int y = 0; y < s.Height() && done < total; ++y) {
            // The last copy may end in the middle of a row when the buffer is smaller than the
            // bitmap.
            const size_t n = std::min(total - done, size_t(s.Width()) * 4);
            std::memcpy(out + done, s.Row(y), n);
            done += n;
        }
        return LONG(done);
    }
    const size_t rowBytes = size_t(s.Width() + 15) / 16 * 2;
    const size_t total = std::min<size_t>(size_t(size), rowBytes * s.Height());
    // Needed because the loop below only sets bits for white pixels; black pixels and padding rely
    // on this clearing.
    std::memset(out, 0, total);
    for (int y = 0; y < s.Height(); ++y)
        for (int x = 0; x < s.Width(); ++x) {
            const size_t at = size_t(y) * rowBytes + size_t(x / 8);
            // The leftmost pixel goes to the highest bit: x = 10 sets 0x20 in the row's second
            // byte.
            if (at < total && (s.Row(y)[x] & 0x00FFFFFF))
                out[at] |= uint8_t(0x80 >> (x % 8));
        }
    return LONG(total);
}

// Decodes the DIB before drawing, so unreadable input returns 0 without touching the DC. The
// surface is top-down, so ySrc is converted for bottom-up DIBs: with 100 rows, ySrc 10 and
// srcHeight 20, the source starts at row 100 - 10 - 20 = 70.
int StretchDIBits(HDC dc, int xDest, int yDest, int destWidth, int destHeight, int xSrc, int ySrc,
                  int srcWidth, int srcHeight, const void* bits, const BITMAPINFO* info, UINT,
                  DWORD rop) {
    auto pixels = SurfaceFromDib(info, bits);
    if (!pixels)
        return 0;
    // Source coordinates count from the bottom of a bottom-up DIB.
    const int top = info->bmiHeader.biHeight > 0 ? pixels->Height() - ySrc - srcHeight : ySrc;
    // Stays 0 unless Draw runs the callback, which is how a failed draw is reported.
    int result = 0;
    Draw(dc, [&](DcObject& d, Canvas& c) {
        SourceColors colors;
        // The decoded surface is a colour one even for a 1 bpp DIB, whose colour table has already
        // been applied.
        colors.srcMono = false;
        const bool halftone =
            d.state.stretchMode == HALFTONE && (destWidth != srcWidth || destHeight != srcHeight);
        StretchCore(d, c, ToDevice(d, RECT{xDest, yDest, xDest + destWidth, yDest + destHeight}),
                    *pixels, RECT{xSrc, top, xSrc + srcWidth, top + srcHeight}, rop, colors,
                    halftone);
        result = std::abs(srcHeight);
        return TRUE;
    });
    return result;
}

// An unscaled StretchDIBits: the same extents serve as source and destination, so no averaging
// takes place.
int SetDIBitsToDevice(HDC dc, int xDest, int yDest, DWORD width, DWORD height, int xSrc, int ySrc,
                      UINT, UINT, const void* bits, const BITMAPINFO* info, UINT usage) {
    return StretchDIBits(dc, xDest, yDest, int(width), int(height), xSrc, ySrc, int(width),
                         int(height), bits, info, usage, SRCCOPY);
}
