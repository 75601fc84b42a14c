// A buffer's stream on the sound server and what the sink keeps of it: the buffer's cursors
// against the server's counts, the write lead and the server's queue, the sound taken at the
// start and not yet given, and the null sink it plays on while it is not on the server.
#pragma once

#include "PulseSoundSinkImpl.h"

#include <platform/media/sound.h>

#include <pulse/pulseaudio.h>

#include <cstdint>
#include <memory>
#include <vector>

namespace plat {

struct PulseSoundSink::Impl::Stream {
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

    // Forgets the ring taken at the start and the silence ahead of it.
    void ForgetLead() {
        committed.clear();
        passed = 0;
        pad = 0;
    }
    // The stream is no longer the buffer's (let go of, or kept for another buffer).
    void ForgetStream() {
        stream = nullptr;
        ready = false;
        playing = false;
        ForgetLead();
    }
};

} // namespace plat
