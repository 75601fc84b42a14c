// The moment the first loud sample of a growing recording (16-bit mono PCM at 8000 samples a
// second, as a recorder of a sink's monitor writes it) reached its file: each look reads what
// arrived since the last one and dates a loud sample by when the block holding it arrived.
#pragma once

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <vector>

class FirstLoudSample {
public:
    using Clock = std::chrono::steady_clock;

    FirstLoudSample(std::filesystem::path file, int loud) : m_file(std::move(file)), m_loud(loud) {}

    std::optional<Clock::time_point> Look() {
        if (m_first)
            return m_first;
        std::ifstream in(m_file, std::ios::binary);
        in.seekg(std::streamoff(m_read));
        std::vector<char> bytes((std::istreambuf_iterator<char>(in)),
                                std::istreambuf_iterator<char>());
        const auto now = Clock::now();
        bytes.resize(bytes.size() / 2 * 2);
        m_read += bytes.size();
        const size_t samples = bytes.size() / 2;
        for (size_t i = 0; i < samples; ++i) {
            const auto sample =
                int16_t(uint8_t(bytes[2 * i]) | uint16_t(uint8_t(bytes[2 * i + 1]) << 8));
            if (std::abs(int(sample)) > m_loud) {
                // 8000 samples a second: the samples after it arrived with it.
                m_first = now - std::chrono::microseconds((samples - i) * 125);
                break;
            }
        }
        return m_first;
    }

private:
    std::filesystem::path m_file;
    int m_loud;
    size_t m_read = 0;
    std::optional<Clock::time_point> m_first;
};
