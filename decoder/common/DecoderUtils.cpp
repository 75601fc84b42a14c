#include "decoder/common/DecoderUtils.h"

#include <platform/clock.h>
#include <platform/winsock.h>

#include <algorithm>
#include <array>
#include <cstdarg>
#include <cstdio>
#include <cstring>

namespace {

// ---- MD5 (RFC 1321) ----------------------------------------------------------------------------

constexpr std::array<uint32_t, 64> kSine = {
    0xd76aa478, 0xe8c7b756, 0x242070db, 0xc1bdceee, 0xf57c0faf, 0x4787c62a, 0xa8304613, 0xfd469501,
    0x698098d8, 0x8b44f7af, 0xffff5bb1, 0x895cd7be, 0x6b901122, 0xfd987193, 0xa679438e, 0x49b40821,
    0xf61e2562, 0xc040b340, 0x265e5a51, 0xe9b6c7aa, 0xd62f105d, 0x02441453, 0xd8a1e681, 0xe7d3fbc8,
    0x21e1cde6, 0xc33707d6, 0xf4d50d87, 0x455a14ed, 0xa9e3e905, 0xfcefa3f8, 0x676f02d9, 0x8d2a4c8a,
    0xfffa3942, 0x8771f681, 0x6d9d6122, 0xfde5380c, 0xa4beea44, 0x4bdecfa9, 0xf6bb4b60, 0xbebfbc70,
    0x289b7ec6, 0xeaa127fa, 0xd4ef3085, 0x04881d05, 0xd9d4d039, 0xe6db99e5, 0x1fa27cf8, 0xc4ac5665,
    0xf4292244, 0x432aff97, 0xab9423a7, 0xfc93a039, 0x655b59c3, 0x8f0ccc92, 0xffeff47d, 0x85845dd1,
    0x6fa87e4f, 0xfe2ce6e0, 0xa3014314, 0x4e0811a1, 0xf7537e82, 0xbd3af235, 0x2ad7d2bb, 0xeb86d391};

constexpr std::array<uint32_t, 64> kShift = {
    7,  12, 17, 22, 7,  12, 17, 22, 7,  12, 17, 22, 7,  12, 17, 22, 5,  9,  14, 20, 5,  9,
    14, 20, 5,  9,  14, 20, 5,  9,  14, 20, 4,  11, 16, 23, 4,  11, 16, 23, 4,  11, 16, 23,
    4,  11, 16, 23, 6,  10, 15, 21, 6,  10, 15, 21, 6,  10, 15, 21, 6,  10, 15, 21};

uint32_t RotateLeft(uint32_t v, uint32_t n) {
    return (v << n) | (v >> (32 - n));
}

class Md5 {
public:
    void Update(const uint8_t* data, size_t length) {
        m_total += length;
        while (length > 0) {
            const size_t take = std::min(length, sizeof m_block - m_fill);
            std::memcpy(m_block + m_fill, data, take);
            m_fill += take;
            data += take;
            length -= take;
            if (m_fill == sizeof m_block) {
                Transform(m_block);
                m_fill = 0;
            }
        }
    }

    std::array<uint8_t, 16> Finish() {
        const uint64_t bits = m_total * 8;
        static constexpr uint8_t kPad[64] = {0x80};
        const size_t padLength = m_fill < 56 ? 56 - m_fill : 120 - m_fill;
        Update(kPad, padLength);
        uint8_t length[8];
        for (int i = 0; i < 8; ++i)
            length[i] = static_cast<uint8_t>(bits >> (8 * i));
        Update(length, sizeof length);
        std::array<uint8_t, 16> digest{};
        for (int i = 0; i < 4; ++i)
            for (int b = 0; b < 4; ++b)
                digest[size_t(4 * i + b)] = static_cast<uint8_t>(m_state[i] >> (8 * b));
        return digest;
    }

private:
    void Transform(const uint8_t* block) {
        uint32_t m[16];
        for (int i = 0; i < 16; ++i)
            m[i] = uint32_t(block[4 * i]) | uint32_t(block[4 * i + 1]) << 8 |
                   uint32_t(block[4 * i + 2]) << 16 | uint32_t(block[4 * i + 3]) << 24;
        uint32_t a = m_state[0], b = m_state[1], c = m_state[2], d = m_state[3];
        for (uint32_t i = 0; i < 64; ++i) {
            uint32_t f, g;
            if (i < 16) {
                f = (b & c) | (~b & d);
                g = i;
            } else if (i < 32) {
                f = (d & b) | (~d & c);
                g = (5 * i + 1) % 16;
            } else if (i < 48) {
                f = b ^ c ^ d;
                g = (3 * i + 5) % 16;
            } else {
                f = c ^ (b | ~d);
                g = (7 * i) % 16;
            }
            const uint32_t next = d;
            d = c;
            c = b;
            b = b + RotateLeft(a + f + kSine[i] + m[g], kShift[i]);
            a = next;
        }
        m_state[0] += a;
        m_state[1] += b;
        m_state[2] += c;
        m_state[3] += d;
    }

    uint32_t m_state[4] = {0x67452301, 0xefcdab89, 0x98badcfe, 0x10325476};
    uint8_t m_block[64] = {};
    size_t m_fill = 0;
    uint64_t m_total = 0;
};

} // namespace

void Md5Hex(const uint8_t* data, int32_t length, char* out) {
    if (!out || length < 0 || (!data && length != 0))
        return;
    Md5 md5;
    if (length > 0)
        md5.Update(data, size_t(length));
    static constexpr char kHex[] = "0123456789abcdef";
    const auto digest = md5.Finish();
    for (size_t i = 0; i < digest.size(); ++i) {
        out[2 * i] = kHex[digest[i] >> 4];
        out[2 * i + 1] = kHex[digest[i] & 0x0F];
    }
}

uint64_t HostToNet64(uint64_t value) {
    const uint32_t low = htonl(static_cast<uint32_t>(value));
    const uint32_t high = htonl(static_cast<uint32_t>(value >> 32));
    return (uint64_t(low) << 32) | high;
}

uint64_t NetToHost64(uint64_t value) {
    const uint32_t low = ntohl(static_cast<uint32_t>(value));
    const uint32_t high = ntohl(static_cast<uint32_t>(value >> 32));
    return (uint64_t(low) << 32) | high;
}

double HostToNetDouble(double value) {
    uint64_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    bits = HostToNet64(bits);
    std::memcpy(&value, &bits, sizeof bits);
    return value;
}

double NetToHostDouble(double value) {
    uint64_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    bits = NetToHost64(bits);
    std::memcpy(&value, &bits, sizeof bits);
    return value;
}

uint64_t WaitMilliseconds(uint32_t ms) {
    LARGE_INTEGER frequency{}, start{}, now{};
    QueryPerformanceFrequency(&frequency);
    QueryPerformanceCounter(&start);
    if (frequency.QuadPart <= 0)
        return 0;
    for (;;) {
        QueryPerformanceCounter(&now);
        const uint64_t elapsed =
            uint64_t(now.QuadPart - start.QuadPart) * 1000u / uint64_t(frequency.QuadPart);
        if (elapsed >= ms)
            return elapsed;
        Sleep(0);
    }
}

int DebugPrint(const char* format, ...) {
    if (!format)
        return 0;
    char buffer[kDebugPrintBufferBytes];
    va_list args;
    va_start(args, format);
    const int wanted = std::vsnprintf(buffer, sizeof buffer, format, args);
    va_end(args);
    if (wanted < 0)
        return 0;
    const size_t length = std::min(size_t(wanted), sizeof buffer - 1);
    std::fwrite(buffer, 1, length, stderr);
    return int(length);
}
