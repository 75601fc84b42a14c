// When the AVI export's video frames are due, and the silence that keeps the file's voice on the
// recording's time line. Frame n holds the recording's 100 ms from n x 100 ms on and is due once
// the recording has reached n x 100 ms; the file's voice track (8000 samples a second) is the
// voice the decoder passes to the export, each block at its moment, and silence where the
// recording goes on without it.
//
// The recording's time is what the decoder did: how far its pictures went (CPictureTime), and
// the timestamps of the voice it hands over, given by the caller. No clock goes in: time in which
// the process or the decoder did not run (a loaded machine, a process held up) moves nothing, so
// it can slow the export but never lengthen the file or move its frames or its voice.
//
// A voice block goes right after the voice before it (a recorder that stamps its voice in
// batches, or whose sound runs a little long against its stamps, keeps every sample), unless its
// moment is kVoiceBehindMs or more past the track: then silence fills the track up to its moment
// (voice after a pause, voice that starts after the pictures, or sound that runs short of its
// stamps). Where no voice comes, the track follows the pictures with silence, kSilenceLagMs
// behind them: the decoder hands over the last voice before a pause after pictures it has let go
// ahead of it, and that voice still goes in its place.
//
// It reads no clock and no decoder itself, so the rules can be tried at any moment.
#pragma once

#include <cstdint>

class CFrameClock {
public:
    static constexpr uint64_t kSamplesPerFrame = 800; // 100 ms of 8000 Hz voice
    static constexpr uint64_t kSamplesPerMs = 8;
    static constexpr int64_t kFrameMs = 100;
    // Voice whose moment is this far past the track comes after a stretch without voice.
    static constexpr int64_t kVoiceBehindMs = 100;
    // The silence stays this far behind the pictures where no voice comes: more than the voice a
    // decoder holds back behind pictures it has shown (two frames of up to 200 ms, the sound
    // ring, the pictures read past the voice's end).
    static constexpr int64_t kSilenceLagMs = 1000;

    // The recording has reached `ms` by its pictures (never back).
    void SeeRecording(int64_t ms);
    // A voice block whose moment is `atMs` on the recording's time line (negative: not known)
    // goes into the file after `track` samples: the samples of silence that go before it.
    static uint64_t VoiceComes(uint64_t track, int64_t atMs);
    // The samples of silence that bring the track up to kSilenceLagMs before the pictures.
    uint64_t SilenceDue(uint64_t track) const;
    // The recording's time, in milliseconds.
    int64_t MomentMs() const { return m_moment; }
    // The frames whose moment the recording has reached (frame 0 at once).
    int Reached() const { return int(m_moment / kFrameMs) + 1; }

    // At the end of the frames (a stop): the frames that make the video as long as the track, a
    // part of a frame's 100 ms counting as the frame; never fewer than `written`.
    static int ToEndWith(uint64_t track, int written);

private:
    int64_t m_moment = 0; // the recording's time, ms
};
