#include "decoder/common/YuvToRgb.h"

#include <algorithm>
#include <array>

namespace {

// The formula's products for every sample value, and the clamp of a scaled sum, as tables:
// the conversion then costs three additions and lookups per pixel.
struct Tables {
    std::array<int, 256> luma{}; // max(Y - 16, 0) * 9576
    std::array<int, 256> rv{};   // 13123 (V - 128)
    std::array<int, 256> gu{};   // -3218 (U - 128)
    std::array<int, 256> gv{};   // -6686 (V - 128)
    std::array<int, 256> bu{};   // 16591 (U - 128)
    static constexpr int kClampBias = 512;
    std::array<uint8_t, 2048> clamp{}; // (sum >> 13) + kClampBias -> 0..255

    Tables() {
        for (int i = 0; i < 256; ++i) {
            luma[i] = std::max(i - 16, 0) * 9576;
            rv[i] = 13123 * (i - 128);
            gu[i] = -3218 * (i - 128);
            gv[i] = -6686 * (i - 128);
            bu[i] = 16591 * (i - 128);
        }
        for (int i = 0; i < int(clamp.size()); ++i)
            clamp[i] = uint8_t(std::clamp(i - kClampBias, 0, 255));
    }
};

const Tables& T() {
    static const Tables tables;
    return tables;
}

inline uint8_t Clamp8(const Tables& t, int sum) {
    return t.clamp[(sum >> 13) + Tables::kClampBias];
}

inline void Pixel(const Tables& t, int luma, int r, int g, int b, BYTE* out) {
    out[0] = Clamp8(t, luma + b);
    out[1] = Clamp8(t, luma + g);
    out[2] = Clamp8(t, luma + r);
}

void ConvertRow(const BYTE* y, const BYTE* u, const BYTE* v, int width, BYTE* out) {
    const Tables& t = T();
    int x = 0;
    for (; x + 1 < width; x += 2) {
        const int c = x >> 1;
        const int r = t.rv[v[c]];
        const int g = t.gu[u[c]] + t.gv[v[c]];
        const int b = t.bu[u[c]];
        Pixel(t, t.luma[y[x]], r, g, b, out + 3 * x);
        Pixel(t, t.luma[y[x + 1]], r, g, b, out + 3 * x + 3);
    }
    if (x < width) {
        const int c = x >> 1;
        Pixel(t, t.luma[y[x]], t.rv[v[c]], t.gu[u[c]] + t.gv[v[c]], t.bu[u[c]], out + 3 * x);
    }
}

} // namespace

void ConvertYuvToBgrBottomUp(const BYTE* y, const BYTE* u, const BYTE* v, int strideY, int strideUV,
                             int width, int height, BYTE* bgr) {
    if (!y || !u || !v || !bgr || width <= 0 || height <= 0)
        return;
    const size_t rowBytes = size_t(width) * 3;
    for (int row = 0; row < height; ++row) {
        // The last source row becomes the first destination row.
        const int src = height - 1 - row;
        ConvertRow(y + ptrdiff_t(src) * strideY, u + ptrdiff_t(src / 2) * strideUV,
                   v + ptrdiff_t(src / 2) * strideUV, width, bgr + size_t(row) * rowBytes);
    }
}
