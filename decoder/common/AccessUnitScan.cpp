#include "decoder/common/AccessUnitScan.h"

#include <bit>

uint32_t ReadUe(const uint8_t* p, size_t available) {
    uint32_t word = 0;
    for (size_t i = 0; i < 4; ++i)
        word = (word << 8) | (p && i < available ? p[i] : 0u);
    if (word == 0)
        return 0xFFFFFFFFu;
    const int zeros = std::countl_zero(word); // 0..31
    return ((word << zeros) >> (31 - zeros)) - 1;
}

int32_t FindAccessUnitEnd(const uint8_t* data, uint32_t length, AccessUnitScan* state) {
    if (!data || !state || length <= 4)
        return -1;
    state->SliceSeen = FALSE;
    state->FirstMb = 0;
    uint32_t window = 0xFFFFFFFFu;
    uint32_t i = 0;
    while (i < length) {
        const uint32_t w = window & ~0xE0u; // the NAL header's reference bits do not matter
        if (w == 0x101 || w == 0x105) {
            const int32_t mb = static_cast<int32_t>(ReadUe(data + i, length - i) & 0x7FFFFFFF);
            if (state->SliceSeen && state->FirstMb >= mb) {
                state->End = static_cast<int32_t>(i - 4);
                state->FirstMb = mb;
                return 0;
            }
            state->FirstMb = mb;
            state->SliceSeen = TRUE;
        } else if (w == 0x107 || w == 0x108 || w == 0x109) {
            // Parameter sets and delimiters open the next unit once a slice was seen; before any
            // slice they belong to this unit and do not count as a slice. (Counting them, as the
            // scan once did, split a sequence parameter set from the picture parameter set after
            // it: the PPS ended a "unit" made of the SPS alone.)
            if (state->SliceSeen) {
                state->End = static_cast<int32_t>(i - 4);
                state->FirstMb = 0;
                return 0;
            }
            state->FirstMb = 0;
        }
        window = (window << 8) | data[i];
        ++i;
        if (i > kAccessUnitScanLimit) {
            state->End = static_cast<int32_t>(i - 4);
            return 0;
        }
    }
    state->End = static_cast<int32_t>(i);
    return -1;
}
