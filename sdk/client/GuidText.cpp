/*
 * Draws 16 random bytes, marks them as a version 4 GUID and prints them in upper-case hexadecimal.
 */
#include "sdk/client/GuidText.h"

#include <cstdint>
#include <cstdio>
#include <random>
#include <sys/random.h>

void MakeGuidText(char* buffer) {
    if (!buffer)
        return;
    uint8_t b[16];
    // A short or failed read refills the whole array, so no uninitialised byte reaches the text.
    if (getrandom(b, sizeof(b), 0) != static_cast<ssize_t>(sizeof(b))) {
        std::random_device rd;
        for (auto& x : b)
            x = static_cast<uint8_t>(rd());
    }
    // A version 4 (random) GUID.
    b[6] = static_cast<uint8_t>((b[6] & 0x0F) | 0x40);
    // The top two bits become 10, so the fourth group starts with 8, 9, A or B.
    b[8] = static_cast<uint8_t>((b[8] & 0x3F) | 0x80);
    uint32_t data1 = (uint32_t(b[0]) << 24) | (uint32_t(b[1]) << 16) | (uint32_t(b[2]) << 8) | b[3];
    unsigned data2 = (unsigned(b[4]) << 8) | b[5];
    unsigned data3 = (unsigned(b[6]) << 8) | b[7];
    std::snprintf(buffer, 37, "%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X", data1, data2,
                  data3, b[8], b[9], b[10], b[11], b[12], b[13], b[14], b[15]);
}
