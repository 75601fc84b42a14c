// The decoders' test points (platform/test_point.h): places where a test holds a thread, as a
// preemption would, to force an interleaving with the others.
#pragma once

#include <string_view>

// A seek has stopped the sound output and holds it for the first voice of the new position; the
// audio thread has yet to be told to start it with the pictures of that voice's moment.
constexpr std::string_view kSeekSoundRestartedPoint = "decoder.seek-sound-restarted";
// Pause has marked the player paused (a TOSKDecoder player, a sync group); its sound output is
// not stopped yet.
constexpr std::string_view kPauseMarkedPoint = "decoder.pause-marked";
// TOSKDecoder's StopSound has marked the sound off; its sound output is not stopped yet.
constexpr std::string_view kSoundMarkedOffPoint = "decoder.sound-marked-off";
// A control has read the event that wakes a player's threads (a TOSKDecoder player, a sync group)
// and has not set it yet.
constexpr std::string_view kWakingThreadsPoint = "decoder.waking-threads";
