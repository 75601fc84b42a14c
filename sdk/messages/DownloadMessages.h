// Downloads of device files (request 0x3041, reply 0x3042, stop 0x3043, error notice 0x3047,
// progress notice 0x3048, end notice 0x8046) and of recorded files (request 0x6101, reply 0x6102,
// stop 0x6103, end notice 0x6105). The server names a running download by its DownPort. The data
// packets 0x3045 and 0x6104 carry no structure body: a little-endian u32 DownPort, then the bytes.
//
// Offsets travel as Int32: a download can neither start nor resume past 2 GiB.
#pragma once

#include "sdk/client/bsp/BStruct.h"
#include "sdk/messages/FieldTable.h"

#include <cstdint>

// Requests write Token before UsrID, although their records hold UsrID first.
struct DownDevFileReq {
    int32_t TaskID;
    char UsrID[101];
    char Token[38];
    char DevID[21];
    char DownFile[52]; // the file's path on the device
    int32_t DownOffset;
};

// DevID travels between ErrCode and DownPort.
struct DownDevFileRsp {
    int32_t TaskID;
    char DevID[21];
    int32_t DownPort;
    int32_t ErrCode;
};

struct StopDevFileReq {
    int32_t TaskID;
    char UsrID[101];
    char Token[38];
    int32_t DownPort;
};

struct DevFileExpNtf {
    int32_t DownPort;
    int32_t DownError;
};

struct DevFileNoticeNtf {
    int32_t DownPort;
};

struct DevFileOverNtf {
    int32_t DownPort;
};

// The device id is kept in the record but not carried.
struct DownRecFileReq {
    int32_t TaskID;
    char UsrID[101];
    char Token[38];
    char DevID[21];
    char DiskFile[52]; // the recorded file's path on the server's disk
    int32_t FileOffset;
};

struct DownRecFileRsp {
    int32_t TaskID;
    int32_t DownPort;
    int32_t FileSize; // as the server reports it; -1 when missing
    int32_t ErrCode;
};

struct StopDownRecReq {
    int32_t TaskID;
    char UsrID[101];
    char Token[38];
    int32_t DownPort;
};

struct DownRecOverNtf {
    int32_t DownPort;
};

int EncodeDownDevFileReq(const DownDevFileReq* message, bsp::BStruct* body);
int DecodeDownDevFileReq(bsp::BStruct* body, DownDevFileReq* message);
int EncodeDownDevFileRsp(const DownDevFileRsp* message, bsp::BStruct* body);
int DecodeDownDevFileRsp(bsp::BStruct* body, DownDevFileRsp* message);
int EncodeStopDevFileReq(const StopDevFileReq* message, bsp::BStruct* body);
int DecodeStopDevFileReq(bsp::BStruct* body, StopDevFileReq* message);
int EncodeDevFileExpNtf(const DevFileExpNtf* message, bsp::BStruct* body);
int DecodeDevFileExpNtf(bsp::BStruct* body, DevFileExpNtf* message);
int EncodeDevFileNoticeNtf(const DevFileNoticeNtf* message, bsp::BStruct* body);
int DecodeDevFileNoticeNtf(bsp::BStruct* body, DevFileNoticeNtf* message);
int EncodeDevFileOverNtf(const DevFileOverNtf* message, bsp::BStruct* body);
int DecodeDevFileOverNtf(bsp::BStruct* body, DevFileOverNtf* message);
int EncodeDownRecFileReq(const DownRecFileReq* message, bsp::BStruct* body);
int DecodeDownRecFileReq(bsp::BStruct* body, DownRecFileReq* message);
int EncodeDownRecFileRsp(const DownRecFileRsp* message, bsp::BStruct* body);
int DecodeDownRecFileRsp(bsp::BStruct* body, DownRecFileRsp* message);
int EncodeStopDownRecReq(const StopDownRecReq* message, bsp::BStruct* body);
int DecodeStopDownRecReq(bsp::BStruct* body, StopDownRecReq* message);
int EncodeDownRecOverNtf(const DownRecOverNtf* message, bsp::BStruct* body);
int DecodeDownRecOverNtf(bsp::BStruct* body, DownRecOverNtf* message);

extern const codec::RecordSpec kDownDevFileReqSpec;
extern const codec::RecordSpec kDownDevFileRspSpec;
extern const codec::RecordSpec kStopDevFileReqSpec;
extern const codec::RecordSpec kDevFileExpNtfSpec;
extern const codec::RecordSpec kDevFileNoticeNtfSpec;
extern const codec::RecordSpec kDevFileOverNtfSpec;
extern const codec::RecordSpec kDownRecFileReqSpec;
extern const codec::RecordSpec kDownRecFileRspSpec;
extern const codec::RecordSpec kStopDownRecReqSpec;
extern const codec::RecordSpec kDownRecOverNtfSpec;
