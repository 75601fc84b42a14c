// The 12-byte header in front of every packet on the connection to the server, little-endian:
//
//     offset 0  u32 Magic       PACKET_MAGIC (bytes F8 F7 F6 F5)
//     offset 4  u32 BodyLength  body bytes that follow the header
//     offset 8  u16 Command     the CommandCode
//     offset 10 u16 Flags       PKT_FLAG_BIT0, PKT_FLAG_COMPRESSED (zlib body); the client sends 0
//
// Command codes: a request is odd and its reply is the request + 1; notices and data packets have
// codes of their own. CMD_REAL_DATA, CMD_DEV_FILE_DATA and CMD_DOWN_REC_DATA carry raw bodies,
// every other code a structure body.
#pragma once

#include <cstddef>
#include <cstdint>

constexpr uint32_t PACKET_MAGIC = 0xF5F6F7F8u;
constexpr uint16_t PKT_FLAG_BIT0 = 0x0001;
constexpr uint16_t PKT_FLAG_COMPRESSED = 0x0002;

// The body area of a packet that is sent.
constexpr uint32_t PACKET_BODY_CAPACITY = 512000;
// The largest body accepted (received, or inflated from a compressed body).
constexpr uint32_t MAX_PACKET_BODY = 2000000;

constexpr uint16_t CMD_REAL_DATA = 0x3015;
constexpr uint16_t CMD_DEV_FILE_DATA = 0x3045;
constexpr uint16_t CMD_DOWN_REC_DATA = 0x6104;

#pragma pack(push, 1)
struct PacketHeader {
    uint32_t Magic;
    uint32_t BodyLength;
    uint16_t Command;
    uint16_t Flags;
};
#pragma pack(pop)

static_assert(sizeof(PacketHeader) == 12);
static_assert(offsetof(PacketHeader, BodyLength) == 4);
static_assert(offsetof(PacketHeader, Command) == 8);
static_assert(offsetof(PacketHeader, Flags) == 10);
constexpr size_t PACKET_HEADER_SIZE = sizeof(PacketHeader);
