// One session of the client library with the server: a single connection that carries the
// client's requests, the server's replies and notices. One CClientSocket exists per client handle.
//
// The class has no thread of its own: socket events, timers, replies and callbacks all run on the
// thread that created it (and called Login), inside that thread's message loop or inside a
// synchronous wait.
//
// Session: Login connects (10 s), sends the login request and waits 10 s for the reply. Only an
// accepted login (ErrCode 0) stores the session values, raises CONSTATE_LOGGED_IN and starts the
// 30 s heartbeat; a refused one closes the connection again. A connection lost without the
// client closing it raises CONSTATE_DISCONNECTED, ends the running downloads (the server has
// ended their streams: device files raise their error callback with QELNET_ERR_SEND, and the
// size queries of both kinds answer it), and reconnects every 5 s (CONSTATE_RECONNECTING),
// logging in again by itself; a re-login without a reply within 5 s raises
// CONSTATE_CONNECT_FAILED and is retried, a refused re-login raises CONSTATE_CONNECT_FAILED and
// ends the reconnection (the caller must log in again).
//
// Requests: one synchronous request of a record, a reply record of its own (nested requests of
// one code do not share it) preset to QELNET_ERR_NO_RESULT, and a wait that only the request's
// own reply can end (see CSocketBase). Replies carry no request number, so once a request has
// ended without its reply (and that reply has not come since), the next request first moves to
// a new connection (Resynchronise): a late reply, or a half-received one, then costs nothing
// but its own request. For the caller that move is a connection loss and is told as one
// (CONSTATE_DISCONNECTED, the downloads end), followed at once by the reconnect
// (CONSTATE_RECONNECTING, and CONSTATE_LOGGED_IN when the re-login is accepted). The dispatcher
// OnPacket routes every received packet by its command code: replies through the reply routes
// (ReplyRoutes.h), notices to the callbacks.
//
// Destruction from inside the client's own callback is made safe by the owner (CClientManager):
// the client is held by shared_ptr, every event handler keeps it alive while it runs, and
// Shutdown() ends waits, timers, callbacks and the connection at once while the object itself
// goes when the outermost handler returns.
#pragma once

#include "sdk/client/CDownloadTaskMap.h"
#include "sdk/client/CSecretText.h"
#include "sdk/client/CSocketBase.h"
#include "sdk/client/CThreadPoster.h"
#include "sdk/client/ClientCallbacks.h"
#include "sdk/client/ClientCodes.h"
#include "sdk/client/CommandCode.h"
#include "sdk/messages/AccountRecords.h"
#include "sdk/messages/DvrConfigRecord.h"
#include "sdk/messages/FileSearchRecords.h"
#include "sdk/messages/ListItems.h"
#include "sdk/messages/LogRecords.h"
#include "sdk/messages/LoginMessages.h"
#include "sdk/messages/OrgRecords.h"
#include "sdk/messages/SmsRecords.h"

#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <vector>

struct ReplyRoute;

// A callback with the user value registered together with it.
template <typename Fn> struct CallbackPair {
    Fn callback = nullptr;
    void* user = nullptr;
    void Set(Fn fn, void* value) {
        callback = fn;
        user = value;
    }
};

// The fourteen callbacks of a client.
struct ClientCallbackSet {
    CallbackPair<QELNET_Client_DevStateCB> devState;
    CallbackPair<QELNET_Client_DevReportCB> devReport;
    CallbackPair<QELNET_Client_DevGpsCB> devGps;
    CallbackPair<QELNET_Client_DevAlarmCB> devAlarm;
    CallbackPair<QELNET_Client_CliConStateCB> cliConState;
    CallbackPair<QELNET_Client_RealDataCB> realData;
    CallbackPair<QELNET_Client_RealDataExpCB> realDataExp;
    CallbackPair<QELNET_Client_DevFileDataCB> devFileData;
    CallbackPair<QELNET_Client_DevFileOverCB> devFileOver;
    CallbackPair<QELNET_Client_DevFileExpCB> devFileExp;
    CallbackPair<QELNET_Client_DownRecDataCB> downRecData;
    CallbackPair<QELNET_Client_DownRecOverCB> downRecOver;
    CallbackPair<QELNET_Client_SmsCliDataCB> smsCliData;
    CallbackPair<QELNET_Client_MessageCB> message;
};

class CClientSocket : public CSocketBase, public std::enable_shared_from_this<CClientSocket> {
public:
    // Timers on the client's timer window.
    static constexpr unsigned TIMER_HEARTBEAT = 1;
    static constexpr unsigned TIMER_RECONNECT = 2;
    static constexpr unsigned TIMER_RELOGIN = 3;
    static constexpr unsigned kHeartbeatPeriodMs = 30000;
    static constexpr unsigned kReconnectPeriodMs = 5000;
    static constexpr unsigned kReloginWaitMs = 5000;
    // Waits in seconds.
    static constexpr unsigned kConnectWait = 10;
    static constexpr unsigned kReplyWait = 10;
    static constexpr unsigned kLongReplyWait = 20;
    // The kind of client sent with every login.
    static constexpr int32_t kCliType = 0;

    CClientSocket();
    ~CClientSocket() override;

    // ---- Session ----
    // The login reply's ErrCode, QELNET_ERR_SEND (-8) when the connection could not be opened or
    // the request not sent, QELNET_ERR_LOGIN_TIMEOUT (-35) when no reply came (the connection is
    // then closed), QELNET_ERR_NULL_ARG (-11) for a null or over-long text (server text of 100
    // bytes or more, user code of 21 or more, password of 23 or more).
    int Login(const char* server, uint16_t port, const char* usrCode, const char* password);
    // Sends the logout and, when it was sent, closes without reconnecting.
    void Logout();
    // The values of the last accepted login; null pointers are skipped.
    void GetRights(int* adminRights, int* localRights) const;
    void GetServerVer(int* serverVer) const;
    void GetAppInfo(int* appVer, int* appDate) const;
    // Ends the client's innermost pending synchronous call with failure (QELNET_ERR_TIMEOUT).
    void CancelAction() { CancelWait(); }

    // ---- Callbacks ----
    ClientCallbackSet& Callbacks() { return m_callbacks; }

    // ---- Requests: results as the exported functions give them ----
    // QELNET_ERR_NULL_ARG, before sending, for a new password longer than a login can carry.
    int ModifyPassword(const char* usrCode, const char* oldPwd, const char* newPwd);
    int QueryDepartList(DepartList* out);
    int QueryDevCamList(const DepartList* departs, DevCamList* out);
    int QueryUserList(UserList* out);
    int QueryRoleList(RoleList* out);
    int QueryDepart(int depId, DepartRecord* out);
    int AddDepart(const DepartRecord* record, int* newDepId);
    int ModifyDepart(const DepartRecord* record);
    int DeleteDepart(int depId);
    int QueryDevice(int devId, DeviceRecord* out);
    int AddDevice(const DeviceRecord* record, int* newDevId, DevCamList* cams);
    int ModifyDevice(const DeviceRecord* record);
    int DeleteDevice(int devId);
    int QueryDevCam(int devCamId, DevCamRecord* out);
    int ModifyDevCam(const DevCamRecord* record);
    int QueryUser(const char* usrCode, UserRecord* out);
    int AddUser(const UserRecord* record, int* newId);
    int ModifyUser(const UserRecord* record);
    int DeleteUser(const char* usrCode);
    int QueryRole(int roleId, RoleRecord* out);
    int AddRole(const RoleRecord* record, int* newRoleId);
    int ModifyRole(const RoleRecord* record);
    int DeleteRole(int roleId);

    // ---- Device services and logs (ClientSocketDevice.cpp) ----
    // Device ids of 21 bytes or more are refused (QELNET_ERR_NULL_ARG); null outputs are skipped.
    // Every reply area is preset, so a wait that ends without its reply never hands back an
    // earlier reply's data.
    int QueryDevSms(const char* devId, SmsList* out);
    int AddDevSms(const DevSmsRecord* record, int* newSmsId);
    int DeleteDevSms(int smsId);
    int ClearDevSms(const char* devId);
    void SmsCliReg();
    // On ErrCode 0 the ready message for the new camera handle goes out at once; a start accepted
    // only after the wait has ended is stopped again.
    int StartRealPlay(const char* devId, uint8_t channel, int* camHandle);
    int RealPlayReady(int camHandle);
    int StopRealPlay(const char* devId, uint8_t channel);
    // The PTZ messages carry the device and channel only (preset and cruise: an empty body).
    int PTZControl(uint16_t code, const char* devId, uint16_t channel);
    int CapturePicture(const char* devId, int channel);
    int FindFile(const FindFileCond* cond, FileList* out);
    int GetDvrConfig(const char* devId, DvrConfigRecord* out);
    int SetDvrConfig(const char* devId, const DvrConfigRecord* config);
    int ResetDvrConfig(const char* devId);
    // Empty-body requests whose replies have no handler: QELNET_ERR_TIMEOUT once the wait ends.
    int PlayBackFile();
    int StartVoiceTalk();
    int SerialStart();
    // Empty-body one-way requests.
    int StopVoiceTalk();
    int SerialSend();
    int SerialStop();
    int ServerTime(const char* devId);
    int SyncServerTime(const char* devId);
    // Logs: the list is copied out only when ErrCode is 0.
    int QueryServerLog(const int start[2], const int stop[2], ServerLogList* out);
    int QueryUsrLnkLog(const char* usrCode, const int start[2], const int stop[2],
                       UsrLnkLogList* out);
    int QueryUsrActLog(const char* usrCode, const int start[2], const int stop[2],
                       UsrActLogList* out);
    int QueryDevLnkLog(const char* devId, const int start[2], const int stop[2],
                       DevLnkLogList* out);
    int QueryDevActLog(const char* devId, const int start[2], const int stop[2],
                       DevActLogList* out);
    int QueryDevAlmLog(const char* devId, const int start[2], const int stop[2],
                       DevAlmLogList* out);
    int QueryDevFluxLog(const char* devId, const int start[2], const int stop[2],
                        DevFluxLogList* out);
    int QueryDevGpsLog(const char* devId, const int start[2], const int stop[2],
                       DevGpsLogList* out);

    // ---- Downloads (ClientSocketDownload.cpp) ----
    // Starts a download into localPath (ANSI code page), resuming where the file ends. 0 and the
    // server's task id in *taskId; QELNET_ERR_NULL_ARG for an over-long device id or remote name,
    // QELNET_ERR_FILE_OPEN when the file cannot be opened or is too large to resume,
    // QELNET_ERR_SEND, QELNET_ERR_TIMEOUT, or the server's ErrCode.
    int DownDevFile(const char* devId, const char* remoteFile, const char* localPath,
                    unsigned* taskId);
    int DownRecFile(const char* devId, const char* diskFile, const char* localPath,
                    unsigned* taskId);
    // Any thread: the task's file closes at once; the stop request goes out on the client's
    // thread.
    void StopDevFile(unsigned taskId);
    void StopDownRec(unsigned taskId);
    // Any thread: 0 and the file's size; QELNET_ERR_NO_TASK when the task does not run;
    // QELNET_ERR_FILE_OPEN when it ended because its file could not be written.
    int GetDevFileSize(unsigned taskId, int* size);
    int GetDownRecSize(unsigned taskId, int* size);

    // ---- Life ----
    // The handle is gone: no callback runs any more, every pending wait ends with failure, the
    // timers stop, the stored password is wiped and (on the client's thread) the connection
    // closes. The object itself is deleted by its last owner.
    void Shutdown();
    bool IsShutDown() const { return m_shutDown; }

    // ---- Events ----
    void OnConnect(int error) override;
    void OnClose(int error) override;
    void OnReceive(int error) override;
    void OnSend(int error) override;
    void OnTimer(unsigned id) override;
    void OnSocketError(int error) override;
    void OnPacket(CPacket* packet) override;
    void CloseByClient() override;

    // Session values, for tests and the export layer.
    const char* GetToken() const { return m_token; }
    const char* GetUsrID() const { return m_usrID; }
    int GetDepID() const { return m_depID; }
    bool IsReconnecting() const { return m_reconnecting; }

protected:
    // A synchronous request: encodes `request`, sends it under `code`, waits for the reply of
    // code + 1 in a preset reply record of its own and hands the record to `copyOut` on success.
    // A reply that comes only after the wait has ended goes to `onLate`. Returns the reply's
    // ErrCode, QELNET_ERR_SEND or QELNET_ERR_TIMEOUT.
    template <typename Rsp, typename Req, typename CopyOut>
    int Request(uint16_t code, Req& request, int (*encode)(const Req*, bsp::BStruct*),
                unsigned seconds, CopyOut&& copyOut,
                std::function<void(const Rsp&)> onLate = nullptr);
    template <typename Rsp, typename Req>
    int Request(uint16_t code, Req& request, int (*encode)(const Req*, bsp::BStruct*),
                unsigned seconds = kReplyWait) {
        return Request<Rsp>(code, request, encode, seconds, [](const Rsp&) {});
    }
    // A one-way message: true when it was sent whole (or queued whole).
    template <typename Req>
    bool SendRecord(uint16_t code, Req& record, int (*encode)(const Req*, bsp::BStruct*));
    // Token and UsrID of the session into a request record.
    template <typename Req> void FillSession(Req& request) const {
        std::memcpy(request.Token, m_token, sizeof(request.Token));
        std::memcpy(request.UsrID, m_usrID, sizeof(request.UsrID));
        request.Token[sizeof(request.Token) - 1] = '\0';
        request.UsrID[sizeof(request.UsrID) - 1] = '\0';
    }
    // Calls the connection-state callback.
    void RaiseState(int state);

private:
    // A serialisation buffer for one request; nested requests each take their own.
    class SendBuffer;

    std::shared_ptr<CClientSocket> KeepAlive() { return weak_from_this().lock(); }
    void StopTimers();
    // Opens the connection and waits for it (or, while reconnecting, for the re-login reply).
    bool ConnectAndWait();
    // The automatic re-login after a reconnect: sends and returns without waiting.
    bool SendRelogin();
    bool SendLoginRequest();
    // Replaces the connection by a new one, logged in again, so that no reply to a request of
    // the old one can arrive any more. Pending waits end with failure. The old connection ends
    // as a lost one (ReportLoss), and the reconnect runs at once; false when it does not
    // succeed (the next one is then armed, as after a loss).
    bool Resynchronise();
    // A connection lost without the client closing it: ReportLoss, then reconnection in 5 s.
    void StartReconnecting();
    // The end of a connection that the client did not ask for: CONSTATE_DISCONNECTED, and the
    // running downloads end (EndDownloads).
    void ReportLoss();
    // One reconnect: CONSTATE_RECONNECTING, then connect and wait for the re-login; on failure
    // the next reconnect is armed.
    bool Reconnect();
    // Ends every running download with QELNET_ERR_SEND (ClientSocketDownload.cpp).
    void EndDownloads();
    void StoreSession(const LoginRsp& reply);
    void WipePassword();

    // Dispatch (ClientDispatch.cpp).
    // The body of a structure packet, inflated when compressed; false for an empty or damaged one.
    bool ParseBody(CPacket* packet, bsp::BStruct& body);
    void OnLoginReply(CPacket* packet);
    void OnHeartbeatReply(CPacket* packet);
    // The reply area that the reply was copied into, or null when it ended no wait.
    void* OnReply(const ReplyRoute& route, CPacket* packet);
    void OnDevState(CPacket* packet);
    void OnDevReport(CPacket* packet);
    void OnDevGps(CPacket* packet);
    void OnDevAlarm(CPacket* packet);

    // Device services and downloads: the packets they add to the dispatcher; false for any
    // other code (ClientSocketDevice.cpp, ClientSocketDownload.cpp).
    bool OnServicePacket(CPacket* packet);
    void OnRealData(CPacket* packet);
    void OnRealDataExp(CPacket* packet);
    void OnSmsCliData(CPacket* packet);
    bool OnDownloadPacket(CPacket* packet);
    void OnDownloadData(CPacket* packet, bool recorded);
    void OnDownloadOver(CPacket* packet, bool recorded);
    void OnDevFileExp(CPacket* packet);
    void OnDownloadReply(CPacket* packet, bool recorded);
    int StartDownload(bool recorded, const char* devId, const char* remoteFile,
                      const char* localPath, unsigned* taskId);
    void StopDownload(bool recorded, unsigned taskId);
    void SendDownloadStop(bool recorded, unsigned taskId);
    template <typename Rsp, typename Req, typename List>
    int QueryLog(uint16_t code, Req& request, int (*encode)(const Req*, bsp::BStruct*), List* out);
    int AwaitUnhandledReply(uint16_t code, unsigned seconds);

    CDownloadTaskMap m_devFileTasks;
    CDownloadTaskMap m_recFileTasks;
    // Download starts waiting for their reply, by reply area; the reply handler lists an
    // accepted one at once, so that data packets right behind the reply find it.
    struct PendingDownload {
        const void* area;
        std::unique_ptr<CDownloadTask>* task;
    };
    std::vector<PendingDownload> m_pendingDownloads;
    // Stops called from other threads send their request through it.
    std::unique_ptr<CThreadPoster> m_poster;

    // Session.
    char m_usrCode[sizeof(LoginReq::UsrCode)] = {};
    // The one copy of the password the session keeps: the re-login after a loss needs it.
    CSecretText m_password{sizeof(LoginReq::Password)};
    char m_token[sizeof(LoginRsp::Token)] = {};
    char m_usrID[sizeof(LoginRsp::UsrID)] = {};
    int32_t m_depID = 0;
    int32_t m_roleID = 0;
    int32_t m_adminRights = 0;
    int32_t m_localRights = 0;
    int32_t m_serverVer = 0;
    int32_t m_appVer = 0;
    int32_t m_appDate = 0;
    LoginRsp m_loginReply{};

    bool m_reconnecting = false;    // a loss started the automatic reconnection
    bool m_reloginPending = false;  // the automatic re-login awaits its reply
    bool m_reconnectEnabled = true; // false after a refused re-login, until the next Login
    int m_loginWaits = 0;           // Login is waiting for its reply
    bool m_shutDown = false;
    DWORD m_ownerThread = 0;

    ClientCallbackSet m_callbacks;

    std::vector<char> m_decodeScratch;
    std::vector<char> m_inflateBuffer;
    std::vector<std::unique_ptr<char[]>> m_sendBuffers;
    size_t m_sendDepth = 0;
};

#include "sdk/client/CClientSocketRequest.inl"
