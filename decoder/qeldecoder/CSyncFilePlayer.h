// One channel file of a sync group: a recording reader and the video channel that draws the
// file's pictures into its pane. The group's threads read through it under the group's file lock;
// Position and CurrentTs may be read from any thread.
#pragma once

#include "decoder/common/CVideoChannel.h"
#include "decoder/common/FileReader.h"
#include "decoder/common/MediaFormat.h"
#include "decoder/common/SoundMoment.h"

#include <platform/types.h>

#include <atomic>
#include <cstdint>
#include <deque>
#include <memory>

class CSyncGroup;

class CSyncFilePlayer {
public:
    // AudioPrefill stops reading while the channel holds this many units.
    static constexpr uint32_t kPrefillQueueLimit = 50;
    // Video frames of the active file read without a voice frame after which the sound no longer
    // drives (pictures within the last voice frame's time do not count).
    static constexpr uint32_t kVideoWithoutVoice = 3;
    // Pictures that may wait for the sound to reach them; beyond that (voice whose timestamps
    // never reach the video's) the oldest go to the channel at once.
    static constexpr size_t kHeldLimit = 32;

    CSyncFilePlayer(CSyncGroup* group, int32_t index) : m_group(group), m_index(index) {}
    ~CSyncFilePlayer() { Close(); }
    CSyncFilePlayer(const CSyncFilePlayer&) = delete;
    CSyncFilePlayer& operator=(const CSyncFilePlayer&) = delete;

    // Opens the recording for playing and the channel on `pane`; fills `info` (zeroed first) when
    // given. FALSE, and nothing left open, on failure.
    BOOL Open(const wchar_t* path, HWND pane, const VideoMargins* margins, MediaFileInfo* info);
    // Stops the channel's thread, closes the channel and the reader.
    void StopAll();
    void Close() { StopAll(); }

    BOOL HasAudio() const;
    uint64_t CurrentTs() const { return m_currentTs.load(); }
    int32_t Index() const { return m_index; }
    BOOL IsClock() const { return m_isClock.load() ? TRUE : FALSE; }
    void SetClock(BOOL on) { m_isClock.store(on != FALSE); }
    void Redraw() { m_channel.Redraw(); }
    // The reader's frame interval in ms (at least 1).
    uint32_t FrameInterval() const;
    // Whole seconds from the first video frame read to the last one.
    int32_t Position() const;
    int32_t Duration() const;

    // Flushes the channel, positions the reader at the key frame of `second` and reads up to the
    // first video frame there, so that the pane shows the new position even while paused.
    BOOL Seek(uint32_t second);
    // Reads until n video frames count (see the group's clock rules) and pushes them to the
    // channel, the last one shown and the others decoded only. FALSE at the end of the file.
    // mayHandOver (the pacer at level 0): a voice frame of the active file met among or right
    // behind these frames hands the pacing over to the sound.
    BOOL ReadVideo(uint32_t n, BOOL keyFramesOnly, bool mayHandOver = false);
    // When a file of the group has ended at `until` (a timestamp): a file more than one interval
    // behind reads up to that moment whatever its channel holds, its pictures on the way decoded
    // only, so that its pane ends on the picture of the group's last moment.
    void CatchUp(uint64_t until, BOOL keyFramesOnly);
    // Reads until two audio frames were met, holding the video on the way until the sound reaches
    // it (ReleaseHeld); a file that is not the clock file stops as soon as it is no longer late,
    // and the active file gives the pacing back to the pacer when its voice stops coming. FALSE
    // at the end of the file.
    BOOL AudioPrefill();
    // Hands the held pictures before `until` (ms) to the channel; `all`: every one.
    void ReleaseHeld(uint64_t until, bool all);
    // The timestamp of the first picture held; false when none is.
    bool HeldFront(uint64_t* timestamp) const;

    CVideoChannel& Channel() { return m_channel; }

private:
    void NoteVideo(uint64_t timestamp);
    // The frame kept back by the last read first, then the reader's next one.
    bool ReadNext(BOOL keyFramesOnly, CxMemUnit** unit);
    void DropPending();
    void HoldVideo(CxMemUnit* unit);
    void PushHeldFront();
    void DropHeld();
    bool IsActiveVoice(const MediaFrameHeader& header) const;
    // The pacer at level 0: a voice frame of the active file right behind the pictures read is
    // handed over to the sound; anything else is kept for the next read.
    void HandOverVoiceBehind(BOOL keyFramesOnly);

    std::unique_ptr<CxFileReader> m_reader;
    CVideoChannel m_channel;
    std::atomic<uint64_t> m_currentTs{0};
    std::atomic<uint64_t> m_firstTs{0};
    std::atomic<bool> m_isClock{false};
    CSyncGroup* const m_group;
    const int32_t m_index;
    CxMemUnit* m_pending = nullptr;     // under the group's file lock
    uint32_t m_videoSinceVoice = 0;     // likewise
    SoundMoment m_lastVoice;            // the last voice frame of the file read; likewise
    std::deque<CxMemUnit*> m_heldVideo; // likewise
    std::atomic<bool> m_holding{false}; // pictures wait for the sound
    std::atomic<uint64_t> m_shownTs{0}; // the last picture handed to the channel meanwhile
};
