#include "decoder/common/VoiceTimeLine.h"

#include <algorithm>

bool VoiceTimeLine::Take(uint64_t timestampMs, uint64_t samples) {
    const uint64_t moment = timestampMs * kSamplesPerMs;
    if (!m_started || timestampMs < m_lastTimestamp) {
        m_started = true;
        m_end = moment;
    }
    m_lastTimestamp = timestampMs;
    if (m_end > moment + kMostBehindMs * kSamplesPerMs)
        return false;
    m_start = std::max(m_end, moment);
    m_end = m_start + samples;
    return true;
}
