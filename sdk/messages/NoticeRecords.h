/* The records that device notices hand to the application's callbacks: a device's status report,
 * one GPS position (also the entry of the GPS log) and an alarm. Byte-packed: they cross the
 * library boundary. Plain C, so that the exported interface can include it. */
#pragma once

#include <stddef.h>
#include <stdint.h>

#pragma pack(push, 1)

typedef struct DevReportRecord {
    int32_t DevIP; /* IPv4 address as a 32-bit value */
    char SD1Valid;
    int32_t SD1Total;
    int32_t SD1Free;
    char SD2Valid;
    int32_t SD2Total;
    int32_t SD2Free;
    char HDValid;
    int32_t HDTotal;
    int32_t HDFree;
    int32_t G3Signal;
    int64_t TotalInFlux;
    int64_t TotalOutFlux;
    int64_t CmdInFlux;
    int64_t CmdOutFlux;
    int64_t VideoFlux;
    int64_t DownFlux;
    int64_t VoiceFlux;
} DevReportRecord;

typedef struct DevGpsRecord {
    int32_t Date;
    int32_t Time;
    char Lat[20];
    char LatDir;
    char Lng[20];
    char LngDir;
    float Speed;
    float Course;
} DevGpsRecord;

typedef struct DevAlarmRecord {
    int32_t Date;
    int32_t Time;
    int32_t Type;
    int32_t Data;
    int32_t Sms;
} DevAlarmRecord;

#pragma pack(pop)

#ifdef __cplusplus
static_assert(sizeof(DevReportRecord) == 91);
static_assert(offsetof(DevReportRecord, SD1Valid) == 4);
static_assert(offsetof(DevReportRecord, SD2Valid) == 13);
static_assert(offsetof(DevReportRecord, HDValid) == 22);
static_assert(offsetof(DevReportRecord, G3Signal) == 31);
static_assert(offsetof(DevReportRecord, TotalInFlux) == 35);
static_assert(offsetof(DevReportRecord, VoiceFlux) == 83);
static_assert(sizeof(DevGpsRecord) == 58);
static_assert(offsetof(DevGpsRecord, Lat) == 8);
static_assert(offsetof(DevGpsRecord, LatDir) == 28);
static_assert(offsetof(DevGpsRecord, Lng) == 29);
static_assert(offsetof(DevGpsRecord, LngDir) == 49);
static_assert(offsetof(DevGpsRecord, Speed) == 50);
static_assert(offsetof(DevGpsRecord, Course) == 54);
static_assert(sizeof(DevAlarmRecord) == 20);
static_assert(offsetof(DevAlarmRecord, Sms) == 16);
#endif
