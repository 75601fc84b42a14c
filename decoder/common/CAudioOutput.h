// Plays decoded sound: one looping buffer of 1280 bytes of 16-bit mono PCM at 8000 samples per
// second, with four notification points 320 bytes (20 ms) apart that pace the thread feeding
// it. Stopping the buffer also stops the feeding thread at its next wait: that is how pause
// works. The buffer plays to the platform's default sound sink.
#pragma once

#include "decoder/common/MemUnit.h"
#include "decoder/common/VoiceTimeLine.h"

#include <platform/media/sound.h>
#include <platform/types.h>

#include <atomic>
#include <memory>
#include <vector>

class CAudioOutput {
public:
    static constexpr DWORD kBufferBytes = 1280;
    static constexpr DWORD kNotifyStep = 320;
    static constexpr DWORD kDrainWaitMs = 100;
    // The most the pictures wait after Start for a sound server to play the first sound: a
    // server renders ahead what it had in hand before the stream came (an idle null sink up to
    // two seconds), and a suspended device wakes up first. Past it the pictures start by the
    // clock and the sound joins them once the output consumes.
    static constexpr DWORD kStartWaitMs = 300;

    CAudioOutput();
    ~CAudioOutput();
    CAudioOutput(const CAudioOutput&) = delete;
    CAudioOutput& operator=(const CAudioOutput&) = delete;

    BOOL Init();
    void Release();
    void Start();
    void Stop();
    // Lets a thread waiting for the next notification go (a stop), whether the output plays or
    // not. A stopped output is not started for it: nothing it or its sink still holds is heard.
    void WakeWriter();
    // The output starts afresh at the next Start: nothing written or queued before is heard, and
    // what is written until then goes where the play cursor starts, so that it is heard at once
    // instead of after the write lead's silence (a sound server queues that lead and more
    // ahead of the first write). Nothing while the output plays.
    void Prime();
    // A primed output holds enough to start: its write lead and a block past the ring (a writer
    // late after the start then has as long as it had without priming), or as much as another
    // block of the last one's size leaves room for. True for an output not primed.
    bool Primed() const;
    // 0..100.
    void SetVolume(int32_t level);
    // The buffer's volume in hundredths of a decibel (0 full, -10000 silent).
    int32_t GetVolume();
    void Mute();
    void Unmute();
    // Writes a block of any length: what the ring has no room for yet waits in the output and
    // goes in as the play cursor frees the ring (Feed), so a block longer than the ring is heard
    // whole, at its own pace.
    void Write(const void* pcm, uint32_t bytes);
    // Puts what of the sound written still waits in the output into the room the play cursor
    // freed, as the sink reads the ring (a writer that fell behind moves up to the write position
    // first). Nothing before a primed Start.
    void Feed();
    // Forgets the sound written that is not in the ring yet (an output given up on as stalled:
    // what it plays when it comes back starts with the voice written after).
    void DropPending();
    BOOL WaitNotification();
    // The same for at most `milliseconds` of the platform clock: FALSE when the time ran out.
    BOOL WaitNotification(DWORD milliseconds);
    // Bytes the output has consumed since it was made (0 without a buffer): a value that stands
    // still while sound is written tells a stalled output.
    uint64_t PlayedBytes() const;
    // Of PlayedBytes, what has been heard: an output that queues more in a sound server than the
    // ring holds moves its play cursor ahead of what is heard.
    uint64_t HeardBytes() const;
    // Where on the PlayedBytes scale the sound is whose pictures are due now: the write
    // position's distance past what is heard (at least one notification period: a buffer without
    // a write lead is written up to a period ahead of its cursor). Pictures so go to the screen
    // at a steady distance ahead of their sound (the time they take to reach it), however much
    // more than the ring an output queues in a sound server.
    uint64_t PicturesDue();
    // How much later than the sound whose pictures are due now (PicturesDue) the sound written
    // next will be heard, in ms (negative: sooner); 0 for an output that does not play.
    int64_t WriteLeadMs();
    // The output has consumed sound since the last Start: a server that has not yet is still
    // starting, not stalled.
    bool ConsumedSinceStart() const;
    // Where the end of the sound written lies on the PlayedBytes scale.
    uint64_t WrittenBytes() const { return m_written; }
    // At the end of the sound: waits until what was written has been heard, unless the output is
    // stopped first or hears nothing more for kDrainWaitMs. An output with latency (a sound
    // server) would otherwise lose the last blocks to the Stop that follows.
    void Drain();
    // True while more than one notification period (20 ms) of the sound written is still to be
    // played ahead of the write position, or some of it still waits to go into the ring (it is
    // fed first). A feeding thread waits for notifications while this holds: it then keeps real
    // time whatever the frames' length, never runs ahead of the play cursor round the ring, and
    // a notification it missed costs no time. False for a stopped output.
    bool AheadOfPlay();

    bool IsPlaying() const { return m_playing.load(); }
    uint32_t WriteCursor() const { return m_writeCursor; }

    // The buffer volume for a 0..100 level: 100 or more gives 0, below 1 gives -10000, else
    // -trunc((10000 - 100 level)^0.85) in single precision.
    static LONG VolumeForLevel(int32_t level);

private:
    // The most written ahead of a primed Start (Primed): the ring and another ring's worth; a
    // single block longer than that is still taken whole.
    static constexpr uint32_t kPrimeMost = 2 * kBufferBytes;
    // Where the sound in the ring ends on the PlayedBytes scale (m_written less what waits).
    uint64_t RingEnd() const { return m_written - m_pending.size(); }
    // Moves the primed sound `by` bytes on in the ring, silence before it.
    void MovePrimed(uint32_t by);
    // Copies `bytes` bytes into the ring at `offset`; false when the buffer refused the lock.
    bool Put(uint32_t offset, const void* pcm, uint32_t bytes);

    WAVEFORMATEX m_format{};
    DSBPOSITIONNOTIFY m_points[4]{};
    std::unique_ptr<plat::SoundBuffer> m_buffer;
    HANDLE m_notifyEvent = nullptr;
    std::atomic<bool> m_playing{false};
    int32_t m_savedVolume = 0;
    uint32_t m_writeCursor = 0;
    // Bytes written and the play total they are measured against, to tell a writer that fell
    // behind the play cursor from one that is ahead of it across the end of the ring.
    uint64_t m_written = 0;
    // PlayedBytes at the last Start.
    uint64_t m_startPlayed = 0;
    // Prime: writes go from the start of the ring until Start; what they wrote, the last
    // block's size, the write lead they should fill and the sound itself.
    bool m_priming = false;
    uint32_t m_primed = 0;
    uint32_t m_lastBlock = 0;
    uint32_t m_primeLead = 0;
    std::vector<BYTE> m_primedSound;
    // The sound written that the ring had no room for yet (the end of m_written), in order.
    std::vector<BYTE> m_pending;
};

// Called with each decoded frame before it is played (optional).
using AudioDataCallback = void (*)(const BYTE* pcm, uint32_t bytes, void* user);

// What became of a voice frame given to PlayAudioUnit.
enum class VoicePlay {
    kRefused, // not decoded: nothing of it is played
    kLate,    // decoded, but its sound would come too late for its moment: dropped
    kPlayed,  // its sound was written (and given to the callback)
};

// Decodes one audio frame unit with the voice decoder and writes its sound to `out`; without an
// output the sound goes to the callback alone (voice the output does not play, such as while it
// is stalled: the decoder's state still follows the voice). A frame that does not fit the
// decoding buffer, whose header the decoder refuses, or whose codewords run past its payload is
// refused. With a time line the frame's sound is played only as far as it keeps to the
// recording's time (VoiceTimeLine): a late frame is decoded, but reaches neither the output nor
// the callback.
VoicePlay PlayAudioUnit(void* voiceState, CxMemUnit* unit, CAudioOutput* out,
                        AudioDataCallback callback = nullptr, void* user = nullptr,
                        VoiceTimeLine* timeLine = nullptr);
