// Where each voice block goes in the export's voice track (8000 samples a second) so that it
// keeps to its moment on the recording's time line, whatever the recorder's stamps do against
// its sound.
//
// A block's moment is where its timestamp lies on the recording's time line; blocks that share a
// timestamp (a recorder that stamps its voice in batches) take their moments one after the other,
// each after the sound of those before it. Against the end of the track (with what is still on
// its way into it):
// - a moment kGapMs or more past the end: silence fills the track up to it (a pause, a gap in
//   the voice), so the block is at its moment;
// - a moment kEarlyMs or more past the end, but less than kGapMs (sound shorter than its stamps:
//   a recorder's sample clock a few per cent slow): the missing samples are put into the next
//   kSqueezeOverSamples by stretching the sound (CVoiceSqueeze), and go on being put in while the
//   track is short, so the voice keeps near its moments without a hole (silence inside speech
//   stutters);
// - a moment less than kEarlyMs past the end, or less than kLateMs before it: the block goes
//   right after the voice before it (jitter of the stamps);
// - a track kLateMs or more behind the moment (sound longer than its stamps: a recorder's sample
//   clock a few per cent fast): the late samples are taken out of the next kSqueezeOverSamples by
//   squeezing the sound (CVoiceSqueeze), and go on being taken out while the track is behind;
// - a track further behind than kMostLateMs (voice that decodes to far more sound than its
//   time): the block's first samples beyond that are left out.
// A recorder's clock drifts evenly: how much sound its voice has against the time between its
// moments (the drift) is measured over the voice that went in one block after another, and once
// kDriftSpanMs of it is known, that share is taken out or put in as well, from every stretch of
// the sound, whether or not the track is off its moments yet. Squeezing or stretching by the
// track's distance alone would leave the track as far off its moments as it takes to ask for the
// drift's share (45 ms for sound a tenth short of its stamps: a hole); with the drift taken care
// of, the track keeps near its moments and squeezes or stretches only what jitter leaves (its
// distance from them made up over kGentle stretches, so that the pitch changes little more than
// the drift asks: the sound is a tenth higher or lower for a tenth of drift either way). A drift
// under kLeastDriftShare (the stamps' jitter over the span) counts as none, and the sound passes
// as it is where the track is on its moments. Together, at most kMostSqueeze samples of every
// kSqueezeOverSamples are taken out or put in (an eighth: the drift of a recorder's clock a tenth
// fast or slow, with room to bring the track back to its moments; never a voice coded at another
// rate, which loses what runs kMostLateMs late).
//
// It reads no clock and no decoder, so the rules can be tried with any blocks.
#pragma once

#include <cstdint>

class CVoiceFit {
public:
    static constexpr int64_t kSamplesPerMs = 8;
    static constexpr int64_t kGapMs = 40;
    static constexpr int64_t kLateMs = 20;
    static constexpr int64_t kEarlyMs = 20;
    static constexpr int64_t kMostLateMs = 100;
    static constexpr int64_t kSqueezeOverSamples = 4000;
    static constexpr int64_t kMostSqueeze = kSqueezeOverSamples / 8;
    // The voice measured before its drift counts fully; less counts in proportion, so that the
    // first stamps' jitter weighs little, and less than a quarter of it not at all.
    static constexpr int64_t kDriftSpanMs = 1000;
    // A drift below this share of the sound (1%) counts as none.
    static constexpr int64_t kLeastDriftShare = 100;
    // Once the drift is known, the track's distance from its moments is made up over this many
    // times kSqueezeOverSamples.
    static constexpr int64_t kGentle = 4;

    struct Step {
        uint64_t silence = 0; // samples of silence before the block
        uint64_t cut = 0;     // samples of the block's start left out
        int64_t squeeze = 0;  // samples to take out of the next kSqueezeOverSamples (0: none)
        int64_t stretch = 0;  // samples to put into the next kSqueezeOverSamples (0: none)
    };

    // A block of `samples` samples stamped `stamp` (the recorder's clock, ms), whose stamp lies at
    // `atSamples` on the track's time line (negative: not known), comes to a track whose end
    // is at `track` samples.
    Step Next(uint64_t stamp, int64_t atSamples, uint64_t samples, uint64_t track);
    // The track went on without the voice (silence went in): where the voice before ended no
    // longer counts (its drift still does).
    void Restart();
    // The samples the drift asks to put into (negative: take out of) every kSqueezeOverSamples.
    int64_t DriftSamples() const;

private:
    bool m_hasStamp = false;
    uint64_t m_stamp = 0;       // the block before's
    uint64_t m_samples = 0;     // the block before's
    uint64_t m_batchBefore = 0; // the sound of the blocks before this one on its stamp
    bool m_squeezing = false;
    bool m_stretching = false;
    // Adds the run of blocks measured to the drift's measure; the next block starts another.
    void EndRun();
    // How far the drift counts: 0 before a quarter of kDriftSpanMs is measured, 1 from all of it.
    double DriftKnown() const;

    // The drift is measured over runs of blocks that followed one another (no silence between
    // them): the sound of each run's blocks but its last against the time from its first moment
    // to its last, in samples.
    bool m_following = false; // a run is measured, and the next block follows it
    int64_t m_runFrom = 0;    // the run's first moment
    uint64_t m_runSound = 0;
    uint64_t m_runTime = 0;
    uint64_t m_soundMeasured = 0; // the runs before
    uint64_t m_timeMeasured = 0;
};
