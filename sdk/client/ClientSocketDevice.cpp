// The device-service and log requests of CClientSocket, and the live-media and SMS notices.
#include "sdk/client/CClientSocket.h"
#include "sdk/client/ReplyRoutes.h"
#include "sdk/messages/DeviceServiceMessages.h"
#include "sdk/messages/DvrConfigMessages.h"
#include "sdk/messages/FileSearchMessages.h"
#include "sdk/messages/LogMessages.h"
#include "sdk/messages/RealPlayMessages.h"
#include "sdk/messages/SmsMessages.h"

#include <cstring>
#include <string>

namespace {

// The array parameter has no name because only its size is wanted: N is deduced from the field, so
// the limit follows the field's declaration. Null does not fit.
template <size_t N> bool FitsField(const char* text, const char (&)[N]) {
    return text && std::strlen(text) < N;
}

// Cuts a long text where SetSubject refuses it. With N = 16 at most 15 characters are read and
// copied, and the terminator lands at index 15 at the latest. The source must not be null, but it
// needs no terminator within those 15 characters.
template <size_t N> void CopyField(char (&to)[N], const char* from) {
    const size_t n = strnlen(from, N - 1);
    std::memcpy(to, from, n);
    to[n] = '\0';
}

// Copies a device or user id into a request; false (nothing sent) when it does not fit.
template <size_t N> bool SetSubject(char (&to)[N], const char* from) {
    // Once this test has passed, CopyField has nothing to cut, so the id arrives whole.
    if (!FitsField(from, to))
        return false;
    CopyField(to, from);
    return true;
}

// Each pair holds the date at index 0 and the time at index 1. The pointers are read without a
// test, so the log queries check both before they come here.
template <typename Req> void SetRange(Req& request, const int start[2], const int stop[2]) {
    request.StartDate = start[0];
    request.StartTime = start[1];
    request.StopDate = stop[0];
    request.StopTime = stop[1];
}

} // namespace

// ---- Dispatch ----

bool CClientSocket::OnServicePacket(CPacket* packet) {
    // True tells OnPacket that the packet is dealt with, even when its handler dropped it as
    // damaged.
    switch (packet->GetCommand()) {
    case CMD_REAL_DATA:
        OnRealData(packet);
        return true;
    case CMD_REAL_DATA_EXP:
        OnRealDataExp(packet);
        return true;
    case CMD_SMS_CLI_DATA:
        OnSmsCliData(packet);
        return true;
    default:
        // The answer is passed on unchanged: on false, OnPacket goes on to look for a reply route.
        return OnDownloadPacket(packet);
    }
}

void CClientSocket::OnRealData(CPacket* packet) {
    // Media bodies do not go through ParseBody; the callback gets the bytes of the packet itself.
    const char* body = packet->GetBody();
    const uint32_t length = packet->GetBodyLength();
    if (!body || length == 0)
        return;
    // The value at offset 4 (a body too short to hold it gives 0).
    uint32_t value = 0;
    // Offset 4 plus four bytes makes 8. A body of 7 bytes is still delivered, with the value 0.
    if (length >= 8) {
        // Read as unsigned because a plain char of 0x80 or more could be sign-extended and spill
        // into the higher bytes. The lowest byte comes first: 01 02 00 00 gives 0x0201, which is
        // 513, on any host and at any alignment.
        const auto* b = reinterpret_cast<const unsigned char*>(body + 4);
        value = static_cast<uint32_t>(b[0]) | static_cast<uint32_t>(b[1]) << 8 |
                static_cast<uint32_t>(b[2]) << 16 | static_cast<uint32_t>(b[3]) << 24;
    }
    const auto& cb = m_callbacks.realData;
    if (cb.callback && !m_shutDown)
        cb.callback(value, body, static_cast<int>(length), cb.user);
}

void CClientSocket::OnRealDataExp(CPacket* packet) {
    bsp::BStruct body;
    if (!ParseBody(packet, body))
        return;
    // The record starts out cleared, so a field that the decoder leaves alone does not reach the
    // callback as stack garbage.
    RealDataExpNtf notice{};
    if (!DecodeRealDataExpNtf(&body, &notice))
        return;
    const auto& cb = m_callbacks.realDataExp;
    if (cb.callback && !m_shutDown)
        cb.callback(notice.CamHandle, notice.RealError, cb.user);
}

void CClientSocket::OnSmsCliData(CPacket* packet) {
    bsp::BStruct body;
    if (!ParseBody(packet, body))
        return;
    SmsCliDataNtf notice{};
    if (!DecodeSmsCliDataNtf(&body, &notice))
        return;
    // Phone and Text lie in the local notice and are gone when this method returns, so a callback
    // that needs them longer must copy them.
    const auto& cb = m_callbacks.smsCliData;
    if (cb.callback && !m_shutDown)
        cb.callback(notice.Phone, notice.Text, cb.user);
}

// ---- SMS rules and the SMS client ----

int CClientSocket::QueryDevSms(const char* devId, SmsList* out) {
    QueryDevSmsReq request{};
    FillSession(request);
    // A null or too long id ends the call here, before anything is sent.
    if (!SetSubject(request.DevID, devId))
        return QELNET_ERR_NULL_ARG;
    return Request<QueryDevSmsRsp>(CMD_QUERY_DEV_SMS_REQ, request, EncodeQueryDevSmsReq, kReplyWait,
                                   [out](const QueryDevSmsRsp& reply) {
                                       if (out)
                                           std::memcpy(out, &reply.List, sizeof(SmsList));
                                   });
}

int CClientSocket::AddDevSms(const DevSmsRecord* record, int* newSmsId) {
    if (!record)
        return QELNET_ERR_NULL_ARG;
    AddDevSmsReq request{};
    FillSession(request);
    // The size is taken from DevSmsRecord, so request.Record must keep that very type.
    std::memcpy(&request.Record, record, sizeof(DevSmsRecord));
    return Request<AddDevSmsRsp>(CMD_ADD_DEV_SMS_REQ, request, EncodeAddDevSmsReq, kReplyWait,
                                 [newSmsId](const AddDevSmsRsp& reply) {
                                     if (newSmsId)
                                         *newSmsId = reply.SmsID;
                                 });
}

int CClientSocket::DeleteDevSms(int smsId) {
    DeleteDevSmsReq request{};
    FillSession(request);
    // Removes a single rule by its id; ClearDevSms takes a device id instead.
    request.SmsID = smsId;
    return Request<DeleteDevSmsRsp>(CMD_DELETE_DEV_SMS_REQ, request, EncodeDeleteDevSmsReq);
}

int CClientSocket::ClearDevSms(const char* devId) {
    ClearDevSmsReq request{};
    FillSession(request);
    if (!SetSubject(request.DevID, devId))
        return QELNET_ERR_NULL_ARG;
    return Request<ClearDevSmsRsp>(CMD_CLEAR_DEV_SMS_REQ, request, EncodeClearDevSmsReq);
}

// Sent without a wait, and the result of the send is dropped, so the caller does not learn of a
// failure. Incoming texts are handled in OnSmsCliData.
void CClientSocket::SmsCliReg() {
    SmsCliRegReq request{};
    FillSession(request);
    SendRecord(CMD_SMS_CLI_REG_REQ, request, EncodeSmsCliRegReq);
}

// ---- Live video and PTZ ----

int CClientSocket::StartRealPlay(const char* devId, uint8_t channel, int* camHandle) {
    // Opening a channel takes two messages: the start request, whose reply carries the camera
    // handle, and then RealPlayReady with that handle. Media packets arrive separately, through
    // OnRealData.
    StartRealPlayReq request{};
    FillSession(request);
    if (!SetSubject(request.DevID, devId))
        return QELNET_ERR_NULL_ARG;
    request.DevPort = channel;
    int handle = 0;
    bool answered = false;
    // The function for a late reply can run after this method has returned, when request and devId
    // may be gone. It therefore captures its own copy of the id, while the function for a timely
    // reply can use the locals by reference.
    const std::string device(request.DevID);
    const int result = Request<StartRealPlayRsp>(
        CMD_START_REAL_PLAY_REQ, request, EncodeStartRealPlayReq, kReplyWait,
        [&](const StartRealPlayRsp& reply) {
            // Set for a refusal as well: answered only says that a reply came, and result says
            // whether it was a good one.
            handle = reply.CamHandle;
            answered = true;
        },
        [this, device, channel](const StartRealPlayRsp& reply) {
            // Opened after the caller gave up: nobody takes the media, so close it again.
            if (reply.ErrCode == 0)
                StopRealPlay(device.c_str(), channel);
        });
    // Without a reply there is no handle, so *camHandle is left untouched. After a refusal it does
    // receive the reply's handle, but the ready message is not sent.
    if (!answered)
        return result;
    if (camHandle)
        *camHandle = handle;
    // The channel is opened: tell the server at once that the media can come.
    if (result == 0)
        RealPlayReady(handle);
    // This is the outcome of the start request; a failure to send the ready message does not
    // change it.
    return result;
}

int CClientSocket::RealPlayReady(int camHandle) {
    RealPlayReadyReq request{};
    FillSession(request);
    request.CamHandle = camHandle;
    // 0 means that the message was sent, not that the server has acted on it.
    return SendRecord(CMD_REAL_PLAY_READY, request, EncodeRealPlayReadyReq) ? 0 : QELNET_ERR_SEND;
}

int CClientSocket::StopRealPlay(const char* devId, uint8_t channel) {
    StopRealPlayReq request{};
    FillSession(request);
    if (!SetSubject(request.DevID, devId))
        return QELNET_ERR_NULL_ARG;
    request.DevPort = channel;
    // No reply is awaited, which lets the late-reply function of StartRealPlay call this without
    // starting another wait.
    return SendRecord(CMD_STOP_REAL_PLAY_REQ, request, EncodeStopRealPlayReq) ? 0 : QELNET_ERR_SEND;
}

int CClientSocket::PTZControl(uint16_t code, const char* devId, uint16_t channel) {
    PTZControlReq request{};
    FillSession(request);
    // Null is allowed here, unlike in the other device requests, and leaves DevID empty. A text
    // that is too long is still refused.
    if (devId && !SetSubject(request.DevID, devId))
        return QELNET_ERR_NULL_ARG;
    request.DevPort = channel;
    bool sent = false;
    switch (code) {
    case CMD_PTZ_CONTROL_REQ:
        sent = SendRecord(code, request, EncodePTZControlReq);
        break;
    case CMD_PTZ_CONTROL_WITH_SPEED_REQ: {
        // The extended requests derive from PTZControlReq. Assigning through the base reference
        // takes over the session, device and channel in one step, while the members added by the
        // derived type keep their initial values. Preset and cruise are built the same way.
        PTZControlWithSpeedReq speed{};
        static_cast<PTZControlReq&>(speed) = request;
        sent = SendRecord(code, speed, EncodePTZControlWithSpeedReq);
        break;
    }
    case CMD_PTZ_PRESET_REQ: {
        PTZPresetReq preset{};
        static_cast<PTZControlReq&>(preset) = request;
        sent = SendRecord(code, preset, EncodePTZPresetReq);
        break;
    }
    case CMD_PTZ_CRUISE_REQ: {
        PTZCruiseReq cruise{};
        static_cast<PTZControlReq&>(cruise) = request;
        sent = SendRecord(code, cruise, EncodePTZCruiseReq);
        break;
    }
    // A code outside the four above has no encoder here, so it is refused with nothing sent.
    default:
        return QELNET_ERR_NULL_ARG;
    }
    return sent ? 0 : QELNET_ERR_SEND;
}

// ---- Capture, file search, DVR configuration ----

int CClientSocket::CapturePicture(const char* devId, int channel) {
    CapturePictureReq request{};
    FillSession(request);
    if (!SetSubject(request.DevID, devId))
        return QELNET_ERR_NULL_ARG;
    request.DevPort = channel;
    // No reply function is given, so the caller learns only the result code, not the picture.
    return Request<CapturePictureRsp>(CMD_CAPTURE_PICTURE_REQ, request, EncodeCapturePictureReq,
                                      kLongReplyWait);
}

int CClientSocket::FindFile(const FindFileCond* cond, FileList* out) {
    if (!cond)
        return QELNET_ERR_NULL_ARG;
    FindFileReq request{};
    FillSession(request);
    // The id comes from a record and not from a separate argument, and is copied with CopyField:
    // the read stops at the size of request.DevID less one, and the copy is always terminated.
    CopyField(request.DevID, cond->DevID);
    request.FileType = cond->FileType;
    request.StartDate = cond->StartDate;
    request.StartTime = cond->StartTime;
    request.StopDate = cond->StopDate;
    request.StopTime = cond->StopTime;
    return Request<FindFileRsp>(CMD_FIND_FILE_REQ, request, EncodeFindFileReq, kLongReplyWait,
                                [out](const FindFileRsp& reply) {
                                    // A refused search leaves the caller's list as it was.
                                    // QueryDevSms, by contrast, copies without looking at ErrCode.
                                    if (out && reply.ErrCode == 0)
                                        std::memcpy(out, &reply.List, sizeof(FileList));
                                });
}

int CClientSocket::GetDvrConfig(const char* devId, DvrConfigRecord* out) {
    GetDvrConfigReq request{};
    FillSession(request);
    if (!SetSubject(request.DevID, devId))
        return QELNET_ERR_NULL_ARG;
    return Request<GetDvrConfigRsp>(CMD_GET_DVR_CONFIG_REQ, request, EncodeGetDvrConfigReq,
                                    kLongReplyWait, [out](const GetDvrConfigRsp& reply) {
                                        if (out && reply.ErrCode == 0)
                                            std::memcpy(out, &reply.Config,
                                                        sizeof(DvrConfigRecord));
                                    });
}

int CClientSocket::SetDvrConfig(const char* devId, const DvrConfigRecord* config) {
    if (!config)
        return QELNET_ERR_NULL_ARG;
    auto request = std::make_unique<SetDvrConfigReq>();
    // Clears padding along with the fields. It has to come before FillSession, or it would erase
    // the session data again.
    std::memset(static_cast<void*>(request.get()), 0, sizeof(SetDvrConfigReq));
    FillSession(*request);
    if (!SetSubject(request->DevID, devId))
        return QELNET_ERR_NULL_ARG;
    // Copied as one block of sizeof(DvrConfigRecord), so config must point to a complete record,
    // including the settings that are not to change.
    std::memcpy(&request->Param, config, sizeof(DvrConfigRecord));
    return Request<SetDvrConfigRsp>(CMD_SET_DVR_CONFIG_REQ, *request, EncodeSetDvrConfigReq,
                                    kLongReplyWait);
}

int CClientSocket::ResetDvrConfig(const char* devId) {
    ResetDvrConfigReq request{};
    FillSession(request);
    if (!SetSubject(request.DevID, devId))
        return QELNET_ERR_NULL_ARG;
    return Request<ResetDvrConfigRsp>(CMD_RESET_DVR_CONFIG_REQ, request, EncodeResetDvrConfigReq,
                                      kLongReplyWait);
}

// ---- Playback, voice, serial port, server time ----

int CClientSocket::AwaitUnhandledReply(uint16_t code, unsigned seconds) {
    if (m_shutDown)
        return QELNET_ERR_SEND;
    // Held until the return, because the object is still used after the wait, by
    // ForgetLateReplies.
    auto keep = KeepAlive();
    // A failed send returns at once instead of sitting out the whole wait.
    if (!SendBody(code, nullptr, 0))
        return QELNET_ERR_SEND;
    // No handler reads the reply of these requests, so only the time-out ends the wait, and
    // nothing is kept for a reply that never reaches a handler.
    SetExpectedReply(code + 1);
    // The outcome of the wait is not looked at: once the request has been sent, this method
    // returns QELNET_ERR_TIMEOUT in every case.
    WaitReply(seconds);
    // Must name the same code as SetExpectedReply above, the request code plus one.
    ForgetLateReplies(code + 1);
    return QELNET_ERR_TIMEOUT;
}

int CClientSocket::PlayBackFile() {
    // The call therefore blocks for the full kReplyWait when the send succeeds, and 0 is never
    // returned. The same holds for StartVoiceTalk, and for SerialStart with the longer wait.
    return AwaitUnhandledReply(CMD_PLAY_BACK_FILE_REQ, kReplyWait);
}

int CClientSocket::StartVoiceTalk() {
    return AwaitUnhandledReply(CMD_START_VOICE_TALK_REQ, kReplyWait);
}

int CClientSocket::SerialStart() {
    return AwaitUnhandledReply(CMD_SERIAL_START_REQ, kLongReplyWait);
}

int CClientSocket::StopVoiceTalk() {
    // The conditional applies to the whole && expression. After a shutdown the left side is false,
    // so SendBody is not called and the result is QELNET_ERR_SEND.
    return !m_shutDown && SendBody(CMD_STOP_VOICE_TALK_REQ, nullptr, 0) ? 0 : QELNET_ERR_SEND;
}

int CClientSocket::SerialSend() {
    return !m_shutDown && SendBody(CMD_SERIAL_SEND_REQ, nullptr, 0) ? 0 : QELNET_ERR_SEND;
}

int CClientSocket::SerialStop() {
    return !m_shutDown && SendBody(CMD_SERIAL_STOP_REQ, nullptr, 0) ? 0 : QELNET_ERR_SEND;
}

int CClientSocket::ServerTime(const char* devId) {
    ServerTimeReq request{};
    FillSession(request);
    if (!SetSubject(request.DevID, devId))
        return QELNET_ERR_NULL_ARG;
    // Only the sending is reported; no time is handed back to the caller.
    return SendRecord(CMD_SERVER_TIME_REQ, request, EncodeServerTimeReq) ? 0 : QELNET_ERR_SEND;
}

int CClientSocket::SyncServerTime(const char* devId) {
    SyncServerTimeReq request{};
    FillSession(request);
    if (!SetSubject(request.DevID, devId))
        return QELNET_ERR_NULL_ARG;
    return SendRecord(CMD_SYNC_SERVER_TIME_REQ, request, EncodeSyncServerTimeReq) ? 0
                                                                                  : QELNET_ERR_SEND;
}

// ---- Logs ----

template <typename Rsp, typename Req, typename List>
int CClientSocket::QueryLog(uint16_t code, Req& request, int (*encode)(const Req*, bsp::BStruct*),
                            List* out) {
    // Rsp cannot be deduced and is named by the caller, while List follows from out. The copy
    // takes sizeof(List) bytes, so the reply's List must be of the same type as the caller's.
    // After a refusal the caller's list stays unchanged.
    return Request<Rsp>(code, request, encode, kReplyWait, [out](const Rsp& reply) {
        if (out && reply.ErrCode == 0)
            std::memcpy(static_cast<void*>(out), &reply.List, sizeof(List));
    });
}

int CClientSocket::QueryServerLog(const int start[2], const int stop[2], ServerLogList* out) {
    // Tested here because SetRange reads both arrays without a test of its own.
    if (!start || !stop)
        return QELNET_ERR_NULL_ARG;
    QueryServerLogReq request{};
    FillSession(request);
    SetRange(request, start, stop);
    return QueryLog<QueryServerLogRsp>(CMD_QUERY_SERVER_LOG_REQ, request, EncodeQueryServerLogReq,
                                       out);
}

// Name is pasted into every type and function used: UsrLnkLog gives QueryUsrLnkLog, UsrLnkLogList,
// QueryUsrLnkLogReq, QueryUsrLnkLogRsp and EncodeQueryUsrLnkLogReq, all of which must exist.
// Subject is the request field that takes the id.
#define QEL_LOG_QUERY(Name, Subject, code)                                                         \
    int CClientSocket::Query##Name(const char* subject, const int start[2], const int stop[2],     \
                                   Name##List* out) {                                              \
        if (!start || !stop)                                                                       \
            return QELNET_ERR_NULL_ARG;                                                            \
        Query##Name##Req request{};                                                                \
        FillSession(request);                                                                      \
        if (!SetSubject(request.Subject, subject))                                                 \
            return QELNET_ERR_NULL_ARG;                                                            \
        SetRange(request, start, stop);                                                            \
        return QueryLog<Query##Name##Rsp>(code, request, EncodeQuery##Name##Req, out);             \
    }

// The first two logs are asked for by user code, the other five by device id. The expansion ends
// with the method's closing brace, so no semicolon follows.
QEL_LOG_QUERY(UsrLnkLog, UsrCode, CMD_QUERY_USR_LNK_LOG_REQ)
QEL_LOG_QUERY(UsrActLog, UsrCode, CMD_QUERY_USR_ACT_LOG_REQ)
QEL_LOG_QUERY(DevLnkLog, DevID, CMD_QUERY_DEV_LNK_LOG_REQ)
QEL_LOG_QUERY(DevActLog, DevID, CMD_QUERY_DEV_ACT_LOG_REQ)
QEL_LOG_QUERY(DevAlmLog, DevID, CMD_QUERY_DEV_ALM_LOG_REQ)
QEL_LOG_QUERY(DevFluxLog, DevID, CMD_QUERY_DEV_FLUX_LOG_REQ)
QEL_LOG_QUERY(DevGpsLog, DevID, CMD_QUERY_DEV_GPS_LOG_REQ)
