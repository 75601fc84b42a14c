// The voice's moments and the sound written for them. A recorder stamps its pictures and its voice
// by one clock: the sound of a voice frame belongs to the moment of its timestamp, and so does the
// picture stamped there. The sound of the frames, played one after the other, need not last as
// long as the time between their stamps (a sample clock a little fast or slow against the stamps,
// jitter, gaps, a voice coded at a higher rate than the decoder's fixed mode reads it); the
// pictures follow the moment of the voice being heard (MomentMs), so they keep with the voice
// whatever its sound's length, and the play lasts as long as the sound.
//
// - Frames that share a timestamp (a recorder that stamps its voice in batches) follow one
//   another: each one's moment is the timestamp plus the sound of the batch's frames before it.
// - Sound shorter than its time: the silence up to the next frame's moment is played too
//   (GapSamples), so the pictures go on through it at their pace. A gap longer than kMostGapMs is
//   a break in the recording's time, not a pause: the sound goes on at once.
// - Sound longer than its time plays whole, the play lasting that much longer: the lag of the
//   sound behind its moments may grow by kMostBehindMs and 1/kDriftShare of the span since the
//   sound last kept to its moment (a recorder's clock, a few per cent). A frame beyond that is
//   dropped (the caller still decodes it, so that the voice decoder's state follows the voice),
//   and a new span starts with it: voice that decodes to far more sound than its time (2.5 times)
//   keeps within kMostBehindMs of its moments and at the recording's pace.
#pragma once

#include <cstdint>

class VoiceTimeLine {
public:
    // The most the sound of a frame may start after its moment, beyond the drift allowed.
    static constexpr uint64_t kMostBehindMs = 100;
    // The sound may fall behind by one part in kDriftShare of the span since it kept to its
    // moment (10%): a recorder's clock, not a voice coded at another rate (24 kbit/s read at 16
    // is half as long again).
    static constexpr uint64_t kDriftShare = 10;
    // The longest silence played between two frames: a longer gap is a break in the timestamps.
    static constexpr uint64_t kMostGapMs = 1000;

    // The sound starts afresh (a play, a seek, another channel or file, the sound turned on
    // again, the voice handed over again after the pictures went on without it): the next frame
    // is played at once, wherever it lies.
    void Restart() { m_started = false; }
    // The voice comes back after the pictures went on without it up to `momentMs`: the next
    // frame's sound follows the silence from there to its moment, so that the pictures go on at
    // their pace up to it, with no jump.
    void ContinueFrom(uint64_t momentMs);
    // Whether the frame of timestamp `timestampMs` whose sound lasts `samples` samples (8000 a
    // second) is played; if so, its sound follows the sound written before, after the silence up
    // to its moment. A timestamp before the last frame's is a break in the recording's time: the
    // line starts afresh there.
    bool Take(uint64_t timestampMs, uint64_t samples);
    // The moment of the last frame taken (its timestamp, or later within a batch), in ms: its
    // sound is that of this moment, and the pictures of this moment go with it.
    uint64_t MomentMs() const { return m_moment / kSamplesPerMs; }
    // The silence before the sound of the last frame taken, in samples: its moment lies after
    // that of the end of the sound before it by that much. 0 after a break, and for the first
    // frame after a restart.
    uint64_t GapSamples() const { return m_gap; }
    // Whether the voice read up to a frame of timestamp `timestampMs` and `lengthMs` long falls
    // short of the moment the sound will have reached once another frame is played: the pictures
    // of that moment are not read yet, and the reader reads on. False for voice that lasts as
    // long as the time between its frames, read two frames ahead. For frames that share a
    // timestamp the caller gives that timestamp: the pictures of the batch's time are read as its
    // sound reaches them.
    bool ReadFallsShort(uint64_t timestampMs, uint64_t lengthMs) const {
        return m_started && timestampMs < m_momentEnd / kSamplesPerMs + lengthMs;
    }

private:
    static constexpr uint64_t kSamplesPerMs = 8;

    bool m_started = false;
    uint64_t m_lastTimestamp = 0; // ms
    uint64_t m_batch = 0;         // sound of the frames so far with m_lastTimestamp, in samples
    uint64_t m_since = 0;     // where the span began: the sound last kept to its moment, in samples
    uint64_t m_moment = 0;    // the last frame's moment, in samples of the recording's time
    uint64_t m_momentEnd = 0; // ... and the moment its sound ends at
    uint64_t m_end = 0;       // where the sound written ends, counted from the first moment
    uint64_t m_gap = 0;       // the silence before the last frame's sound, in samples
};
