// DVR configuration of a device: get 0x3061, set 0x3063 and reset 0x3065; each reply is the
// request + 1. The get reply carries the record's keys flat after TaskID and ErrCode; the set
// request nests them under "Param"; the reset request writes UsrID before Token.
#pragma once

#include "sdk/client/bsp/BStruct.h"
#include "sdk/messages/DvrConfigRecord.h"
#include "sdk/messages/FieldTable.h"

#include <cstdint>

struct GetDvrConfigReq {
    int32_t TaskID;
    char UsrID[101];
    char Token[38];
    char DevID[21];
};

struct GetDvrConfigRsp {
    int32_t TaskID;
    char DevID[21]; // not carried: the body's only DevID is the record's
    int32_t ErrCode;
    DvrConfigRecord Config;
};

struct SetDvrConfigReq {
    int32_t TaskID;
    char UsrID[101];
    char Token[38];
    char DevID[21];
    DvrConfigRecord Param;
};

struct SetDvrConfigRsp {
    int32_t TaskID;
    char DevID[21];
    int32_t ErrCode;
};

struct ResetDvrConfigReq {
    int32_t TaskID;
    char UsrID[101];
    char Token[38];
    char DevID[21];
};

struct ResetDvrConfigRsp {
    int32_t TaskID;
    char DevID[21];
    int32_t ErrCode;
};

// The record's 98 keys, in their wire order (which differs from the record's inside the channel
// groups); the reserved bytes are neither written nor read.
void EncodeDvrConfigRecord(const DvrConfigRecord* record, bsp::BStruct* body);
void DecodeDvrConfigRecord(bsp::BStruct* body, DvrConfigRecord* record);

int EncodeGetDvrConfigReq(const GetDvrConfigReq* message, bsp::BStruct* body);
int DecodeGetDvrConfigReq(bsp::BStruct* body, GetDvrConfigReq* message);
int EncodeGetDvrConfigRsp(const GetDvrConfigRsp* message, bsp::BStruct* body);
int DecodeGetDvrConfigRsp(bsp::BStruct* body, GetDvrConfigRsp* message);
int EncodeSetDvrConfigReq(const SetDvrConfigReq* message, bsp::BStruct* body);
int DecodeSetDvrConfigReq(bsp::BStruct* body, SetDvrConfigReq* message);
int EncodeSetDvrConfigRsp(const SetDvrConfigRsp* message, bsp::BStruct* body);
int DecodeSetDvrConfigRsp(bsp::BStruct* body, SetDvrConfigRsp* message);
int EncodeResetDvrConfigReq(const ResetDvrConfigReq* message, bsp::BStruct* body);
int DecodeResetDvrConfigReq(bsp::BStruct* body, ResetDvrConfigReq* message);
int EncodeResetDvrConfigRsp(const ResetDvrConfigRsp* message, bsp::BStruct* body);
int DecodeResetDvrConfigRsp(bsp::BStruct* body, ResetDvrConfigRsp* message);

extern const codec::RecordSpec kDvrConfigRecordSpec;
extern const codec::RecordSpec kGetDvrConfigReqSpec;
extern const codec::RecordSpec kGetDvrConfigRspSpec;
extern const codec::RecordSpec kSetDvrConfigReqSpec;
extern const codec::RecordSpec kSetDvrConfigRspSpec;
extern const codec::RecordSpec kResetDvrConfigReqSpec;
extern const codec::RecordSpec kResetDvrConfigRspSpec;
