// A buffer's stream on the sound server: asked for, made, brought in line with the buffer, given
// up; and the null sink the buffer plays on while it is not on the server.
#include "PulseBufferStream.h"
#include "PulseSoundSinkImpl.h"

#include <pulse/pulseaudio.h>

#include <algorithm>

namespace plat {
namespace {

// Hundredths of a decibel to the server's volume scale.
pa_volume_t ServerVolume(LONG volume) {
    if (volume <= DSBVOLUME_MIN)
        return PA_VOLUME_MUTED;
    return pa_sw_volume_from_dB(double(volume) / 100.0);
}

// A stream given up while the server was still making it: it goes once it is made.
void DisconnectWhenMade(pa_stream* s, void*) {
    if (pa_stream_get_state(s) == PA_STREAM_READY)
        pa_stream_disconnect(s);
}

} // namespace

// Asks the server for the buffer's stream; it comes later, on OnStreamState. Lock held.
void PulseSoundSink::Impl::Open(Stream& st) {
    const WAVEFORMATEX& f = st.buffer->Format();
    if (f.wFormatTag != WAVE_FORMAT_PCM || (f.wBitsPerSample != 16 && f.wBitsPerSample != 8) ||
        f.nChannels == 0 || f.nChannels > PA_CHANNELS_MAX || f.nSamplesPerSec == 0) {
        st.unplayable = true;
        Fallback(st);
        return;
    }
    if (!ContextReady() || st.stream)
        return;
    pa_sample_spec spec{};
    spec.format = f.wBitsPerSample == 16 ? PA_SAMPLE_S16LE : PA_SAMPLE_U8;
    spec.rate = f.nSamplesPerSec;
    spec.channels = uint8_t(f.nChannels);
    if (TakeKept(st, spec))
        return;
    st.spec = spec;
    st.stream = pa_stream_new(context, "sound", &st.spec, nullptr);
    if (!st.stream)
        return;
    st.ready = false;
    st.taken = st.advanced = st.confirmed = 0;
    st.playing = false;
    st.requested = st.asked = 0;
    pa_stream_set_state_callback(st.stream, &Impl::OnStreamState, &st);
    pa_stream_set_write_callback(st.stream, &Impl::OnWrite, &st);
    pa_stream_set_underflow_callback(st.stream, &Impl::OnUnderflow, &st);
    pa_buffer_attr attr;
    attr.maxlength = uint32_t(-1);
    attr.tlength = BytesFor(f, options.queueMs);
    // The server starts the stream once it has what the sink can give it at the start: the
    // write cursor's lead less a request.
    attr.prebuf = BytesFor(f, options.writeLeadMs > options.requestMs
                                  ? options.writeLeadMs - options.requestMs
                                  : options.writeLeadMs);
    attr.minreq = BytesFor(f, options.requestMs);
    attr.fragsize = uint32_t(-1);
    LONG volume = DSBVOLUME_MAX;
    st.buffer->GetVolume(&volume);
    st.volume = volume;
    pa_cvolume cv;
    pa_cvolume_set(&cv, st.spec.channels, ServerVolume(volume));
    // Early requests: the server asks for sound as soon as a request's worth is free, and its
    // sink keeps a request's worth (its latency); the queue is what was asked for.
    const auto flags = pa_stream_flags_t(PA_STREAM_START_CORKED | PA_STREAM_EARLY_REQUESTS);
    if (pa_stream_connect_playback(st.stream, nullptr, &attr, flags, &cv, nullptr) < 0)
        DropStream(st);
}

void PulseSoundSink::Impl::OnStreamState(pa_stream* s, void* user) {
    auto* st = static_cast<Stream*>(user);
    if (s != st->stream)
        return;
    const pa_stream_state_t state = pa_stream_get_state(s);
    if (state == PA_STREAM_READY) {
        st->owner->Made(*st);
    } else if (!PA_STREAM_IS_GOOD(state)) {
        st->owner->Lost(*st);
        st->owner->ArmRetry(pa_rtclock_now() + Usec(st->owner->options.retryMs));
    }
}

// The server made the buffer's stream. Lock held.
void PulseSoundSink::Impl::Made(Stream& st) {
    st.ready = true;
    // The server's sink keeps a request's worth of what it has read: that is heard later.
    st.sinkShare = BytesFor(st.buffer->Format(), options.requestMs);
    const pa_buffer_attr* attr = pa_stream_get_buffer_attr(st.stream);
    st.queue = attr ? attr->tlength : BytesFor(st.buffer->Format(), options.queueMs);
    // A buffer on its null sink that does not play has nothing to keep in step: it moves
    // at once. One that plays stays there until the server reads (Fill).
    DWORD status = 0;
    st.buffer->GetStatus(&status);
    if (st.fallback && !(status & DSBSTATUS_PLAYING))
        LeaveFallback(st);
    Apply(st);
}

// The server's word on a kept stream a new buffer took: its queue is empty, so what was
// written to it so far is what it has read, and the buffer's counts start there.
void PulseSoundSink::Impl::OnReused(pa_stream* s, int success, void* user) {
    auto* st = static_cast<Stream*>(user);
    Impl* self = st->owner;
    if (st->timing)
        pa_operation_unref(st->timing);
    st->timing = nullptr;
    const pa_timing_info* t = pa_stream_get_timing_info(s);
    if (!success || !t || t->write_index_corrupt || t->write_index < 0) {
        self->Lost(*st);
        self->ArmRetry(pa_rtclock_now());
        return;
    }
    st->taken = st->advanced = st->confirmed = uint64_t(t->write_index);
    self->Made(*st);
}

// Ends the stream's life on the server. Lock held.
void PulseSoundSink::Impl::DropStream(Stream& st) {
    if (!st.stream)
        return;
    pa_stream_set_write_callback(st.stream, nullptr, nullptr);
    pa_stream_set_underflow_callback(st.stream, nullptr, nullptr);
    if (st.timing) {
        pa_operation_cancel(st.timing);
        pa_operation_unref(st.timing);
        st.timing = nullptr;
    }
    const pa_stream_state_t state = pa_stream_get_state(st.stream);
    if (state == PA_STREAM_CREATING)
        pa_stream_set_state_callback(st.stream, &DisconnectWhenMade, nullptr);
    else
        pa_stream_set_state_callback(st.stream, nullptr, nullptr);
    if (state == PA_STREAM_READY)
        pa_stream_disconnect(st.stream);
    pa_stream_unref(st.stream);
    // The buffer still counts the lead as held: a null sink passes over it as silence.
    st.ForgetStream();
}

// Puts the buffer on a null sink of its own, which keeps its pace. Lock held.
void PulseSoundSink::Impl::Fallback(Stream& st) {
    if (st.fallback)
        return;
    st.ForgetLead();          // held: the null sink passes over it as silence
    st.buffer->SetUnheard(0); // a null sink's cursor is what is heard
    st.fallback = std::make_shared<NullSoundSink>(st.buffer->Format().nAvgBytesPerSec);
    st.fallback->Attach(st.buffer);
}

// The stream failed or the server went away: the buffer plays on its null sink, which
// passes over what the server held at the buffer's pace. Lock held.
void PulseSoundSink::Impl::Lost(Stream& st) {
    DropStream(st);
    if (!st.unplayable)
        Fallback(st);
}

// The buffer leaves its null sink for its stream, which plays from the play cursor on.
// Lock held.
void PulseSoundSink::Impl::LeaveFallback(Stream& st) {
    std::shared_ptr<NullSoundSink> fallback = std::move(st.fallback);
    if (fallback)
        fallback->Detach(st.buffer);
    // What a server that went away held was passed over by the null sink; what is left of it
    // is passed over now.
    st.buffer->Advance(st.buffer->Held());
    // The stream's sound so far was silence, not the ring's.
    st.advanced = st.taken;
}

// Brings the stream in line with the buffer: corked while stopped, the buffer's volume.
// Lock held.
void PulseSoundSink::Impl::Apply(Stream& st) {
    DWORD status = 0;
    st.buffer->GetStatus(&status);
    const bool playing = (status & DSBSTATUS_PLAYING) != 0;
    if (playing && !st.playing)
        TakeLead(st);
    if (!st.ready)
        return;
    LONG volume = DSBVOLUME_MAX;
    st.buffer->GetVolume(&volume);
    if (volume != st.volume && context) {
        st.volume = volume;
        pa_cvolume cv;
        pa_cvolume_set(&cv, st.spec.channels, ServerVolume(volume));
        if (pa_operation* op = pa_context_set_sink_input_volume(
                context, pa_stream_get_index(st.stream), &cv, nullptr, nullptr))
            pa_operation_unref(op);
    }
    // Stopped while moving back: nothing moves, so it moves at once.
    if (st.fallback && !playing)
        LeaveFallback(st);
    if (playing == st.playing)
        return;
    st.playing = playing;
    if (pa_operation* op = pa_stream_cork(st.stream, playing ? 0 : 1, nullptr, nullptr))
        pa_operation_unref(op);
    if (playing) {
        // What the server asked for while the stream was corked goes now.
        const size_t writable = pa_stream_writable_size(st.stream);
        if (writable != size_t(-1))
            Fill(st, writable);
        StartTicking();
    }
}

// A stopped buffer starts afresh: what the server queues of it is flushed, and the play
// cursor passes over what the sink holds, heard by nobody. The flush moves the server's write
// index back to what it has read: the counts start again where the server says it stands, as
// for a kept stream (OnReused). The flushed queue waits for its prebuffer again. Lock held.
void PulseSoundSink::Impl::Drop(Stream& st) {
    st.ForgetLead();
    st.buffer->Advance(st.buffer->Held(), 0);
    // A stream that queues nothing of it (one just taken over, flushed) stays as it is.
    if (!st.ready || st.fallback || !st.stream || st.confirmed >= st.taken)
        return;
    if (st.timing) {
        pa_operation_cancel(st.timing);
        pa_operation_unref(st.timing);
        st.timing = nullptr;
    }
    if (pa_operation* op = pa_stream_flush(st.stream, nullptr, nullptr))
        pa_operation_unref(op);
    st.timing = pa_stream_update_timing_info(st.stream, &Impl::OnReused, &st);
    if (!st.timing) {
        Lost(st);
        ArmRetry(pa_rtclock_now() + Usec(options.retryMs));
        return;
    }
    st.ready = false;
    st.playing = false;
}

// A buffer that starts playing has its write cursor the lead past its play cursor at once,
// and its writer may write its first block there, running past the end of the ring into what
// lies before the cursor (a 40 ms block at a 60 ms lead in an 80 ms ring). What lies before
// the write cursor is therefore taken as the buffer starts, not when the server first asks
// (its stream may still be on its way, or corked): the server gets it first. A buffer that
// starts afresh (the sink holds nothing of it) fills the server's queue at once: the cursor
// passes what the queue holds beyond the lead, as it would once the server reads (Follow),
// before the writer's first block, which so lies where the cursor keeps it. A writer that
// wrote before Play (SoundBuffer::Clear) is heard from its first byte: the queue is filled
// with what it wrote, never with silence after it. Lock held.
void PulseSoundSink::Impl::TakeLead(Stream& st) {
    if (st.fallback || st.unplayable || !st.committed.empty())
        return;
    const DWORD held = st.buffer->Held();
    if (held >= st.lead)
        return;
    const DWORD written = st.buffer->Written();
    if (!st.buffer->Take(st.lead - held, st.committed)) {
        st.committed.clear();
        return;
    }
    if (held > 0 || st.queue <= st.lead)
        return;
    DWORD beyond = DWORD(std::min<uint64_t>(st.queue - st.lead, st.lead));
    if (written > 0)
        beyond = std::min(beyond, written > st.lead ? written - st.lead : 0);
    if (beyond > 0) {
        // What the cursor passes here is heard once the server has it, not before.
        st.passed = st.buffer->Advance(beyond, beyond);
        std::vector<uint8_t> more;
        if (st.buffer->Take(st.passed, more))
            st.committed.insert(st.committed.end(), more.begin(), more.end());
    }
    // The queue is filled whole, the silence ahead of what was written: a server whose sink
    // runs ahead of its streams plays a stream at once only when it has its whole queue.
    const uint64_t filled = uint64_t(st.lead) + st.passed;
    if (written > 0 && filled < st.queue) {
        st.pad = DWORD(st.queue - filled);
        st.committed.insert(st.committed.begin(), st.pad,
                            st.buffer->Format().wBitsPerSample == 8 ? 0x80 : 0);
    }
}

} // namespace plat
