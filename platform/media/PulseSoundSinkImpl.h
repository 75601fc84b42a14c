// The inside of PulseSoundSink: what the sink's users and the server's thread (libpulse's
// threaded main loop) share, under the loop's lock. Its work is in a file per role:
// PulseServerConnection.cpp (the connection, its retries and the socket paths looked for),
// PulseBufferStream.cpp (a buffer's stream on the server, or the null sink it plays on
// meanwhile), PulseStreamPacing.cpp (how the stream is fed and the buffer's cursor moved),
// PulseKeptStreams.cpp (the streams of released buffers kept for the next one).
#pragma once

#include <platform/media/pulse_sound_sink.h>

#include <pulse/pulseaudio.h>

#include <algorithm>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace plat {

struct PulseSoundSink::Impl {
    struct Stream; // PulseBufferStream.h

    Options options;
    pa_threaded_mainloop* loop = nullptr;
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

    static DWORD BytesFor(const WAVEFORMATEX& f, DWORD ms) {
        const DWORD align = std::max<DWORD>(f.nBlockAlign, 1);
        return std::max<DWORD>(DWORD(uint64_t(f.nAvgBytesPerSec) * ms / 1000) / align * align,
                               align);
    }
    static pa_usec_t Usec(DWORD ms) { return pa_usec_t(ms) * PA_USEC_PER_MSEC; }

    // The connection (PulseServerConnection.cpp).
    pa_context* context = nullptr;
    pa_usec_t attemptStarted = 0;     // when the connection under way was begun
    std::vector<std::string> sockets; // where the server's socket would be (ServerSockets)
    pa_time_event* retry = nullptr;
    bool retrying = false;
    pa_usec_t retryDue = 0;
    bool ContextReady() const;
    bool ContextPending() const;
    void DropContext();
    void Connect();
    static void OnContextState(pa_context* c, void* user);
    void ArmRetry(pa_usec_t due);
    static void OnRetry(pa_mainloop_api*, pa_time_event*, const struct timeval*, void* user);

    // A buffer's stream on the server (PulseBufferStream.cpp).
    void Open(Stream& st);
    static void OnStreamState(pa_stream* s, void* user);
    void Made(Stream& st);
    static void OnReused(pa_stream* s, int success, void* user);
    static void DropStream(Stream& st);
    static void Fallback(Stream& st);
    void Lost(Stream& st);
    static void LeaveFallback(Stream& st);
    void Apply(Stream& st);
    void Drop(Stream& st);
    static void TakeLead(Stream& st);

    // Feeding the stream and moving the buffer's cursor (PulseStreamPacing.cpp).
    pa_time_event* tick = nullptr;
    bool ticking = false;
    pa_usec_t tickDue = 0;
    // How soon the tick comes back for a cursor that fell behind.
    static constexpr DWORD kCatchUpMs = 4;
    static uint64_t ServerRead(const Stream& st);
    static void OnWrite(pa_stream* s, size_t bytes, void* user);
    static void OnTiming(pa_stream*, int, void* user);
    static void OnUnderflow(pa_stream*, void* user);
    void Fill(Stream& st, size_t bytes);
    void Follow(Stream& st);
    static DWORD Unheard(const Stream& st, uint64_t heard);
    static bool WaitsForWriter(const Stream& st, uint64_t read);
    static void OnTick(pa_mainloop_api* api, pa_time_event* e, const struct timeval*, void* user);
    void Rearm(DWORD ms);
    void StartTicking();

    // Streams of released buffers, corked and flushed, kept for the next buffer of their format
    // (PulseKeptStreams.cpp).
    struct Kept {
        pa_stream* stream = nullptr;
        pa_sample_spec spec{};
        LONG volume = DSBVOLUME_MAX;
        pa_usec_t since = 0;
    };
    std::vector<Kept> kept;
    pa_time_event* expiry = nullptr;
    bool KeepStream(Stream& st);
    bool TakeKept(Stream& st, const pa_sample_spec& spec);
    static void OnKeptState(pa_stream* s, void* user);
    void DropKept(bool expiredOnly = false);
    void ArmExpiry();
    static void OnExpiry(pa_mainloop_api*, pa_time_event*, const struct timeval*, void* user);
};

} // namespace plat
