// Scaling of 24-bit pictures (blue, green, red), as the decoders copy them out.
#pragma once

#include <cstdint>

namespace plat {

// Scales a 24-bit picture (rows one after another, width * 3 bytes each) into another size: each
// destination pixel is the average of the source pixels it covers (at least the one under its
// centre). The same size is a copy.
void ScaleBgr(const uint8_t* source, int32_t sourceWidth, int32_t sourceHeight,
              uint8_t* destination, int32_t width, int32_t height);

} // namespace plat
