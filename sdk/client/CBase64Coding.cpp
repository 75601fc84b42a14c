/*
 * Turns bytes into Base64 text through one shared group encoder that hands out characters one at a
 * time, so the two public methods differ only in where they store them and in the line break.
 */
#include "sdk/client/CBase64Coding.h"

namespace {

const char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Calls put(c) for every character of the encoded text of `data`, without line breaks.
template <typename Put> void EncodeGroups(const unsigned char* in, size_t length, Put put) {
    size_t i = 0;
    for (; i + 3 <= length; i += 3) {
        unsigned v = (unsigned(in[i]) << 16) | (unsigned(in[i + 1]) << 8) | in[i + 2];
        put(kAlphabet[(v >> 18) & 63]);
        put(kAlphabet[(v >> 12) & 63]);
        put(kAlphabet[(v >> 6) & 63]);
        put(kAlphabet[v & 63]);
    }
    size_t rest = length - i;
    if (rest == 0)
        return;
    // One or two bytes are left; missing ones count as zero bits, so the single byte 0x4D gives
    // indexes 19 and 16 and the text TQ==.
    unsigned v = unsigned(in[i]) << 16;
    if (rest == 2)
        v |= unsigned(in[i + 1]) << 8;
    put(kAlphabet[(v >> 18) & 63]);
    put(kAlphabet[(v >> 12) & 63]);
    put(rest == 2 ? kAlphabet[(v >> 6) & 63] : '=');
    put('=');
}

} // namespace

bool CBase64Coding::Encode(const void* data, size_t length, char* output) {
    size_t written = 0;
    bool broken = false;
    EncodeGroups(static_cast<const unsigned char*>(data), length, [&](char c) {
        output[written++] = c;
        // Tested right after each character, so 54 input bytes, exactly 72 characters, still end
        // in CR LF and with the NUL fill all 75 bytes of EncodedSize.
        if (!broken && written == 72) {
            output[written++] = '\r';
            output[written++] = '\n';
            broken = true;
        }
    });
    output[written] = '\0';
    return true;
}

std::string CBase64Coding::EncodeLine(const void* data, size_t length) {
    std::string text;
    text.reserve((length + 2) / 3 * 4);
    EncodeGroups(static_cast<const unsigned char*>(data), length, [&](char c) { text += c; });
    return text;
}
