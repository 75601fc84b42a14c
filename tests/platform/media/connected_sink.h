// This program's sound sink on a test's private sound server.
#pragma once

#include "platform/media/sound_server.h"

#include <platform/media/pulse_sound_sink.h>

#include <memory>

namespace qeltest {

// The sink on `server`, once it has connected; null when it does not.
inline std::shared_ptr<plat::PulseSoundSink> ConnectedSink(const SoundServer& server) {
    plat::PulseSoundSink::Options options;
    options.server = server.Address();
    auto sink = std::make_shared<plat::PulseSoundSink>(options);
    return PollUntil([&] { return sink->Connected(); }) ? sink : nullptr;
}

} // namespace qeltest
