/*
 * Keeps a looping ring of sound between a writer, who locks, fills and unlocks blocks, and a sink,
 * which takes the bytes out and moves the play cursor. A sink does both at once through Render, or
 * takes sound ahead with Take and passes it later with Advance; the bytes in between are held.
 * Positions exist as ring offsets and as running byte counts, and the counts tell late and skipped
 * writes from played ones. m_lock guards the state; m_signalling is taken before it, and events
 * are set after m_lock is released.
 */
#include <platform/media/sound.h>
#include <platform/media/sound_output.h>
#include <platform/sync.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>

namespace plat {

SoundBuffer::SoundBuffer(const WAVEFORMATEX& format, DWORD bytes, std::shared_ptr<SoundSink> sink)
    : m_format(format), m_sink(std::move(sink)), m_ring(bytes, 0) {
    // Attaching waits for the constructor's body because a sink may call back at once:
    // PulseSoundSink::Attach reads the size and sets the write lead, so the ring must exist by
    // then.
    if (m_sink)
        m_sink->Attach(this);
}

SoundBuffer::~SoundBuffer() {
    // The sink has to let go before the members are destroyed. SoundSink::Detach takes the lock
    // that RenderAll holds, so it also waits for a render under way.
    if (m_sink)
        m_sink->Detach(this);
}

HRESULT SoundBuffer::Play(DWORD, DWORD, DWORD flags) {
    if (!(flags & DSBPLAY_LOOPING))
        return DSERR_INVALIDPARAM; // only looping buffers are played here
    {
        std::lock_guard<std::mutex> lock(m_lock);
        m_playing = true;
    }
    // Called without m_lock: PulseSoundSink::Changed takes the loop's lock, and the loop's thread
    // takes m_lock while it holds that one. Holding m_lock here could deadlock the two.
    if (m_sink)
        m_sink->Changed(this);
    return DS_OK;
}

HRESULT SoundBuffer::Stop() {
    {
        std::lock_guard<std::mutex> lock(m_lock);
        // This must come before the wait below: a cursor move that begins later finds the buffer
        // stopped and signals no position.
        m_playing = false;
    }
    // A position the cursor reached while the buffer played may still be being signalled by the
    // sink's thread: once Stop returns, none is, and the caller may close its events.
    { std::lock_guard<std::mutex> signalling(m_signalling); }
    if (m_sink)
        m_sink->Changed(this);
    return DS_OK;
}

HRESULT SoundBuffer::GetStatus(LPDWORD status) {
    if (!status)
        return DSERR_INVALIDPARAM;
    std::lock_guard<std::mutex> lock(m_lock);
    *status = m_playing ? (DSBSTATUS_PLAYING | DSBSTATUS_LOOPING) : 0;
    return DS_OK;
}

HRESULT SoundBuffer::SetCurrentPosition(DWORD position) {
    std::lock_guard<std::mutex> lock(m_lock);
    if (position >= m_ring.size())
        return DSERR_INVALIDPARAM;
    m_play = position;
    return DS_OK;
}

HRESULT SoundBuffer::GetCurrentPosition(LPDWORD play, LPDWORD write) {
    std::lock_guard<std::mutex> lock(m_lock);
    if (m_ring.empty())
        return DSERR_INVALIDCALL;
    if (play)
        *play = m_play;
    // The write cursor is past both what the sink holds and the lead. With a ring of 1000, play at
    // 900, 100 held and a lead of 300, it is (900 + 300) % 1000 = 200.
    if (write)
        *write = DWORD((uint64_t(m_play) + std::max(m_held, m_writeLead)) % m_ring.size());
    return DS_OK;
}

HRESULT SoundBuffer::Lock(DWORD offset, DWORD bytes, LPVOID* part1, LPDWORD bytes1, LPVOID* part2,
                          LPDWORD bytes2, DWORD flags) {
    if (!part1 || !bytes1)
        return DSERR_INVALIDPARAM;
    std::lock_guard<std::mutex> lock(m_lock);
    const DWORD size = DWORD(m_ring.size());
    if (m_locked || size == 0)
        return DSERR_INVALIDCALL;
    if (flags & DSBLOCK_FROMWRITECURSOR)
        offset = DWORD((uint64_t(m_play) + std::max(m_held, m_writeLead)) % size);
    if (flags & DSBLOCK_ENTIREBUFFER)
        bytes = size;
    if (offset >= size || bytes == 0 || bytes > size)
        return DSERR_INVALIDPARAM;
    // A block that runs over the ring's end is given in two parts: 300 bytes at offset 900 of a
    // ring of 1000 make a first part of 100 and a second of 200.
    const DWORD first = std::min(bytes, size - offset);
    const DWORD second = bytes - first;
    if (second && (!part2 || !bytes2))
        return DSERR_INVALIDPARAM;
    // The writer fills a zeroed copy, not the ring, so the sink can go on reading meanwhile. Bytes
    // the writer leaves alone reach the ring as zeros if they are unlocked.
    m_stage.assign(bytes, 0);
    m_stageOffset = offset;
    m_locked = true;
    *part1 = m_stage.data();
    *bytes1 = first;
    if (part2)
        *part2 = second ? m_stage.data() + first : nullptr;
    if (bytes2)
        *bytes2 = second;
    return DS_OK;
}

HRESULT SoundBuffer::Unlock(LPVOID part1, DWORD bytes1, LPVOID part2, DWORD bytes2) {
    std::lock_guard<std::mutex> lock(m_lock);
    // Fewer bytes than were locked may be given back, but a second part must start right after
    // bytes1, so the first can be shortened only when bytes2 is 0. A refused call leaves the
    // buffer locked.
    if (!m_locked || part1 != m_stage.data() || size_t(bytes1) + bytes2 > m_stage.size() ||
        (bytes2 && part2 != m_stage.data() + bytes1))
        return DSERR_INVALIDPARAM;
    m_locked = false;
    CopyIn(m_stageOffset, m_stage.data(), bytes1 + bytes2);
    return DS_OK;
}

void SoundBuffer::CopyIn(DWORD offset, const uint8_t* data, DWORD bytes) {
    const DWORD size = DWORD(m_ring.size());
    // The block's end in bytes since the buffer was made, counted from where the sink reads.
    const DWORD reading = DWORD((uint64_t(m_play) + m_held) % size);
    // The distance from the reading point turns a ring offset into a running count. With a ring of
    // 1000, m_played 5100, play at 100 and 200 held, reading is 300; 100 bytes at offset 500 lie
    // 200 ahead and end at 5100 + 200 + 200 + 100 = 5600.
    const uint64_t end = m_played + m_held + (offset + size - reading) % size + bytes;
    // A block past the end of the last one leaves a stretch the writer skipped: silence.
    if (end - bytes > m_writtenEnd) {
        m_skippedFrom = m_writtenEnd;
        m_writtenFrom = end - bytes;
    } else {
        // A block written back into the skipped stretch moves the stretch's end down to where that
        // block starts.
        m_writtenFrom = std::min(m_writtenFrom, end - bytes);
    }
    m_writtenEnd = std::max(m_writtenEnd, end);
    const DWORD first = std::min(bytes, size - offset);
    std::memcpy(m_ring.data() + offset, data, first);
    std::memcpy(m_ring.data(), data + first, bytes - first);
}

HRESULT SoundBuffer::SetVolume(LONG volume) {
    if (volume < DSBVOLUME_MIN || volume > DSBVOLUME_MAX)
        return DSERR_INVALIDPARAM;
    {
        std::lock_guard<std::mutex> lock(m_lock);
        m_volume = volume;
    }
    if (m_sink)
        m_sink->Changed(this);
    return DS_OK;
}

HRESULT SoundBuffer::GetVolume(LPLONG volume) {
    if (!volume)
        return DSERR_INVALIDPARAM;
    std::lock_guard<std::mutex> lock(m_lock);
    *volume = m_volume;
    return DS_OK;
}

HRESULT SoundBuffer::SetNotificationPositions(DWORD count, const DSBPOSITIONNOTIFY* positions) {
    if (count && !positions)
        return DSERR_INVALIDPARAM;
    std::lock_guard<std::mutex> lock(m_lock);
    if (m_playing)
        return DSERR_INVALIDCALL;
    // The whole list is checked before the old one is replaced, so a bad offset leaves the earlier
    // positions in force.
    for (DWORD i = 0; i < count; ++i)
        if (positions[i].dwOffset != DSBPN_OFFSETSTOP && positions[i].dwOffset >= m_ring.size())
            return DSERR_INVALIDPARAM;
    m_notify.assign(positions, positions + count);
    return DS_OK;
}

HRESULT SoundBuffer::Restore() {
    return DS_OK;
}

HRESULT SoundBuffer::Clear() {
    {
        std::lock_guard<std::mutex> lock(m_lock);
        if (m_playing || m_locked)
            return DSERR_INVALIDCALL;
    }
    // m_lock is free here because dropping what is held goes through Held and Advance, which take
    // it themselves.
    if (m_sink)
        m_sink->Drop(this);
    else
        Advance(Held());
    std::lock_guard<std::mutex> lock(m_lock);
    std::fill(m_ring.begin(), m_ring.end(), uint8_t(0));
    m_play = 0;
    // The marks move to the sink's reading point, so Written() becomes 0 and no skipped stretch
    // remains. The running counts are not reset.
    m_writtenEnd = m_writtenFrom = m_skippedFrom = m_played + m_held;
    m_silences.clear();
    return DS_OK;
}

uint64_t SoundBuffer::PlayedBytes() const {
    std::lock_guard<std::mutex> lock(m_lock);
    return m_played;
}

uint64_t SoundBuffer::HeardBytes() const {
    std::lock_guard<std::mutex> lock(m_lock);
    return m_heard;
}

void SoundBuffer::SetUnheard(DWORD bytes) {
    std::lock_guard<std::mutex> lock(m_lock);
    m_unheard = bytes;
    Hear();
}

// What was heard never goes back. With 1000 played, 300 unheard gives 700; a later report of 500
// unheard leaves it at 700. The inner minimum keeps the subtraction from wrapping below zero.
// Needs m_lock held.
void SoundBuffer::Hear() {
    m_heard = std::max(m_heard, m_played - std::min<uint64_t>(m_unheard, m_played));
}

void SoundBuffer::SetWriteLead(DWORD bytes) {
    std::lock_guard<std::mutex> lock(m_lock);
    // A lead of a whole ring wraps to 0.
    m_writeLead = m_ring.empty() ? 0 : bytes % DWORD(m_ring.size());
}

// Copies from the sink's reading point and books the silences met there. Needs m_lock held and a
// ring that is not empty, and must run before m_held and m_played change, since the counts start
// from them.
void SoundBuffer::Consume(DWORD offset, DWORD bytes, uint8_t* out) {
    const DWORD size = DWORD(m_ring.size());
    const uint64_t from = m_played + m_held;
    const uint64_t end = from + bytes;
    // The stretch the writer skipped (it came late and wrote further on) continues a silence it
    // touches; what lies past the writer's last block (it is late) is an underrun, unless it
    // continues the last one.
    const uint64_t skipped = std::max(from, m_skippedFrom);
    const uint64_t skippedEnd = std::min(end, m_writtenFrom);
    // With a last silence of 900 to 1000 and a writer who resumed at 1200, taking 1000 to 1100
    // extends that silence to 1100. A skipped stretch that touches no silence is not counted.
    if (!m_silences.empty() && skipped < skippedEnd && skipped <= m_silences.back().to)
        m_silences.back().to = std::max(m_silences.back().to, skippedEnd);
    // Before anything was written there is no sound to run out of, so a mark of 0 counts no
    // underrun.
    if (end > m_writtenEnd && m_writtenEnd > 0)
        Silent(std::max(from, m_writtenEnd), end);
    for (DWORD done = 0; done < bytes;) {
        const DWORD n = std::min(bytes - done, size - offset);
        std::memcpy(out + done, m_ring.data() + offset, n);
        // What was played is gone: an underrun plays silence, not the old sound.
        std::memset(m_ring.data() + offset, 0, n);
        offset = (offset + n) % size;
        done += n;
    }
}

// Gathers the events instead of setting them, since m_lock is held here; the caller signals them
// after releasing it.
void SoundBuffer::MovePlay(DWORD bytes, std::vector<HANDLE>& reached) {
    const DWORD size = DWORD(m_ring.size());
    const DWORD start = m_play;
    m_play = DWORD((uint64_t(m_play) + bytes) % size);
    m_played += bytes;
    Hear();
    // A position is reached when the cursor arrives on it; one the cursor starts on is
    // reached again only after a whole turn.
    for (const auto& n : m_notify) {
        if (n.dwOffset == DSBPN_OFFSETSTOP)
            continue;
        // In a ring of 1000 with the cursor at 900, a position at 100 is 200 away: a move of 200
        // reaches it, one of 199 does not.
        DWORD distance = (n.dwOffset + size - start) % size;
        if (distance == 0)
            distance = size;
        if (distance <= bytes)
            reached.push_back(n.hEventNotify);
    }
}

DWORD SoundBuffer::BytesToNotification() const {
    std::lock_guard<std::mutex> lock(m_lock);
    const DWORD size = DWORD(m_ring.size());
    DWORD nearest = kNoNotification;
    if (!m_playing || size == 0)
        return nearest;
    for (const auto& n : m_notify) {
        if (n.dwOffset == DSBPN_OFFSETSTOP)
            continue;
        // A position under the cursor counts as a whole turn away, in step with MovePlay.
        const DWORD distance = (n.dwOffset + size - m_play) % size;
        nearest = std::min(nearest, distance == 0 ? size : distance);
    }
    return nearest;
}

void SoundBuffer::Render(DWORD bytes, std::vector<uint8_t>& out) {
    // Zeros come first because a stopped buffer returns early, and the sink still gets the length
    // it asked for.
    out.assign(bytes, 0);
    std::vector<HANDLE> reached;
    std::function<void()> hook;
    // Kept until the events are set, which is what lets Stop wait for them.
    std::lock_guard<std::mutex> signalling(m_signalling);
    {
        std::lock_guard<std::mutex> lock(m_lock);
        const DWORD size = DWORD(m_ring.size());
        if (!m_playing || size == 0)
            return;
        // Volume in hundredths of a decibel to a linear gain in 1/65536 steps.
        const int64_t gain =
            m_volume <= DSBVOLUME_MIN
                ? 0
                : int64_t(std::lround(65536.0 * std::pow(10.0, double(m_volume) / 2000.0)));
        // What another sink took and held (a sound server that went away) is passed over as
        // silence: it was taken out of the ring already.
        const DWORD over = std::min(bytes, m_held);
        // With 300 bytes held and 500 wanted, the first 300 stay zero and 200 come from the ring.
        if (bytes > over)
            Consume(DWORD((uint64_t(m_play) + m_held) % size), bytes - over, out.data() + over);
        m_held -= over;
        MovePlay(bytes, reached);
        hook = m_cursorHook;
        // A volume of -600 gives a gain of 32846, which turns a sample of 1000 into 501. Full
        // volume is exactly 65536 and needs no pass over the samples.
        if (m_format.wBitsPerSample == 16 && gain != 65536) {
            for (size_t i = 0; i + 1 < out.size(); i += 2) {
                const int16_t s = int16_t(out[i] | (out[i + 1] << 8));
                const int16_t v = int16_t(std::clamp<int64_t>((s * gain) >> 16, -32768, 32767));
                out[i] = uint8_t(v);
                out[i + 1] = uint8_t(uint16_t(v) >> 8);
            }
        }
    }
    Signal(reached, hook);
}

// Copies sound ahead without moving the play cursor; the bytes count as held until Advance passes
// them. The volume is not applied to them. When the buffer is stopped, nothing is taken and `out`
// is emptied.
bool SoundBuffer::Take(DWORD bytes, std::vector<uint8_t>& out) {
    std::lock_guard<std::mutex> lock(m_lock);
    const DWORD size = DWORD(m_ring.size());
    if (!m_playing || size == 0) {
        out.clear();
        return false;
    }
    out.resize(bytes);
    Consume(DWORD((uint64_t(m_play) + m_held) % size), bytes, out.data());
    m_held += bytes;
    return true;
}

DWORD SoundBuffer::Advance(DWORD bytes) {
    return MoveOver(bytes, nullptr);
}

DWORD SoundBuffer::Advance(DWORD bytes, DWORD unheard) {
    return MoveOver(bytes, &unheard);
}

DWORD SoundBuffer::MoveOver(DWORD bytes, const DWORD* unheard) {
    std::vector<HANDLE> reached;
    std::function<void()> hook;
    std::lock_guard<std::mutex> signalling(m_signalling);
    {
        std::lock_guard<std::mutex> lock(m_lock);
        // The cursor cannot pass more than the sink took, so the result may be less than was
        // asked.
        bytes = std::min(bytes, m_held);
        if (unheard)
            m_unheard = *unheard;
        if (bytes == 0 || m_ring.empty()) {
            // Even without a move, a smaller unheard count can raise what was heard.
            Hear();
            return 0;
        }
        m_held -= bytes;
        MovePlay(bytes, reached);
        // A sink may still move a stopped buffer's cursor over what it held (what a sound server
        // read before it stopped); the positions are not signalled: its events may be closed.
        if (!m_playing)
            reached.clear();
        hook = m_cursorHook;
    }
    Signal(reached, hook);
    return bytes;
}

// Called with m_signalling held but not m_lock, since a woken writer may call into the buffer at
// once.
void SoundBuffer::Signal(const std::vector<HANDLE>& reached, const std::function<void()>& hook) {
    for (HANDLE h : reached)
        SetEvent(h);
    if (hook)
        hook();
}

// The hook runs under m_signalling, so it must not call Stop, Clear, Render or Advance on the same
// buffer: they take that mutex too.
void SoundBuffer::SetCursorHookForTesting(std::function<void()> hook) {
    std::lock_guard<std::mutex> lock(m_lock);
    m_cursorHook = std::move(hook);
}

DWORD SoundBuffer::Held() const {
    std::lock_guard<std::mutex> lock(m_lock);
    return m_held;
}

DWORD SoundBuffer::Written() const {
    std::lock_guard<std::mutex> lock(m_lock);
    const uint64_t reading = m_played + m_held;
    // Zero means that the writer is late. Only the end of the last block counts, so a skipped
    // stretch before it is included.
    return DWORD(
        std::min<uint64_t>(m_writtenEnd > reading ? m_writtenEnd - reading : 0, m_ring.size()));
}

uint64_t SoundBuffer::Underruns() const {
    std::lock_guard<std::mutex> lock(m_lock);
    return m_underruns;
}

void SoundBuffer::CountUnderrun(uint64_t takenSince) {
    std::lock_guard<std::mutex> lock(m_lock);
    const uint64_t taken = m_played + m_held;
    // With 6000 bytes taken in all and 400 since the server ran dry, the spot is 5600.
    const uint64_t at = taken - std::min(takenSince, taken);
    // A spot inside a silence counted already (or at its end, where the sound came too late) is
    // that silence, though the sink may have counted later ones before the word came; one before
    // the last silence and inside none had sound after it: another silence, already over.
    for (const Silence& s : m_silences)
        if (at >= s.from && at <= s.to)
            return;
    if (!m_silences.empty() && at < m_silences.back().from) {
        // Counted but not listed: the list stays in order, and its last entry has to remain the
        // latest silence.
        ++m_underruns;
        return;
    }
    // The length is not known yet, so the silence starts empty; Consume extends it if the bytes
    // taken next continue it.
    Silent(at, at);
}

// Joins a silence that touches the last one: 1000 to 1200 after 900 to 1000 gives 900 to 1200 and
// still one underrun. Needs m_lock held.
void SoundBuffer::Silent(uint64_t from, uint64_t to) {
    if (!m_silences.empty() && from <= m_silences.back().to) {
        m_silences.back().to = std::max(m_silences.back().to, to);
        return;
    }
    ++m_underruns;
    // Forgetting the oldest silence limits the list; the underrun total keeps it.
    if (m_silences.size() == kSilencesKept)
        m_silences.erase(m_silences.begin());
    m_silences.push_back({from, to});
}

// ---- Sinks ---------------------------------------------------------------------------------

void SoundSink::Attach(SoundBuffer* buffer) {
    std::lock_guard<std::mutex> lock(m_lock);
    m_buffers.push_back(buffer);
}

void SoundSink::Detach(SoundBuffer* buffer) {
    std::lock_guard<std::mutex> lock(m_lock);
    std::erase(m_buffers, buffer);
}

void SoundSink::Drop(SoundBuffer* buffer) {
    buffer->Advance(buffer->Held());
}

void SoundSink::RenderAll(DWORD bytes, std::vector<uint8_t>* out) {
    // The order is the sink's lock, then each buffer's, and buffers signal their events while the
    // sink's lock is held.
    std::lock_guard<std::mutex> lock(m_lock);
    std::vector<uint8_t> scratch;
    bool first = true;
    for (SoundBuffer* b : m_buffers) {
        // Buffers are not mixed: the first one attached fills `out`, and the others render into
        // scratch so that their cursors still move.
        b->Render(bytes, (first && out) ? *out : scratch);
        first = false;
    }
    if (first && out)
        out->assign(bytes, 0);
}

bool SoundSink::AnyPlaying() {
    std::lock_guard<std::mutex> lock(m_lock);
    for (SoundBuffer* b : m_buffers) {
        DWORD status = 0;
        b->GetStatus(&status);
        if (status & DSBSTATUS_PLAYING)
            return true;
    }
    return false;
}

DWORD SoundSink::BytesToNotification() {
    std::lock_guard<std::mutex> lock(m_lock);
    DWORD nearest = SoundBuffer::kNoNotification;
    for (SoundBuffer* b : m_buffers)
        nearest = std::min(nearest, b->BytesToNotification());
    return nearest;
}

std::vector<uint8_t> ManualSoundSink::Pull(DWORD bytes) {
    std::vector<uint8_t> out;
    RenderAll(bytes, &out);
    return out;
}

namespace {

std::mutex g_defaultLock;
std::shared_ptr<SoundSink> g_installed;
thread_local std::shared_ptr<SoundSink> t_scoped;

} // namespace

// Keeping the previous sink lets scopes nest. They must end on the thread that began them, in
// reverse order.
ThreadSoundSinkScope::ThreadSoundSinkScope(std::shared_ptr<SoundSink> sink)
    : m_previous(std::exchange(t_scoped, std::move(sink))) {}

ThreadSoundSinkScope::~ThreadSoundSinkScope() {
    t_scoped = std::move(m_previous);
}

std::shared_ptr<SoundSink> DefaultSoundSink() {
    // A thread's own scope wins over the installed sink and needs no lock, being local to the
    // thread.
    if (t_scoped)
        return t_scoped;
    std::lock_guard<std::mutex> lock(g_defaultLock);
    if (g_installed)
        return g_installed;
    // Chosen once, on the first call that finds neither a scope nor an installed sink, and kept
    // from then on.
    static std::shared_ptr<SoundSink> chosen = ChooseSoundSink(SoundOutputChoice());
    return chosen;
}

// Passing null brings back the chosen sink. Buffers made earlier keep the sink they were given.
void SetDefaultSoundSink(std::shared_ptr<SoundSink> sink) {
    std::lock_guard<std::mutex> lock(g_defaultLock);
    g_installed = std::move(sink);
}

} // namespace plat
