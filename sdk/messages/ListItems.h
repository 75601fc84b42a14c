/* List entries and the list buffers of the department, device-and-camera, role and user queries.
 * Byte-packed: the caller owns the buffers. Each buffer is a count followed by a fixed array; the
 * count says how many leading slots are valid and never exceeds the capacity. Plain C, so that the
 * exported interface can include it. */
#pragma once

#include <stddef.h>
#include <stdint.h>

#define DEPART_LIST_CAPACITY 512
#define DEV_CAM_LIST_CAPACITY 8192
#define ROLE_LIST_CAPACITY 128
#define USER_LIST_CAPACITY 128

#pragma pack(push, 1)

typedef struct DepartItem {
    int32_t ID;
    int32_t ParentID;
    char Name[101];
} DepartItem;

typedef struct UserItem {
    int32_t ID;
    int32_t DepID;
    int32_t RoleID;
    char Code[21];
    char Name[101];
} UserItem;

/* LocalRights before AdminRights: the reverse of RoleRecord. */
typedef struct RoleItem {
    int32_t ID;
    int32_t DepID;
    char Name[101];
    int32_t LocalRights;
    int32_t AdminRights;
    uint8_t Valid;
} RoleItem;

/* A device (Master non-zero) or one camera channel of the device named in DevID (Master 0). */
typedef struct DevCamItem {
    int32_t ID;
    int32_t DepID;
    uint8_t Port;
    uint8_t Master;
    uint8_t Online;
    char DevID[21];
    char Name[101];
    char GpsLng[15];
    char GpsLat[15];
} DevCamItem;

typedef struct DepartList {
    int32_t DepartCount;
    DepartItem Items[DEPART_LIST_CAPACITY];
} DepartList;

typedef struct DevCamList {
    int32_t DevCnt;
    DevCamItem Items[DEV_CAM_LIST_CAPACITY];
} DevCamList;

typedef struct RoleList {
    int32_t RoleCount;
    RoleItem Items[ROLE_LIST_CAPACITY];
} RoleList;

typedef struct UserList {
    int32_t UserCount;
    UserItem Items[USER_LIST_CAPACITY];
} UserList;

#pragma pack(pop)

#ifdef __cplusplus
static_assert(sizeof(DepartItem) == 109);
static_assert(sizeof(UserItem) == 134);
static_assert(offsetof(UserItem, Code) == 12);
static_assert(offsetof(UserItem, Name) == 33);
static_assert(sizeof(RoleItem) == 118);
static_assert(offsetof(RoleItem, LocalRights) == 109);
static_assert(offsetof(RoleItem, AdminRights) == 113);
static_assert(offsetof(RoleItem, Valid) == 117);
static_assert(sizeof(DevCamItem) == 163);
static_assert(offsetof(DevCamItem, Port) == 8);
static_assert(offsetof(DevCamItem, Master) == 9);
static_assert(offsetof(DevCamItem, Online) == 10);
static_assert(offsetof(DevCamItem, DevID) == 11);
static_assert(offsetof(DevCamItem, Name) == 32);
static_assert(offsetof(DevCamItem, GpsLng) == 133);
static_assert(offsetof(DevCamItem, GpsLat) == 148);
static_assert(sizeof(DepartList) == 55812);
static_assert(sizeof(DevCamList) == 1335300);
static_assert(sizeof(RoleList) == 15108);
static_assert(sizeof(UserList) == 17156);
static_assert(offsetof(DevCamList, Items) == 4);
#endif
