/*
 * Builds and reads a packet in a single buffer. Two lengths are kept apart: the write position,
 * which governs appending and the total size, and the header's BodyLength, which decides whether
 * GetBody returns a pointer. Header fields are changed by copying the header out, editing it and
 * copying it back, so the other fields survive.
 */
#include "sdk/client/CPacket.h"

#include <cstring>

// m_capacity is declared before m_data, so the limited value is ready when the buffer is sized.
CPacket::CPacket(uint32_t bodyCapacity, bool zeroFill)
    : m_capacity(bodyCapacity > MAX_PACKET_BODY ? MAX_PACKET_BODY : bodyCapacity),
      m_data(std::make_unique_for_overwrite<char[]>(PACKET_HEADER_SIZE + m_capacity)) {
    if (zeroFill) {
        Init();
    } else {
        PacketHeader h{};
        h.Magic = PACKET_MAGIC;
        WriteHeader(h);
    }
}

void CPacket::Init() {
    std::memset(m_data.get(), 0, PACKET_HEADER_SIZE + m_capacity);
    PacketHeader h{};
    h.Magic = PACKET_MAGIC;
    WriteHeader(h);
    m_writePos = 0;
}

void CPacket::Reset() {
    // BodyLength and the bytes stay, so GetBody can still return the old body.
    m_writePos = 0;
}

PacketHeader CPacket::ReadHeader() const {
    PacketHeader h;
    std::memcpy(&h, m_data.get(), sizeof(h));
    return h;
}

void CPacket::WriteHeader(const PacketHeader& header) {
    std::memcpy(m_data.get(), &header, sizeof(header));
}

void CPacket::SetHeader(uint16_t command, bool bit0, bool compressed) {
    PacketHeader h = ReadHeader();
    h.Command = command;
    h.Flags =
        static_cast<uint16_t>((bit0 ? PKT_FLAG_BIT0 : 0) | (compressed ? PKT_FLAG_COMPRESSED : 0));
    WriteHeader(h);
}

bool CPacket::SetRaw(const char* data, uint32_t length) {
    // The minimum is tested first because the unsigned subtraction would wrap for a shorter
    // length. With the 12-byte header, 20 bytes give a write position of 8.
    if (!data || length < PACKET_HEADER_SIZE || length - PACKET_HEADER_SIZE > m_capacity)
        return false;
    std::memcpy(m_data.get(), data, length);
    m_writePos = length - static_cast<uint32_t>(PACKET_HEADER_SIZE);
    return true;
}

bool CPacket::SetBody(const char* data, uint32_t length) {
    if (length > m_capacity || (!data && length > 0))
        return false;
    if (length > 0)
        std::memcpy(Body(), data, length);
    m_writePos = length;
    PacketHeader h = ReadHeader();
    h.BodyLength = length;
    WriteHeader(h);
    return true;
}

bool CPacket::Append(const char* data, uint32_t length, bool setBodyLength) {
    // The write position never exceeds the capacity, so this subtraction cannot wrap, whereas
    // adding length to the position could. With capacity 100 and position 90, 10 bytes fit and 11
    // are refused.
    if (length > m_capacity - m_writePos || (!data && length > 0))
        return false;
    if (length > 0)
        std::memcpy(Body() + m_writePos, data, length);
    m_writePos += length;
    if (setBodyLength) {
        PacketHeader h = ReadHeader();
        h.BodyLength = m_writePos;
        WriteHeader(h);
    }
    return true;
}

bool CPacket::AppendByte(char byte, bool setBodyLength) {
    return Append(&byte, 1, setBodyLength);
}

const char* CPacket::GetBody() const {
    return GetBodyLength() == 0 ? nullptr : m_data.get() + PACKET_HEADER_SIZE;
}

char* CPacket::GetBody() {
    return GetBodyLength() == 0 ? nullptr : Body();
}

void CPacket::SetBodySize(uint32_t size) {
    m_writePos = size > m_capacity ? m_capacity : size;
}

uint32_t CPacket::GetBodyLength() const {
    return ReadHeader().BodyLength;
}

uint16_t CPacket::GetCommand() const {
    return ReadHeader().Command;
}

uint16_t CPacket::GetFlags() const {
    return ReadHeader().Flags;
}

bool CPacket::CopyFrom(const CPacket& other) {
    if (other.m_writePos > m_capacity)
        return false;
    // BodyLength comes along inside the header, even where it differs from the write position.
    std::memcpy(m_data.get(), other.m_data.get(), PACKET_HEADER_SIZE + other.m_writePos);
    m_writePos = other.m_writePos;
    return true;
}
