// The request patterns of CClientSocket (included by CClientSocket.h).
#pragma once

#include "sdk/client/bsp/BStruct.h"

#include <string.h>

// The serialisation buffer of one request, taken from the client's pool by nesting depth and
// wiped (the bytes written) when the request is done with it, since a body may carry a password.
class CClientSocket::SendBuffer {
public:
    explicit SendBuffer(CClientSocket& owner) : m_owner(owner) {
        if (m_owner.m_sendDepth == m_owner.m_sendBuffers.size())
            m_owner.m_sendBuffers.push_back(
                std::make_unique_for_overwrite<char[]>(PACKET_BODY_CAPACITY));
        m_data = m_owner.m_sendBuffers[m_owner.m_sendDepth++].get();
        m_body.InitWrite(m_data, static_cast<int>(PACKET_BODY_CAPACITY));
    }
    ~SendBuffer() {
        int used = m_body.GetSize();
        if (used > 0)
            explicit_bzero(m_data, static_cast<size_t>(used));
        --m_owner.m_sendDepth;
    }
    SendBuffer(const SendBuffer&) = delete;
    SendBuffer& operator=(const SendBuffer&) = delete;
    bsp::BStruct& Body() { return m_body; }

private:
    CClientSocket& m_owner;
    char* m_data = nullptr;
    bsp::BStruct m_body;
};

template <typename Req>
bool CClientSocket::SendRecord(uint16_t code, Req& record,
                               int (*encode)(const Req*, bsp::BStruct*)) {
    if (m_shutDown)
        return false;
    SendBuffer buffer(*this);
    if (!encode(&record, &buffer.Body()))
        return false;
    return SendMessage(code, buffer.Body());
}

template <typename Rsp, typename Req, typename CopyOut>
int CClientSocket::Request(uint16_t code, Req& request, int (*encode)(const Req*, bsp::BStruct*),
                           unsigned seconds, CopyOut&& copyOut) {
    const uint16_t replyCode = static_cast<uint16_t>(code + 1);
    auto* area = static_cast<Rsp*>(ReplyArea(replyCode, sizeof(Rsp)));
    if (!area)
        return QELNET_ERR_SEND;
    if (!SendRecord(code, request, encode))
        return QELNET_ERR_SEND;
    // Preset: whatever ends the wait without filling the area leaves this result.
    std::memset(static_cast<void*>(area), 0, sizeof(Rsp));
    area->ErrCode = QELNET_ERR_NO_RESULT;
    SetExpectedReply(replyCode);
    if (!WaitReply(seconds) || m_shutDown)
        return QELNET_ERR_TIMEOUT;
    copyOut(*area);
    return area->ErrCode;
}
