// What the decoder libraries rely on from the voice decoder (platform/media/voice.h): one state
// block per consumer, prepared once with mode 4 (the recorders' G.726 at 16 kbit/s), frames
// decoded strictly in file order per block into a PCM buffer of 40,964 bytes, 16-bit mono at
// 8000 samples per second.
#pragma once

#include <platform/media/voice.h>

#include <cstddef>
#include <cstdint>

// The mode every consumer prepares its state block with.
constexpr int kVoiceResetMode = HI_VOICE_MODE_G726_16;
// The decoding buffer of one frame, in bytes.
constexpr size_t kVoicePcmBufferBytes = 40964;
static_assert(HI_VOICE_MAX_SAMPLES * 2 <= kVoicePcmBufferBytes,
              "every frame the decoder accepts fits the decoding buffer");

// A consumer's state block, prepared by its constructor.
struct VoiceDecoderState {
    VoiceDecoderState() { HI_VOICE_DecReset(Block, kVoiceResetMode); }
    alignas(8) uint8_t Block[HI_VOICE_STATE_BYTES];
};
