#include "decoder/common/YuvToRgb.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>

#if defined(__x86_64__) || defined(__i386__)
#define QEL_YUV_X86 1
#include <immintrin.h>
#endif

namespace {

constexpr int kShift = 13;
constexpr int kLuma = 9576; // per step of Y above 16
constexpr int kRv = 13123;
constexpr int kGu = -3218;
constexpr int kGv = -6686;
constexpr int kBu = 16591;

inline BYTE Clamp8(int sum) {
    return BYTE(std::clamp(sum >> kShift, 0, 255));
}

// The formula as written, for pixels [from, width) of one row: the reference every other
// conversion is checked against, and the tail the vector conversions leave.
void ScalarRow(const BYTE* __restrict y, const BYTE* __restrict u, const BYTE* __restrict v,
               int from, int width, BYTE* __restrict out) {
    for (int x = from; x < width; ++x) {
        const int c = x >> 1;
        const int luma = std::max(y[x] - 16, 0) * kLuma;
        const int du = u[c] - 128;
        const int dv = v[c] - 128;
        BYTE* p = out + 3 * x;
        p[0] = Clamp8(luma + kBu * du);
        p[1] = Clamp8(luma + kGu * du + kGv * dv);
        p[2] = Clamp8(luma + kRv * dv);
    }
}

// Converts the leading pixels of two source rows that share one chroma row (y1 and out1 are null
// when the picture's last row has no partner); returns how many pixels of each row it did.
using RowPairFn = int (*)(const BYTE* y0, const BYTE* y1, const BYTE* u, const BYTE* v, int width,
                          BYTE* out0, BYTE* out1);

void ConvertRows(RowPairFn fn, const BYTE* y, const BYTE* u, const BYTE* v, int strideY,
                 int strideUV, int width, int height, BYTE* bgr) {
    const ptrdiff_t rowBytes = ptrdiff_t(width) * 3;
    // Source rows 2k and 2k + 1 share chroma row k. Going from the last chroma row up fills the
    // destination from its first row on: source row s lands in destination row height - 1 - s.
    for (int k = (height - 1) / 2; k >= 0; --k) {
        const int s0 = 2 * k;
        const bool pair = s0 + 1 < height;
        const BYTE* y0 = y + ptrdiff_t(s0) * strideY;
        const BYTE* y1 = pair ? y0 + strideY : nullptr;
        const BYTE* cu = u + ptrdiff_t(k) * strideUV;
        const BYTE* cv = v + ptrdiff_t(k) * strideUV;
        BYTE* out0 = bgr + ptrdiff_t(height - 1 - s0) * rowBytes;
        BYTE* out1 = pair ? out0 - rowBytes : nullptr;
        const int done = fn ? fn(y0, y1, cu, cv, width, out0, out1) : 0;
        ScalarRow(y0, cu, cv, done, width, out0);
        if (pair)
            ScalarRow(y1, cu, cv, done, width, out1);
    }
}

#ifdef QEL_YUV_X86

// A 32-bit lane holding the 16-bit pair (lo, hi), for _mm_madd_epi16.
constexpr int Pair(int lo, int hi) {
    return int(uint32_t(uint16_t(hi)) << 16 | uint16_t(lo));
}

// Byte shuffles that interleave eight pixels' blue and green (bytes 0-7 and 8-15 of one
// register) and red (bytes 0-7 of another) into 24 bytes B G R B G R ...; `part` 0 gives output
// bytes 0-15, part 1 bytes 16-23. `red` selects the shuffle of the red register.
struct Shuffle {
    alignas(16) std::array<int8_t, 16> bytes{};
};
constexpr Shuffle MakeShuffle(int part, bool red) {
    Shuffle s;
    for (int i = 0; i < 16; ++i) {
        const int at = 16 * part + i;
        const int pixel = at / 3;
        const int channel = at % 3;
        int8_t pick = int8_t(0x80); // zero
        if (at < 24) {
            if (red && channel == 2)
                pick = int8_t(pixel);
            else if (!red && channel == 0)
                pick = int8_t(pixel);
            else if (!red && channel == 1)
                pick = int8_t(8 + pixel);
        }
        s.bytes[size_t(i)] = pick;
    }
    return s;
}
constexpr Shuffle kBgFirst = MakeShuffle(0, false);
constexpr Shuffle kRFirst = MakeShuffle(0, true);
constexpr Shuffle kBgLast = MakeShuffle(1, false);
constexpr Shuffle kRLast = MakeShuffle(1, true);

inline uint32_t Load4(const BYTE* p) {
    uint32_t value;
    std::memcpy(&value, p, 4);
    return value;
}

// --- SSSE3: eight pixels per step ------------------------------------------------------------

struct ChromaSsse3 {
    __m128i bLo, bHi, gLo, gHi, rLo, rHi; // each term for pixels 0-3 and 4-7
};

__attribute__((target("ssse3"))) inline ChromaSsse3 Chroma4(const BYTE* u, const BYTE* v) {
    const __m128i zero = _mm_setzero_si128();
    __m128i uv =
        _mm_unpacklo_epi8(_mm_cvtsi32_si128(int(Load4(u))), _mm_cvtsi32_si128(int(Load4(v))));
    uv = _mm_sub_epi16(_mm_unpacklo_epi8(uv, zero), _mm_set1_epi16(128)); // (U-128, V-128) pairs
    const __m128i b = _mm_madd_epi16(uv, _mm_set1_epi32(Pair(kBu, 0)));
    const __m128i g = _mm_madd_epi16(uv, _mm_set1_epi32(Pair(kGu, kGv)));
    const __m128i r = _mm_madd_epi16(uv, _mm_set1_epi32(Pair(0, kRv)));
    // Each chroma sample serves two neighbouring pixels.
    return {_mm_unpacklo_epi32(b, b), _mm_unpackhi_epi32(b, b), _mm_unpacklo_epi32(g, g),
            _mm_unpackhi_epi32(g, g), _mm_unpacklo_epi32(r, r), _mm_unpackhi_epi32(r, r)};
}

__attribute__((target("ssse3"))) inline __m128i Channel8(__m128i lumaLo, __m128i lumaHi,
                                                         __m128i termLo, __m128i termHi) {
    return _mm_packs_epi32(_mm_srai_epi32(_mm_add_epi32(lumaLo, termLo), kShift),
                           _mm_srai_epi32(_mm_add_epi32(lumaHi, termHi), kShift));
}

__attribute__((target("ssse3"))) inline __m128i Mask(const Shuffle& s) {
    return _mm_load_si128(reinterpret_cast<const __m128i*>(s.bytes.data()));
}

__attribute__((target("ssse3"))) inline void Row8(const BYTE* y, const ChromaSsse3& c, BYTE* out) {
    const __m128i zero = _mm_setzero_si128();
    const __m128i y8 = _mm_subs_epu8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(y)),
                                     _mm_set1_epi8(16)); // max(Y - 16, 0)
    const __m128i y16 = _mm_unpacklo_epi8(y8, zero);
    const __m128i kL = _mm_set1_epi32(Pair(kLuma, 0));
    const __m128i lLo = _mm_madd_epi16(_mm_unpacklo_epi16(y16, zero), kL);
    const __m128i lHi = _mm_madd_epi16(_mm_unpackhi_epi16(y16, zero), kL);
    const __m128i b = Channel8(lLo, lHi, c.bLo, c.bHi);
    const __m128i g = Channel8(lLo, lHi, c.gLo, c.gHi);
    const __m128i r = Channel8(lLo, lHi, c.rLo, c.rHi);
    const __m128i bg = _mm_packus_epi16(b, g); // the clamp to 0..255
    const __m128i rr = _mm_packus_epi16(r, r);
    const __m128i first =
        _mm_or_si128(_mm_shuffle_epi8(bg, Mask(kBgFirst)), _mm_shuffle_epi8(rr, Mask(kRFirst)));
    const __m128i last =
        _mm_or_si128(_mm_shuffle_epi8(bg, Mask(kBgLast)), _mm_shuffle_epi8(rr, Mask(kRLast)));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out), first);
    _mm_storel_epi64(reinterpret_cast<__m128i*>(out + 16), last);
}

__attribute__((target("ssse3"))) int RowPairSsse3(const BYTE* y0, const BYTE* y1, const BYTE* u,
                                                  const BYTE* v, int width, BYTE* out0,
                                                  BYTE* out1) {
    int x = 0;
    for (; x + 8 <= width; x += 8) {
        const ChromaSsse3 c = Chroma4(u + x / 2, v + x / 2);
        Row8(y0 + x, c, out0 + 3 * x);
        if (y1)
            Row8(y1 + x, c, out1 + 3 * x);
    }
    return x;
}

// --- AVX2: sixteen pixels per step -----------------------------------------------------------
// The 256-bit registers work as two 128-bit halves: pixels 0-7 in the low half, 8-15 in the high
// half, each laid out as in the SSSE3 step.

struct ChromaAvx2 {
    __m256i bLo, bHi, gLo, gHi, rLo, rHi; // pixels 0-3 | 8-11, and 4-7 | 12-15
};

__attribute__((target("avx2"))) inline ChromaAvx2 Chroma8(const BYTE* u, const BYTE* v) {
    const __m128i uv8 = _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(u)),
                                          _mm_loadl_epi64(reinterpret_cast<const __m128i*>(v)));
    const __m256i uv = _mm256_sub_epi16(_mm256_cvtepu8_epi16(uv8), _mm256_set1_epi16(128));
    const __m256i b = _mm256_madd_epi16(uv, _mm256_set1_epi32(Pair(kBu, 0)));
    const __m256i g = _mm256_madd_epi16(uv, _mm256_set1_epi32(Pair(kGu, kGv)));
    const __m256i r = _mm256_madd_epi16(uv, _mm256_set1_epi32(Pair(0, kRv)));
    return {_mm256_unpacklo_epi32(b, b), _mm256_unpackhi_epi32(b, b), _mm256_unpacklo_epi32(g, g),
            _mm256_unpackhi_epi32(g, g), _mm256_unpacklo_epi32(r, r), _mm256_unpackhi_epi32(r, r)};
}

__attribute__((target("avx2"))) inline __m256i Channel16(__m256i lumaLo, __m256i lumaHi,
                                                         __m256i termLo, __m256i termHi) {
    return _mm256_packs_epi32(_mm256_srai_epi32(_mm256_add_epi32(lumaLo, termLo), kShift),
                              _mm256_srai_epi32(_mm256_add_epi32(lumaHi, termHi), kShift));
}

// The same shuffle for both halves.
__attribute__((target("avx2"))) inline __m256i Mask2(const Shuffle& s) {
    return _mm256_broadcastsi128_si256(
        _mm_load_si128(reinterpret_cast<const __m128i*>(s.bytes.data())));
}

__attribute__((target("avx2"))) inline void Row16(const BYTE* y, const ChromaAvx2& c, BYTE* out) {
    const __m256i zero = _mm256_setzero_si256();
    const __m128i y8 = _mm_subs_epu8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(y)),
                                     _mm_set1_epi8(16)); // max(Y - 16, 0)
    const __m256i y16 = _mm256_cvtepu8_epi16(y8);
    const __m256i kL = _mm256_set1_epi32(Pair(kLuma, 0));
    const __m256i lLo = _mm256_madd_epi16(_mm256_unpacklo_epi16(y16, zero), kL);
    const __m256i lHi = _mm256_madd_epi16(_mm256_unpackhi_epi16(y16, zero), kL);
    const __m256i b = Channel16(lLo, lHi, c.bLo, c.bHi);
    const __m256i g = Channel16(lLo, lHi, c.gLo, c.gHi);
    const __m256i r = Channel16(lLo, lHi, c.rLo, c.rHi);
    const __m256i bg = _mm256_packus_epi16(b, g); // the clamp to 0..255
    const __m256i rr = _mm256_packus_epi16(r, r);
    const __m256i first = _mm256_or_si256(_mm256_shuffle_epi8(bg, Mask2(kBgFirst)),
                                          _mm256_shuffle_epi8(rr, Mask2(kRFirst)));
    const __m256i last = _mm256_or_si256(_mm256_shuffle_epi8(bg, Mask2(kBgLast)),
                                         _mm256_shuffle_epi8(rr, Mask2(kRLast)));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm256_castsi256_si128(first));
    _mm_storel_epi64(reinterpret_cast<__m128i*>(out + 16), _mm256_castsi256_si128(last));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 24), _mm256_extracti128_si256(first, 1));
    _mm_storel_epi64(reinterpret_cast<__m128i*>(out + 40), _mm256_extracti128_si256(last, 1));
}

__attribute__((target("avx2"))) int RowPairAvx2(const BYTE* y0, const BYTE* y1, const BYTE* u,
                                                const BYTE* v, int width, BYTE* out0, BYTE* out1) {
    int x = 0;
    for (; x + 16 <= width; x += 16) {
        const ChromaAvx2 c = Chroma8(u + x / 2, v + x / 2);
        Row16(y0 + x, c, out0 + 3 * x);
        if (y1)
            Row16(y1 + x, c, out1 + 3 * x);
    }
    // What is left of eight or more pixels goes in one SSSE3 step.
    if (x + 8 <= width) {
        const ChromaSsse3 c = Chroma4(u + x / 2, v + x / 2);
        Row8(y0 + x, c, out0 + 3 * x);
        if (y1)
            Row8(y1 + x, c, out1 + 3 * x);
        x += 8;
    }
    return x;
}

// --- AVX-512 (BW, VBMI): thirty-two pixels per step ----------------------------------------
// Each 32-bit lane holds the sum of one pixel, formed eight times larger (see kLuma8 and
// Chroma16), so that the result, the sum shifted right by 13, is the lane's upper 16 bits. One
// register holds the even pixels (2j, from the even words of the luma) and one the odd ones
// (2j + 1): both then take the chroma terms of sample j as they come out of the multiply, without
// spreading them over two pixels. One word permutation per channel gathers the results in pixel
// order; after the packs, quarter k of the registers holds pixels 8k..8k+7 as in the SSSE3 step,
// and one byte permutation across two registers writes the 96 bytes in order.

#define QEL_AVX512 __attribute__((target("avx512f,avx512bw,avx512vbmi,avx2,ssse3")))

struct ChromaAvx512 {
    __m512i b, g, r; // eight times the term of chroma sample j in lane j
};

// Eight times the luma factor, as the factor of 4 Y' (4 Y' <= 956 and 19152 both fit in 16 bits).
constexpr int kLuma8 = 8 * kLuma / 4;
static_assert(8 * kLuma % 4 == 0 && kLuma8 <= 32767);

QEL_AVX512 inline ChromaAvx512 Chroma16(const BYTE* u, const BYTE* v) {
    const __m128i u8 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(u));
    const __m128i v8 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(v));
    const __m256i uv8 =
        _mm256_inserti128_si256(_mm256_castsi128_si256(_mm_unpacklo_epi8(u8, v8)),
                                _mm_unpackhi_epi8(u8, v8), 1); // (U, V) pairs 0-15 in order
    // 8 (U - 128) and 8 (V - 128): -1024..1016; the terms stay within +-2^25.
    const __m512i uv =
        _mm512_slli_epi16(_mm512_sub_epi16(_mm512_cvtepu8_epi16(uv8), _mm512_set1_epi16(128)), 3);
    return {_mm512_madd_epi16(uv, _mm512_set1_epi32(Pair(kBu, 0))),
            _mm512_madd_epi16(uv, _mm512_set1_epi32(Pair(kGu, kGv))),
            _mm512_madd_epi16(uv, _mm512_set1_epi32(Pair(0, kRv)))};
}

// Word w of a channel's result, pixel w: the upper word of lane w / 2 of the even sums, or
// (indexes 32 on) of the odd sums.
struct WordPick {
    alignas(64) std::array<uint16_t, 32> words{};
};
constexpr WordPick MakeUpperWordPick() {
    WordPick p;
    for (int w = 0; w < 32; ++w)
        p.words[size_t(w)] = uint16_t((w % 2 ? 32 : 0) + 2 * (w / 2) + 1);
    return p;
}
constexpr WordPick kUpperWords = MakeUpperWordPick();

// The 32 pixels' results in order, from eight times the sums: (8 S) >> 16 == S >> 13, and the
// sums stay within +-2^26, so the upper word holds it whole.
QEL_AVX512 inline __m512i Channel32(__m512i lumaEven, __m512i lumaOdd, __m512i term) {
    return _mm512_permutex2var_epi16(
        _mm512_add_epi32(lumaEven, term),
        _mm512_load_si512(reinterpret_cast<const void*>(kUpperWords.words.data())),
        _mm512_add_epi32(lumaOdd, term));
}

// Where output byte j (of 128; 96 used) comes from: after the packs, quarter k of `bg` holds
// blue of pixels 8k..8k+7 then their green, and quarter k of `rr` (indexes 64 on) their red.
struct Permutation {
    alignas(64) std::array<uint8_t, 128> bytes{};
};
constexpr Permutation MakePermutation() {
    Permutation p;
    for (int j = 0; j < 96; ++j) {
        const int pixel = j / 3;
        const int base = 16 * (pixel / 8) + pixel % 8;
        const int channel = j % 3;
        p.bytes[size_t(j)] = uint8_t(channel == 0 ? base : channel == 1 ? base + 8 : 64 + base);
    }
    return p;
}
constexpr Permutation kBgrOrder = MakePermutation();

QEL_AVX512 inline void Row32(const BYTE* y, const ChromaAvx512& c, BYTE* out) {
    const __m256i y8 = _mm256_subs_epu8(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(y)),
                                        _mm256_set1_epi8(16));          // max(Y - 16, 0)
    const __m512i y16 = _mm512_slli_epi16(_mm512_cvtepu8_epi16(y8), 2); // 4 Y'
    const __m512i even = _mm512_madd_epi16(y16, _mm512_set1_epi32(Pair(kLuma8, 0)));
    const __m512i odd = _mm512_madd_epi16(y16, _mm512_set1_epi32(Pair(0, kLuma8)));
    const __m512i b = Channel32(even, odd, c.b);
    const __m512i g = Channel32(even, odd, c.g);
    const __m512i r = Channel32(even, odd, c.r);
    const __m512i bg = _mm512_packus_epi16(b, g); // the clamp to 0..255
    const __m512i rr = _mm512_packus_epi16(r, r);
    const __m512i first = _mm512_permutex2var_epi8(
        bg, _mm512_load_si512(reinterpret_cast<const void*>(kBgrOrder.bytes.data())), rr);
    const __m512i last = _mm512_permutex2var_epi8(
        bg, _mm512_load_si512(reinterpret_cast<const void*>(kBgrOrder.bytes.data() + 64)), rr);
    _mm512_storeu_si512(reinterpret_cast<void*>(out), first);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + 64), _mm512_castsi512_si256(last));
}

QEL_AVX512 int RowPairAvx512(const BYTE* y0, const BYTE* y1, const BYTE* u, const BYTE* v,
                             int width, BYTE* out0, BYTE* out1) {
    int x = 0;
    for (; x + 32 <= width; x += 32) {
        const ChromaAvx512 c = Chroma16(u + x / 2, v + x / 2);
        Row32(y0 + x, c, out0 + 3 * x);
        if (y1)
            Row32(y1 + x, c, out1 + 3 * x);
    }
    // What is left goes in the narrower steps.
    return x + RowPairAvx2(y0 + x, y1 ? y1 + x : nullptr, u + x / 2, v + x / 2, width - x,
                           out0 + 3 * x, out1 ? out1 + 3 * x : nullptr);
}

#endif // QEL_YUV_X86

RowPairFn KernelFor(YuvToRgbPath path) {
    switch (path) {
#ifdef QEL_YUV_X86
    case YuvToRgbPath::Ssse3:
        return RowPairSsse3;
    case YuvToRgbPath::Avx2:
        return RowPairAvx2;
    case YuvToRgbPath::Avx512:
        return RowPairAvx512;
#endif
    default:
        return nullptr;
    }
}

YuvToRgbPath BestPath() {
    static const YuvToRgbPath best = [] {
        if (YuvToRgbPathSupported(YuvToRgbPath::Avx512))
            return YuvToRgbPath::Avx512;
        if (YuvToRgbPathSupported(YuvToRgbPath::Avx2))
            return YuvToRgbPath::Avx2;
        if (YuvToRgbPathSupported(YuvToRgbPath::Ssse3))
            return YuvToRgbPath::Ssse3;
        return YuvToRgbPath::Scalar;
    }();
    return best;
}

} // namespace

bool YuvToRgbPathSupported(YuvToRgbPath path) {
    switch (path) {
    case YuvToRgbPath::Scalar:
        return true;
#ifdef QEL_YUV_X86
    case YuvToRgbPath::Ssse3:
        return __builtin_cpu_supports("ssse3");
    case YuvToRgbPath::Avx2:
        // The AVX2 step finishes with an SSSE3 one.
        return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("ssse3");
    case YuvToRgbPath::Avx512:
        // The AVX-512 step finishes with the AVX2 and SSSE3 ones.
        return __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") &&
               __builtin_cpu_supports("avx512vbmi") && YuvToRgbPathSupported(YuvToRgbPath::Avx2);
#endif
    default:
        return false;
    }
}

bool ConvertYuvToBgrBottomUpWith(YuvToRgbPath path, const BYTE* y, const BYTE* u, const BYTE* v,
                                 int strideY, int strideUV, int width, int height, BYTE* bgr) {
    if (!YuvToRgbPathSupported(path))
        return false;
    if (!y || !u || !v || !bgr || width <= 0 || height <= 0)
        return true;
    ConvertRows(KernelFor(path), y, u, v, strideY, strideUV, width, height, bgr);
    return true;
}

void ConvertYuvToBgrBottomUp(const BYTE* y, const BYTE* u, const BYTE* v, int strideY, int strideUV,
                             int width, int height, BYTE* bgr) {
    if (!y || !u || !v || !bgr || width <= 0 || height <= 0)
        return;
    ConvertRows(KernelFor(BestPath()), y, u, v, strideY, strideUV, width, height, bgr);
}
