// The four list queries that fill the management client's trees: departments 0x2021, users
// 0x2023, devices with their cameras 0x2027 and roles 0x2029; each reply is the request + 1.
#pragma once

#include "sdk/client/bsp/BStruct.h"
#include "sdk/messages/FieldTable.h"
#include "sdk/messages/ListItems.h"

#include <cstdint>

struct QueryDepartListReq {
    char Token[38];
    char UsrID[101];
    int32_t DepID;
};

struct QueryUserListReq {
    char Token[38];
    char UsrID[101];
    int32_t DepID;
};

struct QueryRoleListReq {
    char Token[38];
    char UsrID[101];
    int32_t DepID;
};

// Only the departments' ids are sent.
struct QueryDevCamListReq {
    char Token[38];
    char UsrID[101];
    int32_t DepartCount;
    int32_t DepartIDs[DEPART_LIST_CAPACITY];
};

// A reply is ErrCode followed by the list exactly as the caller's buffer lays it out.
struct QueryDepartListRsp {
    int32_t ErrCode;
    DepartList List;
};

struct QueryUserListRsp {
    int32_t ErrCode;
    UserList List;
};

struct QueryRoleListRsp {
    int32_t ErrCode;
    RoleList List;
};

struct QueryDevCamListRsp {
    int32_t ErrCode;
    DevCamList List;
};

int EncodeQueryDepartListReq(const QueryDepartListReq* message, bsp::BStruct* body);
int DecodeQueryDepartListReq(bsp::BStruct* body, QueryDepartListReq* message);
int EncodeQueryDepartListRsp(const QueryDepartListRsp* message, bsp::BStruct* body);
int DecodeQueryDepartListRsp(bsp::BStruct* body, QueryDepartListRsp* message);
int EncodeQueryUserListReq(const QueryUserListReq* message, bsp::BStruct* body);
int DecodeQueryUserListReq(bsp::BStruct* body, QueryUserListReq* message);
int EncodeQueryUserListRsp(const QueryUserListRsp* message, bsp::BStruct* body);
int DecodeQueryUserListRsp(bsp::BStruct* body, QueryUserListRsp* message);
int EncodeQueryDevCamListReq(const QueryDevCamListReq* message, bsp::BStruct* body);
int DecodeQueryDevCamListReq(bsp::BStruct* body, QueryDevCamListReq* message);
int EncodeQueryDevCamListRsp(const QueryDevCamListRsp* message, bsp::BStruct* body);
int DecodeQueryDevCamListRsp(bsp::BStruct* body, QueryDevCamListRsp* message);
int EncodeQueryRoleListReq(const QueryRoleListReq* message, bsp::BStruct* body);
int DecodeQueryRoleListReq(bsp::BStruct* body, QueryRoleListReq* message);
int EncodeQueryRoleListRsp(const QueryRoleListRsp* message, bsp::BStruct* body);
int DecodeQueryRoleListRsp(bsp::BStruct* body, QueryRoleListRsp* message);

// XML text forms (see HeartbeatRspToXml for the results). The request forms read "Token",
// "UsrID" and "DepID"; the device-and-camera request reads only "Token" and "UsrID". The reply
// forms write the list in its container: departments in "DepartList" as "Depart", users in
// "DepartList" as "User", devices and cameras in "DevCamList" as "DevCam" (without the position).
int QueryDepartListReqFromXml(char* text, int length, QueryDepartListReq* message);
int QueryDepartListRspToXml(const QueryDepartListRsp* message, char* text, int size);
int QueryUserListReqFromXml(char* text, int length, QueryUserListReq* message);
int QueryUserListRspToXml(const QueryUserListRsp* message, char* text, int size);
int QueryDevCamListReqFromXml(char* text, int length, QueryDevCamListReq* message);
int QueryDevCamListRspToXml(const QueryDevCamListRsp* message, char* text, int size);

extern const codec::RecordSpec kDepartItemSpec;
extern const codec::RecordSpec kUserItemSpec;
extern const codec::RecordSpec kRoleItemSpec;
extern const codec::RecordSpec kDevCamItemSpec;
extern const codec::RecordSpec kQueryDepartListReqSpec;
extern const codec::RecordSpec kQueryDepartListRspSpec;
extern const codec::RecordSpec kQueryUserListReqSpec;
extern const codec::RecordSpec kQueryUserListRspSpec;
extern const codec::RecordSpec kQueryDevCamListReqSpec;
extern const codec::RecordSpec kQueryDevCamListRspSpec;
extern const codec::RecordSpec kQueryRoleListReqSpec;
extern const codec::RecordSpec kQueryRoleListRspSpec;
