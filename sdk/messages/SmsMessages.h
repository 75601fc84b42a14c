// SMS alarm-notification rules of a device: query 0x2091, add 0x2093, delete 0x2095 and clear
// 0x2097; each reply is the request + 1. The rule's six keys travel in two orders: list items in
// the record's memory order, the add request in the record codec's order (SmsID, AlarmType, DevID,
// SmsText, SmsMobile, SmsContact). Decoders find keys by name, so both read alike.
#pragma once

#include "sdk/client/bsp/BStruct.h"
#include "sdk/messages/FieldTable.h"
#include "sdk/messages/SmsRecords.h"

#include <cstdint>

struct QueryDevSmsReq {
    char Token[38];
    char UsrID[101];
    char DevID[21];
};

struct QueryDevSmsRsp {
    int32_t ErrCode;
    SmsList List;
};

struct AddDevSmsReq {
    char Token[38];
    char UsrID[101];
    DevSmsRecord Record;
};

struct AddDevSmsRsp {
    int32_t SmsID; // the new rule's id
    int32_t ErrCode;
};

struct DeleteDevSmsReq {
    char Token[38];
    char UsrID[101];
    int32_t SmsID;
};

struct DeleteDevSmsRsp {
    int32_t ErrCode;
};

struct ClearDevSmsReq {
    char Token[38];
    char UsrID[101];
    char DevID[21];
};

struct ClearDevSmsRsp {
    int32_t ErrCode;
};

void EncodeDevSmsRecord(const DevSmsRecord* record, bsp::BStruct* body);
void DecodeDevSmsRecord(bsp::BStruct* body, DevSmsRecord* record);

int EncodeQueryDevSmsReq(const QueryDevSmsReq* message, bsp::BStruct* body);
int DecodeQueryDevSmsReq(bsp::BStruct* body, QueryDevSmsReq* message);
int EncodeQueryDevSmsRsp(const QueryDevSmsRsp* message, bsp::BStruct* body);
int DecodeQueryDevSmsRsp(bsp::BStruct* body, QueryDevSmsRsp* message);
int EncodeAddDevSmsReq(const AddDevSmsReq* message, bsp::BStruct* body);
int DecodeAddDevSmsReq(bsp::BStruct* body, AddDevSmsReq* message);
int EncodeAddDevSmsRsp(const AddDevSmsRsp* message, bsp::BStruct* body);
int DecodeAddDevSmsRsp(bsp::BStruct* body, AddDevSmsRsp* message);
int EncodeDeleteDevSmsReq(const DeleteDevSmsReq* message, bsp::BStruct* body);
int DecodeDeleteDevSmsReq(bsp::BStruct* body, DeleteDevSmsReq* message);
int EncodeDeleteDevSmsRsp(const DeleteDevSmsRsp* message, bsp::BStruct* body);
int DecodeDeleteDevSmsRsp(bsp::BStruct* body, DeleteDevSmsRsp* message);
int EncodeClearDevSmsReq(const ClearDevSmsReq* message, bsp::BStruct* body);
int DecodeClearDevSmsReq(bsp::BStruct* body, ClearDevSmsReq* message);
int EncodeClearDevSmsRsp(const ClearDevSmsRsp* message, bsp::BStruct* body);
int DecodeClearDevSmsRsp(bsp::BStruct* body, ClearDevSmsRsp* message);

// XML text forms (results as HeartbeatRspToXml). The request form reads "Token", "UsrID" and
// "DevID"; the reply form writes "ErrCode", "SmsCount" and the rules as "Sms" elements in an
// "SmsList" container.
int QueryDevSmsReqFromXml(char* text, int length, QueryDevSmsReq* message);
int QueryDevSmsRspToXml(const QueryDevSmsRsp* message, char* text, int size);

extern const codec::RecordSpec kDevSmsRecordSpec;
extern const codec::RecordSpec kQueryDevSmsReqSpec;
extern const codec::RecordSpec kQueryDevSmsRspSpec;
extern const codec::RecordSpec kAddDevSmsReqSpec;
extern const codec::RecordSpec kAddDevSmsRspSpec;
extern const codec::RecordSpec kDeleteDevSmsReqSpec;
extern const codec::RecordSpec kDeleteDevSmsRspSpec;
extern const codec::RecordSpec kClearDevSmsReqSpec;
extern const codec::RecordSpec kClearDevSmsRspSpec;
