// When the AVI export's video frames are due, and the recording's time where there is no voice to
// go by. Frame n holds the recording's 100 ms from n x 100 ms on, and the file's voice track is
// the recording's time line (8000 samples a second): the voice the decoder passes to the export,
// and silence where the recording goes on without it. Frame n is due once the track holds its
// 100 ms, so a machine that slows the decoder slows the frames with it, and at any moment the
// file's pictures and voice are of one length (within a frame).
//
// The recording's time by the clock: it runs from the recording's beginning (its first picture or
// voice), and is anchored again at
// each voice block (never ahead of the clock: voice written ahead of what plays) and at each
// change of the decoder's position (whole seconds: the recording is at that second then), and it
// stays within the position's second. The voice is gone (no voice to go by) from the start for a
// recording without voice, and once the decoder's position is past the track by kVoiceBehindMs
// (the chosen channel has no voice, its voice ended or pauses; while the voice drives the
// decoder, its pictures never pass the voice written, so a loaded machine that delays the voice
// never counts as such); or, where the chosen channel sends no pictures either (the position never
// moves), once the clock is kNoPositionMs past the track. While the voice is gone the track is
// filled with silence up to the recording's time (kSilenceLagMs behind it), and the voice that
// comes again goes after silence up to its moment.
//
// The mosaic of frame n is taken once the recording's time reaches n x 100 ms: frames that wait
// for voice that may still come keep the pictures of their own moment.
//
// It reads no clock and no decoder itself: the caller gives the time (GetTickCount) and what the
// decoder did, so the rules can be tried at any moment.
#pragma once

#include <platform/types.h>

#include <cstdint>

class CFrameClock {
public:
    static constexpr uint64_t kSamplesPerFrame = 800; // 100 ms of 8000 Hz voice
    static constexpr uint64_t kSamplesPerMs = 8;
    static constexpr DWORD kFrameMs = 100;
    // The decoder's position this far past the track: the recording went on without voice.
    static constexpr int64_t kVoiceBehindMs = 100;
    // The silence stays this far behind the recording's time while the voice is gone, so that
    // voice that comes again (the decoder hands it over a little after its moment) can still go
    // at its moment.
    static constexpr int64_t kSilenceLagMs = 100;
    // The clock this far past the track while the decoder's position never moved: the chosen
    // channel sends neither voice nor pictures, and the recording goes on by the clock.
    static constexpr int64_t kNoPositionMs = 1200;

    // The frames start at `start`, the recording then at its beginning; `voice`: the recording
    // carries voice (without, there is none to go by from the start).
    CFrameClock(DWORD start, bool voice) : m_gone(!voice), m_anchorTick(start) {}

    // The decoder's position (whole seconds) seen at `now`, with `track` samples in the file.
    void SeePosition(int32_t seconds, uint64_t track, DWORD now);
    // A voice block of `block` samples goes into the file at `now`, after `track` samples: the
    // samples of silence that go before it, up to the recording's time, the voice's frames
    // keeping their places on the track (a whole number of blocks from its start: a recorder
    // writes a frame every block's time); the voice drives again.
    uint64_t VoiceComes(uint64_t track, uint64_t block, DWORD now);
    // The samples of silence that bring the track up to kSilenceLagMs before the recording's time
    // while the voice is gone; 0 while it is not.
    uint64_t SilenceDue(uint64_t track, DWORD now) const;
    // The recording has ended: no more voice comes.
    void EndOfVoice() { m_gone = true; }
    bool VoiceGone() const { return m_gone; }
    // The recording's time at `now`, in milliseconds.
    int64_t MomentMs(DWORD now) const;
    // The frames whose moment the recording has reached by `now` (frame 0 at once).
    int Reached(DWORD now) const { return int(MomentMs(now) / kFrameMs) + 1; }
    // Milliseconds from `now` until the recording reaches frame `frame`'s moment; at most a frame.
    DWORD UntilMoment(int frame, DWORD now) const;

    // How many frames the track makes due.
    static int Due(uint64_t track) { return int(track / kSamplesPerFrame); }
    // At the end of the frames (a stop): the frames that make the video as long as the track, a
    // part of a frame's 100 ms counting as the frame; never fewer than `written`.
    static int ToEndWith(uint64_t track, int written);
    // The recording's time passed by the decoder: the voice's, or its position where it is
    // further on (no voice, or none for a while).
    static int64_t RecordingMs(uint64_t voiceSamples, int64_t positionMs);

private:
    bool m_gone;                  // no voice to go by: the track is filled with silence
    int64_t m_anchorMs = 0;       // the recording's time at m_anchorTick
    DWORD m_anchorTick;           // (GetTickCount)
    int32_t m_position = -1;      // the decoder's position last seen, -1 before
    bool m_positionMoved = false; // it changed since the frames started: its second bounds
};
