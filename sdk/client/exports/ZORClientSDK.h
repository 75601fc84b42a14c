/* ZORClientSDK: the client library of the fleet server, as a C interface.
 *
 * Order of use: QELNET_Client_Init once; QELNET_Client_Create per connection; the callback
 * setters; QELNET_Client_Login; requests; QELNET_Client_Logout; QELNET_Client_Destroy;
 * QELNET_Client_Cleanup. Every function after Create takes the client handle first.
 *
 * Threads: a client is used on the thread that created it and logged it in, and that thread runs
 * a message loop. Every synchronous call sends one request and waits for its reply in a nested
 * message loop on the calling thread (10 s unless said otherwise); window messages and callbacks
 * are served during the wait.
 *
 * Results (int): 0 success; the library's own failures QELNET_ERR_* (ClientCodes.h): -1 not
 * initialised, -6 no matching reply in time (or the connection was lost, or the call was
 * cancelled), -7 out of memory, -8 not connected or not sent, -11 a required pointer is null or a
 * text too long for its field, -35 no login reply, -400 unknown handle, -1000 the wait ended
 * without a result; any other negative value is the server's result passed through (SRV_ERR_*).
 * Functions without a result do nothing when the library is not initialised or the handle is
 * unknown. Null out-pointers are skipped.
 *
 * Texts are NUL-terminated 8-bit strings in the system code page; records are byte-packed. */
#pragma once

#include "sdk/client/ClientCallbacks.h"
#include "sdk/client/ClientCodes.h"
#include "sdk/messages/AccountRecords.h"
#include "sdk/messages/DvrConfigRecord.h"
#include "sdk/messages/FileSearchRecords.h"
#include "sdk/messages/ListItems.h"
#include "sdk/messages/LogRecords.h"
#include "sdk/messages/NoticeRecords.h"
#include "sdk/messages/OrgRecords.h"
#include "sdk/messages/SmsRecords.h"

#if defined(_WIN32)
#define QELNET_API __declspec(dllexport)
#define QELNET_CDECL __cdecl
#else
#define QELNET_API __attribute__((visibility("default")))
#define QELNET_CDECL
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* ---- Life cycle ---- */

/* 1 = ready (also when already initialised), 0 = the socket layer could not start. */
QELNET_API int QELNET_CDECL QELNET_Client_Init(void);
/* Releases the library's global state when the library is unloaded; does nothing before. */
QELNET_API void QELNET_CDECL QELNET_Client_Cleanup(void);
/* 0 and a new handle (1, 2, ...) in *handle; -1 when not initialised or handle is null; -7
 * (and *handle 0) when the client cannot be made. */
QELNET_API int QELNET_CDECL QELNET_Client_Create(int* handle);
/* Deletes the client and closes its connection without logging out. Safe from inside the
 * client's own callbacks: the client goes when its running calls have returned (they end with
 * -6), and no callback of it runs any more. */
QELNET_API void QELNET_CDECL QELNET_Client_Destroy(int handle);
/* Ends the client's pending synchronous call with -6. */
QELNET_API void QELNET_CDECL QELNET_Client_CancelAction(int handle);

/* ---- Session ---- */

/* Connects (up to 10 s; -8 on failure), logs in and waits up to 10 s for the reply (-35, and the
 * connection is closed, when none comes); returns the reply's ErrCode (0 logged in). After a
 * login the connection is kept with heartbeats and, when lost, re-opened every 5 s with a new
 * login. -11 when a text is null or too long (server 100 bytes or more, user 21, password 23). */
QELNET_API int QELNET_CDECL QELNET_Client_Login(int handle, const char* server, unsigned short port,
                                                const char* user, const char* password);
/* Sends the logout and, when it was sent, closes the connection without reconnecting. */
QELNET_API void QELNET_CDECL QELNET_Client_Logout(int handle);
QELNET_API void QELNET_CDECL QELNET_Client_GetRights(int handle, int* adminRights,
                                                     int* localRights);
/* Major version in bits 8 and up, minor in the low 8 bits. */
QELNET_API void QELNET_CDECL QELNET_Client_GetServerVer(int handle, int* serverVer);
QELNET_API void QELNET_CDECL QELNET_Client_GetAppInfo(int handle, int* appVer, int* appDate);

/* ---- Callbacks: 0 stored, -1 not initialised, -400 unknown handle ---- */

QELNET_API int QELNET_CDECL QELNET_Client_SetDevStateCB(int handle,
                                                        QELNET_Client_DevStateCB callback,
                                                        void* user);
QELNET_API int QELNET_CDECL QELNET_Client_SetDevReportCB(int handle,
                                                         QELNET_Client_DevReportCB callback,
                                                         void* user);
QELNET_API int QELNET_CDECL QELNET_Client_SetDevGpsCB(int handle, QELNET_Client_DevGpsCB callback,
                                                      void* user);
QELNET_API int QELNET_CDECL QELNET_Client_SetDevAlarmCB(int handle,
                                                        QELNET_Client_DevAlarmCB callback,
                                                        void* user);
QELNET_API int QELNET_CDECL QELNET_Client_SetCliConStateCB(int handle,
                                                           QELNET_Client_CliConStateCB callback,
                                                           void* user);
QELNET_API int QELNET_CDECL QELNET_Client_SetRealDataCB(int handle,
                                                        QELNET_Client_RealDataCB callback,
                                                        void* user);
QELNET_API int QELNET_CDECL QELNET_Client_SetRealDataExpCB(int handle,
                                                           QELNET_Client_RealDataExpCB callback,
                                                           void* user);
QELNET_API int QELNET_CDECL QELNET_Client_SetDevFileDataCB(int handle,
                                                           QELNET_Client_DevFileDataCB callback,
                                                           void* user);
QELNET_API int QELNET_CDECL QELNET_Client_SetDevFileOverCB(int handle,
                                                           QELNET_Client_DevFileOverCB callback,
                                                           void* user);
QELNET_API int QELNET_CDECL QELNET_Client_SetDevFileExpCB(int handle,
                                                          QELNET_Client_DevFileExpCB callback,
                                                          void* user);
QELNET_API int QELNET_CDECL QELNET_Client_SetDownRecDataCB(int handle,
                                                           QELNET_Client_DownRecDataCB callback,
                                                           void* user);
QELNET_API int QELNET_CDECL QELNET_Client_SetDownRecOverCB(int handle,
                                                           QELNET_Client_DownRecOverCB callback,
                                                           void* user);
QELNET_API int QELNET_CDECL QELNET_Client_SetSmsCliDataCB(int handle,
                                                          QELNET_Client_SmsCliDataCB callback,
                                                          void* user);
/* 0 also for an unknown handle; the callback is stored and never called. */
QELNET_API int QELNET_CDECL QELNET_Client_SetMessageCB(int handle, QELNET_Client_MessageCB callback,
                                                       void* user);

/* ---- Requests: the server's ErrCode or a library code ---- */

/* A new password of 23 characters or more, which no login could carry, gives -11 (nothing is
 * sent). */
QELNET_API int QELNET_CDECL QELNET_Client_ModifyPassword(int handle, const char* user,
                                                         const char* oldPassword,
                                                         const char* newPassword);
/* The departments visible to the logged-in user. */
QELNET_API int QELNET_CDECL QELNET_Client_QueryDepartList(int handle, DepartList* out);
/* Devices and their cameras of the given departments (the ids of the first DepartCount
 * entries, at most 512, are sent); waits up to 20 s. -11 when departs is null. */
QELNET_API int QELNET_CDECL QELNET_Client_QueryDevCamList(int handle, const DepartList* departs,
                                                          DevCamList* out);
QELNET_API int QELNET_CDECL QELNET_Client_QueryUserList(int handle, UserList* out);
QELNET_API int QELNET_CDECL QELNET_Client_QueryRoleList(int handle, RoleList* out);
QELNET_API int QELNET_CDECL QELNET_Client_QueryDepart(int handle, int depId, DepartRecord* out);
QELNET_API int QELNET_CDECL QELNET_Client_AddDepart(int handle, const DepartRecord* record,
                                                    int* newDepId);
QELNET_API int QELNET_CDECL QELNET_Client_ModifyDepart(int handle, const DepartRecord* record);
QELNET_API int QELNET_CDECL QELNET_Client_DeleteDepart(int handle, int depId, int ignored);
QELNET_API int QELNET_CDECL QELNET_Client_QueryDevice(int handle, int devId, DeviceRecord* out);
/* On 0: the new id and the new device's camera channels (ID, DepID and Name of each). */
QELNET_API int QELNET_CDECL QELNET_Client_AddDevice(int handle, const DeviceRecord* record,
                                                    int* newDevId, DevCamList* cams);
QELNET_API int QELNET_CDECL QELNET_Client_ModifyDevice(int handle, const DeviceRecord* record);
QELNET_API int QELNET_CDECL QELNET_Client_DeleteDevice(int handle, int devId, int ignored);
QELNET_API int QELNET_CDECL QELNET_Client_QueryDevCam(int handle, int devCamId, DevCamRecord* out);
QELNET_API int QELNET_CDECL QELNET_Client_ModifyDevCam(int handle, const DevCamRecord* record);
QELNET_API int QELNET_CDECL QELNET_Client_QueryUser(int handle, const char* user, UserRecord* out);
/* The reply carries no id: *newId is always 0. */
QELNET_API int QELNET_CDECL QELNET_Client_AddUser(int handle, const UserRecord* record, int* newId);
QELNET_API int QELNET_CDECL QELNET_Client_ModifyUser(int handle, const UserRecord* record);
QELNET_API int QELNET_CDECL QELNET_Client_DeleteUser(int handle, const char* user);
QELNET_API int QELNET_CDECL QELNET_Client_QueryRole(int handle, int roleId, RoleRecord* out);
QELNET_API int QELNET_CDECL QELNET_Client_AddRole(int handle, const RoleRecord* record,
                                                  int* newRoleId);
QELNET_API int QELNET_CDECL QELNET_Client_ModifyRole(int handle, const RoleRecord* record);
QELNET_API int QELNET_CDECL QELNET_Client_DeleteRole(int handle, int roleId);

/* ---- Downloads ----
 * A download ends with its end callback, or early: when its local file cannot be written
 * (QELNET_ERR_FILE_OPEN), or when the connection it runs on ends (QELNET_ERR_SEND: a loss, or the
 * move to a new connection after a request went unanswered, both reported as CONSTATE_DISCONNECTED
 * first). A device file reports an early end through QELNET_Client_DevFileExpCB; the size query of
 * either kind then answers the error. Starting again into the same local file resumes it. */

QELNET_API int QELNET_CDECL QELNET_Client_DownDevFile(int handle, const char* devId,
                                                      const char* remoteFile, const char* localPath,
                                                      unsigned* taskId);
QELNET_API int QELNET_CDECL QELNET_Client_StopDevFile(int handle, unsigned taskId);
QELNET_API int QELNET_CDECL QELNET_Client_GetDevFileSize(int handle, unsigned taskId, int* size);
QELNET_API int QELNET_CDECL QELNET_Client_DownRecFile(int handle, const char* devId,
                                                      const char* diskFile, const char* localPath,
                                                      unsigned* taskId);
QELNET_API void QELNET_CDECL QELNET_Client_StopDownRec(int handle, unsigned taskId);
QELNET_API int QELNET_CDECL QELNET_Client_GetDownRecSize(int handle, unsigned taskId, int* size);

/* ---- SMS alarm-notification rules and the SMS client ---- */

QELNET_API int QELNET_CDECL QELNET_Client_QueryDevSms(int handle, const char* devId, SmsList* out);
QELNET_API int QELNET_CDECL QELNET_Client_AddDevSms(int handle, const DevSmsRecord* record,
                                                    int* newSmsId);
QELNET_API int QELNET_CDECL QELNET_Client_DeleteDevSms(int handle, int smsId);
QELNET_API int QELNET_CDECL QELNET_Client_ClearDevSms(int handle, const char* devId);
QELNET_API void QELNET_CDECL QELNET_Client_SmsCliReg(int handle);

/* ---- Live video and PTZ ---- */

QELNET_API int QELNET_CDECL QELNET_Client_StartRealPlay(int handle, const char* devId, int channel,
                                                        int* camHandle);
QELNET_API int QELNET_CDECL QELNET_Client_RealPlayReady(int handle, int camHandle);
QELNET_API int QELNET_CDECL QELNET_Client_StopRealPlay(int handle, const char* devId, int channel);
QELNET_API int QELNET_CDECL QELNET_Client_PTZControl(int handle, const char* devId, int channel,
                                                     int command, int param1, int param2);
QELNET_API int QELNET_CDECL QELNET_Client_PTZControlWithSpeed(int handle, const char* devId,
                                                              int channel, int command, int param1,
                                                              int param2);
QELNET_API int QELNET_CDECL QELNET_Client_PTZPreset(int handle, const char* devId, int channel,
                                                    int command, int param1, int param2);
QELNET_API int QELNET_CDECL QELNET_Client_PTZCruise(int handle, const char* devId, int channel,
                                                    int command, int param1, int param2);

/* ---- Capture, file search and DVR configuration (waits up to 20 s) ---- */

QELNET_API int QELNET_CDECL QELNET_Client_CapturePicture(int handle, const char* devId);
QELNET_API int QELNET_CDECL QELNET_Client_FindFile(int handle, const FindFileCond* cond,
                                                   FileList* out);
QELNET_API int QELNET_CDECL QELNET_Client_GetDvrConfig(int handle, const char* devId,
                                                       DvrConfigRecord* out);
QELNET_API int QELNET_CDECL QELNET_Client_SetDvrConfig(int handle, const char* devId,
                                                       const DvrConfigRecord* config);
QELNET_API int QELNET_CDECL QELNET_Client_ResetDvrConfig(int handle, const char* devId,
                                                         int ignored);

/* ---- Playback, voice, serial port, server time ---- */

QELNET_API int QELNET_CDECL QELNET_Client_PlayBackFile(int handle, const char* devId,
                                                       const char* fileName, int ignored);
QELNET_API int QELNET_CDECL QELNET_Client_PausePlayBack(int handle, int playHandle);
QELNET_API int QELNET_CDECL QELNET_Client_ResumePlayBack(int handle, int playHandle);
QELNET_API int QELNET_CDECL QELNET_Client_StopPlayBack(int handle, int playHandle);
QELNET_API int QELNET_CDECL QELNET_Client_FastPlayBack(int handle, int playHandle);
QELNET_API int QELNET_CDECL QELNET_Client_SlowPlayBack(int handle, int playHandle);
QELNET_API int QELNET_CDECL QELNET_Client_StepPlayBack(int handle, int playHandle);
QELNET_API int QELNET_CDECL QELNET_Client_StepBackPlayBack(int handle, int playHandle);
QELNET_API int QELNET_CDECL QELNET_Client_GetPosPlayBack(int handle, int playHandle);
QELNET_API int QELNET_CDECL QELNET_Client_SetPosPlayBack(int handle, int playHandle, int position);
QELNET_API int QELNET_CDECL QELNET_Client_StartVoiceTalk(int handle, const char* devId);
QELNET_API int QELNET_CDECL QELNET_Client_StopVoiceTalk(int handle, const char* devId);
QELNET_API int QELNET_CDECL QELNET_Client_SerialStart(int handle, const char* devId, int port,
                                                      int baudRate);
QELNET_API int QELNET_CDECL QELNET_Client_SerialSend(int handle, const char* devId, int port,
                                                     int data, int length, int flags);
QELNET_API int QELNET_CDECL QELNET_Client_SerialStop(int handle, const char* devId);
QELNET_API int QELNET_CDECL QELNET_Client_SyncServerTime(int handle, const char* devId);
/* Always -400 (after -1 and -11 for null data): no update is possible through the server. */
QELNET_API int QELNET_CDECL QELNET_Client_RomUpdate(int handle, const void* data);

/* ---- Logs: each bound is a (date, time) pair passed through unchanged ---- */

QELNET_API int QELNET_CDECL QELNET_Client_QueryServerLog(int handle, const int start[2],
                                                         const int stop[2], ServerLogList* out);
QELNET_API int QELNET_CDECL QELNET_Client_QueryUsrLnkLog(int handle, const char* user,
                                                         const int start[2], const int stop[2],
                                                         UsrLnkLogList* out);
QELNET_API int QELNET_CDECL QELNET_Client_QueryUsrActLog(int handle, const char* user,
                                                         const int start[2], const int stop[2],
                                                         UsrActLogList* out);
QELNET_API int QELNET_CDECL QELNET_Client_QueryDevLnkLog(int handle, const char* devId,
                                                         const int start[2], const int stop[2],
                                                         DevLnkLogList* out);
QELNET_API int QELNET_CDECL QELNET_Client_QueryDevActLog(int handle, const char* devId,
                                                         const int start[2], const int stop[2],
                                                         DevActLogList* out);
QELNET_API int QELNET_CDECL QELNET_Client_QueryDevAlmLog(int handle, const char* devId,
                                                         const int start[2], const int stop[2],
                                                         DevAlmLogList* out);
QELNET_API int QELNET_CDECL QELNET_Client_QueryDevFluxLog(int handle, const char* devId,
                                                          const int start[2], const int stop[2],
                                                          DevFluxLogList* out);
QELNET_API int QELNET_CDECL QELNET_Client_QueryDevGpsLog(int handle, const char* devId,
                                                         const int start[2], const int stop[2],
                                                         DevGpsLogList* out);

#ifdef __cplusplus
}
#endif
