// The streams of released buffers, kept on the server for the next buffer of their format.
#include "PulseBufferStream.h"
#include "PulseSoundSinkImpl.h"

#include <pulse/pulseaudio.h>

#include <algorithm>

namespace plat {

// A released buffer's stream stays on the server, corked and flushed, for the next buffer
// of its format, which takes it (TakeKept) instead of asking for a new one: the server's sink
// keeps the stream's latency meanwhile. A sink left without a stream falls back to its idle
// pace (an idle null sink renders up to two seconds ahead) and holds a new stream until it
// has played out what it rendered: every change of recording would start black and silent.
// A kept stream nobody takes goes after `keepMs`, so that an idle program does not keep the
// server busy. Lock held.
bool PulseSoundSink::Impl::KeepStream(Stream& st) {
    if (!loop || !st.stream || !st.ready || st.fallback || st.unplayable || !ContextReady() ||
        options.keepMs == 0 || pa_stream_get_state(st.stream) != PA_STREAM_READY)
        return false;
    pa_stream_set_write_callback(st.stream, nullptr, nullptr);
    pa_stream_set_underflow_callback(st.stream, nullptr, nullptr);
    pa_stream_set_state_callback(st.stream, &Impl::OnKeptState, this);
    if (st.timing) {
        pa_operation_cancel(st.timing);
        pa_operation_unref(st.timing);
        st.timing = nullptr;
    }
    if (pa_operation* op = pa_stream_cork(st.stream, 1, nullptr, nullptr))
        pa_operation_unref(op);
    // What the server still queues of the old buffer is never heard; the queue waits for its
    // start again (its prebuffer) once flushed.
    if (pa_operation* op = pa_stream_flush(st.stream, nullptr, nullptr))
        pa_operation_unref(op);
    kept.push_back({st.stream, st.spec, st.volume, pa_rtclock_now()});
    st.ForgetStream();
    ArmExpiry();
    return true;
}

// A new buffer takes a kept stream of its format, the latest kept; it is made (Made) once
// the server has told where the flushed stream stands. Lock held.
bool PulseSoundSink::Impl::TakeKept(Stream& st, const pa_sample_spec& spec) {
    auto it = std::find_if(kept.rbegin(), kept.rend(), [&](const Kept& k) {
        return pa_sample_spec_equal(&k.spec, &spec) &&
               pa_stream_get_state(k.stream) == PA_STREAM_READY;
    });
    if (it == kept.rend())
        return false;
    pa_stream* stream = it->stream;
    const LONG volume = it->volume;
    kept.erase(std::next(it).base());
    pa_operation* op = pa_stream_update_timing_info(stream, &Impl::OnReused, &st);
    if (!op) {
        pa_stream_set_state_callback(stream, nullptr, nullptr);
        pa_stream_disconnect(stream);
        pa_stream_unref(stream);
        return false;
    }
    st.stream = stream;
    st.spec = spec;
    st.ready = false;
    st.playing = false;
    st.volume = volume;
    st.requested = st.asked = 0;
    st.timing = op;
    pa_stream_set_state_callback(stream, &Impl::OnStreamState, &st);
    pa_stream_set_write_callback(stream, &Impl::OnWrite, &st);
    pa_stream_set_underflow_callback(stream, &Impl::OnUnderflow, &st);
    return true;
}

void PulseSoundSink::Impl::OnKeptState(pa_stream* s, void* user) {
    auto* self = static_cast<Impl*>(user);
    if (PA_STREAM_IS_GOOD(pa_stream_get_state(s)))
        return;
    auto it = std::find_if(self->kept.begin(), self->kept.end(),
                           [&](const Kept& k) { return k.stream == s; });
    if (it == self->kept.end())
        return;
    pa_stream_set_state_callback(s, nullptr, nullptr);
    pa_stream_unref(s);
    self->kept.erase(it);
}

// Ends the kept streams' lives on the server: all of them, or those kept longer than
// `keepMs`. Lock held.
void PulseSoundSink::Impl::DropKept(bool expiredOnly) {
    const pa_usec_t now = pa_rtclock_now();
    for (auto it = kept.begin(); it != kept.end();) {
        if (expiredOnly && now - it->since < Usec(options.keepMs)) {
            ++it;
            continue;
        }
        pa_stream_set_state_callback(it->stream, nullptr, nullptr);
        if (pa_stream_get_state(it->stream) == PA_STREAM_READY)
            pa_stream_disconnect(it->stream);
        pa_stream_unref(it->stream);
        it = kept.erase(it);
    }
}

// The expiry comes when the oldest kept stream has been kept `keepMs`. Lock held.
void PulseSoundSink::Impl::ArmExpiry() {
    if (!loop || kept.empty())
        return;
    const pa_usec_t due = kept.front().since + Usec(options.keepMs);
    const pa_usec_t now = pa_rtclock_now();
    pa_mainloop_api* api = pa_threaded_mainloop_get_api(loop);
    struct timeval tv;
    pa_timeval_add(pa_gettimeofday(&tv), due > now ? due - now : 0);
    if (expiry)
        api->time_restart(expiry, &tv);
    else
        expiry = api->time_new(api, &tv, &Impl::OnExpiry, this);
}

void PulseSoundSink::Impl::OnExpiry(pa_mainloop_api*, pa_time_event*, const struct timeval*,
                                    void* user) {
    auto* self = static_cast<Impl*>(user);
    self->DropKept(true);
    self->ArmExpiry();
}

} // namespace plat
