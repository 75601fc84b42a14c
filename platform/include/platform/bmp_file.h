// Windows bitmap files (BITMAPFILEHEADER + BITMAPINFOHEADER or a later header), read with every
// size and offset checked against the bytes at hand.
#pragma once

#include <platform/gdi.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <vector>

namespace plat {

// A picture as 32-bit BGRA words, rows from the top.
struct DibPixels {
    int Width = 0;
    int Height = 0;
    std::vector<uint32_t> Pixels;
    // True for 32-bpp files, whose fourth byte is kept; pictures of fewer bits get alpha 255.
    bool HasAlpha = false;
};

// Reads an uncompressed 1-, 4-, 8-, 24- or 32-bpp (BI_RGB or BI_BITFIELDS with the usual
// masks) bitmap, bottom-up or top-down. False for anything else or truncated data, and for
// pictures over 16384 pixels wide or high.
bool DecodeBmp(const uint8_t* data, size_t size, DibPixels& out);

// A 32-bpp bottom-up file of width x height pixels read from rows `stride` bytes apart, the top
// row first. With `opaque`, every alpha byte is written as 255. Empty for an empty picture.
std::vector<uint8_t> EncodeBmp32Rows(const uint8_t* topRow, int width, int height, int stride,
                                     bool opaque);

// Writes a bitmap (any HBITMAP of the drawing layer) as a 32-bpp file, alpha as stored.
bool WriteBitmapFile(HBITMAP bitmap, const std::filesystem::path& path);
// Writes encoded bitmap bytes to `path`; a file that could not be written whole is removed.
bool WriteBmpBytes(const std::filesystem::path& path, const std::vector<uint8_t>& bytes);

} // namespace plat
