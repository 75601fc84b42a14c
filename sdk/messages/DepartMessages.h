// Department messages: query 0x2031, add 0x2033, modify 0x2035 and delete 0x2037; each reply is
// the request + 1. The department travels as the keys of a DepartRecord, flat in the body.
#pragma once

#include "sdk/client/bsp/BStruct.h"
#include "sdk/messages/FieldTable.h"
#include "sdk/messages/OrgRecords.h"

#include <cstdint>

// The two texts take 139 bytes, so the compiler places DepID at offset 140. The padding byte stays
// out of the body, which carries keys and values, not the struct's memory image.
struct QueryDepartReq {
    char Token[38];
    char UsrID[101];
    int32_t DepID;
};

struct QueryDepartRsp {
    int32_t ErrCode;
    // Filled from the same body as ErrCode. If the department's keys are missing, decoding still
    // returns 1 and leaves the texts as they were.
    DepartRecord Record;
};

struct AddDepartReq {
    char Token[38];
    char UsrID[101];
    DepartRecord Record;
};

// DepID before ErrCode in memory; the wire carries ErrCode first.
struct AddDepartRsp {
    // Decoded as Int32, so a reply without this key gives -1 even in a zero-filled message; 0 does
    // not mark a missing id.
    int32_t DepID;
    int32_t ErrCode;
};

struct ModifyDepartReq {
    char Token[38];
    char UsrID[101];
    // Uses the same record table as the add request and the query reply, so a change to that table
    // alters all three messages.
    DepartRecord Record;
};

struct ModifyDepartRsp {
    int32_t ErrCode;
};

struct DeleteDepartReq {
    char Token[38];
    char UsrID[101];
    int32_t DepID;
};

struct DeleteDepartRsp {
    int32_t ErrCode;
};

// Each pair returns 1 or 0. Zero-fill a message before decoding into it, because missing texts are
// not cleared.
int EncodeQueryDepartReq(const QueryDepartReq* message, bsp::BStruct* body);
int DecodeQueryDepartReq(bsp::BStruct* body, QueryDepartReq* message);
int EncodeQueryDepartRsp(const QueryDepartRsp* message, bsp::BStruct* body);
int DecodeQueryDepartRsp(bsp::BStruct* body, QueryDepartRsp* message);
int EncodeAddDepartReq(const AddDepartReq* message, bsp::BStruct* body);
int DecodeAddDepartReq(bsp::BStruct* body, AddDepartReq* message);
int EncodeAddDepartRsp(const AddDepartRsp* message, bsp::BStruct* body);
int DecodeAddDepartRsp(bsp::BStruct* body, AddDepartRsp* message);
int EncodeModifyDepartReq(const ModifyDepartReq* message, bsp::BStruct* body);
int DecodeModifyDepartReq(bsp::BStruct* body, ModifyDepartReq* message);
int EncodeModifyDepartRsp(const ModifyDepartRsp* message, bsp::BStruct* body);
int DecodeModifyDepartRsp(bsp::BStruct* body, ModifyDepartRsp* message);
int EncodeDeleteDepartReq(const DeleteDepartReq* message, bsp::BStruct* body);
int DecodeDeleteDepartReq(bsp::BStruct* body, DeleteDepartReq* message);
int EncodeDeleteDepartRsp(const DeleteDepartRsp* message, bsp::BStruct* body);
int DecodeDeleteDepartRsp(bsp::BStruct* body, DeleteDepartRsp* message);

// The extern declarations also give the constexpr definitions external linkage, so the source file
// that defines them must include this header.
extern const codec::RecordSpec kQueryDepartReqSpec;
extern const codec::RecordSpec kQueryDepartRspSpec;
extern const codec::RecordSpec kAddDepartReqSpec;
extern const codec::RecordSpec kAddDepartRspSpec;
extern const codec::RecordSpec kModifyDepartReqSpec;
extern const codec::RecordSpec kModifyDepartRspSpec;
extern const codec::RecordSpec kDeleteDepartReqSpec;
extern const codec::RecordSpec kDeleteDepartRspSpec;
