// The recording's moment of the voice a decoder hands to an audio data callback: the callback's
// signature carries only the sound, so the decoder names the moment for the time of the call, on
// the calling thread. A reader that places the voice on the recording's time line (the AVI
// export) asks for it inside the callback.
#pragma once

#include <cstdint>

namespace plat {

// While it lives, the voice handed over on this thread is of timestamp `timestampMs` (the
// recording's clock, ms). Scopes nest.
class VoiceMomentScope {
public:
    explicit VoiceMomentScope(uint64_t timestampMs);
    ~VoiceMomentScope();
    VoiceMomentScope(const VoiceMomentScope&) = delete;
    VoiceMomentScope& operator=(const VoiceMomentScope&) = delete;

private:
    bool m_had;
    uint64_t m_before;
};

// The timestamp of the voice being handed over on this thread; false outside a scope.
bool CurrentVoiceMoment(uint64_t& timestampMs);

} // namespace plat
