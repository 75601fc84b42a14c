#include <platform/media/pulse_sound_sink.h>

#include <pulse/pulseaudio.h>

#include <algorithm>
#include <chrono>
#include <map>
#include <mutex>
#include <thread>

namespace plat {
namespace {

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

} // namespace

struct PulseSoundSink::Impl {
    struct Stream {
        Impl* owner = nullptr;
        SoundBuffer* buffer = nullptr;
        pa_stream* stream = nullptr; // null when the buffer plays on `fallback`
        std::unique_ptr<NullSoundSink> fallback;
        pa_sample_spec spec{};
        uint64_t taken = 0;             // bytes written to the server
        uint64_t advanced = 0;          // bytes the play cursor was moved over
        bool playing = false;           // uncorked
        DWORD lead = 0;                 // the most the server may hold: the write cursor's lead
        pa_operation* timing = nullptr; // a timing update asked for by Follow
        DWORD step = 0;                 // the most the cursor moves at once
        pa_usec_t asked = 0;            // when `timing` was last asked for
        pa_usec_t requested = 0;        // when the server last asked for sound
        uint64_t confirmed = 0;         // what the server has surely read, from its requests
        LONG volume = DSBVOLUME_MAX;
        std::vector<uint8_t> scratch;
    };

    Options options;
    pa_threaded_mainloop* loop = nullptr;
    pa_context* context = nullptr;
    pa_time_event* tick = nullptr;
    bool ticking = false;
    pa_usec_t tickDue = 0;
    // How soon the tick comes back for a cursor that fell behind.
    static constexpr DWORD kCatchUpMs = 4;
    std::map<SoundBuffer*, std::unique_ptr<Stream>> streams;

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

    void DropContext() {
        if (!context)
            return;
        pa_context_set_state_callback(context, nullptr, nullptr);
        pa_context_disconnect(context);
        pa_context_unref(context);
        context = nullptr;
    }

    // Connects when there is no live context. Lock held.
    bool Connect() {
        if (ContextReady())
            return true;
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
            return false;
        pa_context_set_state_callback(context, &Impl::OnContextState, this);
        const char* server = options.server.empty() ? nullptr : options.server.c_str();
        if (pa_context_connect(context, server, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0) {
            DropContext();
            return false;
        }
        const bool settled = WaitUnlocked(loop, options.connectTimeoutMs, [this] {
            return !context || !PA_CONTEXT_IS_GOOD(pa_context_get_state(context)) ||
                   pa_context_get_state(context) == PA_CONTEXT_READY;
        });
        if (!settled || !ContextReady()) {
            DropContext();
            return false;
        }
        return true;
    }

    static void OnContextState(pa_context* c, void* user) {
        auto* self = static_cast<Impl*>(user);
        if (c != self->context || PA_CONTEXT_IS_GOOD(pa_context_get_state(c)))
            return;
        // The server went away: every stream goes on playing on a null sink.
        for (auto& [buffer, stream] : self->streams)
            if (stream->stream)
                self->Fallback(*stream);
    }

    // Ends the stream's life on the server. Lock held.
    static void DropStream(Stream& st) {
        if (!st.stream)
            return;
        pa_stream_set_state_callback(st.stream, nullptr, nullptr);
        pa_stream_set_write_callback(st.stream, nullptr, nullptr);
        pa_stream_set_underflow_callback(st.stream, nullptr, nullptr);
        if (st.timing) {
            pa_operation_cancel(st.timing);
            pa_operation_unref(st.timing);
            st.timing = nullptr;
        }
        if (PA_STREAM_IS_GOOD(pa_stream_get_state(st.stream)))
            pa_stream_disconnect(st.stream);
        pa_stream_unref(st.stream);
        st.stream = nullptr;
        st.playing = false;
    }

    // Moves a buffer off the server onto a null sink of its own. Lock held.
    void Fallback(Stream& st) {
        DropStream(st);
        // What the server held will never be heard: the cursor passes over it.
        st.buffer->Advance(st.buffer->Held());
        st.fallback = std::make_unique<NullSoundSink>(st.buffer->Format().nAvgBytesPerSec);
        st.fallback->Attach(st.buffer);
    }

    // Makes the buffer's stream on the server and waits until it can play. Lock held.
    bool Open(Stream& st) {
        const WAVEFORMATEX& f = st.buffer->Format();
        if (f.wFormatTag != WAVE_FORMAT_PCM || (f.wBitsPerSample != 16 && f.wBitsPerSample != 8) ||
            f.nChannels == 0 || f.nChannels > PA_CHANNELS_MAX || f.nSamplesPerSec == 0)
            return false;
        if (!Connect())
            return false;
        st.spec.format = f.wBitsPerSample == 16 ? PA_SAMPLE_S16LE : PA_SAMPLE_U8;
        st.spec.rate = f.nSamplesPerSec;
        st.spec.channels = uint8_t(f.nChannels);
        st.stream = pa_stream_new(context, "sound", &st.spec, nullptr);
        if (!st.stream)
            return false;
        pa_stream_set_state_callback(st.stream, &Impl::OnStreamState, &st);
        pa_stream_set_write_callback(st.stream, &Impl::OnWrite, &st);
        pa_stream_set_underflow_callback(st.stream, &Impl::OnUnderflow, &st);
        pa_buffer_attr attr;
        attr.maxlength = uint32_t(-1);
        attr.tlength = BytesFor(f, options.latencyMs);
        attr.prebuf = uint32_t(-1);
        attr.minreq = BytesFor(f, options.requestMs);
        attr.fragsize = uint32_t(-1);
        LONG volume = DSBVOLUME_MAX;
        st.buffer->GetVolume(&volume);
        st.volume = volume;
        pa_cvolume cv;
        pa_cvolume_set(&cv, st.spec.channels, ServerVolume(volume));
        const auto flags =
            pa_stream_flags_t(PA_STREAM_START_CORKED | PA_STREAM_INTERPOLATE_TIMING |
                              PA_STREAM_AUTO_TIMING_UPDATE | PA_STREAM_ADJUST_LATENCY);
        if (pa_stream_connect_playback(st.stream, nullptr, &attr, flags, &cv, nullptr) < 0) {
            DropStream(st);
            return false;
        }
        const bool settled = WaitUnlocked(loop, options.connectTimeoutMs, [&st] {
            return !st.stream || pa_stream_get_state(st.stream) != PA_STREAM_CREATING;
        });
        if (!settled || !st.stream || pa_stream_get_state(st.stream) != PA_STREAM_READY) {
            DropStream(st);
            return false;
        }
        // A quarter of the ring stays free for the writer's next block.
        st.lead = std::min(BytesFor(f, options.writeLeadMs), st.buffer->Size() / 4 * 3);
        st.buffer->SetWriteLead(st.lead);
        // One cursor period: a move passes at most one of the ring's notification positions
        // spaced a period apart, each signalled on its own; a cursor behind catches up on the
        // tick.
        st.step = BytesFor(f, options.cursorPeriodMs);
        return true;
    }

    static void OnStreamState(pa_stream* s, void* user) {
        auto* st = static_cast<Stream*>(user);
        if (s == st->stream && pa_stream_get_state(s) == PA_STREAM_FAILED)
            st->owner->Fallback(*st);
    }

    // The server asks for sound as it plays: every request also moves the play cursor, and the
    // tick waits while requests come.
    static void OnWrite(pa_stream* s, size_t bytes, void* user) {
        auto* st = static_cast<Stream*>(user);
        Impl* self = st->owner;
        st->requested = pa_rtclock_now();
        self->Rearm(2 * self->options.cursorPeriodMs);
        // The server asks for what brings it back to its target length: what it has read by now
        // is at least everything asked for so far less that length.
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
        static_cast<Stream*>(user)->buffer->CountUnderrun();
    }

    // Gives the server `bytes` bytes of the ring while the buffer plays. Lock held.
    void Fill(Stream& st, size_t bytes) {
        const size_t align = pa_frame_size(&st.spec);
        // The server never holds more than the write cursor's lead, so that the writer always
        // writes ahead of what is taken; the rest is given as the server plays.
        const DWORD held = st.buffer->Held();
        bytes = std::min<size_t>(bytes, held < st.lead ? st.lead - held : 0);
        bytes -= bytes % align;
        if (!st.stream || !st.playing || bytes == 0) {
            Follow(st);
            return;
        }
        if (!st.buffer->Take(DWORD(bytes), st.scratch)) {
            Follow(st);
            return;
        }
        if (pa_stream_write(st.stream, st.scratch.data(), bytes, nullptr, 0, PA_SEEK_RELATIVE) == 0)
            st.taken += bytes;
        else
            st.buffer->Advance(DWORD(bytes)); // refused: it will not be heard
        // The cursor after the sound was taken: the writer, woken by a position the cursor
        // passes, writes its next block before the server takes from there.
        Follow(st);
    }

    // Moves the play cursor to where the server is. Lock held.
    void Follow(Stream& st) {
        if (!st.stream)
            return;
        pa_usec_t usec = 0;
        if (pa_stream_get_time(st.stream, &usec) < 0)
            return;
        uint64_t played = std::min<uint64_t>(pa_usec_to_bytes(usec, &st.spec), st.taken);
        // The estimate never passes what the server said it has read (its timing reports or
        // its requests): when it would, the cursor waits for fresh word from the server.
        const pa_timing_info* t = pa_stream_get_timing_info(st.stream);
        if (!t || t->read_index_corrupt || t->read_index < 0)
            return;
        const uint64_t read = std::max<uint64_t>(uint64_t(t->read_index), st.confirmed);
        if (played > read) {
            played = read;
            // Requests bring fresh word while the server plays; only when they stopped coming
            // is a timing update asked for, at most once a cursor period.
            const pa_usec_t now = pa_rtclock_now();
            const pa_usec_t period = pa_usec_t(options.cursorPeriodMs) * 1000;
            if (!st.timing && now - st.requested >= 2 * period && now - st.asked >= period) {
                st.asked = now;
                st.timing = pa_stream_update_timing_info(st.stream, &Impl::OnTiming, &st);
            }
        }
        if (played <= st.advanced)
            return;
        // After a wait the cursor catches up in steps, so that every notification position it
        // passes is signalled on its own (an auto-reset event signalled twice wakes once).
        const uint64_t step = std::min<uint64_t>(played - st.advanced, st.step);
        st.advanced += step;
        st.buffer->Advance(DWORD(step));
        if (played - st.advanced >= st.step / 2)
            Rearm(kCatchUpMs);
    }

    // The tick: moves the cursor and gives sound when the server's requests did not come for two
    // cursor periods (a stream starting, a server holding all it asked for), and lets a cursor
    // that fell behind catch up.
    static void OnTick(pa_mainloop_api* api, pa_time_event* e, const struct timeval*, void* user) {
        auto* self = static_cast<Impl*>(user);
        self->ticking = false;
        bool any = false;
        for (auto& [buffer, st] : self->streams) {
            if (st->stream && st->playing) {
                // What the server asked for beyond what the ring could give at the time; the
                // cursor follows the server.
                const size_t writable = pa_stream_writable_size(st->stream);
                self->Fill(*st, writable == size_t(-1) ? 0 : writable);
                any = true;
            }
        }
        if (any && !self->ticking) {
            struct timeval tv;
            pa_timeval_add(pa_gettimeofday(&tv), pa_usec_t(self->options.cursorPeriodMs) * 1000);
            api->time_restart(e, &tv);
            self->ticking = true;
        }
    }

    // The tick comes in `ms`, or sooner when it was due sooner already; a request puts it off
    // again. Lock held.
    void Rearm(DWORD ms) {
        if (!loop)
            return;
        const pa_usec_t due = pa_rtclock_now() + pa_usec_t(ms) * 1000;
        if (ticking && due > tickDue && ms < 2 * options.cursorPeriodMs)
            return; // a catch-up does not put off a sooner tick
        pa_mainloop_api* api = pa_threaded_mainloop_get_api(loop);
        struct timeval tv;
        pa_timeval_add(pa_gettimeofday(&tv), pa_usec_t(ms) * 1000);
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

    // Brings the stream in line with the buffer: corked while stopped, the buffer's volume.
    // Lock held.
    void Apply(Stream& st) {
        if (!st.stream)
            return;
        DWORD status = 0;
        st.buffer->GetStatus(&status);
        const bool playing = (status & DSBSTATUS_PLAYING) != 0;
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
    {
        Impl::Lock lock(*m_impl);
        for (auto& [buffer, st] : m_impl->streams) {
            Impl::DropStream(*st);
            if (st->fallback)
                st->fallback->Detach(buffer);
        }
        m_impl->streams.clear();
        if (m_impl->tick)
            pa_threaded_mainloop_get_api(m_impl->loop)->time_free(m_impl->tick);
        m_impl->tick = nullptr;
        m_impl->DropContext();
    }
    pa_threaded_mainloop_stop(m_impl->loop);
    pa_threaded_mainloop_free(m_impl->loop);
}

bool PulseSoundSink::Connected() const {
    Impl::Lock lock(*m_impl);
    return m_impl->ContextReady();
}

bool PulseSoundSink::OnServer(SoundBuffer* buffer) const {
    Impl::Lock lock(*m_impl);
    auto it = m_impl->streams.find(buffer);
    return it != m_impl->streams.end() && it->second->stream;
}

int64_t PulseSoundSink::ServerReadBytes(SoundBuffer* buffer) {
    if (!m_impl->loop || pa_threaded_mainloop_in_thread(m_impl->loop))
        return -1;
    Impl::Lock lock(*m_impl);
    auto it = m_impl->streams.find(buffer);
    if (it == m_impl->streams.end() || !it->second->stream)
        return -1;
    Impl::Stream& st = *it->second;
    bool done = false;
    struct Reply {
        bool* done;
    } reply{&done};
    pa_operation* op = pa_stream_update_timing_info(
        st.stream, [](pa_stream*, int, void* user) { *static_cast<Reply*>(user)->done = true; },
        &reply);
    if (!op)
        return -1;
    WaitUnlocked(m_impl->loop, m_impl->options.connectTimeoutMs,
                 [&] { return done || pa_operation_get_state(op) != PA_OPERATION_RUNNING; });
    pa_operation_cancel(op);
    pa_operation_unref(op);
    if (!done || !st.stream)
        return -1;
    const pa_timing_info* t = pa_stream_get_timing_info(st.stream);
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
    Impl::Lock lock(*m_impl);
    Impl::Stream& ref = *st;
    m_impl->streams.emplace(buffer, std::move(st));
    if (!m_impl->loop || !m_impl->Open(ref)) {
        ref.fallback = std::make_unique<NullSoundSink>(buffer->Format().nAvgBytesPerSec);
        ref.fallback->Attach(buffer);
        return;
    }
    m_impl->Apply(ref);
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
        Impl::DropStream(*st);
    }
    // The null sink's thread is joined outside the server's lock.
    if (st->fallback)
        st->fallback->Detach(buffer);
}

void PulseSoundSink::Changed(SoundBuffer* buffer) {
    NullSoundSink* fallback = nullptr;
    {
        Impl::Lock lock(*m_impl);
        auto it = m_impl->streams.find(buffer);
        if (it == m_impl->streams.end())
            return;
        m_impl->Apply(*it->second);
        fallback = it->second->fallback.get();
    }
    // The null sink that plays a buffer the server could not take sleeps until told.
    if (fallback)
        fallback->Changed(buffer);
}

} // namespace plat
