// Which sink plays the sound of the process: the desktop's sound server, whenever it answers
// (its buffers play on null sinks while none does, as on CI), or a null sink when asked for. The
// environment variable QEL_SOUND_OUTPUT, else the setting "Output" under
// HKEY_CURRENT_USER\Software\QelSuite\Sound, chooses: "null" for the null sink; "server",
// "auto", empty or anything else for the server.
#pragma once

#include <platform/media/sound.h>

#include <memory>

namespace plat {

enum class SoundOutput { Auto, Server, Null };

// The choice the environment variable or the setting makes; Auto when neither does.
SoundOutput SoundOutputChoice();

// Null: a NullSoundSink. Server and Auto: a PulseSoundSink, also when no server answers yet (a
// buffer not on the server plays on a null sink and asks it again every 250 ms).
std::shared_ptr<SoundSink> ChooseSoundSink(SoundOutput output);

} // namespace plat
