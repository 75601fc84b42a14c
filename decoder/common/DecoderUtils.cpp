/*
 * Independent helpers that share no state: digest text, byte order, waiting, debug output and
 * frame painting. The double conversions build on the 64-bit ones, and PaintFrame is four calls of
 * PaintBand.
 */
#include "decoder/common/DecoderUtils.h"

#include "foundations/Md5.h"

#include <platform/clock.h>
#include <platform/winsock.h>

#include <algorithm>
#include <array>
#include <cstdarg>
#include <cstdio>
#include <cstring>

// The caller provides at least 32 bytes and adds a NUL itself if it needs one. Zero length is
// valid and gives the digest of empty input.
void Md5Hex(const uint8_t* data, int32_t length, char* out) {
    if (!out || length < 0 || (!data && length != 0))
        return;
    CMd5 md5;
    if (length > 0)
        md5.Update(data, size_t(length));
    static constexpr char kHex[] = "0123456789abcdef";
    const auto digest = md5.Final();
    for (size_t i = 0; i < digest.size(); ++i) {
        // The high half of the byte goes first: 0xA7 becomes "a7".
        out[2 * i] = kHex[digest[i] >> 4];
        out[2 * i + 1] = kHex[digest[i] & 0x0F];
    }
}

// Each half is reversed and the halves change places. For 0x0102030405060708, low becomes
// 0x08070605 and high 0x04030201, which gives 0x0807060504030201.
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

// The result is a byte pattern for sending, not a number to calculate with. memcpy gets at the
// bits without breaking the aliasing rules.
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
    // Without a usable counter it returns 0 at once, which avoids a division by zero.
    if (frequency.QuadPart <= 0)
        return 0;
    for (;;) {
        QueryPerformanceCounter(&now);
        // Multiplying before dividing keeps the fraction until the end, and the rounding is
        // downwards, so the wait never ends early. 15,000 ticks at 10,000,000 per second count as
        // 1 ms.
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
    // vsnprintf returns the length the full message would have had. For a 1,500-character message
    // the buffer holds 1,023 characters and a NUL, so 1,023 are written.
    const size_t length = std::min(size_t(wanted), sizeof buffer - 1);
    std::fwrite(buffer, 1, length, stderr);
    return int(length);
}

void PaintBand(HDC dc, int x, int y, int width, int height, COLORREF color) {
    SetBkColor(dc, color);
    // min and max put the edges in order for negative sizes: x = 100 with width -2 gives left 98
    // and right 100.
    const RECT band{std::min(x, x + width), std::min(y, y + height), std::max(x, x + width),
                    std::max(y, y + height)};
    if (HBRUSH brush = CreateSolidBrush(color)) {
        FillRect(dc, &band, brush);
        DeleteObject(brush);
    }
}

// For (0, 0, 100, 50) the top covers x 0 to 98 and the left side y 0 to 48, while the right and
// bottom bands run the full length. The top-right and bottom-left corners therefore belong to
// `second`, which also stays as the DC's background colour.
void PaintFrame(HDC dc, int x, int y, int width, int height, COLORREF first, COLORREF second) {
    PaintBand(dc, x, y, width - 2, 2, first);
    PaintBand(dc, x, y, 2, height - 2, first);
    PaintBand(dc, x + width, y, -2, height, second);
    PaintBand(dc, x, y + height, width, -2, second);
}
