/* SMS alarm-notification rules: when a device raises an alarm of a given type, the server sends a
 * text message to a mobile number. Byte-packed: they cross the library boundary. Plain C, so that
 * the exported interface can include it. */
#pragma once

#include <stddef.h>
#include <stdint.h>

#define SMS_LIST_CAPACITY 128

#pragma pack(push, 1)

typedef struct DevSmsRecord {
    int32_t SmsID; /* assigned by the server */
    char DevID[21];
    int32_t AlarmType; /* the alarm type that triggers the message */
    char SmsContact[21];
    char SmsMobile[21];
    char SmsText[201];
} DevSmsRecord;

/* Entry n (from 0) holds the rule that travelled as item n + 1. */
typedef struct SmsList {
    int32_t SmsCount;
    DevSmsRecord Items[SMS_LIST_CAPACITY];
} SmsList;

#pragma pack(pop)

#ifdef __cplusplus
static_assert(sizeof(DevSmsRecord) == 272);
static_assert(offsetof(DevSmsRecord, DevID) == 4);
static_assert(offsetof(DevSmsRecord, AlarmType) == 25);
static_assert(offsetof(DevSmsRecord, SmsContact) == 29);
static_assert(offsetof(DevSmsRecord, SmsMobile) == 50);
static_assert(offsetof(DevSmsRecord, SmsText) == 71);
static_assert(sizeof(SmsList) == 34820);
static_assert(offsetof(SmsList, Items) == 4);
#endif
