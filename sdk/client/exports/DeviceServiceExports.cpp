// The exports of the device services, the downloads and the logs. Their guards are in place
// (initialised flag, required pointers, handle); the requests behind them are not built yet, so
// each reports QELNET_ERR_SEND ("not sent") and sends nothing. To add one, replace its
// NotSent(...) by the client's operation, as RequestExports.cpp does.
#include "sdk/client/exports/ClientLibrary.h"
#include "sdk/client/exports/ZORClientSDK.h"

using clientlib::Forward;
using clientlib::ForwardVoid;

namespace {

int NotSent(CClientSocket&) {
    return QELNET_ERR_SEND;
}

// The playback controls send nothing and succeed.
int NothingToSend(CClientSocket&) {
    return 0;
}

} // namespace

extern "C" {

// ---- Downloads ----

QELNET_API int QELNET_Client_DownDevFile(int handle, const char* devId, const char* remoteFile,
                                         const char* localPath, unsigned* taskId) {
    return Forward(handle, {devId, remoteFile, localPath, taskId}, NotSent);
}

QELNET_API int QELNET_Client_StopDevFile(int handle, unsigned) {
    return Forward(handle, NotSent);
}

QELNET_API int QELNET_Client_GetDevFileSize(int handle, unsigned, int*) {
    // No device-file task can be running.
    return Forward(handle, [](CClientSocket&) { return QELNET_ERR_NO_TASK; });
}

QELNET_API int QELNET_Client_DownRecFile(int handle, const char* devId, const char* diskFile,
                                         const char* localPath, unsigned* taskId) {
    return Forward(handle, {devId, diskFile, localPath, taskId}, NotSent);
}

QELNET_API void QELNET_Client_StopDownRec(int handle, unsigned) {
    ForwardVoid(handle, [](CClientSocket&) {});
}

QELNET_API int QELNET_Client_GetDownRecSize(int handle, unsigned, int* size) {
    // No recorded-file task can be running.
    return Forward(handle, {size}, [](CClientSocket&) { return QELNET_ERR_NO_TASK; });
}

// ---- SMS ----

QELNET_API int QELNET_Client_QueryDevSms(int handle, const char* devId, SmsList*) {
    return Forward(handle, {devId}, NotSent);
}

QELNET_API int QELNET_Client_AddDevSms(int handle, const DevSmsRecord* record, int*) {
    return Forward(handle, {record}, NotSent);
}

QELNET_API int QELNET_Client_DeleteDevSms(int handle, int) {
    return Forward(handle, NotSent);
}

QELNET_API int QELNET_Client_ClearDevSms(int handle, const char* devId) {
    return Forward(handle, {devId}, NotSent);
}

QELNET_API void QELNET_Client_SmsCliReg(int handle) {
    ForwardVoid(handle, [](CClientSocket&) {});
}

// ---- Live video and PTZ ----

QELNET_API int QELNET_Client_StartRealPlay(int handle, const char* devId, int, int* camHandle) {
    return Forward(handle, {devId, camHandle}, NotSent);
}

QELNET_API int QELNET_Client_RealPlayReady(int handle, int camHandle) {
    if (clientlib::IsInitialised() && camHandle == 0)
        return QELNET_ERR_NULL_ARG;
    return Forward(handle, NotSent);
}

QELNET_API int QELNET_Client_StopRealPlay(int handle, const char* devId, int) {
    return Forward(handle, {devId}, NotSent);
}

QELNET_API int QELNET_Client_PTZControl(int handle, const char* devId, int, int, int, int) {
    return Forward(handle, {devId}, NotSent);
}

QELNET_API int QELNET_Client_PTZControlWithSpeed(int handle, const char* devId, int, int, int,
                                                 int) {
    return Forward(handle, {devId}, NotSent);
}

QELNET_API int QELNET_Client_PTZPreset(int handle, const char*, int, int, int, int) {
    return Forward(handle, NotSent);
}

QELNET_API int QELNET_Client_PTZCruise(int handle, const char*, int, int, int, int) {
    return Forward(handle, NotSent);
}

// ---- Capture, file search, DVR configuration ----

QELNET_API int QELNET_Client_CapturePicture(int handle, const char* devId) {
    return Forward(handle, {devId}, NotSent);
}

QELNET_API int QELNET_Client_FindFile(int handle, const FindFileCond* cond, FileList*) {
    return Forward(handle, {cond}, NotSent);
}

QELNET_API int QELNET_Client_GetDvrConfig(int handle, const char* devId, DvrConfigRecord*) {
    return Forward(handle, {devId}, NotSent);
}

QELNET_API int QELNET_Client_SetDvrConfig(int handle, const char* devId,
                                          const DvrConfigRecord* config) {
    return Forward(handle, {devId, config}, NotSent);
}

QELNET_API int QELNET_Client_ResetDvrConfig(int handle, const char* devId, int) {
    return Forward(handle, {devId}, NotSent);
}

// ---- Playback, voice, serial port, server time ----

QELNET_API int QELNET_Client_PlayBackFile(int handle, const char*, const char*, int) {
    return Forward(handle, NotSent);
}

QELNET_API int QELNET_Client_PausePlayBack(int handle, int) {
    return Forward(handle, NothingToSend);
}

QELNET_API int QELNET_Client_ResumePlayBack(int handle, int) {
    return Forward(handle, NothingToSend);
}

QELNET_API int QELNET_Client_StopPlayBack(int handle, int) {
    return Forward(handle, NothingToSend);
}

QELNET_API int QELNET_Client_FastPlayBack(int handle, int) {
    return Forward(handle, NothingToSend);
}

QELNET_API int QELNET_Client_SlowPlayBack(int handle, int) {
    return Forward(handle, NothingToSend);
}

QELNET_API int QELNET_Client_StepPlayBack(int handle, int) {
    return Forward(handle, NothingToSend);
}

QELNET_API int QELNET_Client_StepBackPlayBack(int handle, int) {
    return Forward(handle, NothingToSend);
}

QELNET_API int QELNET_Client_GetPosPlayBack(int handle, int) {
    return Forward(handle, NothingToSend);
}

QELNET_API int QELNET_Client_SetPosPlayBack(int handle, int, int) {
    return Forward(handle, NothingToSend);
}

QELNET_API int QELNET_Client_StartVoiceTalk(int handle, const char*) {
    return Forward(handle, NotSent);
}

QELNET_API int QELNET_Client_StopVoiceTalk(int handle, const char*) {
    return Forward(handle, NotSent);
}

QELNET_API int QELNET_Client_SerialStart(int handle, const char*, int, int) {
    return Forward(handle, NotSent);
}

QELNET_API int QELNET_Client_SerialSend(int handle, const char*, int, int, int, int) {
    return Forward(handle, NotSent);
}

QELNET_API int QELNET_Client_SerialStop(int handle, const char*) {
    return Forward(handle, NotSent);
}

QELNET_API int QELNET_Client_SyncServerTime(int handle, const char* devId) {
    if (clientlib::IsInitialised() && !devId)
        return QELNET_ERR_NULL_DEVID;
    return Forward(handle, NotSent);
}

QELNET_API int QELNET_Client_RomUpdate(int handle, const void* data) {
    // Nothing can be updated through the server: the handle is never one that can.
    return Forward(handle, {data}, [](CClientSocket&) { return QELNET_ERR_BAD_HANDLE; });
}

// ---- Logs ----

QELNET_API int QELNET_Client_QueryServerLog(int handle, const int start[2], const int stop[2],
                                            ServerLogList*) {
    return Forward(handle, {start, stop}, NotSent);
}

QELNET_API int QELNET_Client_QueryUsrLnkLog(int handle, const char* user, const int start[2],
                                            const int stop[2], UsrLnkLogList*) {
    return Forward(handle, {user, start, stop}, NotSent);
}

QELNET_API int QELNET_Client_QueryUsrActLog(int handle, const char* user, const int start[2],
                                            const int stop[2], UsrActLogList*) {
    return Forward(handle, {user, start, stop}, NotSent);
}

QELNET_API int QELNET_Client_QueryDevLnkLog(int handle, const char* devId, const int start[2],
                                            const int stop[2], DevLnkLogList*) {
    return Forward(handle, {devId, start, stop}, NotSent);
}

QELNET_API int QELNET_Client_QueryDevActLog(int handle, const char* devId, const int start[2],
                                            const int stop[2], DevActLogList*) {
    return Forward(handle, {devId, start, stop}, NotSent);
}

QELNET_API int QELNET_Client_QueryDevAlmLog(int handle, const char* devId, const int start[2],
                                            const int stop[2], DevAlmLogList*) {
    return Forward(handle, {devId, start, stop}, NotSent);
}

QELNET_API int QELNET_Client_QueryDevFluxLog(int handle, const char* devId, const int start[2],
                                             const int stop[2], DevFluxLogList*) {
    return Forward(handle, {devId, start, stop}, NotSent);
}

QELNET_API int QELNET_Client_QueryDevGpsLog(int handle, const char* devId, const int start[2],
                                            const int stop[2], DevGpsLogList*) {
    return Forward(handle, {devId, start, stop}, NotSent);
}

} // extern "C"
