#include "sdk/client/CClientSocket.h"

#include "sdk/client/ReplyRoutes.h"

#include <platform/sync.h>

#include <cstring>
#include <string.h>

namespace {

// Copies a text, cut to the field if it does not fit.
template <size_t N> void CopyText(char (&to)[N], const char* from) {
    size_t length = strnlen(from, N - 1);
    std::memcpy(to, from, length);
    to[length] = '\0';
}

template <size_t N> bool Fits(const char* text, const char (&)[N]) {
    return std::strlen(text) < N;
}

} // namespace

CClientSocket::CClientSocket() : m_ownerThread(GetCurrentThreadId()) {}

CClientSocket::~CClientSocket() {
    m_shutDown = true;
    WipePassword();
    explicit_bzero(m_token, sizeof(m_token));
    // The bases close the socket and destroy the timer window (and with it every timer).
}

void CClientSocket::WipePassword() {
    m_password.Wipe();
}

void CClientSocket::StopTimers() {
    KillTimer(TIMER_HEARTBEAT);
    KillTimer(TIMER_RECONNECT);
    KillTimer(TIMER_RELOGIN);
}

void CClientSocket::Shutdown() {
    if (m_shutDown)
        return;
    m_shutDown = true;
    m_callbacks = ClientCallbackSet{};
    WipePassword();
    m_reloginPending = false;
    AbortWaits();
    if (GetCurrentThreadId() == m_ownerThread) {
        StopTimers();
        CSocketBase::CloseByClient();
    }
}

void CClientSocket::RaiseState(int state) {
    if (m_shutDown || !m_callbacks.cliConState.callback)
        return;
    m_callbacks.cliConState.callback(GetServerAddress(), GetServerPort(), state,
                                     m_callbacks.cliConState.user);
}

// ---- Login and logout ----

int CClientSocket::Login(const char* server, uint16_t port, const char* usrCode,
                         const char* password) {
    if (!server || !usrCode || !password)
        return QELNET_ERR_NULL_ARG;
    // Over-long texts are refused rather than cut: a cut password would only give a wrong login.
    if (!Fits(usrCode, m_usrCode) || !m_password.Fits(password) || !SetServer(server, port))
        return QELNET_ERR_NULL_ARG;
    if (m_shutDown)
        return QELNET_ERR_SEND;
    auto keep = KeepAlive();

    StopTimers();
    m_reconnecting = false;
    m_reloginPending = false;
    m_reconnectEnabled = true;
    // A new login starts a new session: a later loss must reconnect again.
    SetClosedByClient(0);
    CopyText(m_usrCode, usrCode);
    m_password.Assign(password);

    if (!ConnectAndWait()) {
        if (!m_shutDown)
            CloseByClient();
        return QELNET_ERR_SEND;
    }
    if (m_shutDown)
        return QELNET_ERR_SEND;
    if (!SendLoginRequest()) {
        CloseByClient();
        return QELNET_ERR_SEND;
    }
    std::memset(&m_loginReply, 0, sizeof(m_loginReply));
    m_loginReply.ErrCode = QELNET_ERR_NO_RESULT;
    SetExpectedReply(CMD_LOGIN_RSP);
    ++m_loginWaits;
    bool replied = WaitReply(kReplyWait);
    --m_loginWaits;
    if (m_shutDown)
        return QELNET_ERR_LOGIN_TIMEOUT;
    if (!replied) {
        CloseByClient();
        return QELNET_ERR_LOGIN_TIMEOUT;
    }
    // A refused login is no session: close instead of keeping a connection that is not logged
    // in (and that would otherwise reconnect with the refused account after a loss).
    if (m_loginReply.ErrCode != 0)
        CloseByClient();
    return m_loginReply.ErrCode;
}

bool CClientSocket::SendLoginRequest() {
    LoginReq request{};
    CopyText(request.UsrCode, m_usrCode);
    CopyText(request.Password, m_password.c_str());
    request.CliType = kCliType;
    bool sent = SendRecord(CMD_LOGIN_REQ, request, EncodeLoginReq);
    explicit_bzero(&request, sizeof(request));
    return sent;
}

bool CClientSocket::SendRelogin() {
    if (!SendLoginRequest())
        return false;
    std::memset(&m_loginReply, 0, sizeof(m_loginReply));
    m_loginReply.ErrCode = QELNET_ERR_NO_RESULT;
    SetExpectedReply(CMD_LOGIN_RSP);
    m_reloginPending = true;
    SetTimer(TIMER_RELOGIN, kReloginWaitMs);
    return true;
}

bool CClientSocket::Resynchronise() {
    if (m_shutDown || !IsConnected())
        return false;
    auto keep = KeepAlive();
    // Whatever still waits on the old connection can no longer be answered.
    AbortWaits();
    StopTimers();
    m_reloginPending = false;
    CSocketBase::Close(); // a local close raises no close notification
    // The server ends the old session's streams with it: for the caller this is a loss, told
    // as one, with the reconnect at once instead of 5 s later.
    ReportLoss();
    if (m_shutDown)
        return false;
    m_reconnecting = true;
    return m_reconnectEnabled && Reconnect();
}

void CClientSocket::StoreSession(const LoginRsp& reply) {
    std::memcpy(m_token, reply.Token, sizeof(m_token));
    std::memcpy(m_usrID, reply.UsrID, sizeof(m_usrID));
    m_token[sizeof(m_token) - 1] = '\0';
    m_usrID[sizeof(m_usrID) - 1] = '\0';
    m_depID = reply.DepID;
    m_roleID = reply.RoleID;
    m_adminRights = reply.AdminRights;
    m_localRights = reply.LocalRights;
    m_serverVer = reply.ServerVer;
    m_appVer = reply.AppVer;
    m_appDate = reply.AppDate;
}

void CClientSocket::Logout() {
    if (m_shutDown)
        return;
    LogoutReq request{};
    FillSession(request);
    if (SendRecord(CMD_LOGOUT_REQ, request, EncodeLogoutReq))
        CloseByClient();
}

void CClientSocket::GetRights(int* adminRights, int* localRights) const {
    if (adminRights)
        *adminRights = m_adminRights;
    if (localRights)
        *localRights = m_localRights;
}

void CClientSocket::GetServerVer(int* serverVer) const {
    if (serverVer)
        *serverVer = m_serverVer;
}

void CClientSocket::GetAppInfo(int* appVer, int* appDate) const {
    if (appVer)
        *appVer = m_appVer;
    if (appDate)
        *appDate = m_appDate;
}

// ---- Connection ----

bool CClientSocket::ConnectAndWait() {
    SetExpectedReply(0);
    if (!CSocketBase::ConnectToServer())
        return false;
    return WaitReply(kConnectWait);
}

void CClientSocket::CloseByClient() {
    StopTimers();
    m_reloginPending = false;
    CSocketBase::CloseByClient();
}

void CClientSocket::OnConnect(int error) {
    auto keep = KeepAlive();
    KillTimer(TIMER_RECONNECT);
    KillTimer(TIMER_RELOGIN);
    CSocketBase::OnConnect(error);
    if (m_shutDown)
        return;
    if (error == 0) {
        m_token[0] = '\0';
        if (!m_reconnecting)
            PostReplyOk();
        else if (!SendRelogin())
            PostReplyFail();
        // While reconnecting, the reconnect's wait ends with the re-login reply.
        return;
    }
    RaiseState(CONSTATE_CONNECT_FAILED);
    PostReplyFail();
}

void CClientSocket::OnClose(int error) {
    auto keep = KeepAlive();
    KillTimer(TIMER_RECONNECT);
    KillTimer(TIMER_HEARTBEAT);
    KillTimer(TIMER_RELOGIN);
    m_reloginPending = false;
    CSocketBase::OnClose(error);
    // The connection is gone: every synchronous call waiting on it ends now.
    AbortWaits();
    if (m_shutDown || IsClosedByClient())
        return;
    StartReconnecting();
}

void CClientSocket::StartReconnecting() {
    ReportLoss();
    if (m_shutDown)
        return;
    m_reconnecting = true;
    SetTimer(TIMER_RECONNECT, kReconnectPeriodMs);
}

void CClientSocket::ReportLoss() {
    RaiseState(CONSTATE_DISCONNECTED);
    if (!m_shutDown)
        EndDownloads();
}

bool CClientSocket::Reconnect() {
    RaiseState(CONSTATE_RECONNECTING);
    if (m_shutDown)
        return false;
    // The wait runs here; with the reconnecting mark set it ends with success only when the
    // re-login is accepted.
    const bool ok = ConnectAndWait();
    if (!ok && !m_shutDown && m_reconnectEnabled)
        SetTimer(TIMER_RECONNECT, kReconnectPeriodMs);
    return ok;
}

void CClientSocket::OnReceive(int error) {
    auto keep = KeepAlive();
    CSocketBase::OnReceive(error);
}

void CClientSocket::OnSend(int error) {
    auto keep = KeepAlive();
    CSocketBase::OnSend(error);
}

void CClientSocket::OnSocketError(int) {
    PostReplyFail();
}

void CClientSocket::OnTimer(unsigned id) {
    auto keep = KeepAlive();
    if (m_shutDown)
        return;
    switch (id) {
    case TIMER_HEARTBEAT: {
        HeartbeatReq request{};
        FillSession(request);
        SendRecord(CMD_HEARTBEAT_REQ, request, EncodeHeartbeatReq); // no reply is awaited
        break;
    }
    case TIMER_RECONNECT: {
        KillTimer(TIMER_RECONNECT);
        if (m_reconnectEnabled)
            Reconnect();
        break;
    }
    case TIMER_RELOGIN:
        KillTimer(TIMER_RELOGIN);
        if (!m_reloginPending)
            break;
        RaiseState(CONSTATE_CONNECT_FAILED);
        if (m_shutDown)
            break;
        CloseByClient();
        PostReplyFail();
        SetTimer(TIMER_RECONNECT, kReconnectPeriodMs);
        break;
    default:
        break;
    }
}
