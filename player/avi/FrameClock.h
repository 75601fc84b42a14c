// When the AVI export's video frames are due. Frame n holds the recording's 100 ms from n x 100 ms
// on, and the voice the decoder has passed to the export is the recording's own time (8000
// samples a second): frame n is due once the voice of its 100 ms has been written. A machine that
// slows the decoder so slows the frames with it, and at any moment the file's pictures and voice
// are of one length (within a frame). Only where there is no voice to go by does the clock time
// the frames, one every 100 ms: for a recording without voice, and where the decoder plays on
// without the voice expected (its position 2 s or more past the voice written: the active
// channel's voice ended, pauses, or never came) until the voice comes again.
//
// It reads no clock and no decoder itself: the caller gives the time (GetTickCount) and what the
// decoder did, so the rules can be tried at any moment.
#pragma once

#include <platform/types.h>

#include <cstdint>

class CFrameClock {
public:
    static constexpr uint64_t kSamplesPerFrame = 800; // 100 ms of 8000 Hz voice
    static constexpr DWORD kFrameMs = 100;
    // The decoder's position this far past the voice written: it plays on without voice.
    static constexpr int64_t kVoiceGoneMs = 2000;
    // Frames more than this far behind the clock are not caught up (a stalled machine, and no
    // voice to say how far the recording went): the clock starts again from the frames written.
    static constexpr int kMostBehind = 10;

    // The frames start at `start`: by the voice of a recording that has voice (`voice`; nothing
    // is due before it comes), by the clock for one without (frame 0 at once).
    CFrameClock(DWORD start, bool voice) : m_voice(voice), m_byClock(!voice), m_clockFrom(start) {}

    // How many frames should have been written by `now`, with `voiceSamples` samples of voice
    // written so far, `positionMs` the decoder's position and `written` frames written.
    int Due(uint64_t voiceSamples, int64_t positionMs, int written, DWORD now);
    // At the end of the frames (a stop): the frames that make the video as long as the voice, a
    // part of a frame's 100 ms of voice counting as the frame; never fewer than `written`.
    static int ToEndWith(uint64_t voiceSamples, int written);
    // Milliseconds from `now` until the clock makes the next frame due; kFrameMs while the voice
    // times the frames.
    DWORD UntilNext(int written, DWORD now) const;
    // The recording's time passed by the decoder: the voice's, or its position where it is further
    // on (no voice, or none for a while).
    static int64_t RecordingMs(uint64_t voiceSamples, int64_t positionMs);
    // Whether the clock times the frames since the last Due.
    bool ByClock() const { return m_byClock; }

private:
    bool m_voice;             // the recording has voice
    bool m_byClock;           // no voice to go by
    uint64_t m_lastVoice = 0; // the voice at the last Due
    DWORD m_clockFrom;        // when the clock took over
    int m_clockBase = 0;      // the frames due when it did
};
