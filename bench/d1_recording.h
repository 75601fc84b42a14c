// The four-channel D1 recording the player benchmarks open: one single file (version 0x300),
// 704x576, voice and GPS, `seconds` long.
#pragma once

#include "RecordingWriter.h"

inline recwriter::RecordingSpec D1RecordingSpec(int seconds) {
    recwriter::RecordingSpec spec;
    spec.file.version = recwriter::kVersion300;
    spec.file.width = 704;
    spec.file.height = 576;
    spec.channels = 4;
    spec.seconds = seconds;
    spec.audio = spec.gps = true;
    return spec;
}
