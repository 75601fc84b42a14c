// Byte-order helpers of the structure-body encoding: every integer on the wire is little-endian.
#pragma once

#include <cstddef>
#include <cstdint>

namespace bsp {

// Writes the low n bytes (n <= 8) of value to destination, least significant first.
inline void PutLittleEndian(void* destination, uint64_t value, size_t n) {
    auto* out = static_cast<unsigned char*>(destination);
    for (size_t i = 0; i < n && i < 8; ++i)
        out[i] = static_cast<unsigned char>(value >> (8 * i));
}

// Reads n bytes (n <= 8), least significant first, zero-extended to 64 bits.
inline uint64_t GetLittleEndian(const void* source, size_t n) {
    const auto* in = static_cast<const unsigned char*>(source);
    uint64_t value = 0;
    for (size_t i = 0; i < n && i < 8; ++i)
        value |= static_cast<uint64_t>(in[i]) << (8 * i);
    return value;
}

} // namespace bsp
