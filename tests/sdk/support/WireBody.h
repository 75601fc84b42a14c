// Test-only encoder and decoder of structure bodies, written from the wire layout alone
// ([u16 NameLength][Name][u16 ValueLength][Value], little-endian), without the SDK's own code, so
// that the tests of the SDK's encoders and decoders do not check the code against itself.
#pragma once

#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace wire {

inline std::string Le(uint64_t value, int bytes) {
    std::string out;
    for (int i = 0; i < bytes; ++i)
        out.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
    return out;
}

inline std::string I8(int v) {
    return Le(static_cast<uint8_t>(v), 1);
}
inline std::string I16(int v) {
    return Le(static_cast<uint16_t>(v), 2);
}
inline std::string I32(int64_t v) {
    return Le(static_cast<uint32_t>(v), 4);
}
inline std::string I64(int64_t v) {
    return Le(static_cast<uint64_t>(v), 8);
}
inline std::string F32(float v) {
    uint32_t bits;
    std::memcpy(&bits, &v, 4);
    return Le(bits, 4);
}
inline std::string F64(double v) {
    uint64_t bits;
    std::memcpy(&bits, &v, 8);
    return Le(bits, 8);
}

// One entry: [u16 name length][name][u16 value length][value].
inline std::string Entry(std::string_view name, std::string_view value) {
    return Le(name.size(), 2) + std::string(name) + Le(value.size(), 2) + std::string(value);
}

// A body built entry by entry.
class Body {
public:
    Body& Add(std::string_view name, std::string_view value) {
        bytes_ += Entry(name, value);
        return *this;
    }
    Body& Raw(std::string_view bytes) {
        bytes_ += bytes;
        return *this;
    }
    const std::string& Bytes() const { return bytes_; }
    operator std::string() const { return bytes_; }
    operator std::string_view() const { return bytes_; }

private:
    std::string bytes_;
};

using Entries = std::vector<std::pair<std::string, std::string>>;

// Splits a body into its entries in wire order; nullopt when it is not a well-formed body.
inline std::optional<Entries> Parse(std::string_view body) {
    Entries out;
    size_t at = 0;
    auto u16 = [&](size_t pos) {
        return static_cast<size_t>(static_cast<uint8_t>(body[pos])) |
               static_cast<size_t>(static_cast<uint8_t>(body[pos + 1])) << 8;
    };
    while (at < body.size()) {
        if (body.size() - at < 2)
            return std::nullopt;
        const size_t nameLength = u16(at);
        at += 2;
        if (nameLength == 0 || nameLength > 256 || body.size() - at < nameLength + 2)
            return std::nullopt;
        std::string name(body.substr(at, nameLength));
        at += nameLength;
        const size_t valueLength = u16(at);
        at += 2;
        if (body.size() - at < valueLength)
            return std::nullopt;
        out.emplace_back(std::move(name), std::string(body.substr(at, valueLength)));
        at += valueLength;
    }
    return out;
}

inline std::string Hex(std::string_view bytes) {
    static const char* digits = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : bytes) {
        if (!out.empty())
            out.push_back(' ');
        out.push_back(digits[c >> 4]);
        out.push_back(digits[c & 15]);
    }
    return out;
}

} // namespace wire
