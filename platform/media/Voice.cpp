/*
 * Decodes frames of compressed speech (G.711 A-law and mu-law, DVI4 and G.726) into 16-bit PCM.
 * What the decoder remembers between frames lives in a block the caller owns: HI_VOICE_DecReset
 * must fill it for one mode first, and VoiceDecodeFrame then copies it out, checks the frame,
 * decodes and copies it back. HI_VOICE_DecodeFrame takes the same path but derives the frame size
 * from the caller's length. SamplesFor gives the output size beforehand, because Decode itself
 * checks no capacity.
 */
#include <platform/media/voice.h>

#include "G726.h"

#include <algorithm>
#include <cstring>

namespace {

using plat::media::G726State;

constexpr uint32_t kStateMagic = 0x56444543; // "CEDV"

struct Dvi4State {
    int32_t predicted;
    int32_t index;
};

// What the caller's state block holds. Copied in and out, so the block needs no alignment.
struct VoiceState {
    uint32_t magic;
    int32_t mode;
    // The mode tells which member is in use; the G.711 modes use neither.
    union {
        G726State g726;
        Dvi4State dvi4;
    };
};
static_assert(sizeof(VoiceState) <= HI_VOICE_STATE_BYTES, "state must fit the caller's block");

// A-law codes travel with alternate bits inverted, which the XOR undoes. A set sign bit means
// positive: 0xD5 becomes 0x80, segment 0, and yields 8, while 0x55 yields -8.
int16_t ALawToLinear(uint8_t a) {
    a ^= 0x55;
    int t = (a & 0x0F) << 4;
    const int segment = (a & 0x70) >> 4;
    if (segment == 0)
        t += 8;
    else
        t = (t + 0x108) << (segment - 1);
    return static_cast<int16_t>((a & 0x80) ? t : -t);
}

// After the flip a set sign bit means negative. The bias 0x84 goes in before the shift and comes
// off after it: 0x00 flips to 0xFF, 252 << 7 is 32256, and the result is -32124.
int16_t MuLawToLinear(uint8_t u) {
    u = static_cast<uint8_t>(~u);
    int t = ((u & 0x0F) << 3) + 0x84;
    t <<= (u & 0x70) >> 4;
    return static_cast<int16_t>((u & 0x80) ? (0x84 - t) : (t - 0x84));
}

constexpr int16_t kImaSteps[89] = {
    7,     8,     9,     10,    11,    12,    13,    14,    16,    17,    19,   21,    23,
    25,    28,    31,    34,    37,    41,    45,    50,    55,    60,    66,   73,    80,
    88,    97,    107,   118,   130,   143,   157,   173,   190,   209,   230,  253,   279,
    307,   337,   371,   408,   449,   494,   544,   598,   658,   724,   796,  876,   963,
    1060,  1166,  1282,  1411,  1552,  1707,  1878,  2066,  2272,  2499,  2749, 3024,  3327,
    3660,  4026,  4428,  4871,  5358,  5894,  6484,  7132,  7845,  8630,  9493, 10442, 11487,
    12635, 13899, 15289, 16818, 18500, 20350, 22385, 24623, 27086, 29794, 32767};
constexpr int kImaIndexStep[8] = {-1, -1, -1, -1, 2, 4, 6, 8};

// The low three bits choose which fractions of the step are added, and bit 3 is the sign. From
// predicted 0 and index 0, nibble 7 adds 0 + 7 + 3 + 1 = 11 and moves the index to 8, where the
// step is 16.
int16_t ImaDecode(Dvi4State& s, unsigned nibble) {
    const int step = kImaSteps[s.index];
    int diff = step >> 3;
    if (nibble & 4)
        diff += step;
    if (nibble & 2)
        diff += step >> 1;
    if (nibble & 1)
        diff += step >> 2;
    s.predicted = std::clamp(s.predicted + ((nibble & 8) ? -diff : diff), -32768, 32767);
    // The clamp keeps the next lookup inside the 89 steps.
    s.index = std::clamp(s.index + kImaIndexStep[nibble & 7], 0, 88);
    return static_cast<int16_t>(s.predicted);
}

// Returns 0 for a mode that is not G.726, which callers use as the test for it.
int CodewordBits(int mode) {
    switch (mode) {
    case HI_VOICE_MODE_G726_16:
        return 2;
    case HI_VOICE_MODE_G726_24:
        return 3;
    case HI_VOICE_MODE_G726_32:
        return 4;
    case HI_VOICE_MODE_G726_40:
        return 5;
    default:
        return 0;
    }
}

// DVI4 blocks start with the coder state: predicted value (big-endian), step index, reserved.
constexpr size_t kDvi4BlockHeader = 4;

// Must match the count Decode writes. Spare bits are dropped: 20 bytes of 3-bit codewords give 160
// / 3 = 53 samples.
size_t SamplesFor(int mode, size_t bytes) {
    switch (mode) {
    case HI_VOICE_MODE_G711A:
    case HI_VOICE_MODE_G711U:
        return bytes;
    case HI_VOICE_MODE_DVI4:
        return bytes >= kDvi4BlockHeader ? (bytes - kDvi4BlockHeader) * 2 : 0;
    default: {
        const int bits = CodewordBits(mode);
        return bits ? bytes * 8 / bits : 0;
    }
    }
}

size_t Decode(VoiceState& s, const BYTE* codes, size_t bytes, SHORT* pcm) {
    size_t n = 0;
    switch (s.mode) {
    case HI_VOICE_MODE_G711A:
        for (size_t i = 0; i < bytes; ++i)
            pcm[n++] = ALawToLinear(codes[i]);
        return n;
    case HI_VOICE_MODE_G711U:
        for (size_t i = 0; i < bytes; ++i)
            pcm[n++] = MuLawToLinear(codes[i]);
        return n;
    case HI_VOICE_MODE_DVI4: {
        if (bytes < kDvi4BlockHeader)
            return 0;
        // The block's own state replaces the stored one, so an earlier lost frame does no lasting
        // harm. The cast restores the sign: 0xFF 0xFE is -2.
        s.dvi4.predicted = static_cast<int16_t>((codes[0] << 8) | codes[1]);
        // The byte can hold up to 255, beyond the end of the step table.
        s.dvi4.index = std::min<int>(codes[2], 88);
        for (size_t i = kDvi4BlockHeader; i < bytes; ++i) {
            // The high nibble is the earlier sample.
            pcm[n++] = ImaDecode(s.dvi4, codes[i] >> 4);
            pcm[n++] = ImaDecode(s.dvi4, codes[i] & 0x0F);
        }
        return n;
    }
    default: {
        // RTP packing: codewords fill each byte from its least significant bit up.
        const int bits = CodewordBits(s.mode);
        const size_t count = SamplesFor(s.mode, bytes);
        uint32_t buffer = 0;
        int buffered = 0;
        size_t next = 0;
        for (; n < count; ++n) {
            // A codeword may straddle two bytes: at 3 bits, the third takes bits 6 and 7 of one
            // byte and bit 0 of the next. Since count is rounded down, next stays within the
            // input.
            while (buffered < bits) {
                buffer |= uint32_t(codes[next++]) << buffered;
                buffered += 8;
            }
            pcm[n] = plat::media::G726Decode(s.g726, buffer & ((1u << bits) - 1));
            buffer >>= bits;
            buffered -= bits;
        }
        return n;
    }
    }
}

} // namespace

int HI_VOICE_DecReset(void* state, int mode) {
    if (!state || mode < HI_VOICE_MODE_G711A || mode > HI_VOICE_MODE_G726_40)
        return HI_VOICE_ERR_ARG;
    VoiceState s{};
    s.magic = kStateMagic;
    s.mode = mode;
    if (const int bits = CodewordBits(mode))
        plat::media::G726Reset(s.g726, bits);
    // Clears the whole block, so the bytes beyond VoiceState are defined too.
    std::memset(state, 0, HI_VOICE_STATE_BYTES);
    std::memcpy(state, &s, sizeof s);
    return HI_VOICE_OK;
}

int HI_VOICE_DecodeFrame(void* state, const BYTE* frame, SHORT* pcm, SHORT* length) {
    // A negative length would turn into a huge size_t below.
    if (!length || *length < 0)
        return HI_VOICE_ERR_ARG;
    // The frame holds exactly what its header announces; every mode fits HI_VOICE_MAX_SAMPLES.
    const size_t bytes = HI_VOICE_HEADER_BYTES + 2 * size_t(*length);
    return plat::VoiceDecodeFrame(state, frame, bytes, pcm, HI_VOICE_MAX_SAMPLES, length);
}

namespace plat {

size_t VoiceSamplesForWords(int mode, unsigned words) {
    return SamplesFor(mode, 2 * size_t(words));
}

// On entry *length is the number of 16-bit code words and must equal the header's count; on
// success it becomes the number of samples. Any error leaves the state, pcm and *length untouched.
int VoiceDecodeFrame(void* state, const BYTE* frame, size_t frameBytes, SHORT* pcm,
                     size_t pcmCapacity, SHORT* length) {
    if (!state || !frame || !pcm || !length)
        return HI_VOICE_ERR_ARG;
    VoiceState s;
    std::memcpy(&s, state, sizeof s);
    if (s.magic != kStateMagic || s.mode < HI_VOICE_MODE_G711A || s.mode > HI_VOICE_MODE_G726_40)
        return HI_VOICE_ERR_STATE;
    if (frameBytes < HI_VOICE_HEADER_BYTES || frame[1] != HI_VOICE_FRAME_NORMAL ||
        *length != frame[2])
        return HI_VOICE_ERR_HEADER;
    const size_t codeBytes = 2 * size_t(frame[2]);
    if (HI_VOICE_HEADER_BYTES + codeBytes > frameBytes ||
        SamplesFor(s.mode, codeBytes) > pcmCapacity)
        return HI_VOICE_ERR_LENGTH;
    const size_t n = Decode(s, frame + HI_VOICE_HEADER_BYTES, codeBytes, pcm);
    std::memcpy(state, &s, sizeof s);
    *length = static_cast<SHORT>(n);
    return HI_VOICE_OK;
}

} // namespace plat
