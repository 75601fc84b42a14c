/* Department, device and camera records: what the management client reads and edits, one fixed
 * record each. Byte-packed: the client allocates them with exactly these sizes. Texts are
 * NUL-terminated within their arrays. Plain C, so that the exported interface can include it. */
#pragma once

#include <stddef.h>
#include <stdint.h>

#pragma pack(push, 1)

typedef struct DepartRecord {
    int32_t ID;
    int32_t ParentID; /* 0 for a top-level department */
    char Name[101];
    char Memo[201];
    int32_t CreateDate; /* year * 10000 + month * 100 + day */
    char Creator[21];
} DepartRecord;

typedef struct DeviceRecord {
    int32_t ID; /* numeric device id */
    int32_t DepID;
    char DevID[21]; /* device number text */
    char Name[101];
    uint8_t Valid;
    uint8_t SCam;
    uint8_t TCam;
    uint8_t Reserved[4]; /* never on the wire */
    char Admin[21];
    char AdminTel[21];
    char Owner[100];
    char Memo[209];
    int32_t CreateDate;
    char Creator[21];
    int32_t HardVer;
    int32_t SoftVer;
    char GpsLng[15];
    char GpsLat[15];
    int32_t NetType;
} DeviceRecord;

typedef struct DevCamRecord {
    char DevID[21]; /* device number text of the owning device */
    int32_t CamID;
    int32_t DevRecID; /* numeric id of the owning device */
    int32_t Number;   /* channel number */
    char Name[101];
    char Memo[201];
} DevCamRecord;

#pragma pack(pop)

#ifdef __cplusplus
static_assert(sizeof(DepartRecord) == 335);
static_assert(offsetof(DepartRecord, Name) == 8);
static_assert(offsetof(DepartRecord, Memo) == 109);
static_assert(offsetof(DepartRecord, CreateDate) == 310);
static_assert(offsetof(DepartRecord, Creator) == 314);
static_assert(sizeof(DeviceRecord) == 555);
static_assert(offsetof(DeviceRecord, DevID) == 8);
static_assert(offsetof(DeviceRecord, Name) == 29);
static_assert(offsetof(DeviceRecord, Valid) == 130);
static_assert(offsetof(DeviceRecord, SCam) == 131);
static_assert(offsetof(DeviceRecord, TCam) == 132);
static_assert(offsetof(DeviceRecord, Admin) == 137);
static_assert(offsetof(DeviceRecord, Owner) == 179);
static_assert(offsetof(DeviceRecord, Memo) == 279);
static_assert(offsetof(DeviceRecord, CreateDate) == 488);
static_assert(offsetof(DeviceRecord, HardVer) == 513);
static_assert(offsetof(DeviceRecord, GpsLng) == 521);
static_assert(offsetof(DeviceRecord, GpsLat) == 536);
static_assert(offsetof(DeviceRecord, NetType) == 551);
static_assert(sizeof(DevCamRecord) == 335);
static_assert(offsetof(DevCamRecord, CamID) == 21);
static_assert(offsetof(DevCamRecord, DevRecID) == 25);
static_assert(offsetof(DevCamRecord, Number) == 29);
static_assert(offsetof(DevCamRecord, Name) == 33);
static_assert(offsetof(DevCamRecord, Memo) == 134);
#endif
