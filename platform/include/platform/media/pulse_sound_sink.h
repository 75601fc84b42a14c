// A sound sink that plays through the desktop's sound server over the PulseAudio client
// library (which PipeWire's PulseAudio server answers too).
//
// Every buffer attached to the sink gets a stream of its own on the server. The sink takes
// sound from the buffer's ring as the server asks for it and moves the ring's play cursor with
// what the server has read (its requests tell it exactly: read = asked so far - the server's
// queue length; its timing reports when requests stop). While sound plays the sink's thread wakes
// once a request, not on a timer of its own. The buffer's volume is the stream's volume; a
// stopped buffer corks its stream.
//
// The stream asks the server to queue 100 ms, requested 20 ms at a time with early requests:
// its sink then keeps 20 ms (its latency, `pactl list sinks`: "configured 20000 usec"), and a
// stall of the machine shorter than the queue does not run it dry. The ring holds less than that
// past its play cursor (the write cursor's 60 ms lead), so the cursor runs the queue less the
// lead (40 ms) past what the server has read, and the buffer is told what is heard: what the
// server has read less what its sink holds (SoundBuffer::HeardBytes). At each request the cursor
// moves first, then the sink takes sound up to the write cursor's lead past it, which the writer
// wrote a notification ago. A buffer that starts has the sound before its write cursor taken at
// once (starting afresh, the cursor passes the queue's part beyond the lead then), so the
// writer's first block, which may run past the end of the ring, never lands on sound not yet
// taken. The server renders and asks for sound about 50 times a second for it, also when another
// client runs its sink quicker (it asks per 20 ms read).
//
// Nothing waits for the server: connections and streams are made on the sink's thread. A new
// buffer plays nowhere for at most `answerMs` while the server makes its stream (a starting
// stream, as a sound card that has not started yet); a server that does not answer in that time,
// one that refused, and one that goes away leave the buffer on a NullSoundSink of its own, so the
// buffer keeps its pace and whoever feeds it keeps running (the sound the server held is passed
// over at that pace, as silence). A buffer on its null sink asks the server again every
// `retryMs` from the sink's thread; once its stream is made, the server is given silence while
// the null sink keeps the pace, and as soon as the server reads, the buffer leaves its null sink
// and the server plays it from the play cursor on. The cursor and its notifications go on without
// a jump across both moves.
//
// A released buffer's stream is kept on the server, corked and flushed, for `keepMs`, and the
// next buffer of the same format takes it: the server's sink keeps the stream's short latency
// between two buffers (a change of recording) instead of falling back to its idle pace, at which
// an idle null sink renders up to two seconds ahead and holds a new stream until that has played.
#pragma once

#include <platform/media/sound.h>

#include <memory>
#include <string>

namespace plat {

class PulseSoundSink final : public SoundSink {
public:
    struct Options {
        std::string server;        // empty: $PULSE_SERVER or the desktop's default server
        DWORD queueMs = 100;       // what the stream asks the server to queue past what it
                                   // has read; its sink keeps a request's worth besides
        DWORD requestMs = 20;      // what the server asks for at once
        DWORD writeLeadMs = 60;    // the write cursor's lead on the play cursor, kept below the
                                   // ring's size; the sink never takes more from the ring
        DWORD cursorPeriodMs = 20; // the most the play cursor moves at once; how often it
                                   // follows the server when no request comes
        DWORD answerMs = 100;      // how long a new buffer waits for its stream before it plays
                                   // on a null sink meanwhile
        DWORD retryMs = 250;       // how often a buffer not on the server asks it again
        DWORD keepMs = 10000;      // how long a released buffer's stream waits, corked, for the
                                   // next buffer of its format (0: it goes at once)
    };

    // Starts connecting; returns at once.
    explicit PulseSoundSink(Options options);
    PulseSoundSink();
    ~PulseSoundSink() override;
    PulseSoundSink(const PulseSoundSink&) = delete;
    PulseSoundSink& operator=(const PulseSoundSink&) = delete;

    // The server answered and has not gone away since.
    bool Connected() const;
    // Waits up to `ms` for the connection under way to be answered; returns Connected(). Returns
    // early when the server refused. Not on the sink's own thread.
    bool WaitConnected(DWORD ms);
    // The buffer plays on the server (not on a null sink).
    bool OnServer(SoundBuffer* buffer) const;
    // What the server says it has read of the buffer's stream, in bytes, asked afresh; -1 when
    // the buffer does not play on the server.
    int64_t ServerReadBytes(SoundBuffer* buffer);

    void Attach(SoundBuffer* buffer) override;
    void Detach(SoundBuffer* buffer) override;
    void Changed(SoundBuffer* buffer) override;
    // What the server queues of the buffer is flushed, never heard.
    void Drop(SoundBuffer* buffer) override;

private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};

} // namespace plat
