// A sound sink that plays through the desktop's sound server over the PulseAudio client
// library (which PipeWire's PulseAudio server answers too).
//
// Every buffer attached to the sink gets a stream of its own on the server. The sink takes
// sound from the buffer's ring as the server asks for it and moves the ring's play cursor by
// what the server has played (its latency-corrected position, never past what the server has
// read) when it asks: while sound plays, the sink's thread wakes once a request period, not on a
// timer of its own. The buffer's volume is the stream's volume; a stopped buffer corks its stream.
//
// A server that goes away leaves every stream on a NullSoundSink of its own, so the buffer
// keeps its pace and whoever feeds it keeps running; the sound the server held is lost. The
// next buffer attached asks the server again, and plays there when it is back.
#pragma once

#include <platform/media/sound.h>

#include <memory>
#include <string>

namespace plat {

class PulseSoundSink final : public SoundSink {
public:
    struct Options {
        std::string server;        // empty: $PULSE_SERVER or the desktop's default server
        DWORD latencyMs = 40;      // sound the server holds ahead of what it plays
        DWORD requestMs = 20;      // the smallest amount the server asks for; each request
                                   // also moves the play cursor
        DWORD writeLeadMs = 60;    // the write cursor's lead on the play cursor, kept below the
                                   // ring's size; the server never holds more
        DWORD cursorPeriodMs = 20; // the most the play cursor moves at once; how often it
                                   // follows the server when no request comes
        DWORD connectTimeoutMs = 1000;
    };

    // Connects at once; a sink whose server did not answer plays every buffer on a null sink
    // and asks again for each new one.
    explicit PulseSoundSink(Options options);
    PulseSoundSink();
    ~PulseSoundSink() override;
    PulseSoundSink(const PulseSoundSink&) = delete;
    PulseSoundSink& operator=(const PulseSoundSink&) = delete;

    // The server answered and has not gone away since.
    bool Connected() const;
    // The buffer plays on the server (not on a null sink).
    bool OnServer(SoundBuffer* buffer) const;
    // What the server says it has read of the buffer's stream, in bytes, asked afresh; -1 when
    // the buffer does not play on the server.
    int64_t ServerReadBytes(SoundBuffer* buffer);

    void Attach(SoundBuffer* buffer) override;
    void Detach(SoundBuffer* buffer) override;
    void Changed(SoundBuffer* buffer) override;

private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};

} // namespace plat
