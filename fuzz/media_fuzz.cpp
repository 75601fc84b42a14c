// First byte: which decoder. Voice: the rest is a stream of frames, each prefixed by one byte
// giving its size. H.264: the rest is split into access units at every 0xFF 0xFE pair.
#include <platform/media/h264dec.h>
#include <platform/media/voice.h>

#include <cstddef>
#include <cstdint>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1)
        return 0;
    const uint8_t selector = data[0];
    ++data;
    --size;
    if (selector < 0x80) {
        uint8_t state[HI_VOICE_STATE_BYTES];
        HI_VOICE_DecReset(state, 1 + selector % 7);
        std::vector<SHORT> pcm(HI_VOICE_MAX_SAMPLES);
        while (size > 0) {
            const size_t n = data[0] < size ? data[0] : size - 1;
            SHORT length = n > 2 ? data[1 + 2] : 0;
            plat::VoiceDecodeFrame(state, data + 1, n, pcm.data(), pcm.size(), &length);
            data += 1 + n;
            size -= 1 + n;
        }
        return 0;
    }
    Hi264DecParams params{0, 0, 22, 18, 2, 16, nullptr, 0};
    HI264DEC decoder = Hi264DecCreate(&params);
    Hi264DecPicture picture{};
    size_t start = 0;
    for (size_t i = 0; i + 1 <= size; ++i) {
        const bool cut = i + 1 == size || (data[i] == 0xFF && data[i + 1] == 0xFE);
        if (!cut)
            continue;
        const size_t end = i + 1 == size ? size : i;
        Hi264DecAU(decoder, data + start, unsigned(end - start), 0, 0, &picture,
                   selector & 1 ? HI264DEC_FLAG_FLUSH : 0);
        start = i + 2;
    }
    Hi264DecDestroy(decoder);
    return 0;
}
