// A DirectSound-shaped looping sound buffer and the sinks that play it.
//
// The buffer is a ring of PCM bytes with a play cursor and notification positions. A sink takes
// sound out of the ring at its own pace (Render), which moves the play cursor and signals the
// notification events the cursor reaches. What a sink has taken is cleared in the ring, so a
// writer that falls behind is heard as silence, never as the old sound again.
//
// Sinks: NullSoundSink takes sound at the rate of the platform clock (platform/clock.h) and
// plays nothing; ManualSoundSink takes sound only when a test pulls it; PulseSoundSink
// (pulse_sound_sink.h) plays it through the desktop's sound server.
//
// A sink that holds sound before it is heard (a sound server) takes it from the ring ahead of
// the play cursor (Take) and moves the play cursor only as the sound is heard (Advance); the
// bytes in between are held by the sink, and the write cursor sits after them.
#pragma once

#include <platform/handle.h>
#include <platform/types.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

// Results (HRESULT values of the sound interface).
#define DS_OK 0
#define DSERR_INVALIDPARAM static_cast<HRESULT>(0x80070057u)
#define DSERR_INVALIDCALL static_cast<HRESULT>(0x88780032u)
#define DSERR_BUFFERLOST static_cast<HRESULT>(0x88780096u)
#define DSERR_NODRIVER static_cast<HRESULT>(0x88780078u)

#define DSBPLAY_LOOPING 0x00000001u
#define DSBSTATUS_PLAYING 0x00000001u
#define DSBSTATUS_LOOPING 0x00000004u
#define DSBLOCK_FROMWRITECURSOR 0x00000001u
#define DSBLOCK_ENTIREBUFFER 0x00000002u
#define DSBVOLUME_MIN (-10000)
#define DSBVOLUME_MAX 0
#define DSBPN_OFFSETSTOP 0xFFFFFFFFu

#define WAVE_FORMAT_PCM 1

struct WAVEFORMATEX {
    WORD wFormatTag;
    WORD nChannels;
    DWORD nSamplesPerSec;
    DWORD nAvgBytesPerSec;
    WORD nBlockAlign;
    WORD wBitsPerSample;
    WORD cbSize;
};

struct DSBPOSITIONNOTIFY {
    DWORD dwOffset;
    HANDLE hEventNotify;
};

namespace plat {

class SoundBuffer;

// Takes sound out of the buffers attached to it.
class SoundSink {
public:
    virtual ~SoundSink() = default;
    virtual void Attach(SoundBuffer* buffer);
    virtual void Detach(SoundBuffer* buffer);
    // The buffer was played, stopped or given another volume. Called with no lock held.
    virtual void Changed(SoundBuffer*) {}
    // The stopped buffer starts afresh (SoundBuffer::Clear): what the sink holds of it is never
    // heard; the play cursor passes over it. Called with no lock held.
    virtual void Drop(SoundBuffer* buffer);

protected:
    // Renders `bytes` bytes from every attached buffer; the result of the first buffer goes to
    // `out` when it is not null. Called with no lock of the caller held.
    void RenderAll(DWORD bytes, std::vector<uint8_t>* out);
    // Whether an attached buffer plays.
    bool AnyPlaying();
    // Bytes the playing attached buffers have left to play until the nearest of their
    // notification positions; SoundBuffer::kNoNotification when none plays or has any.
    DWORD BytesToNotification();

private:
    std::mutex m_lock;
    std::vector<SoundBuffer*> m_buffers;
};

// Plays nothing, at the pace of the platform clock. Under a ManualClock it takes sound exactly
// when the clock is advanced; under the steady clock a thread of its own keeps time while a buffer
// plays: it wakes when the next notification position is due (every 10 ms for buffers without
// any). While none plays the thread sleeps until a buffer changes, and the time it slept takes
// nothing.
class NullSoundSink final : public SoundSink {
public:
    // bytesPerSecond: the rate at which sound is taken (16000 for 8 kHz 16-bit mono).
    explicit NullSoundSink(DWORD bytesPerSecond = 16000);
    ~NullSoundSink() override;
    // A buffer attached may already play: it counts as a change.
    void Attach(SoundBuffer* buffer) override;
    void Changed(SoundBuffer* buffer) override;
    // Takes what the clock says is due now. Called by the sink's thread and clock listener.
    void Catch();
    // Times the sink's thread came out of a wait since it started.
    uint64_t WakeCount() const;

private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};

// Takes sound only when Pull is called.
class ManualSoundSink final : public SoundSink {
public:
    // Takes `bytes` bytes from the attached buffers; returns what the first buffer gave.
    std::vector<uint8_t> Pull(DWORD bytes);
};

// The sink new sound buffers play to: the calling thread's ThreadSoundSinkScope's, else the one
// installed with SetDefaultSoundSink, else the one ChooseSoundSink (sound_output.h) picked on
// the first call, kept for the whole process.
std::shared_ptr<SoundSink> DefaultSoundSink();
// Installs a sink for the whole process (tests); nullptr restores the default.
void SetDefaultSoundSink(std::shared_ptr<SoundSink> sink);

// While it lives, sound buffers made on the constructing thread play to `sink` instead of the
// default (for sound nobody hears: it keeps its pace without reaching the sound server). Scopes
// nest; each ends on the thread that made it.
class ThreadSoundSinkScope {
public:
    explicit ThreadSoundSinkScope(std::shared_ptr<SoundSink> sink);
    ~ThreadSoundSinkScope();
    ThreadSoundSinkScope(const ThreadSoundSinkScope&) = delete;
    ThreadSoundSinkScope& operator=(const ThreadSoundSinkScope&) = delete;

private:
    std::shared_ptr<SoundSink> m_previous;
};

// A looping secondary buffer of 16-bit PCM.
class SoundBuffer {
public:
    // `sink` may be null: the buffer then never plays.
    SoundBuffer(const WAVEFORMATEX& format, DWORD bytes, std::shared_ptr<SoundSink> sink);
    ~SoundBuffer();
    SoundBuffer(const SoundBuffer&) = delete;
    SoundBuffer& operator=(const SoundBuffer&) = delete;

    HRESULT Play(DWORD reserved, DWORD priority, DWORD flags);
    HRESULT Stop();
    HRESULT GetStatus(LPDWORD status);
    HRESULT SetCurrentPosition(DWORD position);
    HRESULT GetCurrentPosition(LPDWORD play, LPDWORD write);
    // Hands out the ring bytes [offset, offset + bytes) in up to two parts (the second when the
    // span wraps to the start). What is written there takes effect at Unlock.
    HRESULT Lock(DWORD offset, DWORD bytes, LPVOID* part1, LPDWORD bytes1, LPVOID* part2,
                 LPDWORD bytes2, DWORD flags);
    HRESULT Unlock(LPVOID part1, DWORD bytes1, LPVOID part2, DWORD bytes2);
    // Hundredths of a decibel, DSBVOLUME_MIN (silent) to DSBVOLUME_MAX (full).
    HRESULT SetVolume(LONG volume);
    HRESULT GetVolume(LPLONG volume);
    HRESULT SetNotificationPositions(DWORD count, const DSBPOSITIONNOTIFY* positions);
    HRESULT Restore();
    // A stopped buffer starts afresh, as a new one: what its sink holds is dropped unheard, the
    // ring is silent and the play cursor at 0. A writer so puts its first sound where the play
    // cursor starts, before Play, and it is heard at once. DSERR_INVALIDCALL while it plays.
    HRESULT Clear();
    const WAVEFORMATEX& Format() const { return m_format; }
    DWORD Size() const { return DWORD(m_ring.size()); }

    // Bytes the sink has taken while the buffer played, since it was made (never wraps).
    uint64_t PlayedBytes() const;
    // Of PlayedBytes, what has been heard: a sink that moves the play cursor before the sound is
    // heard (a sound server that queues more than the ring holds) says how far it is ahead. It
    // never goes back: sound once heard stays heard, whatever a sink says later (a stream that
    // starts again counts what its server holds of it afresh).
    uint64_t HeardBytes() const;
    // For sinks: the play cursor is `bytes` ahead of what is heard.
    void SetUnheard(DWORD bytes);

    // How far the write cursor runs ahead of the play cursor (bytes the sink may hold); the
    // write cursor is never behind what a holding sink has taken.
    void SetWriteLead(DWORD bytes);

    // Times the sink had to take sound the writer had not written yet (it played silence).
    uint64_t Underruns() const;

    // For sinks: takes `bytes` bytes from the play cursor on, scaled by the volume, into `out`
    // (resized to `bytes`); moves the play cursor and signals the positions it reaches. A
    // stopped buffer gives silence and does not move. Bytes a holding sink took and still held
    // (it went away) are passed over as silence.
    void Render(DWORD bytes, std::vector<uint8_t>& out);
    // Bytes Render has to take before the play cursor reaches the next notification position
    // (a whole ring for the position it is on); kNoNotification while the buffer is stopped or
    // has no positions.
    static constexpr DWORD kNoNotification = 0xFFFFFFFFu;
    DWORD BytesToNotification() const;

    // For sinks that hold sound: takes `bytes` bytes from the end of what the sink holds into
    // `out` (resized to `bytes`), unscaled (the sink applies the volume), and adds them to what it
    // holds; the play cursor stays. False, with nothing taken, when the buffer is stopped.
    bool Take(DWORD bytes, std::vector<uint8_t>& out);
    // Moves the play cursor over `bytes` bytes of what the sink holds (no further) and signals
    // the positions it reaches while the buffer plays (a stopped buffer signals none). Returns
    // the bytes moved.
    DWORD Advance(DWORD bytes);
    // Advance and SetUnheard in one step: a reader (a writer woken at a position the cursor
    // reached) never sees the cursor moved without what is heard of it.
    DWORD Advance(DWORD bytes, DWORD unheard);
    // Bytes taken by Take and not yet moved over by Advance.
    DWORD Held() const;
    // Bytes the writer has written past what the sink has taken (0 when it is late).
    DWORD Written() const;
    // Counts an underrun the sink saw itself: its output ran dry where the sink had taken all
    // but the last `takenSince` bytes of what it has taken now (its word may come late). One
    // silence is one underrun: a spot in the silence of a late writer (or where it ended, the
    // writer's next block come too late) is that silence, whichever the sink learnt of first,
    // also when the sink has counted a later silence meanwhile.
    void CountUnderrun(uint64_t takenSince);

    // Tests: `hook` runs whenever the play cursor moved, on the thread that moved it, right
    // after the positions it reached were signalled and outside the buffer's lock (where a
    // writer woken at a position reads the cursors). Empty: none.
    void SetCursorHookForTesting(std::function<void()> hook);

private:
    void CopyIn(DWORD offset, const uint8_t* data, DWORD bytes);
    // Copies `bytes` bytes of the ring from `offset` into `out`, clears them, and counts an
    // underrun when they run past what the writer wrote. Lock held.
    void Consume(DWORD offset, DWORD bytes, uint8_t* out);
    // The sink's reading from `from` to `to` was silence: an underrun, unless it continues the
    // last one. Lock held.
    void Silent(uint64_t from, uint64_t to);
    // Moves the play cursor by `bytes` and collects the positions it reaches. Lock held.
    void MovePlay(DWORD bytes, std::vector<HANDLE>& reached);
    // What is heard now, kept when it is more than before. Lock held.
    void Hear();
    // Advance, setting what is unheard too when `unheard` is not null.
    DWORD MoveOver(DWORD bytes, const DWORD* unheard);
    // Signals the positions the cursor reached and runs the test's hook. m_signalling held.
    void Signal(const std::vector<HANDLE>& reached, const std::function<void()>& hook);

    const WAVEFORMATEX m_format;
    std::shared_ptr<SoundSink> m_sink;
    mutable std::mutex m_lock;
    // Held by Render and Advance while they move the cursor and signal the positions it reached,
    // outside m_lock (a woken waiter may take it at once); Stop waits for it.
    std::mutex m_signalling;
    std::vector<uint8_t> m_ring;
    DWORD m_play = 0;
    uint64_t m_played = 0;
    DWORD m_writeLead = 0;
    DWORD m_held = 0;
    DWORD m_unheard = 0;
    uint64_t m_heard = 0; // the most that was heard so far
    // Where the writer's last block ended, where what it wrote up to there began and where the
    // stretch it skipped before that began, counted in bytes the sink has read since the buffer
    // was made: reading past the end means the writer is late.
    uint64_t m_writtenEnd = 0;
    uint64_t m_writtenFrom = 0;
    uint64_t m_skippedFrom = 0;
    uint64_t m_readTotal = 0;
    // The last silences counted as underruns, in the same count, the latest last: late reads
    // that touch the latest continue it, and a spot where the output ran dry inside any of them
    // is that silence (the word of it may come after the sink counted later ones).
    struct Silence {
        uint64_t from, to;
    };
    static constexpr size_t kSilencesKept = 8;
    std::vector<Silence> m_silences;
    uint64_t m_underruns = 0;
    bool m_playing = false;
    LONG m_volume = DSBVOLUME_MAX;
    std::vector<DSBPOSITIONNOTIFY> m_notify;
    std::function<void()> m_cursorHook;
    // Lock/Unlock stage the bytes so that the sink never reads a half-written block.
    std::vector<uint8_t> m_stage;
    DWORD m_stageOffset = 0;
    bool m_locked = false;
};

} // namespace plat
