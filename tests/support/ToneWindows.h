// Recorded sound told apart by two tones: each loud 10 ms window (5 ms apart) is counted for the
// tone whose power in it is four times the other's or more, so that a few milliseconds of one
// voice among another's are found.
#pragma once

#include "support/TonePower.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

namespace tonetest {

struct ToneWindows {
    size_t count[2] = {0, 0};
    std::optional<size_t> first[2]; // the sample the first window of each tone starts at
};

// The windows of `pcm` within samples [from, to) whose louder tone of `hz` is loud: a tone of
// amplitude 800 or more (a window's power (800 x 80 / 2)^2 at 8000 Hz).
inline ToneWindows CountToneWindows(const std::vector<int16_t>& pcm, size_t from,
                                    const double (&hz)[2], double rate = 8000,
                                    size_t to = SIZE_MAX) {
    const size_t window = size_t(rate / 100), step = window / 2;
    const double loud = (800.0 * double(window) / 2) * (800.0 * double(window) / 2);
    to = std::min(to, pcm.size());
    ToneWindows w;
    for (size_t at = from; at + window <= to; at += step) {
        const double power[2] = {TonePower(&pcm[at], window, hz[0], rate),
                                 TonePower(&pcm[at], window, hz[1], rate)};
        if (std::max(power[0], power[1]) < loud)
            continue;
        // A window that holds only a few samples of a tone (its start or end) has the power of
        // both; it counts for neither.
        const int tone = power[0] > 4 * power[1] ? 0 : power[1] > 4 * power[0] ? 1 : -1;
        if (tone < 0)
            continue;
        ++w.count[tone];
        if (!w.first[tone])
            w.first[tone] = at;
    }
    return w;
}

// The samples of `pcm` within [from, to) at full scale. The voices never reach it: a sample there
// is the noise of a voice decoded from another recording's state, a click.
inline long FullScaleSamples(const std::vector<int16_t>& pcm, size_t from, size_t to = SIZE_MAX) {
    return long(std::count_if(pcm.begin() + std::ptrdiff_t(std::min(from, pcm.size())),
                              pcm.begin() + std::ptrdiff_t(std::min(to, pcm.size())),
                              [](int16_t v) { return v <= -32767 || v >= 32767; }));
}

} // namespace tonetest
