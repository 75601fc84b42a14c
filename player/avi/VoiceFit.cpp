#include "player/avi/VoiceFit.h"

#include <algorithm>
#include <cmath>

CVoiceFit::Step CVoiceFit::Next(uint64_t stamp, int64_t atSamples, uint64_t samples,
                                uint64_t track) {
    const uint64_t soundBefore = m_samples;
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
    } else if (m_following && at < m_runFrom) {
        EndRun(); // the time went back: measured afresh from here
    } else if (m_following) {
        // The sound of the run's blocks before this one against the time from the run's first
        // moment to this one's: a stamp's jitter weighs once, however many blocks there are.
        m_runSound += soundBefore;
        m_runTime = uint64_t(at - m_runFrom);
    }
    if (!m_following) {
        m_following = true;
        m_runFrom = at;
    }
    if (step.silence > 0)
        return step;
    if (late > kMostLateMs * kSamplesPerMs) {
        step.cut = std::min(samples, uint64_t(late - kMostLateMs * kSamplesPerMs));
        late -= int64_t(step.cut);
    }
    // What the track's distance from the moments asks for (negative: take out), beside the drift:
    // from kLateMs or kEarlyMs on, and the sound passes as it is while it keeps near its moments;
    // while the sound is resampled for its drift anyway, all of it. As the drift comes to be
    // known, the distance is made up more gently (over up to kGentle times the stretch): most of
    // it is the drift of the voice before the drift was known, and taking it out or putting it in
    // at once on top of the drift would change the pitch by more than the drift does.
    const double known = DriftKnown();
    const int64_t drift = DriftSamples();
    int64_t put = 0;
    m_squeezing = late >= kLateMs * kSamplesPerMs || (m_squeezing && late > 0);
    const int64_t early = -late;
    m_stretching = early >= kEarlyMs * kSamplesPerMs || (m_stretching && early > 0);
    if (drift != 0 || m_squeezing || m_stretching)
        put = std::llround(double(-late) * (1 - known + known / double(kGentle)));
    put = std::clamp(put + drift, -kMostSqueeze, kMostSqueeze);
    if (put < 0)
        step.squeeze = -put;
    else
        step.stretch = put;
    return step;
}

double CVoiceFit::DriftKnown() const {
    const uint64_t measured = m_timeMeasured + m_runTime;
    if (measured < uint64_t(kDriftSpanMs / 4 * kSamplesPerMs))
        return 0;
    return std::min(1.0, double(measured) / double(kDriftSpanMs * kSamplesPerMs));
}

int64_t CVoiceFit::DriftSamples() const {
    const double known = DriftKnown();
    if (known == 0)
        return 0;
    const double time = double(m_timeMeasured + m_runTime);
    // Played as they are, the samples of `time` of the recording would be these.
    const double sound = double(m_soundMeasured + m_runSound);
    const double share = (time - sound) / time * known;
    if (std::abs(share) * double(kLeastDriftShare) < 1)
        return 0;
    return std::llround(std::clamp(share * double(kSqueezeOverSamples), double(-kMostSqueeze),
                                   double(kMostSqueeze)));
}

void CVoiceFit::Restart() {
    m_squeezing = false;
    m_stretching = false;
    EndRun();
}

void CVoiceFit::EndRun() {
    m_following = false;
    m_soundMeasured += m_runSound;
    m_timeMeasured += m_runTime;
    m_runSound = 0;
    m_runTime = 0;
}
