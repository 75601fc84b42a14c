// The request patterns of CClientSocket (included by CClientSocket.h).
#pragma once

#include "sdk/client/ReplyRoutes.h"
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
                           unsigned seconds, CopyOut&& copyOut,
                           std::function<void(const Rsp&)> onLate) {
    const uint16_t replyCode = static_cast<uint16_t>(code + 1);
    const ReplyRoute* route = FindReplyRoute(replyCode);
    if (!route || route->size != sizeof(Rsp))
        return QELNET_ERR_SEND;
    // An earlier request ended without its answer, which may still come (and could then be
    // taken for this one's), or may have left the stream out of step: go on on a fresh
    // connection, logged in again.
    if (HasLateReply()) {
        if (!Resynchronise())
            return QELNET_ERR_SEND;
        FillSession(request);
    }
    if (!SendRecord(code, request, encode))
        return QELNET_ERR_SEND;
    // The request's own reply area, preset: whatever ends the wait without filling it leaves
    // this result.
    auto reply = std::make_unique<Rsp>();
    std::memset(static_cast<void*>(reply.get()), 0, sizeof(Rsp));
    reply->ErrCode = QELNET_ERR_NO_RESULT;
    ReplyTarget target{reply.get(), sizeof(Rsp), nullptr};
    if (onLate)
        target.onLate = [onLate](const void* record) { onLate(*static_cast<const Rsp*>(record)); };
    SetExpectedReply(replyCode);
    if (!WaitReply(seconds, &target) || m_shutDown)
        return QELNET_ERR_TIMEOUT;
    copyOut(*reply);
    return reply->ErrCode;
}
