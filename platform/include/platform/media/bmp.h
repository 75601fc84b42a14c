// Writes pictures as Windows bitmap files: BITMAPFILEHEADER, a 40-byte BITMAPINFOHEADER, and
// 32-bit uncompressed pixels with the rows from the bottom of the picture up.
#pragma once

#include <platform/media/video_target.h>

#include <cstdint>
#include <filesystem>
#include <vector>

namespace plat {

// The whole file for a BGRA picture (rows from the top). Empty for an empty picture.
std::vector<uint8_t> EncodeBmp32(const BgraPicture& picture);

// Writes EncodeBmp32 of the picture to `path`, whatever its extension. False for an empty
// picture or when the file cannot be written (a partly written file is removed).
bool WriteBmp32(const std::filesystem::path& path, const BgraPicture& picture);

} // namespace plat
