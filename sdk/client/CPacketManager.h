// Makes and frees packets. One instance per library, created at initialisation and destroyed at
// clean-up; it keeps no pool.
#pragma once

#include "foundations/Singleton.h"
#include "sdk/client/CPacket.h"

#include <cstdint>

class CPacketManager : public CSingleton<CPacketManager> {
public:
    // A new initialised packet with the standard body area, or null when memory is short.
    CPacket* Alloc();
    // The same with the command set and Flags 0.
    CPacket* Alloc(uint16_t command);
    // A packet whose body area holds `bodyLength` bytes (at most MAX_PACKET_BODY), for a received
    // body; null when memory is short or the length is too large.
    CPacket* AllocForBody(uint32_t bodyLength);
    // Null is ignored.
    void Free(CPacket* packet);
};
