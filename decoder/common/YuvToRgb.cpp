#include "decoder/common/YuvToRgb.h"

#include <algorithm>

namespace {

inline BYTE Clamp8(int v) {
    return static_cast<BYTE>(std::clamp(v >> 13, 0, 255));
}

void ConvertRow(const BYTE* y, const BYTE* u, const BYTE* v, int width, BYTE* out) {
    for (int x = 0; x < width; ++x) {
        const int c = x >> 1;
        const int ys = std::max(int(y[x]) - 16, 0) * 9576;
        const int du = int(u[c]) - 128;
        const int dv = int(v[c]) - 128;
        out[3 * x + 0] = Clamp8(ys + 16591 * du);
        out[3 * x + 1] = Clamp8(ys - 3218 * du - 6686 * dv);
        out[3 * x + 2] = Clamp8(ys + 13123 * dv);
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
