// Device and camera messages: query 0x2041, add 0x2043, modify 0x2045 and delete 0x2047 of a
// device; query 0x2049 and modify 0x204B of a camera; each reply is the request + 1. In the device
// requests "DevID" carries the numeric device id as Int32; inside a DeviceRecord the same key
// carries the device number text.
#pragma once

#include "sdk/client/bsp/BStruct.h"
#include "sdk/messages/FieldTable.h"
#include "sdk/messages/ListItems.h"
#include "sdk/messages/OrgRecords.h"

#include <cstdint>

struct QueryDeviceReq {
    char Token[38];
    char UsrID[101];
    int32_t DevID;
};

struct QueryDeviceRsp {
    int32_t ErrCode;
    DeviceRecord Record;
};

struct AddDeviceReq {
    char Token[38];
    char UsrID[101];
    DeviceRecord Record;
};

// DevID before ErrCode in memory; the wire carries ErrCode first. The list is the new device's
// camera channels (ID, DepID and Name of each), laid out as the caller's DevCamList; its count
// travels under "DevCamCount".
struct AddDeviceRsp {
    int32_t DevID;
    int32_t ErrCode;
    DevCamList List;
};

struct ModifyDeviceReq {
    char Token[38];
    char UsrID[101];
    DeviceRecord Record;
};

struct ModifyDeviceRsp {
    int32_t ErrCode;
};

struct DeleteDeviceReq {
    char Token[38];
    char UsrID[101];
    int32_t DevID;
};

struct DeleteDeviceRsp {
    int32_t ErrCode;
};

struct QueryDevCamReq {
    char Token[38];
    char UsrID[101];
    int32_t DevCamID;
};

struct QueryDevCamRsp {
    int32_t ErrCode;
    DevCamRecord Record;
};

struct ModifyDevCamReq {
    char Token[38];
    char UsrID[101];
    DevCamRecord Record;
};

struct ModifyDevCamRsp {
    int32_t ErrCode;
};

int EncodeQueryDeviceReq(const QueryDeviceReq* message, bsp::BStruct* body);
int DecodeQueryDeviceReq(bsp::BStruct* body, QueryDeviceReq* message);
int EncodeQueryDeviceRsp(const QueryDeviceRsp* message, bsp::BStruct* body);
int DecodeQueryDeviceRsp(bsp::BStruct* body, QueryDeviceRsp* message);
int EncodeAddDeviceReq(const AddDeviceReq* message, bsp::BStruct* body);
int DecodeAddDeviceReq(bsp::BStruct* body, AddDeviceReq* message);
int EncodeAddDeviceRsp(const AddDeviceRsp* message, bsp::BStruct* body);
int DecodeAddDeviceRsp(bsp::BStruct* body, AddDeviceRsp* message);
int EncodeModifyDeviceReq(const ModifyDeviceReq* message, bsp::BStruct* body);
int DecodeModifyDeviceReq(bsp::BStruct* body, ModifyDeviceReq* message);
int EncodeModifyDeviceRsp(const ModifyDeviceRsp* message, bsp::BStruct* body);
int DecodeModifyDeviceRsp(bsp::BStruct* body, ModifyDeviceRsp* message);
int EncodeDeleteDeviceReq(const DeleteDeviceReq* message, bsp::BStruct* body);
int DecodeDeleteDeviceReq(bsp::BStruct* body, DeleteDeviceReq* message);
int EncodeDeleteDeviceRsp(const DeleteDeviceRsp* message, bsp::BStruct* body);
int DecodeDeleteDeviceRsp(bsp::BStruct* body, DeleteDeviceRsp* message);
int EncodeQueryDevCamReq(const QueryDevCamReq* message, bsp::BStruct* body);
int DecodeQueryDevCamReq(bsp::BStruct* body, QueryDevCamReq* message);
int EncodeQueryDevCamRsp(const QueryDevCamRsp* message, bsp::BStruct* body);
int DecodeQueryDevCamRsp(bsp::BStruct* body, QueryDevCamRsp* message);
int EncodeModifyDevCamReq(const ModifyDevCamReq* message, bsp::BStruct* body);
int DecodeModifyDevCamReq(bsp::BStruct* body, ModifyDevCamReq* message);
int EncodeModifyDevCamRsp(const ModifyDevCamRsp* message, bsp::BStruct* body);
int DecodeModifyDevCamRsp(bsp::BStruct* body, ModifyDevCamRsp* message);

extern const codec::RecordSpec kQueryDeviceReqSpec;
extern const codec::RecordSpec kQueryDeviceRspSpec;
extern const codec::RecordSpec kAddDeviceReqSpec;
extern const codec::RecordSpec kAddDeviceRspSpec;
extern const codec::RecordSpec kModifyDeviceReqSpec;
extern const codec::RecordSpec kModifyDeviceRspSpec;
extern const codec::RecordSpec kDeleteDeviceReqSpec;
extern const codec::RecordSpec kDeleteDeviceRspSpec;
extern const codec::RecordSpec kQueryDevCamReqSpec;
extern const codec::RecordSpec kQueryDevCamRspSpec;
extern const codec::RecordSpec kModifyDevCamReqSpec;
extern const codec::RecordSpec kModifyDevCamRspSpec;
