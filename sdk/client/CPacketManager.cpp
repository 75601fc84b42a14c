/*
 * Creates packets on the heap, giving null instead of an exception when memory runs out; the
 * caller keeps each one until passing it to Free.
 */
#include "sdk/client/CPacketManager.h"

#include <new>

CPacket* CPacketManager::Alloc() {
    try {
        return new CPacket(PACKET_BODY_CAPACITY, true);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

CPacket* CPacketManager::Alloc(uint16_t command) {
    CPacket* packet = Alloc();
    if (packet)
        packet->SetHeader(command, false, false);
    return packet;
}

CPacket* CPacketManager::AllocForBody(uint32_t bodyLength) {
    // The CPacket constructor would quietly cut a larger size to the limit, so it is refused here.
    if (bodyLength > MAX_PACKET_BODY)
        return nullptr;
    try {
        return new CPacket(bodyLength, false);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

void CPacketManager::Free(CPacket* packet) {
    delete packet;
}
