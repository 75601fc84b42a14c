/*
 * Rebuilds 16-bit samples from G.726 codewords of 2 to 5 bits. Each decode predicts the sample
 * from past differences and output, adds the difference the codeword gives at the current step
 * size, then adapts step size, coefficients and speed control for the next codeword. All memory
 * between calls is in the caller's G726State, so G726Reset must come first, and the codewords of a
 * stream must arrive in order on their own state.
 */
#include "G726.h"

#include <algorithm>
#include <cstdlib>

namespace plat::media {
namespace {

// Each table reads the same from both ends, because a codeword and its bitwise complement differ
// only in sign, which G726Decode takes from the top bit.
struct Tables {
    const int16_t* dqln; // log of the quantized difference, per codeword
    const int32_t* wi;   // scale factor multiplier, per codeword
    const int16_t* fi;   // transition detector input, per codeword
};

constexpr int16_t kDqln16[4] = {116, 365, 365, 116};
constexpr int32_t kWi16[4] = {-704, 14048, 14048, -704};
constexpr int16_t kFi16[4] = {0, 0xE00, 0xE00, 0};

constexpr int16_t kDqln24[8] = {-2048, 135, 273, 373, 373, 273, 135, -2048};
constexpr int32_t kWi24[8] = {-128, 960, 4384, 18624, 18624, 4384, 960, -128};
constexpr int16_t kFi24[8] = {0, 0x200, 0x400, 0xE00, 0xE00, 0x400, 0x200, 0};

constexpr int16_t kDqln32[16] = {-2048, 4,   135, 213, 273, 323, 373, 425,
                                 425,   373, 323, 273, 213, 135, 4,   -2048};
constexpr int32_t kWi32[16] = {-384,  576,   1312, 2048, 3584, 6336, 11360, 35904,
                               35904, 11360, 6336, 3584, 2048, 1312, 576,   -384};
constexpr int16_t kFi32[16] = {0,     0,     0,     0x200, 0x200, 0x200, 0x600, 0xE00,
                               0xE00, 0x600, 0x200, 0x200, 0x200, 0,     0,     0};

constexpr int16_t kDqln40[32] = {-2048, -66, 28,  104, 169, 224, 274, 318, 358, 395,  429,
                                 459,   488, 514, 539, 566, 566, 539, 514, 488, 459,  429,
                                 395,   358, 318, 274, 224, 169, 104, 28,  -66, -2048};
constexpr int32_t kWi40[32] = {448,   448,   768,   1248,  1280,  1312,  1856,  3200,
                               4512,  5728,  7008,  8960,  11456, 14080, 16928, 22272,
                               22272, 16928, 14080, 11456, 8960,  7008,  5728,  4512,
                               3200,  1856,  1312,  1280,  1248,  768,   448,   448};
constexpr int16_t kFi40[32] = {0,     0,     0,     0,     0,     0x200, 0x200, 0x200,
                               0x200, 0x200, 0x400, 0x600, 0x800, 0xA00, 0xC00, 0xC00,
                               0xC00, 0xC00, 0xA00, 0x800, 0x600, 0x400, 0x200, 0x200,
                               0x200, 0x200, 0x200, 0,     0,     0,     0,     0};

Tables TablesFor(int bits) {
    switch (bits) {
    case 2:
        return {kDqln16, kWi16, kFi16};
    case 3:
        return {kDqln24, kWi24, kFi24};
    case 4:
        return {kDqln32, kWi32, kFi32};
    default:
        return {kDqln40, kWi40, kFi40};
    }
}

// Number of significant bits of a non-negative value below 2^15.
int BitLength(int v) {
    int n = 0;
    while (v > 0) {
        ++n;
        v >>= 1;
    }
    return n;
}

// Multiplies a predictor coefficient by a value in 4-bit exponent / 6-bit mantissa form.
int FloatMultiply(int an, int srn) {
    const int anmag = an > 0 ? an : ((-an) & 0x1FFF);
    const int anexp = BitLength(anmag) - 6;
    // Scales the magnitude to a mantissa of 32 to 63. With an = 4096 and srn = 498 (the form of
    // 100) the result is 206, about twice the real product, which is why the caller halves its
    // sums.
    const int anmant = anmag == 0 ? 32 : anexp >= 0 ? anmag >> anexp : anmag << -anexp;
    const int wanexp = anexp + ((srn >> 6) & 0xF) - 13;
    const int wanmant = (anmant * (srn & 077) + 0x30) >> 4;
    const int product = wanexp >= 0 ? ((wanmant << wanexp) & 0x7FFF) : (wanmant >> -wanexp);
    return ((an ^ srn) < 0) ? -product : product;
}

// The same form of a signed value.
int16_t ToFloat(int value) {
    if (value == 0)
        return 0x20;
    const int mag = value > 0 ? value : -value;
    const int exp = BitLength(mag);
    // 100 has 7 bits, so it becomes 7 * 64 + 50 = 498. For -100, taking off 0x400 makes the value
    // negative but leaves the low ten bits, which FloatMultiply reads, unchanged.
    const int f = (exp << 6) + ((mag << 6) >> exp);
    return static_cast<int16_t>(value > 0 ? f : f - 0x400);
}

int StepSize(const G726State& s) {
    // al is the weight of the fast factor in 64ths: at 0 the slow factor alone counts, and from ap
    // = 256 on the fast one does.
    const int al = s.ap >= 256 ? 64 : s.ap >> 2;
    return (s.yl + (s.yu - (s.yl >> 6)) * al) >> 6;
}

} // namespace

void G726Reset(G726State& s, int bits) {
    s = G726State{};
    // yl carries six more fraction bits than yu: 34816 is 544 * 64, so both factors start equal.
    // The 32 below is ToFloat's form of zero.
    s.yl = 34816;
    s.yu = 544;
    for (auto& v : s.dq)
        v = 32;
    for (auto& v : s.sr)
        v = 32;
    s.bits = static_cast<uint8_t>(std::clamp(bits, 2, 5));
}

int16_t G726Decode(G726State& s, unsigned code) {
    const int bits = s.bits;
    const Tables t = TablesFor(bits);
    const unsigned mask = (1u << bits) - 1;
    code &= mask;
    const bool negative = (code >> (bits - 1)) & 1;

    // Signal estimate from the zero and pole predictors.
    int sezi = 0;
    for (int i = 0; i < 6; ++i)
        sezi += FloatMultiply(s.b[i] >> 2, s.dq[i]);
    const int sez = sezi >> 1;
    const int sei =
        sezi + FloatMultiply(s.a[1] >> 2, s.sr[1]) + FloatMultiply(s.a[0] >> 2, s.sr[0]);
    const int se = sei >> 1;
    const int y = StepSize(s);

    // Inverse quantizer: magnitude of the quantized difference.
    int mag = 0;
    const int dql = t.dqln[code] + (y >> 2);
    if (dql >= 0) {
        // Turns the base-2 log, with 7 fraction bits, back into a magnitude. After a reset y is
        // 544, so 4-bit code 7 gives 425 + 136 = 561: exponent 4, fraction 49, magnitude 22. A
        // negative log leaves the magnitude at 0.
        const int dex = (dql >> 7) & 15;
        const int dqt = 128 + (dql & 127);
        mag = (dqt << 7) >> (14 - dex);
    }
    const int dq = negative ? -mag : mag;
    const int sr = se + dq;
    const int dqsez = sr - se + sez;

    // Transition detector.
    const int ylint = s.yl >> 15;
    const int ylfrac = (s.yl >> 10) & 0x1F;
    const int thr1 = (32 + ylfrac) << ylint;
    const int thr2 = ylint > 9 ? 31 << 10 : thr1;
    // Three quarters of the slow step size in linear form. At yl = 34816 that is 34 << 1 = 68,
    // giving 51.
    const int dqthr = (thr2 + (thr2 >> 1)) >> 1;
    const bool tr = s.td != 0 && mag > dqthr;

    // Quantizer scale factor adaptation.
    const int wi = t.wi[code];
    s.yu = static_cast<int16_t>(std::clamp(y + ((wi - y) >> 5), 544, 5120));
    // The slow factor leaks by 1/64 and so settles near 64 * yu.
    s.yl += s.yu + ((-s.yl) >> 6);

    // Predictor coefficients.
    const int pk0 = dqsez < 0 ? 1 : 0;
    int a2p = s.a[1];
    if (tr) {
        s.a[0] = s.a[1] = 0;
        for (auto& v : s.b)
            v = 0;
        a2p = 0;
    } else {
        const int pks1 = pk0 ^ s.pk[0];
        a2p = s.a[1] - (s.a[1] >> 7);
        if (dqsez != 0) {
            // This needs the first coefficient from before its own update below. The limits match
            // the shift: 8191 >> 5 is 255 and -8191 >> 5 is -256.
            const int fa1 = pks1 ? s.a[0] : -s.a[0];
            if (fa1 < -8191)
                a2p -= 0x100;
            else if (fa1 > 8191)
                a2p += 0xFF;
            else
                a2p += fa1 >> 5;
            a2p += (pk0 ^ s.pk[1]) ? -0x80 : 0x80;
            a2p = std::clamp(a2p, -12288, 12288);
        }
        s.a[1] = static_cast<int16_t>(a2p);

        int a1 = s.a[0] - (s.a[0] >> 8);
        if (dqsez != 0)
            a1 += pks1 ? -192 : 192;
        // The bound uses the new second coefficient, so that one must be updated first. As a2p
        // stays within 12288 either way, the bound is at least 3072 and the clamp range is valid.
        const int a1ul = 15360 - a2p;
        s.a[0] = static_cast<int16_t>(std::clamp(a1, -a1ul, a1ul));

        for (int i = 0; i < 6; ++i) {
            int b = s.b[i];
            // The same leak at every rate, as libavcodec's coder has it: a 2^-9 leak at
            // 40 kbit/s drifts away from what that coder produces.
            b -= b >> 8;
            // Signs are compared with the old differences, so the history may shift only after
            // this loop.
            if (mag != 0)
                b += ((dq < 0) == (s.dq[i] < 0)) ? 128 : -128;
            s.b[i] = static_cast<int16_t>(b);
        }
    }

    for (int i = 5; i > 0; --i)
        s.dq[i] = s.dq[i - 1];
    // A zero difference keeps its codeword's sign, which ToFloat(0) would lose and later sign
    // comparisons use.
    s.dq[0] = mag == 0 ? static_cast<int16_t>(negative ? 0xFC20 : 0x20) : ToFloat(dq);
    s.sr[1] = s.sr[0];
    s.sr[0] = ToFloat(std::clamp(sr, -32767, 32767));
    s.pk[1] = s.pk[0];
    s.pk[0] = static_cast<int16_t>(pk0);

    // Tone detector.
    s.td = (!tr && a2p < -11776) ? 1 : 0;

    // Adaptation speed control.
    const int fi = t.fi[code];
    s.dms = static_cast<int16_t>(s.dms + ((fi - s.dms) >> 5));
    // dml has two more fraction bits than dms, hence the shift by 2 when they are compared. A gap
    // of an eighth or more, a small step size or a tone moves ap towards 0x200, otherwise it
    // decays towards 0.
    s.dml = static_cast<int16_t>(s.dml + (((fi << 2) - s.dml) >> 7));
    if (tr)
        s.ap = 256;
    else if (y < 1536 || s.td || std::abs((s.dms << 2) - s.dml) >= (s.dml >> 3))
        s.ap = static_cast<int16_t>(s.ap + ((0x200 - s.ap) >> 4));
    else
        s.ap = static_cast<int16_t>(s.ap + ((-s.ap) >> 4));

    // Only the output saturates here: sr = 9000 returns 32767, while the history above still holds
    // 9000 in its rounded form.
    return static_cast<int16_t>(std::clamp(sr * 4, -32768, 32767));
}

} // namespace plat::media
