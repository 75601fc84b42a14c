/*
 * Feed walks the input with one cursor and alternates between two states: with no m_current it
 * gathers a 12-byte header, otherwise it fills that packet's body. StartPacket checks the header
 * and allocates the packet, and FinishIfComplete moves it to m_ready, from which Pop gives it
 * away. DirectBodySpace and CommitDirect fill the same m_current without a copy, so both routes
 * share its body size as the write position. An error is kept in m_error and stops Feed until
 * Reset.
 */
#include "sdk/client/CPacketReassembler.h"

#include "sdk/client/CPacketManager.h"

#include <cstring>

namespace {

// The manager may already be destroyed when a reassembler is torn down, hence the plain delete.
void FreePacket(CPacket* packet) {
    if (CPacketManager* manager = CPacketManager::GetInstance())
        manager->Free(packet);
    else
        delete packet;
}

CPacket* AllocPacket(uint32_t bodyLength) {
    CPacketManager* manager = CPacketManager::GetInstance();
    return manager ? manager->AllocForBody(bodyLength) : nullptr;
}

} // namespace

CPacketReassembler::~CPacketReassembler() {
    Reset();
}

void CPacketReassembler::Reset() {
    FreePacket(m_current);
    m_current = nullptr;
    for (CPacket* p : m_ready)
        FreePacket(p);
    m_ready.clear();
    m_carryLength = 0;
    m_error = Result::Ok;
}

CPacket* CPacketReassembler::Pop() {
    if (m_ready.empty())
        return nullptr;
    CPacket* p = m_ready.front();
    m_ready.pop_front();
    return p;
}

// The header is copied out because it may start at an unaligned address in the receive buffer.
CPacketReassembler::Result CPacketReassembler::StartPacket(const char* header) {
    PacketHeader h;
    std::memcpy(&h, header, sizeof(h));
    if (h.Magic != PACKET_MAGIC)
        return m_error = Result::BadMagic;
    if (h.BodyLength > MAX_PACKET_BODY)
        return m_error = Result::BodyTooLarge;
    CPacket* p = AllocPacket(h.BodyLength);
    if (!p)
        return m_error = Result::OutOfMemory;
    p->SetRaw(header, PACKET_HEADER_SIZE);
    m_current = p;
    // A packet with BodyLength 0 is already complete and must be queued now, since no body bytes
    // will follow to trigger it.
    FinishIfComplete();
    return Result::Ok;
}

void CPacketReassembler::FinishIfComplete() {
    if (m_current && m_current->GetBodySize() == m_current->GetBodyLength()) {
        m_ready.push_back(m_current);
        m_current = nullptr;
    }
}

CPacketReassembler::Result CPacketReassembler::Feed(const char* data, size_t length) {
    if (m_error != Result::Ok)
        return m_error;
    size_t pos = 0;
    while (pos < length) {
        if (m_current) {
            uint32_t want = m_current->GetBodyLength() - m_current->GetBodySize();
            size_t take = length - pos < want ? length - pos : want;
            m_current->Append(data + pos, static_cast<uint32_t>(take), false);
            pos += take;
            FinishIfComplete();
            continue;
        }
        // A header: complete the carried part first, or take 12 bytes in place.
        if (m_carryLength > 0 || length - pos < PACKET_HEADER_SIZE) {
            // With 5 bytes carried, at most 7 more are taken; if only 3 have arrived, the carry
            // grows to 8 and waits for the next Feed.
            size_t take = PACKET_HEADER_SIZE - m_carryLength;
            if (take > length - pos)
                take = length - pos;
            std::memcpy(m_carry + m_carryLength, data + pos, take);
            m_carryLength += take;
            pos += take;
            if (m_carryLength < PACKET_HEADER_SIZE)
                break;
            m_carryLength = 0;
            Result r = StartPacket(m_carry);
            if (r != Result::Ok)
                return r;
        } else {
            Result r = StartPacket(data + pos);
            if (r != Result::Ok)
                return r;
            pos += PACKET_HEADER_SIZE;
        }
    }
    return Result::Ok;
}

char* CPacketReassembler::DirectBodySpace(size_t minimum, size_t* room) {
    if (m_error != Result::Ok || !m_current)
        return nullptr;
    size_t left = m_current->GetBodyLength() - m_current->GetBodySize();
    if (left < minimum || left == 0)
        return nullptr;
    *room = left;
    return m_current->GetHeader() + PACKET_HEADER_SIZE + m_current->GetBodySize();
}

// A length beyond the missing body bytes is cut down, so the body size never passes BodyLength.
CPacketReassembler::Result CPacketReassembler::CommitDirect(size_t length) {
    if (!m_current)
        return Result::Ok;
    size_t left = m_current->GetBodyLength() - m_current->GetBodySize();
    if (length > left)
        length = left;
    m_current->SetBodySize(m_current->GetBodySize() + static_cast<uint32_t>(length));
    FinishIfComplete();
    return Result::Ok;
}
