// MD5 message digest (RFC 1321): the map database derives its page keys from it and the decoders
// offer a hexadecimal digest to their callers. It is no protection.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

class CMd5 {
public:
    using Digest = std::array<uint8_t, 16>;

    CMd5();
    void Update(const void* data, size_t length);
    Digest Final();

    static Digest Of(const void* data, size_t length);

private:
    void Block(const uint8_t* block);

    uint32_t m_state[4];
    uint64_t m_length = 0;
    uint8_t m_buffer[64];
    size_t m_used = 0;
};
