// When the AVI export's video frames are due, and the silence that keeps the file's voice on the
// recording's time line where no voice comes. Frame n holds the recording's 100 ms from n x 100 ms
// on and is due once the recording has reached n x 100 ms; the file's voice track (8000 samples a
// second) is the voice the decoder passes to the export, each block at its moment (CVoiceFit),
// and silence where the recording goes on without it.
//
// The recording's time is what the decoder did: how far its pictures went (CPictureTime), and
// the timestamps of the voice it hands over, given by the caller. No clock goes in: time in which
// the process or the decoder did not run (a loaded machine, a process held up) moves nothing, so
// it can slow the export but never lengthen the file or move its frames or its voice.
//
// Where no voice comes, the track follows the pictures with silence, kSilenceLagMs behind them:
// the decoder hands over the last voice before a pause after pictures it has let go ahead of it,
// and that voice still goes in its place.
//
// It reads no clock and no decoder itself, so the rules can be tried at any moment.
#pragma once

#include <algorithm>
#include <cstdint>

class CFrameClock {
public:
    static constexpr uint64_t kSamplesPerFrame = 800; // 100 ms of 8000 Hz voice
    static constexpr uint64_t kSamplesPerMs = 8;
    static constexpr int64_t kFrameMs = 100;
    // The silence stays this far behind the pictures where no voice comes: more than the voice a
    // decoder holds back behind pictures it has shown (two frames of up to 200 ms, the sound
    // ring, the pictures read past the voice's end).
    static constexpr int64_t kSilenceLagMs = 1000;

    // The recording has reached `ms` by its pictures (never back).
    void SeeRecording(int64_t ms);
    // The samples of silence that bring the track up to kSilenceLagMs before the pictures.
    uint64_t SilenceDue(uint64_t track) const;
    // The recording's time, in milliseconds.
    int64_t MomentMs() const { return m_moment; }
    // The frames whose moment the recording has reached (frame 0 at once).
    int Reached() const { return FramesTo(m_moment); }
    // The frames whose moment lies at or before `ms` of the recording (frame 0 at once).
    static int FramesTo(int64_t ms) { return int(std::max<int64_t>(ms, 0) / kFrameMs) + 1; }

    // At the end of the frames (a stop): the frames that make the video as long as the track, a
    // part of a frame's 100 ms counting as the frame; never fewer than `written`.
    static int ToEndWith(uint64_t track, int written);

private:
    int64_t m_moment = 0; // the recording's time, ms
};
