/*
 * Checks plat::ScaleBgr against averages worked out pixel by pixel in the tests. Patterned 3-byte
 * pixels are scaled to half, equal, double and an uneven size, and the results must match exactly,
 * rounding included. Rows are packed without padding, so a pixel starts at (y * width + x) * 3.
 */
#include <platform/media/bgr_scale.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace {

TEST(BgrScale, HalvingAveragesEachTwoByTwoBlock) {
    const int w = 8, h = 6;
    std::vector<uint8_t> source(size_t(w) * h * 3);
    // The step of 37 makes neighbouring bytes differ, so mixed-up channels or columns show.
    for (size_t i = 0; i < source.size(); ++i)
        source[i] = uint8_t((i * 37) & 0xFF);
    std::vector<uint8_t> half(size_t(w / 2) * (h / 2) * 3);
    plat::ScaleBgr(source.data(), w, h, half.data(), w / 2, h / 2);
    for (int y = 0; y < h / 2; ++y)
        for (int x = 0; x < w / 2; ++x)
            for (int c = 0; c < 3; ++c) {
                auto at = [&](int sx, int sy) { return source[(size_t(sy) * w + sx) * 3 + c]; };
                const int sum = at(2 * x, 2 * y) + at(2 * x + 1, 2 * y) + at(2 * x, 2 * y + 1) +
                                at(2 * x + 1, 2 * y + 1);
                // Adding 2 rounds to the nearest value, halves up: a sum of 10 gives 12 / 4 = 3.
                EXPECT_EQ(half[(size_t(y) * (w / 2) + x) * 3 + c], (sum + 2) / 4);
            }
    // Same size: a copy. Doubling: each source pixel covers two by two.
    std::vector<uint8_t> same(source.size());
    plat::ScaleBgr(source.data(), w, h, same.data(), w, h);
    EXPECT_TRUE(same == source);
    std::vector<uint8_t> twice(size_t(w) * 2 * h * 2 * 3);
    plat::ScaleBgr(source.data(), w, h, twice.data(), w * 2, h * 2);
    for (int y = 0; y < h * 2; ++y)
        for (int x = 0; x < w * 2; ++x)
            EXPECT_EQ(twice[(size_t(y) * w * 2 + x) * 3], source[(size_t(y / 2) * w + x / 2) * 3]);
}

// Another ratio: each destination pixel averages the source span it covers (9 columns into 4:
// spans of 2, 2, 2 and 3).
TEST(BgrScale, OtherRatiosAverageTheSpanEachPixelCovers) {
    const int w = 9, h = 2;
    std::vector<uint8_t> source(size_t(w) * h * 3);
    for (size_t i = 0; i < source.size(); ++i)
        source[i] = uint8_t((i * 53) & 0xFF);
    std::vector<uint8_t> out(4 * 1 * 3);
    plat::ScaleBgr(source.data(), w, h, out.data(), 4, 1);
    // The edges are x * 9 / 4 rounded down: 0, 2, 4, 6, 9.
    const int spans[4][2] = {{0, 2}, {2, 4}, {4, 6}, {6, 9}};
    for (int x = 0; x < 4; ++x)
        for (int c = 0; c < 3; ++c) {
            int sum = 0, count = 0;
            for (int y = 0; y < h; ++y)
                for (int sx = spans[x][0]; sx < spans[x][1]; ++sx, ++count)
                    sum += source[(size_t(y) * w + sx) * 3 + c];
            // Both rows count, so the first three pixels average 4 source pixels and the last one
            // 6; half the count is added to round to nearest.
            EXPECT_EQ(out[size_t(x) * 3 + c], (sum + count / 2) / count) << "pixel " << x;
        }
}

} // namespace
