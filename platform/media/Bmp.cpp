/*
 * Encodes a 32-bit BGRA picture as BMP bytes, and writes them to a path if there are any.
 */
#include <platform/media/bmp.h>

#include <platform/bmp_file.h>

#include <cstdio>
#include <cstring>
#include <system_error>

namespace plat {
std::vector<uint8_t> EncodeBmp32(const BgraPicture& picture) {
    const int w = picture.Width;
    const int h = picture.Height;
    // An empty result marks a bad size or too few pixels, and WriteBmp32 turns it into false.
    if (w <= 0 || h <= 0 || picture.Pixels.size() < size_t(w) * size_t(h) * 4)
        return {};
    return EncodeBmp32Rows(picture.Pixels.data(), w, h, w * 4, true);
}

bool WriteBmp32(const std::filesystem::path& path, const BgraPicture& picture) {
    const std::vector<uint8_t> bytes = EncodeBmp32(picture);
    return !bytes.empty() && WriteBmpBytes(path, bytes);
}

} // namespace plat
