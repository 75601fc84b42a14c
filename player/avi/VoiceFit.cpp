#include "player/avi/VoiceFit.h"

#include <algorithm>

CVoiceFit::Step CVoiceFit::Next(uint64_t stamp, int64_t atSamples, uint64_t samples,
                                uint64_t track) {
    m_batchBefore = m_hasStamp && stamp == m_stamp ? m_batchBefore + m_samples : 0;
    m_hasStamp = true;
    m_stamp = stamp;
    m_samples = samples;
    Step step;
    if (atSamples < 0) {
        Restart(); // right after the voice before
        return step;
    }
    const int64_t at = atSamples + int64_t(m_batchBefore);
    int64_t late = int64_t(track) - at;
    if (late <= -kGapMs * kSamplesPerMs) {
        step.silence = uint64_t(-late);
        Restart();
        return step;
    }
    if (late > kMostLateMs * kSamplesPerMs) {
        step.cut = std::min(samples, uint64_t(late - kMostLateMs * kSamplesPerMs));
        late -= int64_t(step.cut);
    }
    m_squeezing = late >= kLateMs * kSamplesPerMs || (m_squeezing && late > 0);
    if (m_squeezing)
        step.squeeze = std::min(late, kMostSqueeze);
    const int64_t early = -late;
    m_stretching = early >= kEarlyMs * kSamplesPerMs || (m_stretching && early > 0);
    if (m_stretching)
        step.stretch = early; // less than kGapMs
    return step;
}

void CVoiceFit::Restart() {
    m_squeezing = false;
    m_stretching = false;
}
