// Input: the bytes of a bitmap file. A picture that decodes must have the size it claims and
// must write back and decode to the same pixels.
#include <platform/bmp_file.h>

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    plat::DibPixels pixels;
    if (!plat::DecodeBmp(data, size, pixels))
        return 0;
    if (pixels.Width <= 0 || pixels.Height <= 0 ||
        pixels.Pixels.size() != size_t(pixels.Width) * size_t(pixels.Height))
        std::abort();
    const auto again = plat::EncodeBmp32Rows(reinterpret_cast<const uint8_t*>(pixels.Pixels.data()),
                                             pixels.Width, pixels.Height, pixels.Width * 4, false);
    plat::DibPixels back;
    if (!plat::DecodeBmp(again.data(), again.size(), back) || back.Pixels != pixels.Pixels)
        std::abort();
    return 0;
}
