// BT.601 studio-range 4:2:0 to 24-bit BGR, rows written from the bottom of the picture up, in
// fixed point with 13 fractional bits:
//   Y' = max(Y - 16, 0) * 9576
//   R = Y' + 13123 (V - 128);  G = Y' - 3218 (U - 128) - 6686 (V - 128);  B = Y' + 16591 (U - 128)
// each shifted right by 13 and clamped to 0..255.
#pragma once

#include <platform/types.h>

// Converts a width x height picture (strides are the planes' row distances) into `bgr`, whose
// rows are width * 3 bytes. `bgr` holds at least width * height * 3 bytes. Uses the fastest
// conversion the processor supports; every one gives the same bytes.
void ConvertYuvToBgrBottomUp(const BYTE* y, const BYTE* u, const BYTE* v, int strideY, int strideUV,
                             int width, int height, BYTE* bgr);

// The conversions behind ConvertYuvToBgrBottomUp: the plain one (the reference) and the vector
// ones, so that each can be checked against the reference.
enum class YuvToRgbPath { Scalar, Ssse3, Avx2, Avx512 };

// True when this build and processor can run `path`.
bool YuvToRgbPathSupported(YuvToRgbPath path);

// ConvertYuvToBgrBottomUp through `path`; false (nothing written) when it is not supported.
bool ConvertYuvToBgrBottomUpWith(YuvToRgbPath path, const BYTE* y, const BYTE* u, const BYTE* v,
                                 int strideY, int strideUV, int width, int height, BYTE* bgr);
