#include "player/avi/FrameClock.h"

#include <algorithm>

int CFrameClock::Due(uint64_t voiceSamples, int64_t positionMs, int written, DWORD now) {
    const int byVoice = int(voiceSamples / kSamplesPerFrame);
    const bool voiceMoved = voiceSamples > m_lastVoice;
    m_lastVoice = std::max(m_lastVoice, voiceSamples);
    if (m_voice || voiceSamples > 0) {
        const int64_t voiceMs = int64_t(voiceSamples / 8);
        const bool voiceGone = !voiceMoved && positionMs >= voiceMs + kVoiceGoneMs;
        if (!voiceGone) {
            m_byClock = false;
            return byVoice;
        }
        if (!m_byClock) { // the clock takes over from where the voice left the frames
            m_byClock = true;
            m_clockFrom = now;
            m_clockBase = std::max(byVoice, written);
        }
    }
    // By the clock: frame 0 at once, then one every 100 ms.
    int due = m_clockBase + int((now - m_clockFrom) / kFrameMs) + 1;
    if (due > written + kMostBehind) {
        m_clockBase = written;
        m_clockFrom = now;
        due = written + 1;
    }
    return due;
}

int CFrameClock::ToEndWith(uint64_t voiceSamples, int written) {
    const int frames = int((voiceSamples + kSamplesPerFrame - 1) / kSamplesPerFrame);
    return std::max(frames, written);
}

DWORD CFrameClock::UntilNext(int written, DWORD now) const {
    if (!m_byClock)
        return kFrameMs;
    // Frame `written` is due at m_clockFrom + (written - m_clockBase) x 100 ms.
    const int64_t at = int64_t(written - m_clockBase) * kFrameMs;
    const int64_t gone = int64_t(DWORD(now - m_clockFrom));
    return at > gone ? DWORD(std::min<int64_t>(at - gone, kFrameMs)) : 0;
}

int64_t CFrameClock::RecordingMs(uint64_t voiceSamples, int64_t positionMs) {
    return std::max(int64_t(voiceSamples / 8), positionMs);
}
