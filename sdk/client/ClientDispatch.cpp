// The dispatcher of CClientSocket: every received packet by its command code.
#include "sdk/client/BodyCompression.h"
#include "sdk/client/CClientSocket.h"
#include "sdk/client/ReplyRoutes.h"
#include "sdk/messages/DeviceNotices.h"

#include <platform/clock.h>

void CClientSocket::OnPacket(CPacket* packet) {
    if (!packet || m_shutDown)
        return;
    const uint16_t code = packet->GetCommand();
    switch (code) {
    case CMD_LOGIN_RSP:
        OnLoginReply(packet);
        return;
    case CMD_HEARTBEAT_RSP:
        OnHeartbeatReply(packet);
        return;
    case CMD_DEV_STATE:
        OnDevState(packet);
        return;
    case CMD_DEV_REPORT:
        OnDevReport(packet);
        return;
    case CMD_DEV_GPS:
        OnDevGps(packet);
        return;
    case CMD_DEV_ALARM:
        OnDevAlarm(packet);
        return;
    default:
        break;
    }
    if (OnServicePacket(packet)) // device services and downloads (ClientSocketDevice.cpp)
        return;
    if (const ReplyRoute* route = FindReplyRoute(code))
        OnReply(*route, packet);
    // Any other code is dropped.
}

bool CClientSocket::ParseBody(CPacket* packet, bsp::BStruct& body) {
    const char* data = packet->GetBody();
    int length = static_cast<int>(packet->GetBodyLength());
    if (!data || length <= 0)
        return false;
    if (packet->IsCompressed()) {
        if (m_inflateBuffer.size() < MAX_PACKET_BODY)
            m_inflateBuffer.resize(MAX_PACKET_BODY);
        int inflated = 0;
        if (!InflateBody(m_inflateBuffer.data(), &inflated, data, length) || inflated <= 0)
            return false;
        data = m_inflateBuffer.data();
        length = inflated;
    }
    return body.InitRead(data, length);
}

void* CClientSocket::OnReply(const ReplyRoute& route, CPacket* packet) {
    bsp::BStruct body;
    if (!ParseBody(packet, body))
        return nullptr; // an empty or damaged reply ends no wait
    m_decodeScratch.assign(route.size, 0);
    if (!route.decode(&body, m_decodeScratch.data()))
        return nullptr;
    // Only the wait of the request this reply answers ends, with the reply in that request's
    // own area; a late or foreign reply changes nothing, so no request returns another's data.
    void* area = nullptr;
    CompleteReply(route.code, true, m_decodeScratch.data(), route.size, &area);
    return area;
}

void CClientSocket::OnLoginReply(CPacket* packet) {
    bsp::BStruct body;
    if (!ParseBody(packet, body))
        return;
    LoginRsp reply{};
    if (!DecodeLoginRsp(&body, &reply))
        return;
    if (m_reloginPending) {
        // The automatic re-login after a reconnect.
        m_reloginPending = false;
        KillTimer(TIMER_RELOGIN);
        m_loginReply = reply;
        if (reply.ErrCode == 0) {
            StoreSession(reply);
            SetTimer(TIMER_HEARTBEAT, kHeartbeatPeriodMs);
            RaiseState(CONSTATE_LOGGED_IN);
            PostReplyOk();
        } else {
            // The account was refused (password changed, user deleted, limit reached): no
            // session, and no retrying with the same account until the caller logs in again.
            RaiseState(CONSTATE_CONNECT_FAILED);
            m_reconnectEnabled = false;
            CloseByClient();
            PostReplyFail();
        }
        return;
    }
    if (m_loginWaits == 0)
        return; // nobody asked for it
    m_loginReply = reply;
    if (reply.ErrCode == 0) {
        StoreSession(reply);
        SetTimer(TIMER_HEARTBEAT, kHeartbeatPeriodMs);
        RaiseState(CONSTATE_LOGGED_IN);
    }
    CompleteReply(CMD_LOGIN_RSP, true);
}

void CClientSocket::OnHeartbeatReply(CPacket* packet) {
    bsp::BStruct body;
    if (!ParseBody(packet, body))
        return;
    HeartbeatRsp reply{};
    if (DecodeHeartbeatRsp(&body, &reply) && reply.ErrCode == 0)
        m_heartbeatReplyTick = GetTickCount();
}

// ---- Device notices: decoded into a cleared record, handed to their callback ----

void CClientSocket::OnDevState(CPacket* packet) {
    bsp::BStruct body;
    if (!ParseBody(packet, body))
        return;
    DevStateNtf notice{};
    if (!DecodeDevStateNtf(&body, &notice))
        return;
    const auto& cb = m_callbacks.devState;
    if (cb.callback && !m_shutDown)
        cb.callback(notice.DevID, notice.Online, cb.user);
}

void CClientSocket::OnDevReport(CPacket* packet) {
    bsp::BStruct body;
    if (!ParseBody(packet, body))
        return;
    DevReportNtf notice{};
    if (!DecodeDevReportNtf(&body, &notice))
        return;
    const auto& cb = m_callbacks.devReport;
    if (cb.callback && !m_shutDown)
        cb.callback(notice.DevID, &notice.Report, cb.user);
}

void CClientSocket::OnDevGps(CPacket* packet) {
    bsp::BStruct body;
    if (!ParseBody(packet, body))
        return;
    DevGpsNtf notice{};
    if (!DecodeDevGpsNtf(&body, &notice))
        return;
    const auto& cb = m_callbacks.devGps;
    if (cb.callback && !m_shutDown)
        cb.callback(notice.DevID, &notice.GpsData, cb.user);
}

void CClientSocket::OnDevAlarm(CPacket* packet) {
    bsp::BStruct body;
    if (!ParseBody(packet, body))
        return;
    DevAlarmNtf notice{};
    if (!DecodeDevAlarmNtf(&body, &notice))
        return;
    const auto& cb = m_callbacks.devAlarm;
    if (cb.callback && !m_shutDown)
        cb.callback(notice.DevID, &notice.AlmData, cb.user);
}
