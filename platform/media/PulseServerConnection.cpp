// The sink's connection to the sound server: made without waiting, made again when the server
// goes away or does not answer, and only looked for (its socket) while no server is there.
#include "PulseBufferStream.h"
#include "PulseSoundSinkImpl.h"
#include "ServerSockets.h"

#include <pulse/pulseaudio.h>

#include <algorithm>

namespace plat {
namespace {

// A connection the server took but has not answered in this time is given up and made again.
constexpr pa_usec_t kAttemptUsec = 5 * PA_USEC_PER_SEC;
// While no socket is where the server would be, a whole connection (a client context: its
// configuration read, its memory pool mapped; about a millisecond) is tried this seldom, for a
// server the socket paths do not show (one named in the client configuration or on the display).
constexpr pa_usec_t kUnseenServerUsec = 2 * PA_USEC_PER_SEC;

} // namespace

bool PulseSoundSink::Impl::ContextReady() const {
    return context && pa_context_get_state(context) == PA_CONTEXT_READY;
}

// A connection under way that the server has neither answered nor refused yet.
bool PulseSoundSink::Impl::ContextPending() const {
    if (!context)
        return false;
    const pa_context_state_t s = pa_context_get_state(context);
    return PA_CONTEXT_IS_GOOD(s) && s != PA_CONTEXT_READY;
}

void PulseSoundSink::Impl::DropContext() {
    if (!context)
        return;
    pa_context_set_state_callback(context, nullptr, nullptr);
    pa_context_disconnect(context);
    pa_context_unref(context);
    context = nullptr;
}

// Begins a connection unless one is ready or under way (and not too old). Never waits.
// Lock held.
void PulseSoundSink::Impl::Connect() {
    if (ContextReady() || (ContextPending() && pa_rtclock_now() - attemptStarted < kAttemptUsec))
        return;
    // No server there: a look for its socket is enough.
    if (!ContextPending() && attemptStarted != 0 &&
        pa_rtclock_now() - attemptStarted < kUnseenServerUsec && !media::MaySocketBeThere(sockets))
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

void PulseSoundSink::Impl::OnContextState(pa_context* c, void* user) {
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

// The retry comes at `due` (pa_rtclock_now's scale) unless it comes sooner already.
// Lock held.
void PulseSoundSink::Impl::ArmRetry(pa_usec_t due) {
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
void PulseSoundSink::Impl::OnRetry(pa_mainloop_api*, pa_time_event*, const struct timeval*,
                                   void* user) {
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

} // namespace plat
