// The pace of a buffer on its stream: the server's requests and the tick feed the stream from the
// ring and move the buffer's play cursor with what the server has read.
#include "PulseBufferStream.h"
#include "PulseSoundSinkImpl.h"

#include <pulse/pulseaudio.h>

#include <algorithm>

namespace plat {

// What the server has read of the stream: what its requests and timing reports say.
uint64_t PulseSoundSink::Impl::ServerRead(const Stream& st) {
    uint64_t read = st.confirmed;
    const pa_timing_info* t = st.stream ? pa_stream_get_timing_info(st.stream) : nullptr;
    if (t && !t->read_index_corrupt && t->read_index > 0)
        read = std::max(read, uint64_t(t->read_index));
    return read;
}

// The server asks for sound as it reads: every request also moves the play cursor, and the
// tick waits while requests come.
void PulseSoundSink::Impl::OnWrite(pa_stream* s, size_t bytes, void* user) {
    auto* st = static_cast<Stream*>(user);
    Impl* self = st->owner;
    st->requested = pa_rtclock_now();
    self->Rearm(2 * self->options.cursorPeriodMs);
    // The server asks for what brings it back to its queue's length: what it has read by
    // now is everything asked for so far less that length.
    if (const pa_buffer_attr* attr = pa_stream_get_buffer_attr(s)) {
        const uint64_t asked = st->taken + bytes;
        if (asked > attr->tlength)
            st->confirmed = std::max(st->confirmed, std::min(st->taken, asked - attr->tlength));
    }
    self->Fill(*st, bytes);
}

void PulseSoundSink::Impl::OnTiming(pa_stream*, int, void* user) {
    auto* st = static_cast<Stream*>(user);
    if (st->timing)
        pa_operation_unref(st->timing);
    st->timing = nullptr;
    st->owner->Follow(*st);
}

// The server ran dry. Its word says where in the stream, and comes after whatever the sink gave
// it meanwhile (the writer's next block, say, after the silence of a late one it ran dry in):
// the buffer is told how much it has taken since.
void PulseSoundSink::Impl::OnUnderflow(pa_stream* s, void* user) {
    auto* st = static_cast<Stream*>(user);
    if (st->fallback) // the silence of a move back is no underrun
        return;
    const int64_t at = pa_stream_get_underflow_index(s);
    const uint64_t since = at >= 0 && uint64_t(at) < st->taken ? st->taken - uint64_t(at) : 0;
    // What it took as it started and has not given the server yet came after it too.
    st->buffer->CountUnderrun(since + (st->committed.size() - st->pad));
}

// Gives the server `bytes` bytes of the ring while the buffer plays. Lock held.
void PulseSoundSink::Impl::Fill(Stream& st, size_t bytes) {
    if (!st.ready || !st.playing) {
        Follow(st);
        return;
    }
    const size_t align = pa_frame_size(&st.spec);
    if (st.fallback) {
        // Moving back: the null sink keeps the pace while the server is given silence; once
        // the server reads, the buffer leaves its null sink and the server plays it.
        if (ServerRead(st) == 0) {
            bytes -= bytes % align;
            if (bytes == 0)
                return;
            st.scratch.assign(bytes, st.spec.format == PA_SAMPLE_U8 ? 0x80 : 0);
            if (pa_stream_write(st.stream, st.scratch.data(), bytes, nullptr, 0,
                                PA_SEEK_RELATIVE) == 0)
                st.taken += bytes;
            return;
        }
        LeaveFallback(st);
    }
    // The cursor first, then the sound: the sink never holds more than the write cursor's
    // lead past it, which the writer wrote a notification ago (woken at the position the
    // cursor passes now, it writes after that lead); the rest is given as the server reads.
    Follow(st);
    if (!st.committed.empty()) {
        const size_t n = st.committed.size();
        if (pa_stream_write(st.stream, st.committed.data(), n, nullptr, 0, PA_SEEK_RELATIVE) == 0)
            st.taken += n;
        else
            st.buffer->Advance(DWORD(n - st.pad)); // refused: it will not be heard
        // The silence ahead is the stream's, not the ring's: the cursor never passes it.
        st.advanced += st.passed + st.pad;
        st.ForgetLead();
    }
    const DWORD held = st.buffer->Held();
    bytes = std::min<size_t>(bytes, held < st.lead ? st.lead - held : 0);
    if (WaitsForWriter(st, ServerRead(st)))
        bytes = std::min<size_t>(bytes, st.buffer->Written());
    bytes -= bytes % align;
    if (bytes == 0 || !st.buffer->Take(DWORD(bytes), st.scratch))
        return;
    if (pa_stream_write(st.stream, st.scratch.data(), bytes, nullptr, 0, PA_SEEK_RELATIVE) == 0)
        st.taken += bytes;
    else
        st.buffer->Advance(DWORD(bytes)); // refused: it will not be heard
}

// Moves the play cursor with what the server has read, once it reads: so far past it that
// the sink, which takes at most the write cursor's lead past the cursor, keeps the server's
// queue full (queue - lead past what it read), and never behind what is heard (what it read
// less what its sink holds). A server that has not started reading (a sink waking up) moves
// nothing. The buffer is told how far the cursor is ahead of what is heard. Lock held.
void PulseSoundSink::Impl::Follow(Stream& st) {
    if (!st.ready || st.fallback)
        return;
    const uint64_t read = ServerRead(st);
    const uint64_t heard = std::min(read > st.sinkShare ? read - st.sinkShare : 0, st.taken);
    const uint64_t full = read > 0 && read + st.queue > st.lead ? read + st.queue - st.lead : 0;
    const uint64_t due = std::min(std::max(full, heard), st.taken);
    uint64_t played = due;
    if (WaitsForWriter(st, read)) {
        // The write cursor stays at the end of what was written.
        const uint64_t ahead = uint64_t(st.buffer->Held()) + st.buffer->Written();
        played = std::min(played, st.advanced + (ahead > st.lead ? ahead - st.lead : 0));
    }
    // The cursor moves with what is heard of it in one step (Unheard): a writer woken at a
    // position it reaches reads both at once.
    if (played > st.advanced) {
        // After a wait the cursor catches up in steps, so that every notification position
        // it passes is signalled on its own (an auto-reset event signalled twice wakes once).
        // A writer that came late writes a block at each position the cursor passes, until
        // the cursor is where the server's queue puts it.
        const uint64_t step = std::min<uint64_t>(played - st.advanced, st.step);
        st.advanced += step;
        st.buffer->Advance(DWORD(step), Unheard(st, heard));
        if (due - st.advanced >= st.step / 2)
            Rearm(kCatchUpMs);
        return;
    }
    st.buffer->SetUnheard(Unheard(st, heard));
    // Requests bring fresh word while the server reads; only when they stopped coming with
    // sound still held is a timing update asked for, at most once a cursor period.
    const pa_usec_t now = pa_rtclock_now();
    const pa_usec_t period = Usec(options.cursorPeriodMs);
    if (st.advanced < st.taken && !st.timing && now - st.requested >= 2 * period &&
        now - st.asked >= period) {
        st.asked = now;
        st.timing = pa_stream_update_timing_info(st.stream, &Impl::OnTiming, &st);
    }
}

// How far the play cursor is ahead of what is heard, when `heard` bytes of the stream are:
// what the cursor passed as the buffer started counts once the server has it.
DWORD PulseSoundSink::Impl::Unheard(const Stream& st, uint64_t heard) {
    const uint64_t passed = st.advanced + st.passed + st.pad;
    return DWORD(std::min<uint64_t>(passed > heard ? passed - heard : 0, UINT32_MAX));
}

// A writer woken late (a busy machine) is waited for while the server's queue holds enough
// beside what was written (two requests' worth): the play cursor stops where the write cursor
// reaches the end of what was written, and the sink takes only that, so the late block is
// played where it belongs rather than a stretch of silence before it. Once the queue would
// run lower, the sink takes what the ring holds (silence), as a ring played regardless of its
// writes does. Lock held.
bool PulseSoundSink::Impl::WaitsForWriter(const Stream& st, uint64_t read) {
    return st.taken + st.committed.size() + st.buffer->Written() >= read + st.keep;
}

// The tick: moves the cursor and gives sound when the server's requests did not come for two
// cursor periods (a stream starting, a server holding all it asked for), and lets a cursor
// that fell behind catch up.
void PulseSoundSink::Impl::OnTick(pa_mainloop_api* api, pa_time_event* e, const struct timeval*,
                                  void* user) {
    auto* self = static_cast<Impl*>(user);
    self->ticking = false;
    bool any = false;
    for (auto& [buffer, st] : self->streams) {
        if (st->ready && st->playing) {
            // What the server asked for beyond what the ring could give at the time; the
            // cursor follows the server.
            const size_t writable = pa_stream_writable_size(st->stream);
            self->Fill(*st, writable == size_t(-1) ? 0 : writable);
            any = true;
        }
    }
    if (any && !self->ticking) {
        struct timeval tv;
        pa_timeval_add(pa_gettimeofday(&tv), Usec(self->options.cursorPeriodMs));
        api->time_restart(e, &tv);
        self->ticking = true;
    }
}

// The tick comes in `ms`, or sooner when it was due sooner already; a request puts it off
// again. Lock held.
void PulseSoundSink::Impl::Rearm(DWORD ms) {
    if (!loop)
        return;
    const pa_usec_t due = pa_rtclock_now() + Usec(ms);
    if (ticking && due > tickDue && ms < 2 * options.cursorPeriodMs)
        return; // a catch-up does not put off a sooner tick
    pa_mainloop_api* api = pa_threaded_mainloop_get_api(loop);
    struct timeval tv;
    pa_timeval_add(pa_gettimeofday(&tv), Usec(ms));
    if (tick)
        api->time_restart(tick, &tv);
    else
        tick = api->time_new(api, &tv, &Impl::OnTick, this);
    ticking = tick != nullptr;
    tickDue = due;
}

// Keeps the cursor tick running while a stream plays. Lock held.
void PulseSoundSink::Impl::StartTicking() {
    if (!ticking)
        Rearm(options.cursorPeriodMs);
}

} // namespace plat
