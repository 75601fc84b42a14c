// Records of the network stream input: the stream description given when a port is opened and
// the header in front of every packet. Little-endian, packed.
#pragma once

#include <cstddef>
#include <cstdint>

#pragma pack(push, 1)

struct NetStreamInfo {
    uint16_t Width;
    uint16_t Height;
    uint8_t FramesPerSecond;
    uint8_t HasAudio;
    uint8_t Reserved[2];
};

struct NetPacketHeader {
    uint8_t FragmentCount;  // packets the frame is split into; 1 = a whole frame
    uint8_t FragmentNumber; // this packet's place, 1-based
    uint8_t Reserved[6];
    uint8_t Type; // high nibble: frame kind
    uint8_t KeyFrame;
    uint16_t FragmentLength; // payload bytes of this packet
    uint32_t TimestampLow;   // ms
    uint32_t TimestampHigh;
};

#pragma pack(pop)

static_assert(sizeof(NetStreamInfo) == 8);
static_assert(offsetof(NetStreamInfo, FramesPerSecond) == 4);
static_assert(offsetof(NetStreamInfo, HasAudio) == 5);
static_assert(sizeof(NetPacketHeader) == 20);
static_assert(offsetof(NetPacketHeader, Type) == 8);
static_assert(offsetof(NetPacketHeader, KeyFrame) == 9);
static_assert(offsetof(NetPacketHeader, FragmentLength) == 10);
static_assert(offsetof(NetPacketHeader, TimestampLow) == 12);
static_assert(offsetof(NetPacketHeader, TimestampHigh) == 16);
