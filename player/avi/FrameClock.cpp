#include "player/avi/FrameClock.h"

#include <algorithm>

void CFrameClock::SeePosition(int32_t seconds, uint64_t track, DWORD now) {
    if (seconds < 0)
        return;
    if (m_position >= 0 && seconds != m_position) { // the recording is at that second now
        m_anchorMs = int64_t(seconds) * 1000;
        m_anchorTick = now;
        m_positionMoved = true;
    }
    m_position = seconds;
    const int64_t trackMs = int64_t(track / kSamplesPerMs);
    if (int64_t(seconds) * 1000 >= trackMs + kVoiceBehindMs ||
        (!m_positionMoved && MomentMs(now) >= trackMs + kNoPositionMs))
        m_gone = true;
}

uint64_t CFrameClock::VoiceComes(uint64_t track, uint64_t block, DWORD now) {
    const int64_t moment = MomentMs(now);
    uint64_t silence = 0;
    if (m_gone) {
        // Handed over after its moment: the last place of a block the clock has passed.
        uint64_t at = uint64_t(moment) * kSamplesPerMs;
        if (block > 0)
            at -= at % block;
        silence = at > track ? at - track : 0;
    }
    m_gone = false;
    // The voice is written ahead of what plays: it moves the clock back, never on.
    m_anchorMs = std::min(int64_t((track + silence) / kSamplesPerMs), moment);
    m_anchorTick = now;
    return silence;
}

uint64_t CFrameClock::SilenceDue(uint64_t track, DWORD now) const {
    if (!m_gone)
        return 0;
    const int64_t upTo = (MomentMs(now) - kSilenceLagMs) * int64_t(kSamplesPerMs);
    return upTo > int64_t(track) ? uint64_t(upTo) - track : 0;
}

int64_t CFrameClock::MomentMs(DWORD now) const {
    int64_t moment = m_anchorMs + int64_t(DWORD(now - m_anchorTick));
    if (m_position >= 0) {
        const int64_t second = int64_t(m_position) * 1000;
        moment = std::max(moment, second);
        if (m_positionMoved) // a decoder slower than the clock: not past its next second
            moment = std::min(moment, second + 1000);
    }
    return moment;
}

DWORD CFrameClock::UntilMoment(int frame, DWORD now) const {
    const int64_t left = int64_t(frame) * kFrameMs - MomentMs(now);
    return DWORD(std::clamp<int64_t>(left, 0, kFrameMs));
}

int CFrameClock::ToEndWith(uint64_t track, int written) {
    const int frames = int((track + kSamplesPerFrame - 1) / kSamplesPerFrame);
    return std::max(frames, written);
}

int64_t CFrameClock::RecordingMs(uint64_t voiceSamples, int64_t positionMs) {
    return std::max(int64_t(voiceSamples / kSamplesPerMs), positionMs);
}
