#include "decoder/common/SoundMoment.h"

#include "decoder/common/MediaFormat.h"
#include "decoder/common/VoiceDecoder.h"

#include <platform/media/voice.h>

#include <algorithm>

SoundMoment SoundMoment::Of(const CxMemUnit* unit, uint64_t writtenBytes) {
    const MediaFrameHeader header = LoadRecord<MediaFrameHeader>(unit->GetData());
    const uint8_t words = unit->GetLength() > int32_t(kMediaFrameHeaderSize) + 2
                              ? unit->GetData()[kMediaFrameHeaderSize + 2]
                              : 0;
    const size_t samples = plat::VoiceSamplesForWords(kVoiceResetMode, words);
    // 16-bit samples at 8 kHz: 8 samples a millisecond, 2 bytes a sample.
    return {FrameTimestamp(header), samples / 8,
            writtenBytes > samples * 2 ? writtenBytes - samples * 2 : 0};
}

uint64_t SoundMoment::ReachedAt(uint64_t played) const {
    const uint64_t heard = played > startByte ? (played - startByte) / 16 : 0;
    return timestamp + 1 + std::min(heard, lengthMs);
}
