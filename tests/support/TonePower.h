// The power of one frequency in a run of samples (Goertzel's algorithm), to tell the tones of
// recorded sound apart.
#pragma once

#include <cmath>
#include <cstddef>

namespace tonetest {

template <typename Sample>
double TonePower(const Sample* samples, size_t count, double hz, double rate) {
    const double k = 2 * std::cos(2 * M_PI * hz / rate);
    double s1 = 0, s2 = 0;
    for (size_t i = 0; i < count; ++i) {
        const double s0 = double(samples[i]) + k * s1 - s2;
        s2 = s1;
        s1 = s0;
    }
    return s1 * s1 + s2 * s2 - k * s1 * s2;
}

} // namespace tonetest
