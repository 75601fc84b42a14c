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
//   kSqueezeOverSamples (less than a tenth of them) by stretching the sound (CVoiceSqueeze), and
//   go on being put in while the track is short, so the voice keeps within kEarlyMs or so of its
//   moments without a hole (silence inside speech stutters);
// - a moment less than kEarlyMs past the end, or less than kLateMs before it: the block goes
//   right after the voice before it (jitter of the stamps);
// - a track kLateMs or more behind the moment (sound longer than its stamps: a recorder's sample
//   clock a few per cent fast): the late samples are taken out of the next kSqueezeOverSamples,
//   at most a tenth of them, by squeezing the sound (CVoiceSqueeze), and go on being taken out
//   while the track is behind, so the voice keeps within kMostLateMs of its moments whole;
// - a track further behind than kMostLateMs (voice that decodes to far more sound than its
//   time): the block's first samples beyond that are left out.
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
    static constexpr int64_t kMostSqueeze = kSqueezeOverSamples / 10;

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
    // The track went on without the voice (silence went in): what the voice did before no longer
    // counts.
    void Restart();

private:
    bool m_hasStamp = false;
    uint64_t m_stamp = 0;       // the block before's
    uint64_t m_samples = 0;     // the block before's
    uint64_t m_batchBefore = 0; // the sound of the blocks before this one on its stamp
    bool m_squeezing = false;
    bool m_stretching = false;
};
