// The remaining device-service messages: the server-time requests 0x4011 and 0x4012 (no reply),
// the playback 0x3051, voice-talk 0x3071/0x3073 and serial-port 0x3081 requests, whose bodies are
// empty, and the SMS client: registration 0x7001 and the SMS text notice 0x7002. The serial stop
// 0x3083 and send 0x3085 requests go out with an empty body and have no codec.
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

extern const codec::RecordSpec kServerTimeReqSpec;
extern const codec::RecordSpec kSyncServerTimeReqSpec;
extern const codec::RecordSpec kPlayBackFileReqSpec;
extern const codec::RecordSpec kStartVoiceTalkReqSpec;
extern const codec::RecordSpec kStopVoiceTalkReqSpec;
extern const codec::RecordSpec kSerialStartReqSpec;
extern const codec::RecordSpec kSmsCliRegReqSpec;
extern const codec::RecordSpec kSmsCliDataNtfSpec;
