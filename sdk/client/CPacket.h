// One packet in memory: the header and, directly behind it, the body area, so that both go out
// from one address. The body area holds PACKET_BODY_CAPACITY bytes unless the packet was made for
// a larger received body (up to MAX_PACKET_BODY).
#pragma once

#include "sdk/client/PacketHeader.h"

#include <cstdint>
#include <memory>

class CPacket {
public:
    // `zeroFill` false leaves the body area as it comes (for a body about to be copied in).
    explicit CPacket(uint32_t bodyCapacity = PACKET_BODY_CAPACITY, bool zeroFill = true);
    CPacket(const CPacket&) = delete;
    CPacket& operator=(const CPacket&) = delete;

    // Zero-fills the header and body area and writes the magic; the write position becomes 0.
    void Init();
    // The write position becomes 0.
    void Reset();
    void SetHeader(uint16_t command, bool bit0, bool compressed);
    // Copies a header and the bytes after it; the write position is the bytes after the header.
    // Fails (copying nothing) below 12 bytes or past the body area.
    bool SetRaw(const char* data, uint32_t length);
    // Body = data; BodyLength = write position = length. Fails past the body area.
    bool SetBody(const char* data, uint32_t length);
    // Copies at the write position, which advances; with `setBodyLength` BodyLength becomes the
    // write position. Fails and copies nothing when the body area would overflow.
    bool Append(const char* data, uint32_t length, bool setBodyLength);
    bool AppendByte(char byte, bool setBodyLength);

    // The header with the body behind it.
    const char* GetHeader() const { return m_data.get(); }
    char* GetHeader() { return m_data.get(); }
    // Header plus the bytes written.
    uint32_t GetTotalSize() const { return m_writePos + static_cast<uint32_t>(PACKET_HEADER_SIZE); }
    // The body, or null when BodyLength is 0.
    const char* GetBody() const;
    char* GetBody();
    uint32_t GetBodySize() const { return m_writePos; }
    void SetBodySize(uint32_t size);
    uint32_t GetBodyLength() const;
    uint16_t GetCommand() const;
    uint16_t GetFlags() const;
    bool IsCompressed() const { return (GetFlags() & PKT_FLAG_COMPRESSED) != 0; }
    bool GetFlagBit0() const { return (GetFlags() & PKT_FLAG_BIT0) != 0; }
    uint32_t GetBodyCapacity() const { return m_capacity; }
    // Copies another packet whole (header and written body); false when it does not fit.
    bool CopyFrom(const CPacket& other);

private:
    PacketHeader ReadHeader() const;
    void WriteHeader(const PacketHeader& header);
    char* Body() { return m_data.get() + PACKET_HEADER_SIZE; }

    uint32_t m_capacity;
    uint32_t m_writePos = 0;
    std::unique_ptr<char[]> m_data;
};
