// The exports of the device services, the downloads and the logs: guards (initialised flag,
// required pointers, handle), then the client's operation. The live-video exports pass the low 8
// bits of the channel, the PTZ exports the low 16 bits; the capture asks for channel 0.
#include "sdk/client/exports/ClientLibrary.h"
#include "sdk/client/exports/ZORClientSDK.h"

using clientlib::Forward;
using clientlib::ForwardVoid;

namespace {

// The playback controls send nothing and succeed.
int NothingToSend(CClientSocket&) {
    // Forward hands this 0 to the caller only after its guards pass, so a control can still return
    // -1 before initialisation or -400 for an unknown handle.
    return 0;
}

} // namespace

extern "C" {

// ---- Downloads ----

QELNET_API int QELNET_Client_DownDevFile(int handle, const char* devId, const char* remoteFile,
                                         const char* localPath, unsigned* taskId) {
    // The pointers are tested before the handle, so a null devId with an unknown handle gives -11,
    // not -400. Capturing by reference works because Forward runs the lambda before it returns,
    // and Forward's own shared_ptr keeps the client alive meanwhile, even if another thread
    // destroys the handle.
    return Forward(handle, {devId, remoteFile, localPath, taskId}, [&](CClientSocket& client) {
        return client.DownDevFile(devId, remoteFile, localPath, taskId);
    });
}

QELNET_API int QELNET_Client_StopDevFile(int handle, unsigned taskId) {
    return Forward(handle, [&](CClientSocket& client) {
        // Nothing from this call reaches the caller: once the handle is found the result is 0,
        // whatever taskId was given.
        client.StopDevFile(taskId);
        return 0;
    });
}

QELNET_API int QELNET_Client_GetDevFileSize(int handle, unsigned taskId, int* size) {
    return Forward(handle,
                   [&](CClientSocket& client) { return client.GetDevFileSize(taskId, size); });
}

QELNET_API int QELNET_Client_DownRecFile(int handle, const char* devId, const char* diskFile,
                                         const char* localPath, unsigned* taskId) {
    // taskId is a required pointer here, while the stop and size exports take the number itself,
    // which has no guard of its own.
    return Forward(handle, {devId, diskFile, localPath, taskId}, [&](CClientSocket& client) {
        return client.DownRecFile(devId, diskFile, localPath, taskId);
    });
}

QELNET_API void QELNET_Client_StopDownRec(int handle, unsigned taskId) {
    // With no result to return, an unknown handle and an uninitialised library both end silently
    // here.
    ForwardVoid(handle, [&](CClientSocket& client) { client.StopDownRec(taskId); });
}

QELNET_API int QELNET_Client_GetDownRecSize(int handle, unsigned taskId, int* size) {
    // A null size is answered with -11 before the handle is looked up.
    return Forward(handle, {size},
                   [&](CClientSocket& client) { return client.GetDownRecSize(taskId, size); });
}

// ---- SMS ----

QELNET_API int QELNET_Client_QueryDevSms(int handle, const char* devId, SmsList* out) {
    // Only devId is required; out is passed on as it stands and is not part of the guard.
    return Forward(handle, {devId},
                   [&](CClientSocket& client) { return client.QueryDevSms(devId, out); });
}

QELNET_API int QELNET_Client_AddDevSms(int handle, const DevSmsRecord* record, int* newSmsId) {
    // record must be present, while newSmsId stays outside the required list and goes to the
    // client unchanged.
    return Forward(handle, {record},
                   [&](CClientSocket& client) { return client.AddDevSms(record, newSmsId); });
}

QELNET_API int QELNET_Client_DeleteDevSms(int handle, int smsId) {
    // With no pointers to check, this overload passes an empty list, so the guards can give only
    // -1 or -400; any smsId goes on to the client.
    return Forward(handle, [&](CClientSocket& client) { return client.DeleteDevSms(smsId); });
}

QELNET_API int QELNET_Client_ClearDevSms(int handle, const char* devId) {
    return Forward(handle, {devId},
                   [&](CClientSocket& client) { return client.ClearDevSms(devId); });
}

QELNET_API void QELNET_Client_SmsCliReg(int handle) {
    ForwardVoid(handle, [](CClientSocket& client) { client.SmsCliReg(); });
}

// ---- Live video and PTZ ----

QELNET_API int QELNET_Client_StartRealPlay(int handle, const char* devId, int channel,
                                           int* camHandle) {
    return Forward(handle, {devId, camHandle}, [&](CClientSocket& client) {
        // The cast keeps the channel modulo 256: 257 reaches the client as 1, and -1 as 255. No
        // range error is reported.
        return client.StartRealPlay(devId, static_cast<uint8_t>(channel), camHandle);
    });
}

QELNET_API int QELNET_Client_RealPlayReady(int handle, int camHandle) {
    // A camHandle of 0 is treated like a missing pointer and gives -11, even when the client
    // handle is unknown too. The initialised test comes first so that an uninitialised library
    // still answers -1, through Forward below.
    if (clientlib::IsInitialised() && camHandle == 0)
        return QELNET_ERR_NULL_ARG;
    return Forward(handle, [&](CClientSocket& client) { return client.RealPlayReady(camHandle); });
}

QELNET_API int QELNET_Client_StopRealPlay(int handle, const char* devId, int channel) {
    return Forward(handle, {devId}, [&](CClientSocket& client) {
        // The channel is cut to 8 bits exactly as in the start export, so the same argument names
        // the same channel in both: 257 starts and stops channel 1.
        return client.StopRealPlay(devId, static_cast<uint8_t>(channel));
    });
}

QELNET_API int QELNET_Client_PTZControl(int handle, const char* devId, int channel, int, int, int) {
    return Forward(handle, {devId}, [&](CClientSocket& client) {
        // The three unnamed arguments are not passed on; the client gets the command, the device
        // and the channel. The cast keeps 16 bits here, so channel 257 stays 257 and 65537 becomes
        // 1.
        return client.PTZControl(CMD_PTZ_CONTROL_REQ, devId, static_cast<uint16_t>(channel));
    });
}

QELNET_API int QELNET_Client_PTZControlWithSpeed(int handle, const char* devId, int channel, int,
                                                 int, int) {
    return Forward(handle, {devId}, [&](CClientSocket& client) {
        // This differs from the plain control only in the command code; the unnamed speed-variant
        // arguments do not reach the client either.
        return client.PTZControl(CMD_PTZ_CONTROL_WITH_SPEED_REQ, devId,
                                 static_cast<uint16_t>(channel));
    });
}

QELNET_API int QELNET_Client_PTZPreset(int handle, const char* devId, int channel, int, int, int) {
    return Forward(handle, [&](CClientSocket& client) {
        // The command code alone tells the client that this is a preset request; the values of the
        // three unnamed arguments are dropped.
        return client.PTZControl(CMD_PTZ_PRESET_REQ, devId, static_cast<uint16_t>(channel));
    });
}

QELNET_API int QELNET_Client_PTZCruise(int handle, const char* devId, int channel, int, int, int) {
    return Forward(handle, [&](CClientSocket& client) {
        // As with the preset, only the command and the low 16 bits of the channel are chosen here.
        return client.PTZControl(CMD_PTZ_CRUISE_REQ, devId, static_cast<uint16_t>(channel));
    });
}

// ---- Capture, file search, DVR configuration ----

QELNET_API int QELNET_Client_CapturePicture(int handle, const char* devId) {
    return Forward(handle, {devId},
                   [&](CClientSocket& client) { return client.CapturePicture(devId, 0); });
}

QELNET_API int QELNET_Client_FindFile(int handle, const FindFileCond* cond, FileList* out) {
    // A null cond stops here with -11; the result otherwise comes straight from the client's
    // operation.
    return Forward(handle, {cond},
                   [&](CClientSocket& client) { return client.FindFile(cond, out); });
}

QELNET_API int QELNET_Client_GetDvrConfig(int handle, const char* devId, DvrConfigRecord* out) {
    return Forward(handle, {devId},
                   [&](CClientSocket& client) { return client.GetDvrConfig(devId, out); });
}

QELNET_API int QELNET_Client_SetDvrConfig(int handle, const char* devId,
                                          const DvrConfigRecord* config) {
    // Both pointers are required, since config is input here; in the matching getter the record is
    // output and only devId is checked.
    return Forward(handle, {devId, config},
                   [&](CClientSocket& client) { return client.SetDvrConfig(devId, config); });
}

QELNET_API int QELNET_Client_ResetDvrConfig(int handle, const char* devId, int) {
    // The unnamed int has no effect on the request: two calls that differ only in it do the same
    // thing.
    return Forward(handle, {devId},
                   [&](CClientSocket& client) { return client.ResetDvrConfig(devId); });
}

// ---- Playback, voice, serial port, server time ----

QELNET_API int QELNET_Client_PlayBackFile(int handle, const char*, const char*, int) {
    // The two texts and the int are ignored, so nulls there are not an error. Unlike the controls
    // that follow, the result is the client's own.
    return Forward(handle, [](CClientSocket& client) { return client.PlayBackFile(); });
}

QELNET_API int QELNET_Client_PausePlayBack(int handle, int) {
    // The unnamed int is not checked, so any value succeeds as long as the handle is known.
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
    // The 0 returned for a known handle is the success code, not a position; the signature has no
    // output for one.
    return Forward(handle, NothingToSend);
}

QELNET_API int QELNET_Client_SetPosPlayBack(int handle, int, int) {
    // Neither unnamed argument is kept, so a later position query answers the same 0.
    return Forward(handle, NothingToSend);
}

QELNET_API int QELNET_Client_StartVoiceTalk(int handle, const char*) {
    // The text argument is unnamed and unguarded: null is accepted, and the client's operation
    // takes no arguments.
    return Forward(handle, [](CClientSocket& client) { return client.StartVoiceTalk(); });
}

QELNET_API int QELNET_Client_StopVoiceTalk(int handle, const char*) {
    return Forward(handle, [](CClientSocket& client) { return client.StopVoiceTalk(); });
}

QELNET_API int QELNET_Client_SerialStart(int handle, const char*, int, int) {
    // None of the serial settings is forwarded; only the handle decides which client runs the
    // operation.
    return Forward(handle, [](CClientSocket& client) { return client.SerialStart(); });
}

QELNET_API int QELNET_Client_SerialSend(int handle, const char*, int, int, int, int) {
    // The data pointer and the numbers after it are ignored, so no buffer of the caller is read
    // here.
    return Forward(handle, [](CClientSocket& client) { return client.SerialSend(); });
}

QELNET_API int QELNET_Client_SerialStop(int handle, const char*) {
    return Forward(handle, [](CClientSocket& client) { return client.SerialStop(); });
}

QELNET_API int QELNET_Client_SyncServerTime(int handle, const char* devId) {
    // A missing devId has its own code here, so it is tested by hand and left out of the required
    // list, which would give -11. Testing the flag first keeps -1 as the answer before
    // initialisation, and the null answer comes ahead of -400 for an unknown handle.
    if (clientlib::IsInitialised() && !devId)
        return QELNET_ERR_NULL_DEVID;
    return Forward(handle, [&](CClientSocket& client) { return client.SyncServerTime(devId); });
}

QELNET_API int QELNET_Client_RomUpdate(int handle, const void* data) {
    // Nothing can be updated through the server: the handle is never one that can.
    return Forward(handle, {data}, [](CClientSocket&) { return QELNET_ERR_BAD_HANDLE; });
}

// ---- Logs ----

QELNET_API int QELNET_Client_QueryServerLog(int handle, const int start[2], const int stop[2],
                                            ServerLogList* out) {
    // An array parameter such as start[2] is really a pointer, so start and stop can stand in the
    // required list and be null. The guard tests only the pointers, not the two values behind each
    // or their order.
    return Forward(handle, {start, stop},
                   [&](CClientSocket& client) { return client.QueryServerLog(start, stop, out); });
}

QELNET_API int QELNET_Client_QueryUsrLnkLog(int handle, const char* user, const int start[2],
                                            const int stop[2], UsrLnkLogList* out) {
    // A null user gives -11, while an empty text passes the guard and is left to the client. out
    // is again outside the list.
    return Forward(handle, {user, start, stop}, [&](CClientSocket& client) {
        return client.QueryUsrLnkLog(user, start, stop, out);
    });
}

QELNET_API int QELNET_Client_QueryUsrActLog(int handle, const char* user, const int start[2],
                                            const int stop[2], UsrActLogList* out) {
    return Forward(handle, {user, start, stop}, [&](CClientSocket& client) {
        return client.QueryUsrActLog(user, start, stop, out);
    });
}

QELNET_API int QELNET_Client_QueryDevLnkLog(int handle, const char* devId, const int start[2],
                                            const int stop[2], DevLnkLogList* out) {
    // The device logs follow the user logs' pattern, with devId as the required key in place of
    // user.
    return Forward(handle, {devId, start, stop}, [&](CClientSocket& client) {
        return client.QueryDevLnkLog(devId, start, stop, out);
    });
}

QELNET_API int QELNET_Client_QueryDevActLog(int handle, const char* devId, const int start[2],
                                            const int stop[2], DevActLogList* out) {
    return Forward(handle, {devId, start, stop}, [&](CClientSocket& client) {
        return client.QueryDevActLog(devId, start, stop, out);
    });
}

QELNET_API int QELNET_Client_QueryDevAlmLog(int handle, const char* devId, const int start[2],
                                            const int stop[2], DevAlmLogList* out) {
    // The guard list must name each required input by hand: a pointer left out of it would go to
    // the client unchecked.
    return Forward(handle, {devId, start, stop}, [&](CClientSocket& client) {
        return client.QueryDevAlmLog(devId, start, stop, out);
    });
}

QELNET_API int QELNET_Client_QueryDevFluxLog(int handle, const char* devId, const int start[2],
                                             const int stop[2], DevFluxLogList* out) {
    return Forward(handle, {devId, start, stop}, [&](CClientSocket& client) {
        return client.QueryDevFluxLog(devId, start, stop, out);
    });
}

QELNET_API int QELNET_Client_QueryDevGpsLog(int handle, const char* devId, const int start[2],
                                            const int stop[2], DevGpsLogList* out) {
    // start and stop are handed over as the caller's own pointers, so they must stay valid until
    // this call returns.
    return Forward(handle, {devId, start, stop}, [&](CClientSocket& client) {
        return client.QueryDevGpsLog(devId, start, stop, out);
    });
}

} // extern "C"
