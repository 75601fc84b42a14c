/* The callbacks a client hands its notices to, one function type per setter. Each is called on
 * the thread that created the client handle, from within the dispatch of the packet (or event)
 * that raised it, with the user value registered together with it as its last argument. Texts
 * and records are valid only during the call. Plain C, so that the exported interface can
 * include it. */
#pragma once

#include "sdk/messages/NoticeRecords.h"

#include <stdint.h>

/* The callbacks' calling convention: the callee removes the arguments where the platform has
 * such a convention; on x86-64 there is one convention only. */
#if defined(_WIN32) && !defined(_WIN64)
#define QELNET_CALLBACK __stdcall
#else
#define QELNET_CALLBACK
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* A device went on line (online non-zero) or off line. */
typedef void(QELNET_CALLBACK* QELNET_Client_DevStateCB)(const char* devId, int online, void* user);
typedef void(QELNET_CALLBACK* QELNET_Client_DevReportCB)(const char* devId,
                                                         const DevReportRecord* report, void* user);
typedef void(QELNET_CALLBACK* QELNET_Client_DevGpsCB)(const char* devId, const DevGpsRecord* gps,
                                                      void* user);
typedef void(QELNET_CALLBACK* QELNET_Client_DevAlarmCB)(const char* devId,
                                                        const DevAlarmRecord* alarm, void* user);
/* The connection changed state (CONSTATE_*). address: the looked-up IPv4 address of a server
 * name (network byte order), 0 for a dotted server text. */
typedef void(QELNET_CALLBACK* QELNET_Client_CliConStateCB)(uint32_t address, uint32_t port,
                                                           int state, void* user);
/* Live media: the 32-bit value at byte offset 4 of the body, the body and its length. */
typedef void(QELNET_CALLBACK* QELNET_Client_RealDataCB)(uint32_t value, const void* body,
                                                        int length, void* user);
typedef void(QELNET_CALLBACK* QELNET_Client_RealDataExpCB)(int camHandle, int realError,
                                                           void* user);
typedef void(QELNET_CALLBACK* QELNET_Client_DevFileDataCB)(uint32_t taskId, const void* data,
                                                           int length, int fileSize, void* user);
typedef void(QELNET_CALLBACK* QELNET_Client_DevFileOverCB)(uint32_t taskId, void* user);
typedef void(QELNET_CALLBACK* QELNET_Client_DevFileExpCB)(int downPort, int downError, void* user);
typedef void(QELNET_CALLBACK* QELNET_Client_DownRecDataCB)(uint32_t taskId, const void* data,
                                                           int length, void* user);
typedef void(QELNET_CALLBACK* QELNET_Client_DownRecOverCB)(uint32_t taskId, void* user);
typedef void(QELNET_CALLBACK* QELNET_Client_SmsCliDataCB)(const char* phone, const char* text,
                                                          void* user);
/* Stored by its setter; the library has no event that calls it. */
typedef void(QELNET_CALLBACK* QELNET_Client_MessageCB)(int, int, int, void* user);

#ifdef __cplusplus
}
#endif
