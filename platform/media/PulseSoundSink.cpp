#include "PulseBufferStream.h"
#include "PulseSoundSinkImpl.h"
#include "ServerSockets.h"

#include <platform/media/pulse_sound_sink.h>

#include <pulse/pulseaudio.h>

#include <algorithm>
#include <chrono>
#include <thread>

namespace plat {
namespace {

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
    st->lead = std::min(Impl::BytesFor(f, m_impl->options.writeLeadMs), buffer->Size() / 4 * 3);
    buffer->SetWriteLead(st->lead);
    // One cursor period: a move passes at most one of the ring's notification positions spaced
    // a period apart, each signalled on its own; a cursor behind catches up on the tick.
    st->step = Impl::BytesFor(f, m_impl->options.cursorPeriodMs);
    st->queue = Impl::BytesFor(f, m_impl->options.queueMs);
    st->keep = Impl::BytesFor(f, 2 * m_impl->options.requestMs);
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
    const pa_usec_t answer = Impl::Usec(m_impl->options.answerMs);
    if (!m_impl->ContextReady() &&
        (!m_impl->ContextPending() || now - m_impl->attemptStarted >= answer)) {
        Impl::Fallback(ref);
        m_impl->ArmRetry(now + Impl::Usec(m_impl->options.retryMs));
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
