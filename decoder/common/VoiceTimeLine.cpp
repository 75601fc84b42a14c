#include "decoder/common/VoiceTimeLine.h"

#include <algorithm>

void VoiceTimeLine::ContinueFrom(uint64_t momentMs) {
    m_started = true;
    m_lastTimestamp = momentMs;
    m_batch = 0;
    m_end = momentMs * kSamplesPerMs;
    m_since = m_end;
    m_moment = m_end;
    m_momentEnd = m_end;
    m_gap = 0;
}

bool VoiceTimeLine::Take(uint64_t timestampMs, uint64_t samples) {
    const uint64_t stamp = timestampMs * kSamplesPerMs;
    if (!m_started || timestampMs < m_lastTimestamp || stamp > m_end + kMostGapMs * kSamplesPerMs) {
        m_started = true;
        m_end = stamp;
        m_since = stamp;
        m_batch = 0;
    } else if (timestampMs > m_lastTimestamp) {
        m_batch = 0;
    }
    m_lastTimestamp = timestampMs;
    // A batch's frames follow one another, whether or not the ones before were played.
    const uint64_t moment = stamp + m_batch;
    m_batch += samples;
    // The sound keeps to its moment: a new span begins here.
    if (m_end <= moment)
        m_since = moment;
    const uint64_t span = moment > m_since ? moment - m_since : 0;
    if (m_end > moment + kMostBehindMs * kSamplesPerMs + span / kDriftShare) {
        // More sound than time: the next span is judged afresh from here.
        m_since = moment;
        return false;
    }
    m_gap = moment > m_end && moment - m_end <= kMostGapMs * kSamplesPerMs ? moment - m_end : 0;
    m_end = std::max(m_end, moment) + samples;
    m_moment = moment;
    m_momentEnd = moment + samples;
    return true;
}
