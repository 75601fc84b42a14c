// ITU-T G.726 ADPCM decoder (16, 24, 32 and 40 kbit/s) with linear 16-bit output. The state is
// a plain struct so that it can live inside a caller's fixed-size state block.
#pragma once

#include <cstdint>

namespace plat::media {

struct G726State {
    int32_t yl;   // slow quantizer scale factor
    int16_t yu;   // fast quantizer scale factor
    int16_t dms;  // short-term average of F
    int16_t dml;  // long-term average of F
    int16_t ap;   // speed control
    int16_t a[2]; // pole predictor coefficients
    int16_t b[6]; // zero predictor coefficients
    int16_t pk[2];
    int16_t dq[6]; // quantized differences, 4-bit exponent / 6-bit mantissa
    int16_t sr[2]; // reconstructed signal, same form
    int8_t td;     // tone detected
    uint8_t bits;  // codeword size, 2 to 5
};

// Prepares a state for codewords of `bits` bits (2 to 5).
void G726Reset(G726State& s, int bits);

// Decodes one codeword to a 16-bit sample.
int16_t G726Decode(G726State& s, unsigned code);

} // namespace plat::media
