/*
 * Computes MD5 digests over data that may arrive in pieces. Update collects input in the 64-byte
 * m_buffer and passes each full buffer to Block, which folds it into the four words of m_state.
 * Final sends its padding and length through the same Update path, then writes out the state. It
 * does not reset the object, so each digest needs a fresh CMd5, which is what Of creates for data
 * held in one piece.
 */
#include "foundations/Md5.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr uint32_t kSines[64] = {
    0xd76aa478, 0xe8c7b756, 0x242070db, 0xc1bdceee, 0xf57c0faf, 0x4787c62a, 0xa8304613, 0xfd469501,
    0x698098d8, 0x8b44f7af, 0xffff5bb1, 0x895cd7be, 0x6b901122, 0xfd987193, 0xa679438e, 0x49b40821,
    0xf61e2562, 0xc040b340, 0x265e5a51, 0xe9b6c7aa, 0xd62f105d, 0x02441453, 0xd8a1e681, 0xe7d3fbc8,
    0x21e1cde6, 0xc33707d6, 0xf4d50d87, 0x455a14ed, 0xa9e3e905, 0xfcefa3f8, 0x676f02d9, 0x8d2a4c8a,
    0xfffa3942, 0x8771f681, 0x6d9d6122, 0xfde5380c, 0xa4beea44, 0x4bdecfa9, 0xf6bb4b60, 0xbebfbc70,
    0x289b7ec6, 0xeaa127fa, 0xd4ef3085, 0x04881d05, 0xd9d4d039, 0xe6db99e5, 0x1fa27cf8, 0xc4ac5665,
    0xf4292244, 0x432aff97, 0xab9423a7, 0xfc93a039, 0x655b59c3, 0x8f0ccc92, 0xffeff47d, 0x85845dd1,
    0x6fa87e4f, 0xfe2ce6e0, 0xa3014314, 0x4e0811a1, 0xf7537e82, 0xbd3af235, 0x2ad7d2bb, 0xeb86d391};

constexpr int kShifts[4][4] = {{7, 12, 17, 22}, {5, 9, 14, 20}, {4, 11, 16, 23}, {6, 10, 15, 21}};

// n must stay within 1..31, since a shift by 32 is undefined; the values in kShifts run from 4 to
// 23.
inline uint32_t Rotl(uint32_t x, int n) {
    return (x << n) | (x >> (32 - n));
}

} // namespace

CMd5::CMd5() : m_state{0x67452301, 0xefcdab89, 0x98badcfe, 0x10325476} {}

void CMd5::Block(const uint8_t* block) {
    uint32_t m[16];
    for (int i = 0; i < 16; ++i) {
        // Assembles little-endian words whatever the host's byte order: bytes 01 02 03 04 give
        // 0x04030201.
        m[i] = uint32_t(block[i * 4]) | uint32_t(block[i * 4 + 1]) << 8 |
               uint32_t(block[i * 4 + 2]) << 16 | uint32_t(block[i * 4 + 3]) << 24;
    }
    uint32_t a = m_state[0], b = m_state[1], c = m_state[2], d = m_state[3];
    for (int i = 0; i < 64; ++i) {
        uint32_t f;
        int g;
        switch (i / 16) {
        case 0:
            f = (b & c) | (~b & d);
            g = i;
            break;
        case 1:
            f = (d & b) | (~d & c);
            // Each round visits all 16 words in another order; here i = 16, 17, 18 picks words 1,
            // 6, 11.
            g = (5 * i + 1) % 16;
            break;
        case 2:
            f = b ^ c ^ d;
            g = (3 * i + 5) % 16;
            break;
        default:
            f = c ^ (b | ~d);
            g = (7 * i) % 16;
            break;
        }
        // Must be computed before the four variables shift along, as it needs the old a and b.
        const uint32_t next = b + Rotl(a + f + kSines[i] + m[g], kShifts[i / 16][i % 4]);
        a = d;
        d = c;
        c = b;
        b = next;
    }
    m_state[0] += a;
    m_state[1] += b;
    m_state[2] += c;
    m_state[3] += d;
}

void CMd5::Update(const void* data, size_t length) {
    const auto* bytes = static_cast<const uint8_t*>(data);
    // Padding is counted here too, so Final must read the length before it pads.
    m_length += length;
    while (length > 0) {
        const size_t take = std::min(length, sizeof m_buffer - m_used);
        std::memcpy(m_buffer + m_used, bytes, take);
        m_used += take;
        bytes += take;
        length -= take;
        if (m_used == sizeof m_buffer) {
            Block(m_buffer);
            m_used = 0;
        }
    }
}

CMd5::Digest CMd5::Final() {
    const uint64_t bits = m_length * 8;
    const uint8_t pad = 0x80;
    Update(&pad, 1);
    const uint8_t zero = 0;
    // Stops where exactly 8 bytes remain for the length. A 3-byte message takes 52 zeros; a
    // 56-byte one takes 7 to fill its block, then 56 more in a second.
    while (m_used != 56) {
        Update(&zero, 1);
    }
    uint8_t tail[8];
    for (int i = 0; i < 8; ++i) {
        tail[i] = uint8_t(bits >> (8 * i));
    }
    // Brings m_used to 64, so the last Block runs here; m_state is final only afterwards.
    Update(tail, 8);
    Digest out;
    for (int i = 0; i < 4; ++i) {
        for (int j = 0; j < 4; ++j) {
            out[i * 4 + j] = uint8_t(m_state[i] >> (8 * j));
        }
    }
    return out;
}

CMd5::Digest CMd5::Of(const void* data, size_t length) {
    CMd5 md5;
    md5.Update(data, length);
    return md5.Final();
}
