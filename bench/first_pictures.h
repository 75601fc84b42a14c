// What a window shows from the moment it is mapped: the screen of a private X server
// (xvfb_screen.h) read every millisecond from the map on, each read a grid of samples, until a
// while has passed, and the screen once it stands still: the window as it stays. A read whose
// samples match that (nine in ten the same) shows the window painted. A window that came up
// unpainted (black where its frame goes, or the screen as it was before) matches it only from its
// first paint on.
#pragma once

#include "xvfb_screen.h"

#include <chrono>
#include <cstdint>
#include <thread>
#include <vector>

namespace xvfb_screen {

struct Picture {
    std::chrono::steady_clock::time_point at;
    std::vector<uint32_t> samples; // kColumns x kRows samples over the screen, row by row
};

constexpr int kColumns = 64;
constexpr int kRows = 40;

inline Picture Sample(const Screen& screen) {
    Picture p{std::chrono::steady_clock::now(), {}};
    p.samples.reserve(size_t(kColumns) * kRows);
    for (int r = 0; r < kRows; ++r)
        for (int c = 0; c < kColumns; ++c)
            p.samples.push_back(screen.Pixel((2 * c + 1) * screen.Width() / (2 * kColumns),
                                             (2 * r + 1) * screen.Height() / (2 * kRows)));
    return p;
}

// The share of samples that two pictures have alike.
inline double Alike(const Picture& a, const Picture& b) {
    if (a.samples.size() != b.samples.size() || a.samples.empty())
        return 0;
    size_t same = 0;
    for (size_t i = 0; i < a.samples.size(); ++i)
        same += a.samples[i] == b.samples[i];
    return double(same) / double(a.samples.size());
}

constexpr double kPainted = 0.9;

// The screen read every `pollMs` for `ms` milliseconds (the first read at once).
inline std::vector<Picture> Watch(const Screen& screen, int ms, int pollMs = 1) {
    std::vector<Picture> pictures;
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    do {
        pictures.push_back(Sample(screen));
        std::this_thread::sleep_for(std::chrono::milliseconds(pollMs));
    } while (std::chrono::steady_clock::now() < end);
    return pictures;
}

// The screen once it stands still (two reads half a second apart alike, or the last read after
// `limitMs`): the window as it stays.
inline Picture Settled(const Screen& screen, int limitMs = 90000) {
    Picture last = Sample(screen);
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(limitMs);
    while (std::chrono::steady_clock::now() < end) {
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        Picture now = Sample(screen);
        if (Alike(now, last) == 1.0)
            return now;
        last = std::move(now);
    }
    return last;
}

// The first read that shows the window as it stays, null when none.
inline const Picture* FirstPainted(const std::vector<Picture>& pictures, const Picture& settled) {
    for (const Picture& p : pictures)
        if (Alike(p, settled) >= kPainted)
            return &p;
    return nullptr;
}

} // namespace xvfb_screen
