// The remaining device-service messages: the server-time requests 0x4011 and 0x4012 (no reply),
// the playback 0x3051, voice-talk 0x3071/0x3073 and serial-port 0x3081 requests, whose bodies are
// empty, and the SMS client: registration 0x7001 and the SMS text notice 0x7002. The serial stop
// 0x3083 and send 0x3085 requests go out with an empty body and have no codec.
//
// The Spare pairs at the end have no command code: nothing sends, expects or dispatches them. They
// are complete in both halves so that a server built from these tables reads and writes them.
#pragma once

#include "sdk/client/bsp/BStruct.h"
#include "sdk/messages/FieldTable.h"

#include <cstdint>

// Token before UsrID on the wire.
struct ServerTimeReq {
    char UsrID[101];
    char Token[38];
    char DevID[21];
};

struct SyncServerTimeReq : ServerTimeReq {};

// None of the following four travels: their bodies are empty.
struct PlayBackFileReq {
    int32_t TaskID;
    char UsrID[101];
    char Token[38];
    char DevID[21];
    char FileName[52];
};

struct StartVoiceTalkReq {
    int32_t TaskID;
    char UsrID[101];
    char Token[38];
    char DevID[21];
};

struct StopVoiceTalkReq : StartVoiceTalkReq {};
struct SerialStartReq : StartVoiceTalkReq {};

struct SmsCliRegReq {
    char Token[38];
    char UsrID[101];
};

struct SmsCliDataNtf {
    char Phone[38];
    char Text[201];
};

// A device request and its reply and notice. TaskID is kept in the records but not carried; the
// request writes Token before UsrID.
struct SpareDevReq {
    int32_t TaskID;
    char UsrID[101];
    char Token[38];
    char DevID[21];
};

struct SpareDevRsp {
    int32_t TaskID;
    char DevID[21];
    int32_t ErrCode;
};

struct SpareDevNtf {
    char DevID[21];
};

// A port request, its reply and notice: the reply and notice have the fields and keys of the
// recorded-file download's reply and end notice.
struct SparePortReq {
    int32_t TaskID;
    char UsrID[101];
    char Token[38];
};

struct SparePortRsp {
    int32_t TaskID;
    int32_t DownPort;
    int32_t FileSize;
    int32_t ErrCode;
};

struct SparePortNtf {
    int32_t DownPort;
};

int EncodeServerTimeReq(const ServerTimeReq* message, bsp::BStruct* body);
int DecodeServerTimeReq(bsp::BStruct* body, ServerTimeReq* message);
int EncodeSyncServerTimeReq(const SyncServerTimeReq* message, bsp::BStruct* body);
int DecodeSyncServerTimeReq(bsp::BStruct* body, SyncServerTimeReq* message);
int EncodePlayBackFileReq(const PlayBackFileReq* message, bsp::BStruct* body);
int DecodePlayBackFileReq(bsp::BStruct* body, PlayBackFileReq* message);
int EncodeStartVoiceTalkReq(const StartVoiceTalkReq* message, bsp::BStruct* body);
int DecodeStartVoiceTalkReq(bsp::BStruct* body, StartVoiceTalkReq* message);
int EncodeStopVoiceTalkReq(const StopVoiceTalkReq* message, bsp::BStruct* body);
int DecodeStopVoiceTalkReq(bsp::BStruct* body, StopVoiceTalkReq* message);
int EncodeSerialStartReq(const SerialStartReq* message, bsp::BStruct* body);
int DecodeSerialStartReq(bsp::BStruct* body, SerialStartReq* message);
int EncodeSmsCliRegReq(const SmsCliRegReq* message, bsp::BStruct* body);
int DecodeSmsCliRegReq(bsp::BStruct* body, SmsCliRegReq* message);
int EncodeSmsCliDataNtf(const SmsCliDataNtf* message, bsp::BStruct* body);
int DecodeSmsCliDataNtf(bsp::BStruct* body, SmsCliDataNtf* message);
int EncodeSpareDevReq(const SpareDevReq* message, bsp::BStruct* body);
int DecodeSpareDevReq(bsp::BStruct* body, SpareDevReq* message);
int EncodeSpareDevRsp(const SpareDevRsp* message, bsp::BStruct* body);
int DecodeSpareDevRsp(bsp::BStruct* body, SpareDevRsp* message);
int EncodeSpareDevNtf(const SpareDevNtf* message, bsp::BStruct* body);
int DecodeSpareDevNtf(bsp::BStruct* body, SpareDevNtf* message);
int EncodeSparePortReq(const SparePortReq* message, bsp::BStruct* body);
int DecodeSparePortReq(bsp::BStruct* body, SparePortReq* message);
int EncodeSparePortRsp(const SparePortRsp* message, bsp::BStruct* body);
int DecodeSparePortRsp(bsp::BStruct* body, SparePortRsp* message);
int EncodeSparePortNtf(const SparePortNtf* message, bsp::BStruct* body);
int DecodeSparePortNtf(bsp::BStruct* body, SparePortNtf* message);

extern const codec::RecordSpec kServerTimeReqSpec;
extern const codec::RecordSpec kSyncServerTimeReqSpec;
extern const codec::RecordSpec kPlayBackFileReqSpec;
extern const codec::RecordSpec kStartVoiceTalkReqSpec;
extern const codec::RecordSpec kStopVoiceTalkReqSpec;
extern const codec::RecordSpec kSerialStartReqSpec;
extern const codec::RecordSpec kSmsCliRegReqSpec;
extern const codec::RecordSpec kSmsCliDataNtfSpec;
extern const codec::RecordSpec kSpareDevReqSpec;
extern const codec::RecordSpec kSpareDevRspSpec;
extern const codec::RecordSpec kSpareDevNtfSpec;
extern const codec::RecordSpec kSparePortReqSpec;
extern const codec::RecordSpec kSparePortRspSpec;
extern const codec::RecordSpec kSparePortNtfSpec;
