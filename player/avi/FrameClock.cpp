/*
 * Turns the furthest recording moment seen into the silence a voice track still lacks, and rounds
 * a track's length up to whole frames.
 */
#include "player/avi/FrameClock.h"

#include <algorithm>

void CFrameClock::SeeRecording(int64_t ms) {
    m_moment = std::max(m_moment, ms);
}

uint64_t CFrameClock::SilenceDue(uint64_t track) const {
    const int64_t upTo = (m_moment - kSilenceLagMs) * int64_t(kSamplesPerMs);
    return upTo > int64_t(track) ? uint64_t(upTo) - track : 0;
}

int CFrameClock::ToEndWith(uint64_t track, int written) {
    // 801 samples give 2 frames.
    const int frames = int((track + kSamplesPerFrame - 1) / kSamplesPerFrame);
    return std::max(frames, written);
}
