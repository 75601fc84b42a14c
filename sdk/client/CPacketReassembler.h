// Cuts a connection's received byte stream back into packets. Bytes go in as they arrive, in any
// split; complete packets come out in order into a queue, from which the connection hands them
// on one at a time.
//
// Framing is checked: a header whose magic is wrong or whose BodyLength exceeds MAX_PACKET_BODY
// is a framing error, after which the stream cannot be trusted and the connection must be closed.
//
// Cutting and handing on are separate so that a handler may run a nested message loop that
// receives more bytes for the same connection: the inner receive cuts its bytes behind those of
// the outer one and hands on the queue from where the outer one stopped, so every packet is
// handed on once and in order.
#pragma once

#include "sdk/client/CPacket.h"

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>

class CPacketReassembler {
public:
    enum class Result {
        Ok,
        BadMagic,     // a header without PACKET_MAGIC
        BodyTooLarge, // a header announcing more than MAX_PACKET_BODY bytes
        OutOfMemory,  // no packet could be allocated for a body
    };

    CPacketReassembler() = default;
    ~CPacketReassembler();
    CPacketReassembler(const CPacketReassembler&) = delete;
    CPacketReassembler& operator=(const CPacketReassembler&) = delete;

    // Cuts `data` into the queue. After an error nothing more is accepted until Reset.
    Result Feed(const char* data, size_t length);

    // Takes the oldest complete packet (the caller frees it with CPacketManager::Free), or null.
    CPacket* Pop();
    bool HasPacket() const { return !m_ready.empty(); }

    // The body area to receive into directly: the rest of the current packet's body when it is
    // at least `minimum` bytes, else null. Commit tells how many bytes were put there.
    char* DirectBodySpace(size_t minimum, size_t* room);
    Result CommitDirect(size_t length);

    // Forgets the partial packet, the carry and the queue (on close or reconnect).
    void Reset();
    // Bytes of a header that are waiting for the rest of it.
    size_t CarryLength() const { return m_carryLength; }
    bool Failed() const { return m_error != Result::Ok; }

private:
    Result StartPacket(const char* header);
    void FinishIfComplete();

    char m_carry[PACKET_HEADER_SIZE] = {};
    size_t m_carryLength = 0;
    CPacket* m_current = nullptr; // owned
    std::deque<CPacket*> m_ready; // owned
    Result m_error = Result::Ok;
};
