/*
 * Resizes a packed 3-byte-per-pixel picture by averaging the block of source pixels that falls
 * under each destination pixel. Equal sizes are copied and exact halving has its own loop. Other
 * sizes go through spans of source columns and rows, and an axis being enlarged repeats its
 * nearest source pixel.
 */
#include <platform/media/bgr_scale.h>

#include <algorithm>
#include <cstring>
#include <utility>
#include <vector>

namespace plat {

void ScaleBgr(const uint8_t* source, int32_t sourceWidth, int32_t sourceHeight,
              uint8_t* destination, int32_t width, int32_t height) {
    if (sourceWidth == width && sourceHeight == height) {
        std::memcpy(destination, source, size_t(width) * size_t(height) * 3);
        return;
    }
    if (sourceWidth == 2 * width && sourceHeight == 2 * height) {
        // Halving (D1 to CIF, 100 pictures a second in an export): each pixel the rounded mean
        // of a 2 x 2 block, as below, in a loop the compiler vectorises.
        const size_t sourceStride = size_t(sourceWidth) * 3;
        const size_t stride = size_t(width) * 3;
        for (int32_t y = 0; y < height; ++y) {
            const uint8_t* top = source + size_t(2 * y) * sourceStride;
            const uint8_t* bottom = top + sourceStride;
            uint8_t* out = destination + size_t(y) * stride;
            for (size_t x = 0; x < stride; x += 3)
                for (size_t c = 0; c < 3; ++c) {
                    // x counts destination bytes in steps of 3, so 2 * x is the byte offset of the
                    // block's left pixel: x = 3 reads source bytes 6 and 9 for channel 0.
                    const size_t at = 2 * x + c;
                    out[x + c] =
                        uint8_t((top[at] + top[at + 3] + bottom[at] + bottom[at + 3] + 2u) / 4u);
                }
        }
        return;
    }
    // Source span [begin, end) covered by destination index i of n over a source of m.
    auto span = [](int32_t i, int32_t n, int32_t m) {
        // The end for i equals the begin for i + 1, so shrinking neither skips nor repeats a
        // source pixel: 5 onto 2 gives [0, 2) and [2, 5). The 64-bit product keeps i * m from
        // overflowing.
        int32_t begin = int32_t(int64_t(i) * m / n);
        int32_t end = int32_t(int64_t(i + 1) * m / n);
        if (end <= begin) { // enlarging: the source pixel under the centre
            begin = std::min<int32_t>(int32_t((int64_t(2 * i + 1) * m) / (2 * n)), m - 1);
            end = begin + 1;
        }
        return std::pair<int32_t, int32_t>(begin, end);
    };
    // Column spans are the same for every row, so they are worked out once.
    std::vector<std::pair<int32_t, int32_t>> columns(static_cast<size_t>(width));
    for (int32_t x = 0; x < width; ++x)
        columns[size_t(x)] = span(x, width, sourceWidth);
    const size_t sourceStride = size_t(sourceWidth) * 3;
    for (int32_t y = 0; y < height; ++y) {
        const auto [rowBegin, rowEnd] = span(y, height, sourceHeight);
        uint8_t* out = destination + size_t(y) * size_t(width) * 3;
        for (int32_t x = 0; x < width; ++x) {
            const auto [colBegin, colEnd] = columns[size_t(x)];
            uint32_t sum[3] = {0, 0, 0};
            for (int32_t sy = rowBegin; sy < rowEnd; ++sy) {
                const uint8_t* in = source + size_t(sy) * sourceStride + size_t(colBegin) * 3;
                for (int32_t sx = colBegin; sx < colEnd; ++sx, in += 3) {
                    sum[0] += in[0];
                    sum[1] += in[1];
                    sum[2] += in[2];
                }
            }
            const uint32_t count = uint32_t(rowEnd - rowBegin) * uint32_t(colEnd - colBegin);
            // Adding half the count rounds to nearest, as the halving loop does: a sum of 7 over 4
            // pixels gives 2, not 1.
            for (int c = 0; c < 3; ++c)
                out[size_t(x) * 3 + size_t(c)] = uint8_t((sum[c] + count / 2) / count);
        }
    }
}

} // namespace plat
