#include "ServerSockets.h"

#include <platform/media/pulse_sound_sink.h>

#include <pulse/pulseaudio.h>

#include <algorithm>
#include <chrono>
#include <map>
#include <mutex>
#include <thread>

namespace plat {
namespace {

// A connection the server took but has not answered in this time is given up and made again.
constexpr pa_usec_t kAttemptUsec = 5 * PA_USEC_PER_SEC;
// While no socket is where the server would be, a whole connection (a client context: its
// configuration read, its memory pool mapped; about a millisecond) is tried this seldom, for a
// server the socket paths do not show (one named in the client configuration or on the display).
constexpr pa_usec_t kUnseenServerUsec = 2 * PA_USEC_PER_SEC;

// Hundredths of a decibel to the server's volume scale.
pa_volume_t ServerVolume(LONG volume) {
    if (volume <= DSBVOLUME_MIN)
        return PA_VOLUME_MUTED;
    return pa_sw_volume_from_dB(double(volume) / 100.0);
}

DWORD BytesFor(const WAVEFORMATEX& f, DWORD ms) {
    const DWORD align = std::max<DWORD>(f.nBlockAlign, 1);
    return std::max<DWORD>(DWORD(uint64_t(f.nAvgBytesPerSec) * ms / 1000) / align * align, align);
}

pa_usec_t Usec(DWORD ms) {
    return pa_usec_t(ms) * PA_USEC_PER_MSEC;
}

// Runs `done` under the loop's lock until it is true or `timeoutMs` passed.
template <class Done> bool WaitUnlocked(pa_threaded_mainloop* loop, DWORD timeoutMs, Done done) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (!done()) {
        if (std::chrono::steady_clock::now() >= until)
            return false;
        pa_threaded_mainloop_unlock(loop);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        pa_threaded_mainloop_lock(loop);
    }
    return true;
}

// A stream given up while the server was still making it: it goes once it is made.
void DisconnectWhenMade(pa_stream* s, void*) {
    if (pa_stream_get_state(s) == PA_STREAM_READY)
        pa_stream_disconnect(s);
}

} // namespace

struct PulseSoundSink::Impl {
    struct Stream {
        Impl* owner = nullptr;
        SoundBuffer* buffer = nullptr;
        pa_stream* stream = nullptr; // the buffer's stream on the server, once asked for
        bool ready = false;          // the server has made it
        bool unplayable = false;     // a format the server is never asked to play
        // Plays the buffer while it is not on the server. With a stream ready beside it, the
        // server is given silence until it reads (the move back).
        std::shared_ptr<NullSoundSink> fallback;
        pa_usec_t waitUntil = 0; // a new buffer plays nowhere until then while its stream comes
        pa_sample_spec spec{};
        uint64_t taken = 0;     // bytes written to the stream
        uint64_t advanced = 0;  // bytes of the stream the play cursor was moved over
        uint64_t confirmed = 0; // what the server has surely read, from its requests
        bool playing = false;   // uncorked
        DWORD lead = 0;         // the most the sink holds: the write cursor's lead
        DWORD step = 0;         // the most the cursor moves at once
        uint64_t sinkShare = 0; // what the server's sink holds of what it read
        uint64_t queue = 0;     // what the server queues past what it read
        uint64_t keep = 0;      // the least it queues while the sink waits for the writer
        // The ring up to the write cursor, taken when the buffer started playing and not yet
        // given to the server, and how much of it the cursor passed then (TakeLead).
        std::vector<uint8_t> committed;
        DWORD passed = 0;
        DWORD pad = 0;                  // silence ahead of `committed`, outside the ring
        pa_operation* timing = nullptr; // a timing update asked for by Follow
        pa_usec_t asked = 0;            // when `timing` was last asked for
        pa_usec_t requested = 0;        // when the server last asked for sound
        LONG volume = DSBVOLUME_MAX;
        std::vector<uint8_t> scratch;
    };

    Options options;
    pa_threaded_mainloop* loop = nullptr;
    pa_context* context = nullptr;
    pa_usec_t attemptStarted = 0;     // when the connection under way was begun
    std::vector<std::string> sockets; // where the server's socket would be (ServerSockets)
    pa_time_event* tick = nullptr;
    bool ticking = false;
    pa_usec_t tickDue = 0;
    pa_time_event* retry = nullptr;
    bool retrying = false;
    pa_usec_t retryDue = 0;
    // How soon the tick comes back for a cursor that fell behind.
    static constexpr DWORD kCatchUpMs = 4;
    std::map<SoundBuffer*, std::unique_ptr<Stream>> streams;
    // Streams of released buffers, corked and flushed, kept for the next buffer of their format
    // (KeepStream).
    struct Kept {
        pa_stream* stream = nullptr;
        pa_sample_spec spec{};
        LONG volume = DSBVOLUME_MAX;
        pa_usec_t since = 0;
    };
    std::vector<Kept> kept;
    pa_time_event* expiry = nullptr;

    std::mutex noLoop; // guards `streams` when the loop could not be started

    // RAII for the loop's lock; a no-op on the loop's own thread, which holds it already.
    struct Lock {
        explicit Lock(Impl& impl) {
            if (!impl.loop)
                fallback = std::unique_lock<std::mutex>(impl.noLoop);
            else if (!pa_threaded_mainloop_in_thread(impl.loop))
                loop = impl.loop;
            if (loop)
                pa_threaded_mainloop_lock(loop);
        }
        ~Lock() {
            if (loop)
                pa_threaded_mainloop_unlock(loop);
        }
        pa_threaded_mainloop* loop = nullptr;
        std::unique_lock<std::mutex> fallback;
    };

    bool ContextReady() const {
        return context && pa_context_get_state(context) == PA_CONTEXT_READY;
    }
    // A connection under way that the server has neither answered nor refused yet.
    bool ContextPending() const {
        if (!context)
            return false;
        const pa_context_state_t s = pa_context_get_state(context);
        return PA_CONTEXT_IS_GOOD(s) && s != PA_CONTEXT_READY;
    }

    void DropContext() {
        if (!context)
            return;
        pa_context_set_state_callback(context, nullptr, nullptr);
        pa_context_disconnect(context);
        pa_context_unref(context);
        context = nullptr;
    }

    // Begins a connection unless one is ready or under way (and not too old). Never waits.
    // Lock held.
    void Connect() {
        if (ContextReady() ||
            (ContextPending() && pa_rtclock_now() - attemptStarted < kAttemptUsec))
            return;
        // No server there: a look for its socket is enough.
        if (!ContextPending() && attemptStarted != 0 &&
            pa_rtclock_now() - attemptStarted < kUnseenServerUsec &&
            !media::MaySocketBeThere(sockets))
            return;
        DropContext();
        pa_mainloop_api* api = pa_threaded_mainloop_get_api(loop);
        // The sound goes in the socket's messages, not in shared memory: a block written to
        // shared memory comes back as a release message of its own once the server has played
        // it, a second wake-up of this thread for every request beside the request itself (the
        // little sound of a voice costs nothing to copy).
        pa_proplist* props = pa_proplist_new();
        pa_proplist_sets(props, PA_PROP_CONTEXT_FORCE_DISABLE_SHM, "yes");
        context = pa_context_new_with_proplist(api, "qel-suite sound", props);
        pa_proplist_free(props);
        if (!context)
            return;
        attemptStarted = pa_rtclock_now();
        pa_context_set_state_callback(context, &Impl::OnContextState, this);
        const char* server = options.server.empty() ? nullptr : options.server.c_str();
        if (pa_context_connect(context, server, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0)
            DropContext();
    }

    static void OnContextState(pa_context* c, void* user) {
        auto* self = static_cast<Impl*>(user);
        if (c != self->context)
            return;
        const pa_context_state_t state = pa_context_get_state(c);
        if (state == PA_CONTEXT_READY) {
            for (auto& [buffer, st] : self->streams)
                if (!st->stream && !st->unplayable)
                    self->Open(*st);
            return;
        }
        if (PA_CONTEXT_IS_GOOD(state))
            return;
        // The server went away or refused: every buffer plays on a null sink, and the server is
        // asked again later.
        self->DropKept();
        for (auto& [buffer, st] : self->streams)
            self->Lost(*st);
        self->ArmRetry(pa_rtclock_now() + Usec(self->options.retryMs));
    }

    // Ends the stream's life on the server. Lock held.
    static void DropStream(Stream& st) {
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
        st.stream = nullptr;
        st.ready = false;
        st.playing = false;
        // The buffer still counts it as held: a null sink passes over it as silence.
        st.committed.clear();
        st.passed = 0;
        st.pad = 0;
    }

    // A released buffer's stream stays on the server, corked and flushed, for the next buffer
    // of its format, which takes it (TakeKept) instead of asking for a new one: the server's sink
    // keeps the stream's latency meanwhile. A sink left without a stream falls back to its idle
    // pace (an idle null sink renders up to two seconds ahead) and holds a new stream until it
    // has played out what it rendered: every change of recording would start black and silent.
    // A kept stream nobody takes goes after `keepMs`, so that an idle program does not keep the
    // server busy. Lock held.
    bool KeepStream(Stream& st) {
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
        st.stream = nullptr;
        st.ready = false;
        st.playing = false;
        st.committed.clear();
        st.passed = 0;
        st.pad = 0;
        ArmExpiry();
        return true;
    }

    // A new buffer takes a kept stream of its format, the latest kept; it is made (Made) once
    // the server has told where the flushed stream stands. Lock held.
    bool TakeKept(Stream& st, const pa_sample_spec& spec) {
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

    // The server's word on a kept stream a new buffer took: its queue is empty, so what was
    // written to it so far is what it has read, and the buffer's counts start there.
    static void OnReused(pa_stream* s, int success, void* user) {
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

    static void OnKeptState(pa_stream* s, void* user) {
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
    void DropKept(bool expiredOnly = false) {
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
    void ArmExpiry() {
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

    static void OnExpiry(pa_mainloop_api*, pa_time_event*, const struct timeval*, void* user) {
        auto* self = static_cast<Impl*>(user);
        self->DropKept(true);
        self->ArmExpiry();
    }

    // Puts the buffer on a null sink of its own, which keeps its pace. Lock held.
    static void Fallback(Stream& st) {
        if (st.fallback)
            return;
        st.committed.clear(); // held: the null sink passes over it as silence
        st.passed = 0;
        st.pad = 0;
        st.buffer->SetUnheard(0); // a null sink's cursor is what is heard
        st.fallback = std::make_shared<NullSoundSink>(st.buffer->Format().nAvgBytesPerSec);
        st.fallback->Attach(st.buffer);
    }

    // The stream failed or the server went away: the buffer plays on its null sink, which
    // passes over what the server held at the buffer's pace. Lock held.
    void Lost(Stream& st) {
        DropStream(st);
        if (!st.unplayable)
            Fallback(st);
    }

    // The buffer leaves its null sink for its stream, which plays from the play cursor on.
    // Lock held.
    static void LeaveFallback(Stream& st) {
        std::shared_ptr<NullSoundSink> fallback = std::move(st.fallback);
        if (fallback)
            fallback->Detach(st.buffer);
        // What a server that went away held was passed over by the null sink; what is left of it
        // is passed over now.
        st.buffer->Advance(st.buffer->Held());
        // The stream's sound so far was silence, not the ring's.
        st.advanced = st.taken;
    }

    // A stopped buffer starts afresh: what the server queues of it is flushed, and the play
    // cursor passes over what the sink holds, heard by nobody. The flush moves the server's write
    // index back to what it has read: the counts start again where the server says it stands, as
    // for a kept stream (OnReused). The flushed queue waits for its prebuffer again. Lock held.
    void Drop(Stream& st) {
        st.committed.clear();
        st.passed = 0;
        st.pad = 0;
        st.buffer->Advance(st.buffer->Held());
        st.buffer->SetUnheard(0);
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
    static void TakeLead(Stream& st) {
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
            st.passed = st.buffer->Advance(beyond);
            st.buffer->SetUnheard(st.passed);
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

    // Asks the server for the buffer's stream; it comes later, on OnStreamState. Lock held.
    void Open(Stream& st) {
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

    static void OnStreamState(pa_stream* s, void* user) {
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
    void Made(Stream& st) {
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

    // What the server has read of the stream: what its requests and timing reports say.
    static uint64_t ServerRead(const Stream& st) {
        uint64_t read = st.confirmed;
        const pa_timing_info* t = st.stream ? pa_stream_get_timing_info(st.stream) : nullptr;
        if (t && !t->read_index_corrupt && t->read_index > 0)
            read = std::max(read, uint64_t(t->read_index));
        return read;
    }

    // The server asks for sound as it reads: every request also moves the play cursor, and the
    // tick waits while requests come.
    static void OnWrite(pa_stream* s, size_t bytes, void* user) {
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

    static void OnTiming(pa_stream*, int, void* user) {
        auto* st = static_cast<Stream*>(user);
        if (st->timing)
            pa_operation_unref(st->timing);
        st->timing = nullptr;
        st->owner->Follow(*st);
    }

    static void OnUnderflow(pa_stream*, void* user) {
        auto* st = static_cast<Stream*>(user);
        if (!st->fallback) // the silence of a move back is no underrun
            st->buffer->CountUnderrun();
    }

    // Gives the server `bytes` bytes of the ring while the buffer plays. Lock held.
    void Fill(Stream& st, size_t bytes) {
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
            if (pa_stream_write(st.stream, st.committed.data(), n, nullptr, 0, PA_SEEK_RELATIVE) ==
                0)
                st.taken += n;
            else
                st.buffer->Advance(DWORD(n - st.pad)); // refused: it will not be heard
            // The silence ahead is the stream's, not the ring's: the cursor never passes it.
            st.advanced += st.passed + st.pad;
            st.committed.clear();
            st.passed = 0;
            st.pad = 0;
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
    void Follow(Stream& st) {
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
        if (played > st.advanced) {
            // After a wait the cursor catches up in steps, so that every notification position
            // it passes is signalled on its own (an auto-reset event signalled twice wakes once).
            // A writer that came late writes a block at each position the cursor passes, until
            // the cursor is where the server's queue puts it.
            const uint64_t step = std::min<uint64_t>(played - st.advanced, st.step);
            st.advanced += step;
            st.buffer->Advance(DWORD(step));
            if (due - st.advanced >= st.step / 2)
                Rearm(kCatchUpMs);
        } else {
            // Requests bring fresh word while the server reads; only when they stopped coming
            // with sound still held is a timing update asked for, at most once a cursor period.
            const pa_usec_t now = pa_rtclock_now();
            const pa_usec_t period = Usec(options.cursorPeriodMs);
            if (st.advanced < st.taken && !st.timing && now - st.requested >= 2 * period &&
                now - st.asked >= period) {
                st.asked = now;
                st.timing = pa_stream_update_timing_info(st.stream, &Impl::OnTiming, &st);
            }
        }
        // What the cursor passed as the buffer started counts once the server has it.
        const uint64_t passed = st.advanced + st.passed + st.pad;
        st.buffer->SetUnheard(
            DWORD(std::min<uint64_t>(passed > heard ? passed - heard : 0, UINT32_MAX)));
    }

    // A writer woken late (a busy machine) is waited for while the server's queue holds enough
    // beside what was written (two requests' worth): the play cursor stops where the write cursor
    // reaches the end of what was written, and the sink takes only that, so the late block is
    // played where it belongs rather than a stretch of silence before it. Once the queue would
    // run lower, the sink takes what the ring holds (silence), as a ring played regardless of its
    // writes does. Lock held.
    static bool WaitsForWriter(const Stream& st, uint64_t read) {
        return st.taken + st.committed.size() + st.buffer->Written() >= read + st.keep;
    }

    // The tick: moves the cursor and gives sound when the server's requests did not come for two
    // cursor periods (a stream starting, a server holding all it asked for), and lets a cursor
    // that fell behind catch up.
    static void OnTick(pa_mainloop_api* api, pa_time_event* e, const struct timeval*, void* user) {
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
    void Rearm(DWORD ms) {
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
    void StartTicking() {
        if (!ticking)
            Rearm(options.cursorPeriodMs);
    }

    // The retry comes at `due` (pa_rtclock_now's scale) unless it comes sooner already.
    // Lock held.
    void ArmRetry(pa_usec_t due) {
        if (!loop || (retrying && retryDue <= due))
            return;
        const pa_usec_t now = pa_rtclock_now();
        pa_mainloop_api* api = pa_threaded_mainloop_get_api(loop);
        struct timeval tv;
        pa_timeval_add(pa_gettimeofday(&tv), due > now ? due - now : 0);
        if (retry)
            api->time_restart(retry, &tv);
        else
            retry = api->time_new(api, &tv, &Impl::OnRetry, this);
        retrying = retry != nullptr;
        retryDue = due;
    }

    // The retry: a new buffer that waited long enough for its stream plays on a null sink
    // meanwhile; buffers not on the server ask it again. It runs while any buffer is not on the
    // server.
    static void OnRetry(pa_mainloop_api*, pa_time_event*, const struct timeval*, void* user) {
        auto* self = static_cast<Impl*>(user);
        self->retrying = false;
        const pa_usec_t now = pa_rtclock_now();
        pa_usec_t next = now + Usec(self->options.retryMs);
        bool waiting = false;
        for (auto& [buffer, st] : self->streams) {
            if ((st->ready && !st->fallback) || st->unplayable)
                continue;
            waiting = true;
            if (!st->fallback && !st->ready) {
                if (now >= st->waitUntil)
                    Fallback(*st);
                else
                    next = std::min(next, st->waitUntil);
            }
        }
        if (!waiting)
            return;
        if (self->ContextReady()) {
            for (auto& [buffer, st] : self->streams)
                if (!st->stream && !st->unplayable)
                    self->Open(*st);
        } else {
            self->Connect();
        }
        self->ArmRetry(next);
    }

    // Brings the stream in line with the buffer: corked while stopped, the buffer's volume.
    // Lock held.
    void Apply(Stream& st) {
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
};

PulseSoundSink::PulseSoundSink() : PulseSoundSink(Options{}) {}

PulseSoundSink::PulseSoundSink(Options options) : m_impl(std::make_unique<Impl>()) {
    m_impl->options = std::move(options);
    m_impl->sockets = media::ServerSockets(m_impl->options.server);
    m_impl->loop = pa_threaded_mainloop_new();
    if (!m_impl->loop)
        return;
    pa_threaded_mainloop_set_name(m_impl->loop, "sound-server");
    if (pa_threaded_mainloop_start(m_impl->loop) < 0) {
        pa_threaded_mainloop_free(m_impl->loop);
        m_impl->loop = nullptr;
        return;
    }
    Impl::Lock lock(*m_impl);
    m_impl->Connect();
}

PulseSoundSink::~PulseSoundSink() {
    if (!m_impl->loop)
        return;
    std::vector<std::pair<SoundBuffer*, std::shared_ptr<NullSoundSink>>> fallbacks;
    {
        Impl::Lock lock(*m_impl);
        for (auto& [buffer, st] : m_impl->streams) {
            Impl::DropStream(*st);
            if (st->fallback)
                fallbacks.emplace_back(buffer, std::move(st->fallback));
        }
        m_impl->streams.clear();
        m_impl->DropKept();
        pa_mainloop_api* api = pa_threaded_mainloop_get_api(m_impl->loop);
        if (m_impl->expiry)
            api->time_free(m_impl->expiry);
        m_impl->expiry = nullptr;
        if (m_impl->tick)
            api->time_free(m_impl->tick);
        m_impl->tick = nullptr;
        if (m_impl->retry)
            api->time_free(m_impl->retry);
        m_impl->retry = nullptr;
        m_impl->DropContext();
    }
    for (auto& [buffer, fallback] : fallbacks)
        fallback->Detach(buffer);
    pa_threaded_mainloop_stop(m_impl->loop);
    pa_threaded_mainloop_free(m_impl->loop);
}

bool PulseSoundSink::Connected() const {
    Impl::Lock lock(*m_impl);
    return m_impl->ContextReady();
}

bool PulseSoundSink::WaitConnected(DWORD ms) {
    if (!m_impl->loop || pa_threaded_mainloop_in_thread(m_impl->loop))
        return false;
    Impl::Lock lock(*m_impl);
    m_impl->Connect();
    WaitUnlocked(m_impl->loop, ms, [this] { return !m_impl->ContextPending(); });
    return m_impl->ContextReady();
}

bool PulseSoundSink::OnServer(SoundBuffer* buffer) const {
    Impl::Lock lock(*m_impl);
    auto it = m_impl->streams.find(buffer);
    return it != m_impl->streams.end() && it->second->ready && !it->second->fallback;
}

int64_t PulseSoundSink::ServerReadBytes(SoundBuffer* buffer) {
    if (!m_impl->loop || pa_threaded_mainloop_in_thread(m_impl->loop))
        return -1;
    Impl::Lock lock(*m_impl);
    auto it = m_impl->streams.find(buffer);
    if (it == m_impl->streams.end() || !it->second->ready || it->second->fallback)
        return -1;
    Impl::Stream& st = *it->second;
    pa_stream* stream = st.stream;
    bool done = false;
    struct Reply {
        bool* done;
    } reply{&done};
    pa_operation* op = pa_stream_update_timing_info(
        stream, [](pa_stream*, int, void* user) { *static_cast<Reply*>(user)->done = true; },
        &reply);
    if (!op)
        return -1;
    WaitUnlocked(m_impl->loop, 1000,
                 [&] { return done || pa_operation_get_state(op) != PA_OPERATION_RUNNING; });
    pa_operation_cancel(op);
    pa_operation_unref(op);
    if (!done || st.stream != stream)
        return -1;
    const pa_timing_info* t = pa_stream_get_timing_info(stream);
    if (!t || t->read_index_corrupt)
        return -1;
    return t->read_index;
}

void PulseSoundSink::Attach(SoundBuffer* buffer) {
    if (!buffer)
        return;
    auto st = std::make_unique<Impl::Stream>();
    st->owner = m_impl.get();
    st->buffer = buffer;
    const WAVEFORMATEX& f = buffer->Format();
    // A quarter of the ring stays free for the writer's next block. The lead is the same on the
    // server and on a null sink, so that the write cursor stays where it is across a move.
    st->lead = std::min(BytesFor(f, m_impl->options.writeLeadMs), buffer->Size() / 4 * 3);
    buffer->SetWriteLead(st->lead);
    // One cursor period: a move passes at most one of the ring's notification positions spaced
    // a period apart, each signalled on its own; a cursor behind catches up on the tick.
    st->step = BytesFor(f, m_impl->options.cursorPeriodMs);
    st->queue = BytesFor(f, m_impl->options.queueMs);
    st->keep = BytesFor(f, 2 * m_impl->options.requestMs);
    Impl::Lock lock(*m_impl);
    Impl::Stream& ref = *st;
    m_impl->streams.emplace(buffer, std::move(st));
    if (!m_impl->loop) {
        Impl::Fallback(ref);
        return;
    }
    // A server that answers makes the stream within moments; the buffer waits for it as for a
    // sound card starting. One that took a connection long ago and has not answered it (a
    // stopped server) is not waited for.
    m_impl->Connect();
    const pa_usec_t now = pa_rtclock_now();
    const pa_usec_t answer = Usec(m_impl->options.answerMs);
    if (!m_impl->ContextReady() &&
        (!m_impl->ContextPending() || now - m_impl->attemptStarted >= answer)) {
        Impl::Fallback(ref);
        m_impl->ArmRetry(now + Usec(m_impl->options.retryMs));
        return;
    }
    ref.waitUntil = now + answer;
    m_impl->Open(ref);
    m_impl->ArmRetry(ref.waitUntil);
}

void PulseSoundSink::Detach(SoundBuffer* buffer) {
    std::unique_ptr<Impl::Stream> st;
    {
        Impl::Lock lock(*m_impl);
        auto it = m_impl->streams.find(buffer);
        if (it == m_impl->streams.end())
            return;
        st = std::move(it->second);
        m_impl->streams.erase(it);
        if (!m_impl->KeepStream(*st))
            Impl::DropStream(*st);
    }
    // The null sink's thread is joined outside the server's lock.
    if (st->fallback)
        st->fallback->Detach(buffer);
}

void PulseSoundSink::Drop(SoundBuffer* buffer) {
    Impl::Lock lock(*m_impl);
    auto it = m_impl->streams.find(buffer);
    if (it == m_impl->streams.end())
        buffer->Advance(buffer->Held());
    else
        m_impl->Drop(*it->second);
}

void PulseSoundSink::Changed(SoundBuffer* buffer) {
    std::shared_ptr<NullSoundSink> fallback;
    {
        Impl::Lock lock(*m_impl);
        auto it = m_impl->streams.find(buffer);
        if (it == m_impl->streams.end())
            return;
        m_impl->Apply(*it->second);
        fallback = it->second->fallback;
    }
    // The null sink that plays a buffer off the server sleeps until told.
    if (fallback)
        fallback->Changed(buffer);
}

} // namespace plat
