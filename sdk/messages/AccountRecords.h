/* User account and role records. Byte-packed: the caller allocates them, the library fills or
 * reads them. Texts are NUL-terminated within their arrays; dates are year * 10000 + month * 100
 * + day. Plain C, so that the exported interface can include it. */
#pragma once

#include <stddef.h>
#include <stdint.h>

#pragma pack(push, 1)

typedef struct UserRecord {
    int32_t ID;
    int32_t DepID;
    int32_t RoleID;
    char Code[21]; /* login name */
    char Name[101];
    char Pwd[20];
    int32_t LoginTimes;
    char Phone[42];
    char Addr[100];
    char EMail[30];
    int32_t ExpireDate;
    char Memo[209];
    int32_t CreateDate;
    char Creator[21];
} UserRecord;

typedef struct RoleRecord {
    int32_t ID;
    int32_t DepID;
    char Name[101];
    int32_t AdminRights;
    int32_t LocalRights;
    uint8_t Reserved; /* never on the wire */
    int32_t CreateDate;
    char Creator[21];
    char Memo[201];
} RoleRecord;

#pragma pack(pop)

#ifdef __cplusplus
static_assert(sizeof(UserRecord) == 568);
static_assert(offsetof(UserRecord, Code) == 12);
static_assert(offsetof(UserRecord, Name) == 33);
static_assert(offsetof(UserRecord, Pwd) == 134);
static_assert(offsetof(UserRecord, LoginTimes) == 154);
static_assert(offsetof(UserRecord, Phone) == 158);
static_assert(offsetof(UserRecord, Addr) == 200);
static_assert(offsetof(UserRecord, EMail) == 300);
static_assert(offsetof(UserRecord, ExpireDate) == 330);
static_assert(offsetof(UserRecord, Memo) == 334);
static_assert(offsetof(UserRecord, CreateDate) == 543);
static_assert(offsetof(UserRecord, Creator) == 547);
static_assert(sizeof(RoleRecord) == 344);
static_assert(offsetof(RoleRecord, AdminRights) == 109);
static_assert(offsetof(RoleRecord, LocalRights) == 113);
static_assert(offsetof(RoleRecord, Reserved) == 117);
static_assert(offsetof(RoleRecord, CreateDate) == 118);
static_assert(offsetof(RoleRecord, Creator) == 122);
static_assert(offsetof(RoleRecord, Memo) == 143);
#endif
