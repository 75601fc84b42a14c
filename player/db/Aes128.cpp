/*
 * Encrypts and decrypts 16-byte blocks, singly or chained in CBC, with a key schedule expanded
 * once in the constructor. The schedule is kept as words for the table code and as bytes for the
 * AES instructions; the decryption keys are already reversed and mixed, so both paths apply them
 * in ascending order. The lookup tables are computed from field arithmetic on first use. Each
 * object copies the process-wide hardware switch when it is built, so UseHardware affects later
 * objects and not existing ones.
 */
#include "player/db/Aes128.h"

#include <array>
#include <atomic>
#include <cstring>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define QEL_AESNI 1
#endif

namespace {

// Doubles x in GF(2^8): when the top bit is shifted out, 0x1b is XORed in to reduce the result, so
// 0x80 becomes 0x1b.
uint8_t Xtime(uint8_t x) {
    return uint8_t((x << 1) ^ ((x & 0x80) ? 0x1b : 0));
}

// Shift-and-add multiplication, with XOR as the addition. Mul(0x57, 3) is 0x57 ^ 0xae = 0xf9.
uint8_t Mul(uint8_t a, uint8_t b) {
    uint8_t r = 0;
    while (b) {
        if (b & 1) {
            r ^= a;
        }
        a = Xtime(a);
        b >>= 1;
    }
    return r;
}

struct Tables {
    uint8_t sbox[256];
    uint8_t inv[256];
    uint32_t te[4][256];
    uint32_t td[4][256];

    Tables() {
        // S-box: multiplicative inverse in GF(2^8) followed by the affine transform.
        for (int x = 0; x < 256; ++x) {
            uint8_t invx = 0;
            // Zero has no inverse, so the loop is skipped for it and invx stays 0, which gives
            // sbox[0] = 0x63.
            for (int y = 1; y < 256 && x; ++y) {
                if (Mul(uint8_t(x), uint8_t(y)) == 1) {
                    invx = uint8_t(y);
                    break;
                }
            }
            uint8_t s = invx;
            for (int k = 1; k < 5; ++k) {
                // XORs in the inverse rotated left by 1 to 4 bits. For x = 1 the inverse is 1, s
                // becomes 0x1f, and the S-box entry is 0x1f ^ 0x63 = 0x7c.
                s ^= uint8_t((invx << k) | (invx >> (8 - k)));
            }
            sbox[x] = uint8_t(s ^ 0x63);
            inv[sbox[x]] = uint8_t(x);
        }
        for (int x = 0; x < 256; ++x) {
            const uint8_t s = sbox[x];
            // One entry joins the S-box with a MixColumns column (factors 2, 1, 1, 3), so a round
            // needs just lookups and XORs. For x = 0 the word is 0xc66363a5.
            const uint32_t e = uint32_t(Mul(s, 2)) << 24 | uint32_t(s) << 16 | uint32_t(s) << 8 |
                               uint32_t(Mul(s, 3));
            const uint8_t v = inv[x];
            const uint32_t d = uint32_t(Mul(v, 14)) << 24 | uint32_t(Mul(v, 9)) << 16 |
                               uint32_t(Mul(v, 13)) << 8 | uint32_t(Mul(v, 11));
            for (int r = 0; r < 4; ++r) {
                // Table r is table 0 rotated right by r bytes, one table for each row of the
                // state. The test on r avoids a shift by 32, which is undefined for a 32-bit
                // value.
                te[r][x] = (e >> (8 * r)) | (r ? e << (32 - 8 * r) : 0);
                td[r][x] = (d >> (8 * r)) | (r ? d << (32 - 8 * r) : 0);
            }
        }
    }
};

const Tables& T() {
    // Built on the first call; C++ makes this initialization happen once even when threads arrive
    // together.
    static const Tables tables;
    return tables;
}

uint32_t Load(const uint8_t* p) {
    return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
}

void Store(uint8_t* p, uint32_t v) {
    p[0] = uint8_t(v >> 24);
    p[1] = uint8_t(v >> 16);
    p[2] = uint8_t(v >> 8);
    p[3] = uint8_t(v);
}

uint32_t SubWord(uint32_t w) {
    const auto& s = T().sbox;
    return uint32_t(s[w >> 24]) << 24 | uint32_t(s[(w >> 16) & 0xff]) << 16 |
           uint32_t(s[(w >> 8) & 0xff]) << 8 | s[w & 0xff];
}

// InvMixColumns of one round-key word, for the equivalent inverse cipher.
uint32_t InvMix(uint32_t w) {
    const auto& t = T();
    // The td tables apply the inverse S-box to their index, so indexing through sbox cancels it
    // and leaves InvMixColumns alone.
    return t.td[0][t.sbox[w >> 24]] ^ t.td[1][t.sbox[(w >> 16) & 0xff]] ^
           t.td[2][t.sbox[(w >> 8) & 0xff]] ^ t.td[3][t.sbox[w & 0xff]];
}

bool DetectHardware() {
#ifdef QEL_AESNI
    __builtin_cpu_init();
    return __builtin_cpu_supports("aes") && __builtin_cpu_supports("sse2");
#else
    return false;
#endif
}

std::atomic<bool> g_useHardware{DetectHardware()};

#ifdef QEL_AESNI
// The target attribute lets this compile without AES flags for the whole build, so callers must
// check m_hardware first. The round keys are read with aligned loads and need 16-byte alignment;
// in and out may lie anywhere.
__attribute__((target("aes,sse2"))) void HwEncrypt(const uint8_t* rk, const uint8_t* in,
                                                   uint8_t* out) {
    __m128i b = _mm_xor_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(in)),
                              _mm_load_si128(reinterpret_cast<const __m128i*>(rk)));
    for (int r = 1; r < 10; ++r) {
        b = _mm_aesenc_si128(b, _mm_load_si128(reinterpret_cast<const __m128i*>(rk + 16 * r)));
    }
    b = _mm_aesenclast_si128(b, _mm_load_si128(reinterpret_cast<const __m128i*>(rk + 160)));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out), b);
}

__attribute__((target("aes,sse2"))) void HwCbcEncrypt(const uint8_t* rk, const uint8_t* iv,
                                                      uint8_t* data, size_t length) {
    __m128i k[11];
    for (int r = 0; r < 11; ++r) {
        k[r] = _mm_load_si128(reinterpret_cast<const __m128i*>(rk + 16 * r));
    }
    __m128i chain = _mm_loadu_si128(reinterpret_cast<const __m128i*>(iv));
    // Blocks go one at a time because each needs the ciphertext of the one before it.
    for (size_t off = 0; off < length; off += 16) {
        __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + off));
        b = _mm_xor_si128(_mm_xor_si128(b, chain), k[0]);
        for (int r = 1; r < 10; ++r) {
            b = _mm_aesenc_si128(b, k[r]);
        }
        chain = _mm_aesenclast_si128(b, k[10]);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(data + off), chain);
    }
}

// `rk` holds the inverse-cipher round keys in the order they are applied.
__attribute__((target("aes,sse2"))) void HwCbcDecrypt(const uint8_t* rk, const uint8_t* iv,
                                                      uint8_t* data, size_t length) {
    __m128i k[11];
    for (int r = 0; r < 11; ++r) {
        k[r] = _mm_load_si128(reinterpret_cast<const __m128i*>(rk + 16 * r));
    }
    __m128i prev = _mm_loadu_si128(reinterpret_cast<const __m128i*>(iv));
    size_t off = 0;
    // A plaintext block depends on just two ciphertext blocks, so four can be deciphered side by
    // side. With a length of 80, one pass here takes 64 bytes and the loop below takes the last
    // 16.
    for (; off + 64 <= length; off += 64) {
        __m128i c[4], b[4];
        for (int i = 0; i < 4; ++i) {
            // The ciphertext is kept because the data is overwritten in place while the following
            // block still has to be XORed with it.
            c[i] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + off + 16 * i));
            b[i] = _mm_xor_si128(c[i], k[0]);
        }
        for (int r = 1; r < 10; ++r) {
            for (int i = 0; i < 4; ++i) {
                b[i] = _mm_aesdec_si128(b[i], k[r]);
            }
        }
        for (int i = 0; i < 4; ++i) {
            b[i] = _mm_aesdeclast_si128(b[i], k[10]);
            b[i] = _mm_xor_si128(b[i], i ? c[i - 1] : prev);
            _mm_storeu_si128(reinterpret_cast<__m128i*>(data + off + 16 * i), b[i]);
        }
        prev = c[3];
    }
    for (; off < length; off += 16) {
        const __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + off));
        __m128i b = _mm_xor_si128(c, k[0]);
        for (int r = 1; r < 10; ++r) {
            b = _mm_aesdec_si128(b, k[r]);
        }
        b = _mm_xor_si128(_mm_aesdeclast_si128(b, k[10]), prev);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(data + off), b);
        prev = c;
    }
}
#endif

} // namespace

CAes128::CAes128(const uint8_t key[16]) : m_hardware(g_useHardware.load()) {
    static constexpr uint8_t rcon[10] = {0x01, 0x02, 0x04, 0x08, 0x10,
                                         0x20, 0x40, 0x80, 0x1b, 0x36};
    for (int i = 0; i < 4; ++i) {
        m_enc[i] = Load(key + 4 * i);
    }
    for (int i = 4; i < 44; ++i) {
        uint32_t w = m_enc[i - 1];
        if (i % 4 == 0) {
            // Every fourth word is rotated left by a byte, substituted and XORed with a round
            // constant: i = 4 takes rcon[0], i = 40 takes rcon[9].
            w = SubWord((w << 8) | (w >> 24)) ^ (uint32_t(rcon[i / 4 - 1]) << 24);
        }
        m_enc[i] = m_enc[i - 4] ^ w;
    }
    // Equivalent inverse cipher: the round keys in reverse order, the middle ones through
    // InvMixColumns.
    for (int r = 0; r <= 10; ++r) {
        for (int c = 0; c < 4; ++c) {
            const uint32_t w = m_enc[4 * (10 - r) + c];
            // Round 0 takes words 40 to 43 and round 10 takes words 0 to 3. These two stay unmixed
            // because they are XORed in outside the nine rounds that contain InvMixColumns.
            m_dec[4 * r + c] = (r == 0 || r == 10) ? w : InvMix(w);
        }
    }
    for (int i = 0; i < 44; ++i) {
        // The AES instructions read round keys in byte order, so the words are written out
        // big-endian rather than copied from memory.
        Store(m_encBytes + 4 * i, m_enc[i]);
        Store(m_decBytes + 4 * i, m_dec[i]);
    }
}

// In and out may be the same buffer, since the input is fully loaded before anything is stored;
// CbcEncrypt relies on this.
void CAes128::EncryptBlock(const uint8_t in[16], uint8_t out[16]) const {
#ifdef QEL_AESNI
    if (m_hardware) {
        HwEncrypt(m_encBytes, in, out);
        return;
    }
#endif
    const auto& t = T();
    uint32_t s[4], n[4];
    for (int c = 0; c < 4; ++c) {
        s[c] = Load(in + 4 * c) ^ m_enc[c];
    }
    for (int r = 1; r < 10; ++r) {
        for (int c = 0; c < 4; ++c) {
            // Taking row 1 from column c + 1, row 2 from c + 2 and row 3 from c + 3 performs
            // ShiftRows within the lookups.
            n[c] = t.te[0][s[c] >> 24] ^ t.te[1][(s[(c + 1) % 4] >> 16) & 0xff] ^
                   t.te[2][(s[(c + 2) % 4] >> 8) & 0xff] ^ t.te[3][s[(c + 3) % 4] & 0xff] ^
                   m_enc[4 * r + c];
        }
        std::memcpy(s, n, sizeof s);
    }
    // The last round has no MixColumns, so it uses the plain S-box instead of the te tables.
    for (int c = 0; c < 4; ++c) {
        const uint32_t w = uint32_t(t.sbox[s[c] >> 24]) << 24 |
                           uint32_t(t.sbox[(s[(c + 1) % 4] >> 16) & 0xff]) << 16 |
                           uint32_t(t.sbox[(s[(c + 2) % 4] >> 8) & 0xff]) << 8 |
                           t.sbox[s[(c + 3) % 4] & 0xff];
        Store(out + 4 * c, w ^ m_enc[40 + c]);
    }
}

void CAes128::DecryptBlock(const uint8_t in[16], uint8_t out[16]) const {
    const auto& t = T();
    uint32_t s[4], n[4];
    for (int c = 0; c < 4; ++c) {
        s[c] = Load(in + 4 * c) ^ m_dec[c];
    }
    for (int r = 1; r < 10; ++r) {
        for (int c = 0; c < 4; ++c) {
            // Rows shift the opposite way from encryption, so row 1 comes from column c + 3 and
            // row 3 from c + 1.
            n[c] = t.td[0][s[c] >> 24] ^ t.td[1][(s[(c + 3) % 4] >> 16) & 0xff] ^
                   t.td[2][(s[(c + 2) % 4] >> 8) & 0xff] ^ t.td[3][s[(c + 1) % 4] & 0xff] ^
                   m_dec[4 * r + c];
        }
        std::memcpy(s, n, sizeof s);
    }
    for (int c = 0; c < 4; ++c) {
        const uint32_t w = uint32_t(t.inv[s[c] >> 24]) << 24 |
                           uint32_t(t.inv[(s[(c + 3) % 4] >> 16) & 0xff]) << 16 |
                           uint32_t(t.inv[(s[(c + 2) % 4] >> 8) & 0xff]) << 8 |
                           t.inv[s[(c + 1) % 4] & 0xff];
        Store(out + 4 * c, w ^ m_dec[40 + c]);
    }
}

void CAes128::CbcEncrypt(const uint8_t iv[16], uint8_t* data, size_t length) const {
#ifdef QEL_AESNI
    if (m_hardware) {
        HwCbcEncrypt(m_encBytes, iv, data, length);
        return;
    }
#endif
    const uint8_t* chain = iv;
    for (size_t off = 0; off < length; off += 16) {
        for (int i = 0; i < 16; ++i) {
            data[off + i] ^= chain[i];
        }
        EncryptBlock(data + off, data + off);
        // The next block chains on the ciphertext just written, so it must stay unchanged in the
        // buffer until that block is done.
        chain = data + off;
    }
}

void CAes128::CbcDecrypt(const uint8_t iv[16], uint8_t* data, size_t length) const {
#ifdef QEL_AESNI
    if (m_hardware) {
        HwCbcDecrypt(m_decBytes, iv, data, length);
        return;
    }
#endif
    uint8_t prev[16], cipher[16];
    std::memcpy(prev, iv, 16);
    for (size_t off = 0; off < length; off += 16) {
        // DecryptBlock overwrites this ciphertext, which the next block needs for its XOR.
        std::memcpy(cipher, data + off, 16);
        DecryptBlock(data + off, data + off);
        for (int i = 0; i < 16; ++i) {
            data[off + i] ^= prev[i];
        }
        std::memcpy(prev, cipher, 16);
    }
}

bool CAes128::HardwareAvailable() {
    static const bool available = DetectHardware();
    return available;
}

void CAes128::UseHardware(bool use) {
    // Asking for hardware on a CPU without it leaves the tables in use.
    g_useHardware = use && HardwareAvailable();
}

bool CAes128::UsingHardware() {
    return g_useHardware.load();
}
