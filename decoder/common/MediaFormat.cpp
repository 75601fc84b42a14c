/*
 * Turns fixed-size text and byte fields of a recording into bounded names, numbers and GPS
 * records. ParseGpsPayload cuts the payload into fields and passes the two coordinate texts to
 * ParseGpsNumber. That gathers a clean number string first and converts it with from_chars, which
 * ignores the locale.
 */
#include "decoder/common/MediaFormat.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <string>

void CopyRecordName(const char* name, size_t nameSize, char* out, size_t outSize) {
    if (!out || outSize == 0)
        return;
    size_t length = name ? strnlen(name, nameSize) : 0;
    // Keeps one byte for the NUL: a 20-byte name without one, copied into 20 bytes, is cut to 19
    // characters.
    length = std::min(length, outSize - 1);
    if (length)
        std::memcpy(out, name, length);
    std::memset(out + length, 0, outSize - length);
}

namespace {

// A fixed set, so that the locale has no say in what is skipped.
bool IsCSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}
bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

} // namespace

double ParseGpsNumber(const char* text, size_t length) {
    if (!text)
        return 0.0;
    // The field is copied into a zeroed scratch buffer first, so a NUL inside it ends the text.
    length = strnlen(text, length);
    size_t i = 0;
    while (i < length && IsCSpace(text[i]))
        ++i;

    // Collect the longest prefix that forms a decimal number: sign, digits, point, digits,
    // exponent (only when digits follow it).
    std::string number;
    if (i < length && (text[i] == '+' || text[i] == '-')) {
        // from_chars rejects a leading plus sign, so only a minus is passed on.
        if (text[i] == '-')
            number += '-';
        ++i;
    }
    size_t digits = 0;
    while (i < length && IsDigit(text[i])) {
        number += text[i++];
        ++digits;
    }
    if (i < length && text[i] == '.') {
        number += text[i++];
        while (i < length && IsDigit(text[i])) {
            number += text[i++];
            ++digits;
        }
    }
    // Counts digits on both sides of the point, so ".5" is a number while "-" and "." give 0.0.
    if (digits == 0)
        return 0.0;
    if (i < length && (text[i] == 'e' || text[i] == 'E')) {
        size_t j = i + 1;
        // Gathered apart and added only once a digit is found: "12e+" stays 12, while "12e+2"
        // becomes 1200.
        std::string exponent = "e";
        if (j < length && (text[j] == '+' || text[j] == '-'))
            exponent += text[j++];
        if (j < length && IsDigit(text[j])) {
            while (j < length && IsDigit(text[j]))
                exponent += text[j++];
            number += exponent;
        }
    }

    double value = 0.0;
    auto result = std::from_chars(number.data(), number.data() + number.size(), value,
                                  std::chars_format::general);
    if (result.ec == std::errc::result_out_of_range) {
        // Too large or too small for a double: what strtod gives (huge value or 0).
        bool negative = number[0] == '-';
        // from_chars leaves value unchanged when out of range, so the exponent's sign tells which
        // end was passed: "1e999" gives HUGE_VAL, "1e-999" gives 0.
        bool tiny = number.find("e-") != std::string::npos;
        value = tiny ? 0.0 : HUGE_VAL;
        if (negative)
            value = -value;
    } else if (result.ec != std::errc()) {
        value = 0.0;
    }
    return value;
}

void ParseGpsPayload(const uint8_t* payload, size_t length, GpsRecord* out) {
    if (!out)
        return;
    // A payload of 20 bytes leaves bytes 20 to 39 zero, so the latitude text, bytes 12 to 22, ends
    // after its first eight characters.
    uint8_t bytes[kGpsPayloadSize] = {};
    if (payload)
        std::memcpy(bytes, payload, std::min<size_t>(length, sizeof(bytes)));

    GpsRecord record{};
    record.Mark1 = bytes[0];
    record.Longitude = ParseGpsNumber(reinterpret_cast<const char*>(bytes + 1), 10);
    record.Mark2 = bytes[11];
    record.Latitude = ParseGpsNumber(reinterpret_cast<const char*>(bytes + 12), 11);
    record.Mark3 = bytes[23];
    // Copied as raw bytes without conversion; whoever uses the speed has to load the float from
    // them.
    std::memcpy(record.Speed, bytes + 24, 4);
    std::memcpy(record.Raw1, bytes + 28, 4);
    std::memcpy(record.Raw2, bytes + 32, 8);
    std::memcpy(out, &record, sizeof(record));
}
