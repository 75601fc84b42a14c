/*
 * Places a voice frame on the output's byte scale and turns a play position back into the
 * timestamp below which pictures are due.
 */
#include "decoder/common/SoundMoment.h"

#include "decoder/common/MediaFormat.h"
#include "decoder/common/VoiceDecoder.h"

#include <platform/media/voice.h>

#include <algorithm>

SoundMoment SoundMoment::Of(const CxMemUnit* unit, uint64_t writtenBytes) {
    const MediaFrameHeader header = LoadRecord<MediaFrameHeader>(unit->GetData());
    // A unit too short to hold this byte counts as 0 words.
    const uint8_t words = unit->GetLength() > int32_t(kMediaFrameHeaderSize) + 2
                              ? unit->GetData()[kMediaFrameHeaderSize + 2]
                              : 0;
    const size_t samples = plat::VoiceSamplesForWords(kVoiceResetMode, words);
    // 16-bit samples at 8 kHz: 8 samples a millisecond, 2 bytes a sample.
    const uint64_t ts = FrameTimestamp(header);
    return {ts, samples / 8, writtenBytes > samples * 2 ? writtenBytes - samples * 2 : 0, ts};
}

// Raw stamps are compared because `timestamp` may already be shifted: three 40 ms frames stamped
// 1000 get 1000, 1040 and 1080.
SoundMoment SoundMoment::Following(const SoundMoment& last, const CxMemUnit* unit) {
    SoundMoment next = Of(unit, 0);
    if (last.lengthMs > 0 && next.stamp == last.stamp)
        next.timestamp = last.timestamp + last.lengthMs;
    return next;
}

uint64_t SoundMoment::ReachedAt(uint64_t position) const {
    // 16 bytes a millisecond.
    if (position >= startByte)
        return timestamp + 1 + std::min((position - startByte) / 16, lengthMs);
    // Rounded up: 1 to 16 bytes early take off 1 ms, 17 take off 2.
    const uint64_t before = (startByte - position + 15) / 16;
    return timestamp + 1 > before ? timestamp + 1 - before : 0;
}
