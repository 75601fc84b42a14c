// Which sink plays the sound of the process: the desktop's sound server when one answers, a
// null sink otherwise (CI has no server). The environment variable QEL_SOUND_OUTPUT, else the
// setting "Output" under HKEY_CURRENT_USER\Software\QelSuite\Sound, forces either: "server" or
// "null" ("auto", empty or anything else: ask the server).
#pragma once

#include <platform/media/sound.h>

#include <memory>

namespace plat {

enum class SoundOutput { Auto, Server, Null };

// The choice the environment variable or the setting makes; Auto when neither does.
SoundOutput SoundOutputChoice();

// Server: a PulseSoundSink even when no server answers yet (each new buffer asks again).
// Null: a NullSoundSink. Auto: a PulseSoundSink when a server answers within 150 ms or took the
// connection (a stopped server), else a NullSoundSink.
std::shared_ptr<SoundSink> ChooseSoundSink(SoundOutput output);

} // namespace plat
