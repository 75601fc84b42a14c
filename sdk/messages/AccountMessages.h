// User messages 0x2051 to 0x2058 and role messages 0x2071 to 0x2078 (query, add, modify, delete;
// each reply is the request + 1), with the record codecs of UserRecord and RoleRecord, whose keys
// go flat into the message body.
#pragma once

#include "sdk/client/bsp/BStruct.h"
#include "sdk/messages/AccountRecords.h"
#include "sdk/messages/FieldTable.h"

#include <cstdint>

// The wanted account is named by UsrCode; UsrID beside it comes, like Token, in each request
// struct of this header. The arrays include the closing NUL, so UsrCode holds at most 20
// characters, the same as UserRecord.Code.
struct QueryUserReq {
    char Token[38];
    char UsrID[101];
    char UsrCode[21]; // login name of the wanted account
};

struct QueryUserRsp {
    // Decoding gives 1 even when record keys are missing from the body: texts then stay as they
    // were and numbers take the getter's fixed result, so the codec result alone does not show
    // that a record arrived.
    int32_t ErrCode;
    UserRecord Record;
};

struct AddUserReq {
    char Token[38];
    char UsrID[101];
    // UserRecord is byte-packed, so it starts right after the 139 bytes of text and its int32_t
    // members lie at unaligned addresses (ID at 139). Copy them out instead of passing pointers to
    // them.
    UserRecord Record;
};

// The reply carries no id: NewID is never filled and stays 0.
struct AddUserRsp {
    // The 0 comes from the caller's zero-fill, since the decoders do not clear the message.
    int32_t NewID;
    int32_t ErrCode;
};

struct ModifyUserReq {
    char Token[38];
    char UsrID[101];
    UserRecord Record;
};

struct ModifyUserRsp {
    int32_t ErrCode;
};

struct DeleteUserReq {
    char Token[38];
    char UsrID[101];
    // Deletion goes by login name, not by the number in UserRecord.ID.
    char UsrCode[21];
};

struct DeleteUserRsp {
    int32_t ErrCode;
};

struct QueryRoleReq {
    char Token[38];
    char UsrID[101];
    // Roles are addressed by number. One padding byte after the 139 bytes of text puts RoleID at
    // offset 140; it never travels, because fields go out by key.
    int32_t RoleID;
};

struct QueryRoleRsp {
    int32_t ErrCode;
    RoleRecord Record;
};

struct AddRoleReq {
    char Token[38];
    char UsrID[101];
    RoleRecord Record;
};

struct AddRoleRsp {
    // RoleID comes first, so ErrCode sits at offset 4 here and in AddUserRsp but at 0 in the other
    // replies. It cannot be read through one common reply layout.
    int32_t RoleID;
    int32_t ErrCode;
};

struct ModifyRoleReq {
    char Token[38];
    char UsrID[101];
    RoleRecord Record;
};

struct ModifyRoleRsp {
    int32_t ErrCode;
};

struct DeleteRoleReq {
    char Token[38];
    char UsrID[101];
    int32_t RoleID;
};

struct DeleteRoleRsp {
    int32_t ErrCode;
};

// The record codecs return nothing, so a caller that must know whether the body fitted needs a
// message codec.
void EncodeUserRecord(const UserRecord* record, bsp::BStruct* body);
void DecodeUserRecord(bsp::BStruct* body, UserRecord* record);
void EncodeRoleRecord(const RoleRecord* record, bsp::BStruct* body);
void DecodeRoleRecord(bsp::BStruct* body, RoleRecord* record);

// Arguments run from source to destination: message then body for encoding, body then message for
// decoding. The result is 1 or 0.
int EncodeQueryUserReq(const QueryUserReq* message, bsp::BStruct* body);
int DecodeQueryUserReq(bsp::BStruct* body, QueryUserReq* message);
int EncodeQueryUserRsp(const QueryUserRsp* message, bsp::BStruct* body);
int DecodeQueryUserRsp(bsp::BStruct* body, QueryUserRsp* message);
int EncodeAddUserReq(const AddUserReq* message, bsp::BStruct* body);
int DecodeAddUserReq(bsp::BStruct* body, AddUserReq* message);
int EncodeAddUserRsp(const AddUserRsp* message, bsp::BStruct* body);
int DecodeAddUserRsp(bsp::BStruct* body, AddUserRsp* message);
int EncodeModifyUserReq(const ModifyUserReq* message, bsp::BStruct* body);
int DecodeModifyUserReq(bsp::BStruct* body, ModifyUserReq* message);
int EncodeModifyUserRsp(const ModifyUserRsp* message, bsp::BStruct* body);
int DecodeModifyUserRsp(bsp::BStruct* body, ModifyUserRsp* message);
int EncodeDeleteUserReq(const DeleteUserReq* message, bsp::BStruct* body);
int DecodeDeleteUserReq(bsp::BStruct* body, DeleteUserReq* message);
int EncodeDeleteUserRsp(const DeleteUserRsp* message, bsp::BStruct* body);
int DecodeDeleteUserRsp(bsp::BStruct* body, DeleteUserRsp* message);
int EncodeQueryRoleReq(const QueryRoleReq* message, bsp::BStruct* body);
int DecodeQueryRoleReq(bsp::BStruct* body, QueryRoleReq* message);
int EncodeQueryRoleRsp(const QueryRoleRsp* message, bsp::BStruct* body);
int DecodeQueryRoleRsp(bsp::BStruct* body, QueryRoleRsp* message);
int EncodeAddRoleReq(const AddRoleReq* message, bsp::BStruct* body);
int DecodeAddRoleReq(bsp::BStruct* body, AddRoleReq* message);
int EncodeAddRoleRsp(const AddRoleRsp* message, bsp::BStruct* body);
int DecodeAddRoleRsp(bsp::BStruct* body, AddRoleRsp* message);
int EncodeModifyRoleReq(const ModifyRoleReq* message, bsp::BStruct* body);
int DecodeModifyRoleReq(bsp::BStruct* body, ModifyRoleReq* message);
int EncodeModifyRoleRsp(const ModifyRoleRsp* message, bsp::BStruct* body);
int DecodeModifyRoleRsp(bsp::BStruct* body, ModifyRoleRsp* message);
int EncodeDeleteRoleReq(const DeleteRoleReq* message, bsp::BStruct* body);
int DecodeDeleteRoleReq(bsp::BStruct* body, DeleteRoleReq* message);
int EncodeDeleteRoleRsp(const DeleteRoleRsp* message, bsp::BStruct* body);
int DecodeDeleteRoleRsp(bsp::BStruct* body, DeleteRoleRsp* message);

// The two record tables can be embedded flat in message tables, so a key added to one reaches each
// message that embeds it.
extern const codec::RecordSpec kUserRecordSpec;
extern const codec::RecordSpec kRoleRecordSpec;
extern const codec::RecordSpec kQueryUserReqSpec;
extern const codec::RecordSpec kQueryUserRspSpec;
extern const codec::RecordSpec kAddUserReqSpec;
extern const codec::RecordSpec kAddUserRspSpec;
extern const codec::RecordSpec kModifyUserReqSpec;
extern const codec::RecordSpec kModifyUserRspSpec;
extern const codec::RecordSpec kDeleteUserReqSpec;
extern const codec::RecordSpec kDeleteUserRspSpec;
extern const codec::RecordSpec kQueryRoleReqSpec;
extern const codec::RecordSpec kQueryRoleRspSpec;
extern const codec::RecordSpec kAddRoleReqSpec;
extern const codec::RecordSpec kAddRoleRspSpec;
extern const codec::RecordSpec kModifyRoleReqSpec;
extern const codec::RecordSpec kModifyRoleRspSpec;
extern const codec::RecordSpec kDeleteRoleReqSpec;
extern const codec::RecordSpec kDeleteRoleRspSpec;
