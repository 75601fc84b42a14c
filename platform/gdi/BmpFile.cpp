// Reading and writing bitmap files, bounds-checked.

#include "Objects.h"

#include <platform/bmp_file.h>

#include <cstdio>
#include <cstring>
#include <system_error>

namespace plat {
namespace {

// Converts between bitmap file bytes and 32-bit pixels, and saves bitmaps to disk. Decoding checks
// the headers, masks, palette and pixel area against the given size before it reads any pixel,
// then turns each supported depth into top-down pixels. Encoding writes one fixed form, a
// bottom-up 32 bpp file with a 40-byte info header. Saving a bitmap encodes it under DrawingLock
// and writes the finished bytes after the lock is released.
constexpr int kMaxSide = 16384;

// Builds the value from single bytes, so neither the alignment of p nor the machine's byte order
// matters. The caller must have checked that 4 bytes are there.
uint32_t Get32(const uint8_t* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}
uint16_t Get16(const uint8_t* p) {
    return uint16_t(p[0] | p[1] << 8);
}
void Put32(uint8_t* p, uint32_t v) {
    for (int i = 0; i < 4; ++i)
        p[i] = uint8_t(v >> (8 * i));
}
void Put16(uint8_t* p, uint16_t v) {
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
}

// A channel of a bit-field pixel scaled to 8 bits.
struct Field {
    uint32_t mask = 0;
    int shift = 0;
    int bits = 0;
    // Finds the position and length of the mask's run of set bits. For 0x7C00 that is shift 10 and
    // 5 bits.
    explicit Field(uint32_t m) : mask(m) {
        // A zero mask has no set bit for the loop below to stop at. It leaves bits at 0, and the
        // channel then reads as 0.
        if (!m)
            return;
        while (!((m >> shift) & 1))
            ++shift;
        // The limit keeps the shift count below 32 for a mask that reaches the top bit.
        while (bits < 32 - shift && ((m >> (shift + bits)) & 1))
            ++bits;
    }
    uint32_t operator()(uint32_t v) const {
        if (!bits)
            return 0;
        const uint32_t x = (v & mask) >> shift;
        // Wider channels lose their low bits: a 10-bit value is shifted right by 2.
        if (bits >= 8)
            return x >> (bits - 8);
        // Scales with rounding so that the largest value becomes 255. For 5 bits, 31 gives 255 and
        // 16 gives (4080 + 15) / 31 = 132.
        return (x * 255 + ((1u << bits) - 1) / 2) / ((1u << bits) - 1);
    }
};

} // namespace

// Returns false for anything malformed or unsupported. Pixels are filled in only after the last
// check, so out is empty on failure.
bool DecodeBmp(const uint8_t* data, size_t size, DibPixels& out) {
    out = DibPixels{};
    // 26 bytes are the file header and the smallest info header. This also keeps size - 14 below
    // from wrapping around.
    if (!data || size < 14 + 12 || data[0] != 'B' || data[1] != 'M')
        return false;
    const size_t offBits = Get32(data + 10);
    const uint8_t* info = data + 14;
    const size_t infoSize = Get32(info);
    if (infoSize < 12 || infoSize > size - 14)
        return false;
    int64_t width, height;
    int bpp;
    uint32_t compression = BI_RGB;
    size_t colors = 0;
    size_t paletteEntry = 4;
    uint32_t masks[4] = {0, 0, 0, 0};
    if (infoSize == 12) { // BITMAPCOREHEADER
        width = Get16(info + 4);
        // Read as signed, so a negative height means top-down rows here as well.
        height = int16_t(Get16(info + 6));
        bpp = Get16(info + 10);
        paletteEntry = 3;
    } else {
        if (infoSize < 40)
            return false;
        width = int32_t(Get32(info + 4));
        height = int32_t(Get32(info + 8));
        bpp = Get16(info + 14);
        compression = Get32(info + 16);
        colors = Get32(info + 32);
        if (compression == BI_BITFIELDS) {
            const size_t have = infoSize >= 52 ? 0 : 12; // masks inside a V2+ header or after it
            if (14 + infoSize + have > size)
                return false;
            // A header of 52 bytes or more holds the colour masks at offset 40; a shorter one is
            // followed by them, which is why 12 more bytes are required above.
            const uint8_t* m = infoSize >= 52 ? info + 40 : info + infoSize;
            for (int i = 0; i < 3; ++i)
                masks[i] = Get32(m + 4 * i);
            // Only a header of at least 56 bytes has room for an alpha mask. Otherwise it stays 0
            // and the image counts as opaque.
            if (infoSize >= 56)
                masks[3] = Get32(info + 52);
        }
    }
    const bool topDown = height < 0;
    if (topDown)
        height = -height;
    if (width <= 0 || height <= 0 || width > kMaxSide || height > kMaxSide)
        return false;
    if (compression != BI_RGB && !(compression == BI_BITFIELDS && (bpp == 16 || bpp == 32)))
        return false;
    if (bpp != 1 && bpp != 4 && bpp != 8 && bpp != 16 && bpp != 24 && bpp != 32)
        return false;
    // Without masks in the file, 16 bpp uses 5 bits per channel and 32 bpp one byte per channel,
    // with the top byte taken as alpha.
    if (compression == BI_RGB && bpp == 16) {
        masks[0] = 0x7C00;
        masks[1] = 0x03E0;
        masks[2] = 0x001F;
    } else if (compression == BI_RGB && bpp == 32) {
        masks[0] = 0x00FF0000;
        masks[1] = 0x0000FF00;
        masks[2] = 0x000000FF;
        masks[3] = 0xFF000000;
    }

    // Palette.
    std::vector<uint32_t> palette;
    if (bpp <= 8) {
        const size_t most = size_t(1) << bpp;
        // Zero means a full palette, and larger counts are cut to what the depth can address. The
        // size calculation below thus covers at most 256 entries.
        if (colors == 0 || colors > most)
            colors = most;
        const size_t at = 14 + infoSize;
        if (at + colors * paletteEntry > size)
            return false;
        for (size_t i = 0; i < colors; ++i) {
            const uint8_t* e = data + at + i * paletteEntry;
            palette.push_back(uint32_t(e[0]) | uint32_t(e[1]) << 8 | uint32_t(e[2]) << 16 |
                              0xFF000000u);
        }
    }

    const size_t rowBytes = (size_t(width) * size_t(bpp) + 31) / 32 * 4;
    // offBits is compared first, so the subtraction cannot wrap. The pixel loop relies on this
    // check for its row reads.
    if (offBits > size || rowBytes * size_t(height) > size - offBits)
        return false;

    const Field r(masks[0]), g(masks[1]), b(masks[2]), a(masks[3]);
    out.Width = int(width);
    out.Height = int(height);
    out.HasAlpha = bpp == 32 && masks[3] != 0;
    out.Pixels.resize(size_t(width) * size_t(height));
    for (int64_t y = 0; y < height; ++y) {
        const uint8_t* row = data + offBits + rowBytes * size_t(topDown ? y : height - 1 - y);
        uint32_t* to = out.Pixels.data() + size_t(y) * size_t(width);
        for (int64_t x = 0; x < width; ++x) {
            uint32_t p = 0;
            switch (bpp) {
            case 1:
            case 4:
            case 8: {
                const size_t bit = size_t(x) * size_t(bpp);
                // Pixels are packed from the high bits down: at 4 bpp, x = 2 uses the high half of
                // byte 1 and x = 3 the low half.
                const unsigned index =
                    (row[bit / 8] >> (8 - bpp - int(bit % 8))) & ((1u << bpp) - 1);
                // An index past a short palette becomes opaque black.
                p = index < palette.size() ? palette[index] : 0xFF000000u;
                break;
            }
            case 16:
            case 32: {
                const uint32_t v = bpp == 16 ? Get16(row + 2 * x) : Get32(row + 4 * x);
                p = b(v) | g(v) << 8 | r(v) << 16 | (out.HasAlpha ? a(v) : 255u) << 24;
                break;
            }
            case 24:
                p = uint32_t(row[3 * x]) | uint32_t(row[3 * x + 1]) << 8 |
                    uint32_t(row[3 * x + 2]) << 16 | 0xFF000000u;
                break;
            }
            to[x] = p;
        }
    }
    return true;
}

// Takes rows of 32-bit pixels starting at the top one. The stride may be negative, for images
// whose top row is last in memory. Returns an empty vector for bad sizes; opaque sets each alpha
// byte to 255 in the output, not in the source.
std::vector<uint8_t> EncodeBmp32Rows(const uint8_t* topRow, int width, int height, int stride,
                                     bool opaque) {
    if (!topRow || width <= 0 || height <= 0)
        return {};
    const size_t rowBytes = size_t(width) * 4;
    const size_t pixelBytes = rowBytes * size_t(height);
    constexpr size_t offset = 14 + 40;
    // The file stores its sizes in 32-bit fields. 40000 x 30000 pixels need 4.8 billion bytes and
    // are refused.
    if (offset + pixelBytes > 0xFFFFFFFFu)
        return {};
    // Filled with zeros, so header fields not set below are 0.
    std::vector<uint8_t> out(offset + pixelBytes, 0);
    uint8_t* p = out.data();
    p[0] = 'B';
    p[1] = 'M';
    Put32(p + 2, uint32_t(out.size()));
    Put32(p + 10, uint32_t(offset));
    Put32(p + 14, 40);
    Put32(p + 18, uint32_t(width));
    Put32(p + 22, uint32_t(height)); // positive: bottom-up
    Put16(p + 26, 1);
    Put16(p + 28, 32);
    Put32(p + 30, BI_RGB);
    Put32(p + 34, uint32_t(pixelBytes));
    Put32(p + 38, 3780); // 96 dpi
    Put32(p + 42, 3780);
    for (int y = 0; y < height; ++y) {
        // The file's first row is the image's last: with height 3, y = 0 reads row 2. The product
        // is taken as ptrdiff_t so that a negative stride steps backwards.
        const uint8_t* src = topRow + ptrdiff_t(height - 1 - y) * stride;
        uint8_t* dst = p + offset + size_t(y) * rowBytes;
        std::memcpy(dst, src, rowBytes);
        if (opaque)
            for (int x = 0; x < width; ++x)
                dst[4 * x + 3] = 0xFF;
    }
    return out;
}

// Encodes a copy of the pixels in an inner block, so the lock is not held during the slow file
// writing.
bool WriteBitmapFile(HBITMAP bitmap, const std::filesystem::path& path) {
    std::vector<uint8_t> bytes;
    {
        gdi::Guard guard(gdi::DrawingLock());
        auto b = gdi::FindBitmap(bitmap);
        if (!b)
            return false;
        const gdi::Surface& s = *b->surface;
        if (s.Height() == 0)
            return false;
        // Measured between two rows, so it comes out negative when rows lie bottom-up in memory. A
        // single row has no neighbour to measure, and its stride is then multiplied by 0.
        const ptrdiff_t stride = s.Height() > 1 ? reinterpret_cast<const uint8_t*>(s.Row(1)) -
                                                      reinterpret_cast<const uint8_t*>(s.Row(0))
                                                : s.Stride();
        bytes = EncodeBmp32Rows(reinterpret_cast<const uint8_t*>(s.Row(0)), s.Width(), s.Height(),
                                int(stride), false);
    }
    if (bytes.empty())
        return false;
    return WriteBmpBytes(path, bytes);
}

bool WriteBmpBytes(const std::filesystem::path& path, const std::vector<uint8_t>& bytes) {
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f)
        return false;
    const bool written = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    // The file is closed even after a short write. Buffered data may only reach the disk here, so
    // a failing close counts as a failed write.
    const bool closed = std::fclose(f) == 0;
    if (!written || !closed) {
        std::error_code ec;
        // Removes the incomplete file. The error_code form does not throw if removal fails, and
        // the result is false either way.
        std::filesystem::remove(path, ec);
        return false;
    }
    return true;
}

} // namespace plat
