/*
 * Turns a BGRA picture into a 32-bit BMP file image, in memory or on disk. EncodeBmp32 writes both
 * headers and then the pixels, and returns an empty vector for a picture it can't encode, which
 * WriteBmp32 reports as false.
 */
#include <platform/media/bmp.h>

#include <cstdio>
#include <cstring>
#include <system_error>

namespace plat {
namespace {

constexpr size_t kFileHeaderBytes = 14;
constexpr size_t kInfoHeaderBytes = 40;

void Put16(std::vector<uint8_t>& out, size_t at, uint16_t v) {
    out[at] = uint8_t(v);
    out[at + 1] = uint8_t(v >> 8);
}

void Put32(std::vector<uint8_t>& out, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i)
        out[at + i] = uint8_t(v >> (8 * i));
}

} // namespace

std::vector<uint8_t> EncodeBmp32(const BgraPicture& picture) {
    const int w = picture.Width;
    const int h = picture.Height;
    if (w <= 0 || h <= 0 || picture.Pixels.size() < size_t(w) * size_t(h) * 4)
        return {};
    // Four bytes a pixel already meets BMP's 4-byte row alignment, so rows need no padding. A 2 x
    // 2 picture has 8-byte rows and makes a file of 54 + 16 = 70 bytes.
    const size_t rowBytes = size_t(w) * 4;
    const size_t pixelBytes = rowBytes * size_t(h);
    const size_t offset = kFileHeaderBytes + kInfoHeaderBytes;
    // The header's size fields are 32 bits wide.
    if (offset + pixelBytes > 0xFFFFFFFFu)
        return {};
    std::vector<uint8_t> out(offset + pixelBytes, 0);

    // BITMAPFILEHEADER
    out[0] = 'B';
    out[1] = 'M';
    Put32(out, 2, uint32_t(out.size()));
    Put32(out, 10, uint32_t(offset));
    // BITMAPINFOHEADER: positive height (bottom-up), one plane, 32 bits, BI_RGB.
    Put32(out, 14, uint32_t(kInfoHeaderBytes));
    Put32(out, 18, uint32_t(w));
    Put32(out, 22, uint32_t(h));
    Put16(out, 26, 1);
    Put16(out, 28, 32);
    Put32(out, 30, 0);
    Put32(out, 34, uint32_t(pixelBytes));
    Put32(out, 38, 3780); // 96 dpi
    Put32(out, 42, 3780);

    for (int row = 0; row < h; ++row) {
        // The file starts with the bottom row, so the source is read from its last row up.
        const uint8_t* src = picture.Pixels.data() + size_t(h - 1 - row) * rowBytes;
        uint8_t* dst = out.data() + offset + size_t(row) * rowBytes;
        std::memcpy(dst, src, rowBytes);
        for (int x = 0; x < w; ++x)
            dst[4 * x + 3] = 0xFF;
    }
    return out;
}

bool WriteBmp32(const std::filesystem::path& path, const BgraPicture& picture) {
    const std::vector<uint8_t> bytes = EncodeBmp32(picture);
    if (bytes.empty())
        return false;
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f)
        return false;
    const bool written = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    // Buffered data may reach the disk only at close, so a failed close counts as a failed write.
    const bool closed = std::fclose(f) == 0;
    if (!written || !closed) {
        // The error code overload keeps a failed removal of the partial file from throwing.
        std::error_code ec;
        std::filesystem::remove(path, ec);
        return false;
    }
    return true;
}

} // namespace plat
