// The export's voice (8000 Hz, mono, 16-bit) on its way into the file, squeezed where it runs
// behind its moments and stretched where it runs short of them: FFmpeg's resampler
// (libswresample) with its drift compensation (swr_set_compensation) takes samples out of or puts
// them into a stretch of the sound evenly, as its asynchronous resampling does for sound that
// drifts against its timestamps, instead of leaving whole frames out (which clicks) or putting
// silence in (which stutters). While nothing is squeezed or stretched the samples pass as they
// are, and none wait.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

struct SwrContext;

class CVoiceSqueeze {
public:
    static constexpr int kRate = 8000;

    CVoiceSqueeze() = default;
    ~CVoiceSqueeze();
    CVoiceSqueeze(const CVoiceSqueeze&) = delete;
    CVoiceSqueeze& operator=(const CVoiceSqueeze&) = delete;

    // Takes `samples` out of the next `over` samples that pass; 0: none, and what waits comes
    // out into `out` first. False when the resampler cannot be had (the samples then pass as
    // they are).
    bool Squeeze(int64_t samples, int64_t over, std::vector<int16_t>& out);
    // Puts `samples` into the next `over` samples that pass; otherwise as Squeeze.
    bool Stretch(int64_t samples, int64_t over, std::vector<int16_t>& out);
    // Passes `count` samples; what comes out is appended to `out`.
    void Put(const int16_t* pcm, size_t count, std::vector<int16_t>& out);
    // The samples taken in that have not come out yet.
    uint64_t Waiting() const;
    // Appends all that waits to `out`; the samples then pass as they are.
    void Drain(std::vector<int16_t>& out);

private:
    // `samples` more (negative: fewer) come out of the next `over` samples that pass.
    bool Compensate(int64_t samples, int64_t over, std::vector<int16_t>& out);

    SwrContext* m_swr = nullptr;
    bool m_squeezing = false;
};
