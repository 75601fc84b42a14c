// Pacing pictures by the sound: a voice frame written to the output, and the wait that hands over
// the pictures of its moment as its sound plays.
#pragma once
#include "decoder/common/CAudioOutput.h"
#include "decoder/common/MemUnit.h"

#include <platform/clock.h>
#include <platform/types.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <mutex>

// A voice frame written: its timestamp, its length, and where its sound starts on the output's
// PlayedBytes scale.
struct SoundMoment {
    uint64_t timestamp = 0;
    uint64_t lengthMs = 0;
    uint64_t startByte = 0;
    uint64_t stamp = 0; // the frame's own timestamp (`timestamp` may lie later, see Following)

    // The voice frame `unit`, whose sound was just written so that it ends at `writtenBytes`.
    static SoundMoment Of(const CxMemUnit* unit, uint64_t writtenBytes);
    // The voice frame `unit` read after `last`: frames that share a timestamp (a recorder that
    // stamps its voice in batches) follow one another, so that a batch's voice covers the time
    // of its whole sound.
    static SoundMoment Following(const SoundMoment& last, const CxMemUnit* unit);
    // The timestamp below which pictures are due when the sound at `position` (on the output's
    // PlayedBytes scale) is due: before the frame's start, the sound before it is taken as
    // continuous.
    uint64_t ReachedAt(uint64_t position) const;
    // Whether a picture of timestamp `ts` lies within the frame's sound: pictures read while the
    // voice still has sound for them do not count as read without voice, however long its frames.
    // A batch's voice (Following) covers the time from its timestamp to the end of its sound.
    bool Covers(uint64_t ts) const {
        return ts >= std::min(stamp, timestamp) && ts < timestamp + lengthMs;
    }
};

// The tick from which the time since the sound reached its moment (noted at `reachedTick`)
// counts again when a pause from `pausedTick` ends at `now`: the time it had played before the
// pause, the pause not counted. A moment noted during the pause (the audio thread still taking
// up the sound played before it) has played nothing since, and counts from `now`: adding the whole
// pause to its tick put it in the future, and the time since wrapped round to days, so that every
// picture held went at once.
inline DWORD ReachedTickAfterPause(DWORD reachedTick, DWORD pausedTick, DWORD now) {
    const DWORD before = int32_t(pausedTick - reachedTick) > 0 ? pausedTick - reachedTick : 0;
    return now - before;
}

// Waits until at most one notification period of the sound written is left to play (or until
// `running` turns false), calling `release` with the moment's ReachedAt of the output's
// PicturesDue as the output plays; the sound of a frame longer than the ring goes into it
// meanwhile (CAudioOutput::AheadOfPlay).
// False when the output consumed nothing for `stallMs` while sound was still ahead: a stalled or
// lost sound server. An output that has consumed nothing since its Start is a server still
// starting: it is waited for up to CAudioOutput::kStartWaitMs. `outputLock` guards the output.
template <class Lock>
bool WaitForSoundMoment(CAudioOutput& output, Lock& outputLock, const SoundMoment& moment,
                        DWORD stallMs, const std::function<bool()>& running,
                        const std::function<void(uint64_t until)>& release) {
    const auto played = [&] {
        std::lock_guard lock(outputLock);
        return output.PlayedBytes();
    };
    const auto due = [&] {
        std::lock_guard lock(outputLock);
        return moment.ReachedAt(output.PicturesDue());
    };
    const auto ahead = [&] {
        std::lock_guard lock(outputLock);
        return output.AheadOfPlay();
    };
    const auto patience = [&] {
        std::lock_guard lock(outputLock);
        return output.ConsumedSinceStart() ? stallMs : CAudioOutput::kStartWaitMs;
    };
    uint64_t last = played();
    release(due());
    DWORD since = GetTickCount();
    while (running() && ahead()) {
        output.WaitNotification(stallMs / 4);
        const uint64_t now = played();
        release(due());
        if (now != last) {
            last = now;
            since = GetTickCount();
        } else if (GetTickCount() - since >= patience() && ahead()) {
            // What of a long frame never reached the ring is not played after the pacing moved
            // on without it.
            std::lock_guard lock(outputLock);
            output.DropPending();
            return false;
        }
    }
    return true;
}
