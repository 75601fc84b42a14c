// The silent stretches inside a recorded voice (16-bit mono PCM at 8000 samples a second, as a
// recorder of a sink's monitor writes it): from its first loud sample to its last, the runs of
// quiet samples of at least a given length. A continuous voice has none; a sink that ran dry has
// one for every time it did.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

struct VoiceGaps {
    int count = 0;        // silent stretches of at least the length asked for
    double longestMs = 0; // the longest of them
};

inline VoiceGaps FindVoiceGaps(const std::filesystem::path& file, int loud, double minMs) {
    std::ifstream in(file, std::ios::binary);
    const std::vector<char> bytes((std::istreambuf_iterator<char>(in)),
                                  std::istreambuf_iterator<char>());
    const size_t samples = bytes.size() / 2;
    const auto at = [&](size_t i) {
        return int16_t(uint8_t(bytes[2 * i]) | uint16_t(uint8_t(bytes[2 * i + 1]) << 8));
    };
    const size_t minSamples = size_t(minMs * 8);
    VoiceGaps gaps;
    bool started = false;
    size_t quiet = 0;
    for (size_t i = 0; i < samples; ++i) {
        if (std::abs(int(at(i))) <= loud) {
            ++quiet;
            continue;
        }
        // A quiet run that ends in a loud sample lies inside the voice.
        if (started && quiet >= minSamples) {
            ++gaps.count;
            gaps.longestMs = std::max(gaps.longestMs, double(quiet) / 8);
        }
        started = true;
        quiet = 0;
    }
    return gaps;
}
