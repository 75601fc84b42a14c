/* Entries of the server's logs and the list buffers the log queries fill. Byte-packed: they
 * cross the library boundary. Each list is LogCnt followed by a fixed array; slots past LogCnt are
 * zero. The GPS log's entry is the DevGpsRecord of the GPS notices. Plain C, so that the exported
 * interface can include it. */
#pragma once

#include "sdk/messages/NoticeRecords.h"

#include <stddef.h>
#include <stdint.h>

#define LOG_LIST_CAPACITY 1024
#define GPS_LOG_LIST_CAPACITY 10240
#define SERVER_LOG_SPACE 16384

#pragma pack(push, 1)

typedef struct UsrLnkLogItem {
    int32_t StartDate;
    int32_t StartTime;
    int32_t StopDate;
    int32_t StopTime;
    int32_t ClientIP;
    int32_t ClientPort;
} UsrLnkLogItem;

typedef struct UsrActLogItem {
    char DevID[21];
    int32_t ActDate;
    int32_t ActTime;
    int32_t ActType;
    int32_t ActData;
} UsrActLogItem;

typedef struct DevLnkLogItem {
    int32_t StartDate;
    int32_t StartTime;
    int32_t StopDate;
    int32_t StopTime;
    int64_t FluxInSize;
    int64_t FluxOutSize;
} DevLnkLogItem;

typedef struct DevActLogItem {
    int32_t ActDate;
    int32_t ActTime;
    int32_t ActType;
    int32_t ActData;
} DevActLogItem;

typedef struct DevAlmLogItem {
    int32_t AlmDate;
    int32_t AlmTime;
    int32_t AlmType;
    int32_t AlmData;
    int32_t SendSms;
} DevAlmLogItem;

typedef struct DevFluxLogItem {
    int32_t StartDate;
    int32_t StartTime;
    int32_t StopDate;
    int32_t StopTime;
    int32_t FluxType;
    int64_t FluxSize;
} DevFluxLogItem;

typedef struct UsrLnkLogList {
    int32_t LogCnt;
    UsrLnkLogItem Items[LOG_LIST_CAPACITY];
} UsrLnkLogList;

typedef struct UsrActLogList {
    int32_t LogCnt;
    UsrActLogItem Items[LOG_LIST_CAPACITY];
} UsrActLogList;

typedef struct DevLnkLogList {
    int32_t LogCnt;
    DevLnkLogItem Items[LOG_LIST_CAPACITY];
} DevLnkLogList;

typedef struct DevActLogList {
    int32_t LogCnt;
    DevActLogItem Items[LOG_LIST_CAPACITY];
} DevActLogList;

typedef struct DevAlmLogList {
    int32_t LogCnt;
    DevAlmLogItem Items[LOG_LIST_CAPACITY];
} DevAlmLogList;

typedef struct DevFluxLogList {
    int32_t LogCnt;
    DevFluxLogItem Items[LOG_LIST_CAPACITY];
} DevFluxLogList;

typedef struct DevGpsLogList {
    int32_t LogCnt;
    DevGpsRecord Items[GPS_LOG_LIST_CAPACITY];
} DevGpsLogList;

/* No message fills the server log: it always comes back with count 0 and zero bytes. */
typedef struct ServerLogList {
    int32_t LogCnt;
    uint8_t Space[SERVER_LOG_SPACE];
} ServerLogList;

#pragma pack(pop)

#ifdef __cplusplus
static_assert(sizeof(UsrLnkLogItem) == 24);
static_assert(sizeof(UsrActLogItem) == 37);
static_assert(offsetof(UsrActLogItem, ActDate) == 21);
static_assert(sizeof(DevLnkLogItem) == 32);
static_assert(offsetof(DevLnkLogItem, FluxInSize) == 16);
static_assert(sizeof(DevActLogItem) == 16);
static_assert(sizeof(DevAlmLogItem) == 20);
static_assert(sizeof(DevFluxLogItem) == 28);
static_assert(offsetof(DevFluxLogItem, FluxSize) == 20);
static_assert(sizeof(UsrLnkLogList) == 24580);
static_assert(sizeof(UsrActLogList) == 37892);
static_assert(sizeof(DevLnkLogList) == 32772);
static_assert(sizeof(DevActLogList) == 16388);
static_assert(sizeof(DevAlmLogList) == 20484);
static_assert(sizeof(DevFluxLogList) == 28676);
static_assert(sizeof(DevGpsLogList) == 593924);
static_assert(sizeof(ServerLogList) == 16388);
#endif
