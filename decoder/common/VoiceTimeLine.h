// Where the voice written ends on the recording's time line, and which voice frames keep to it.
// A recorder can write voice frames whose codewords decode to more sound than the time between
// their timestamps (a voice coded at a higher rate than the decoder's fixed mode reads it): played
// whole, one after the other, their sound would run ever later than the pictures and stretch the
// recording. Such a frame is dropped (the caller still decodes it, so that the voice decoder's
// state follows the voice).
//
// The lag of the sound behind its moments is judged over the span of the time line since the
// sound last kept to its moment, not frame by frame:
// - frames that share a timestamp (a recorder that stamps its voice in batches) follow one
//   another: each one's moment is the timestamp plus the sound of the batch's frames before it;
// - over that span the sound may run behind its moments by kMostBehindMs, and further by
//   1/kDriftShare of the span: a recorder whose sample clock runs a little fast against its time
//   stamps (a few per cent) loses no voice, its sound plays whole and the pictures go with it;
// - a frame dropped starts a new span, so voice that decodes to far more sound than its time
//   keeps within kMostBehindMs of the recording's time, at the recording's pace.
// Voice whose sound keeps near its time overall (a stamp per frame, batches, jitter, gaps, a
// small drift) never loses a frame.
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

    // The sound starts afresh (a play, a seek, another channel or file, the sound turned on
    // again): the next frame is played wherever it lies. The end of a stall needs none: the
    // recording's time runs on, and the voice passed over meanwhile keeps to the line.
    void Restart() { m_started = false; }
    // Whether the frame of timestamp `timestampMs` whose sound lasts `samples` samples (8000 a
    // second) is played; if so, the sound written ends that much later on the time line, after
    // the frame's moment or after the sound before it, whichever is later. A timestamp before
    // the last frame's is a break in the recording's time: the line starts afresh there.
    bool Take(uint64_t timestampMs, uint64_t samples);
    // Where on the time line the sound of the last frame taken starts, in ms: its moment, or
    // later by what the sound runs behind. The pictures due as that sound plays are those of
    // this time, so they keep to the sound's time while it runs behind its moments.
    uint64_t StartMs() const { return m_start / kSamplesPerMs; }
    // The silence before the sound of the last frame taken, in samples: where its moment lies
    // after the end of the sound before it by at most kMostBehindMs (a sample clock a little
    // slow against the stamps, jitter), the output plays that much silence first, so that the
    // sound keeps the recording's time and the pictures that follow it do too. 0 after a longer
    // gap in the voice, and for the first frame after a restart or a break.
    uint64_t GapSamples() const { return m_gap; }
    // Whether the voice read up to a frame of timestamp `timestampMs` and `lengthMs` long falls
    // short of the time the sound will have reached once another frame is played: the pictures
    // of that time are not read yet, and the reader reads on. False for voice that lasts as long
    // as the time between its frames, read two frames ahead. For frames that share a timestamp
    // the caller gives that timestamp: the pictures of the batch's time are read as soon as its
    // sound starts, before the sound reaches them.
    bool ReadFallsShort(uint64_t timestampMs, uint64_t lengthMs) const {
        return m_started && timestampMs < m_end / kSamplesPerMs + lengthMs;
    }

private:
    static constexpr uint64_t kSamplesPerMs = 8;

    bool m_started = false;
    uint64_t m_lastTimestamp = 0; // ms
    uint64_t m_batch = 0;         // sound of the frames so far with m_lastTimestamp, in samples
    uint64_t m_since = 0; // where the span began: the sound last kept to its moment, in samples
    uint64_t m_start = 0; // where the last frame's sound starts, in samples
    uint64_t m_end = 0;   // where the sound written ends, in samples of the time line
    uint64_t m_gap = 0;   // the silence before the last frame's sound, in samples
};
