// Every conversion path against the formula written out here on its own, on random and
// exhaustive pictures of awkward sizes, padded strides and guarded output.
#include "decoder/common/YuvToRgb.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

namespace {

// A 4:2:0 picture. Strides are in bytes and may exceed the visible width; both chroma planes share
// one.
struct Picture {
    int width = 0, height = 0, strideY = 0, strideUV = 0;
    std::vector<BYTE> y, u, v;
};

// The reference, pixel by pixel in top-down order, then flipped while storing.
std::vector<BYTE> Formula(const Picture& p) {
    std::vector<BYTE> out(size_t(p.width) * size_t(p.height) * 3);
    // Sums carry 13 fractional bits and are clamped after the shift. White luma 235 gives 219 *
    // 9576 = 2097144, which shifts down to 255.
    const auto scale = [](int sum) { return BYTE(std::min(std::max(sum >> 13, 0), 255)); };
    for (int row = 0; row < p.height; ++row) {
        for (int x = 0; x < p.width; ++x) {
            const int yy = p.y[size_t(row) * size_t(p.strideY) + size_t(x)];
            // Halving both coordinates gives a 2 x 2 block one chroma sample; rows 2 and 3 both
            // read chroma row 1.
            const size_t c = size_t(row / 2) * size_t(p.strideUV) + size_t(x / 2);
            const int du = p.u[c] - 128;
            const int dv = p.v[c] - 128;
            // Luma below 16 counts as 16, so it cannot darken a coloured pixel further.
            const int luma = (yy > 16 ? yy - 16 : 0) * 9576;
            BYTE* px = &out[(size_t(p.height - 1 - row) * size_t(p.width) + size_t(x)) * 3];
            // Bytes are stored as B, G, R. For Y 81, U 90, V 240 the sums are -8018, -4108 and
            // 2092216, giving 0, 0, 255.
            px[0] = scale(luma + 16591 * du);
            px[1] = scale(luma - 3218 * du - 6686 * dv);
            px[2] = scale(luma + 13123 * dv);
        }
    }
    return out;
}

// Takes the generator by reference, so successive pictures differ. Width and height must be at
// least 1.
Picture Random(int width, int height, int padY, int padUV, std::mt19937& rng) {
    Picture p;
    p.width = width;
    p.height = height;
    p.strideY = width + padY;
    // Odd widths round up: 3 pixels need 2 chroma samples.
    p.strideUV = (width + 1) / 2 + padUV;
    std::uniform_int_distribution<int> byte(0, 255);
    // The last row of each plane ends at the picture's edge: nothing past it may be read.
    p.y.resize(size_t(p.strideY) * size_t(height - 1) + size_t(width));
    const int chromaRows = (height + 1) / 2;
    p.u.resize(size_t(p.strideUV) * size_t(chromaRows - 1) + size_t((width + 1) / 2));
    p.v.resize(p.u.size());
    // Padding between rows is random too, so a path that took it for pixels would most likely
    // differ from the formula.
    for (auto* plane : {&p.y, &p.u, &p.v})
        for (auto& b : *plane)
            b = BYTE(byte(rng));
    return p;
}

constexpr BYTE kGuard = 0xA5;

// Converts through `path` into a buffer with guard bytes after the picture.
std::vector<BYTE> ConvertThrough(YuvToRgbPath path, const Picture& p) {
    const size_t size = size_t(p.width) * size_t(p.height) * 3;
    // 64 guard bytes are the width of one AVX-512 register, so a full store just past the end
    // shows up.
    std::vector<BYTE> out(size + 64, kGuard);
    EXPECT_TRUE(ConvertYuvToBgrBottomUpWith(path, p.y.data(), p.u.data(), p.v.data(), p.strideY,
                                            p.strideUV, p.width, p.height, out.data()));
    for (size_t i = size; i < out.size(); ++i)
        EXPECT_EQ(out[i], kGuard) << "written past the picture at " << i - size;
    // Cut back to the picture so the result can be compared directly with Formula.
    out.resize(size);
    return out;
}

// Also used as the test name suffix, where googletest accepts only letters, digits and
// underscores.
const char* Name(YuvToRgbPath path) {
    switch (path) {
    case YuvToRgbPath::Scalar:
        return "scalar";
    case YuvToRgbPath::Ssse3:
        return "ssse3";
    case YuvToRgbPath::Avx2:
        return "avx2";
    case YuvToRgbPath::Avx512:
        return "avx512";
    }
    return "?";
}

class YuvToRgbPaths : public ::testing::TestWithParam<YuvToRgbPath> {
protected:
    void SetUp() override {
        // Support depends on the processor running the test, so an unavailable path is reported as
        // skipped, not failed.
        if (!YuvToRgbPathSupported(GetParam()))
            GTEST_SKIP() << Name(GetParam()) << " not supported here";
    }
};

TEST_P(YuvToRgbPaths, RandomPicturesOfAwkwardSizesMatchTheFormula) {
    // A fixed seed makes failures repeatable; adding the path's number gives each path its own
    // pictures.
    std::mt19937 rng(20240611u + unsigned(GetParam()));
    struct Size {
        int width, height, padY, padUV;
    };
    // Widths around the 8-, 16- and 32-pixel steps, odd heights, padded and unpadded strides.
    for (const Size& s :
         {Size{1, 1, 0, 0},     Size{2, 1, 0, 0},     Size{1, 2, 3, 1},     Size{3, 3, 0, 0},
          Size{7, 5, 1, 0},     Size{8, 2, 0, 0},     Size{9, 3, 0, 0},     Size{15, 7, 0, 0},
          Size{16, 4, 16, 8},   Size{17, 9, 0, 0},    Size{23, 1, 0, 0},    Size{24, 3, 0, 0},
          Size{31, 5, 1, 1},    Size{32, 2, 0, 0},    Size{33, 11, 0, 0},   Size{47, 6, 0, 0},
          Size{65, 13, 63, 33}, Size{352, 9, 32, 16}, Size{703, 7, 65, 33}, Size{704, 5, 64, 32},
          Size{63, 3, 0, 0},    Size{64, 2, 1, 1},    Size{97, 5, 0, 0},    Size{120, 3, 8, 4}}) {
        const Picture p = Random(s.width, s.height, s.padY, s.padUV, rng);
        EXPECT_EQ(ConvertThrough(GetParam(), p), Formula(p)) << s.width << " x " << s.height;
    }
}

TEST_P(YuvToRgbPaths, EveryChromaPairWithLumaExtremesMatchesTheFormula) {
    // 512 x 512: chroma sample (column c, row k) is U = c, V = k, so every (U, V) pair appears
    // once; the luma runs through its range, then sits at its extremes.
    Picture p;
    p.width = p.height = 512;
    p.strideY = 512;
    p.strideUV = 256;
    p.y.resize(512 * 512);
    p.u.resize(256 * 256);
    p.v.resize(256 * 256);
    for (int k = 0; k < 256; ++k)
        for (int c = 0; c < 256; ++c) {
            // Sample (c, k) colours pixel columns 2c and 2c+1 in rows 2k and 2k+1, so each pair
            // meets four luma values per fill.
            p.u[size_t(k) * 256 + size_t(c)] = BYTE(c);
            p.v[size_t(k) * 256 + size_t(c)] = BYTE(k);
        }
    for (int fill = 0; fill < 3; ++fill) {
        for (int row = 0; row < 512; ++row)
            for (int x = 0; x < 512; ++x) {
                // 7 is odd, so any 256 neighbouring columns take all 256 luma values.
                const int walk = (x * 7 + row * 13) & 255;
                // Row 0 runs 0, 255, 16, 255 and repeats. Each 2 x 2 block holds 255 twice and 0
                // and 16 once, so every chroma pair meets all three.
                const BYTE extreme = BYTE(((x ^ row) & 1) ? 255 : ((x + row) & 2) ? 16 : 0);
                // The third fill mirrors the first, so each chroma pair meets other luma values.
                p.y[size_t(row) * 512 + size_t(x)] = fill == 0   ? BYTE(walk)
                                                     : fill == 1 ? extreme
                                                                 : BYTE(255 - walk);
            }
        EXPECT_EQ(ConvertThrough(GetParam(), p), Formula(p)) << "luma fill " << fill;
    }
}

INSTANTIATE_TEST_SUITE_P(All, YuvToRgbPaths,
                         ::testing::Values(YuvToRgbPath::Scalar, YuvToRgbPath::Ssse3,
                                           YuvToRgbPath::Avx2, YuvToRgbPath::Avx512),
                         [](const auto& info) { return std::string(Name(info.param)); });

// Calls the entry point that takes no path, so whichever one it uses must agree with the formula.
// The scalar path must be supported everywhere, which keeps at least one parameterised run from
// being skipped.
TEST(YuvToRgbPaths, DefaultConversionMatchesTheFormula) {
    std::mt19937 rng(7);
    const Picture p = Random(704, 10, 64, 32, rng);
    std::vector<BYTE> out(size_t(704) * 10 * 3);
    ConvertYuvToBgrBottomUp(p.y.data(), p.u.data(), p.v.data(), p.strideY, p.strideUV, 704, 10,
                            out.data());
    EXPECT_EQ(out, Formula(p));
    EXPECT_TRUE(YuvToRgbPathSupported(YuvToRgbPath::Scalar));
}

} // namespace
