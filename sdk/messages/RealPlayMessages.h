// Live video and PTZ control: start 0x3011 (reply 0x3012), stop 0x3013, the ready message 0x3017
// with which the client takes the media of a started channel, the broken-stream notice 0x3016,
// and the PTZ requests 0x3021 to 0x3024. The raw media packets 0x3015 carry no structure body.
//
// The PTZ messages carry no command: the two control requests name only the device and the
// channel, preset and cruise go out with an empty body. Which movement a device makes of them is
// the server's business.
#pragma once

#include "sdk/client/bsp/BStruct.h"
#include "sdk/messages/FieldTable.h"

#include <cstdint>

// Requests write Token before UsrID, although their records hold UsrID first.
struct StartRealPlayReq {
    int32_t TaskID;
    char UsrID[101];
    char Token[38];
    char DevID[21];
    int32_t DevPort; // the channel
};

struct StopRealPlayReq : StartRealPlayReq {};

struct StartRealPlayRsp {
    int32_t TaskID;
    char DevID[21];
    int32_t DevPort;
    int32_t CamHandle; // the server's handle of the running channel
    int32_t ErrCode;
};

struct RealDataExpNtf {
    int32_t CamHandle;
    int32_t RealError;
};

struct RealPlayReadyReq {
    char UsrID[101];
    char Token[38];
    int32_t CamHandle;
};

struct PTZControlReq {
    char UsrID[101];
    char Token[38];
    char DevID[21];
    int32_t DevPort;
};

struct PTZControlWithSpeedReq : PTZControlReq {};
struct PTZPresetReq : PTZControlReq {};
struct PTZCruiseReq : PTZControlReq {};

int EncodeStartRealPlayReq(const StartRealPlayReq* message, bsp::BStruct* body);
int DecodeStartRealPlayReq(bsp::BStruct* body, StartRealPlayReq* message);
int EncodeStartRealPlayRsp(const StartRealPlayRsp* message, bsp::BStruct* body);
int DecodeStartRealPlayRsp(bsp::BStruct* body, StartRealPlayRsp* message);
int EncodeStopRealPlayReq(const StopRealPlayReq* message, bsp::BStruct* body);
int DecodeStopRealPlayReq(bsp::BStruct* body, StopRealPlayReq* message);
int EncodeRealDataExpNtf(const RealDataExpNtf* message, bsp::BStruct* body);
int DecodeRealDataExpNtf(bsp::BStruct* body, RealDataExpNtf* message);
int EncodeRealPlayReadyReq(const RealPlayReadyReq* message, bsp::BStruct* body);
int DecodeRealPlayReadyReq(bsp::BStruct* body, RealPlayReadyReq* message);
int EncodePTZControlReq(const PTZControlReq* message, bsp::BStruct* body);
int DecodePTZControlReq(bsp::BStruct* body, PTZControlReq* message);
int EncodePTZControlWithSpeedReq(const PTZControlWithSpeedReq* message, bsp::BStruct* body);
int DecodePTZControlWithSpeedReq(bsp::BStruct* body, PTZControlWithSpeedReq* message);
// Empty bodies: write and read nothing, return 1.
int EncodePTZPresetReq(const PTZPresetReq* message, bsp::BStruct* body);
int DecodePTZPresetReq(bsp::BStruct* body, PTZPresetReq* message);
int EncodePTZCruiseReq(const PTZCruiseReq* message, bsp::BStruct* body);
int DecodePTZCruiseReq(bsp::BStruct* body, PTZCruiseReq* message);

// XML text forms (results as HeartbeatRspToXml). The start and stop forms read "TaskID", "Token",
// "UsrID", "DevID" and "DevPort"; the ready form "Token", "UsrID" and "CamHandle"; the reply form
// writes "TaskID", "ErrCode", "DevID", "DevPort", "CamHandle".
int StartRealPlayReqFromXml(char* text, int length, StartRealPlayReq* message);
int StopRealPlayReqFromXml(char* text, int length, StopRealPlayReq* message);
int RealPlayReadyReqFromXml(char* text, int length, RealPlayReadyReq* message);
int StartRealPlayRspToXml(const StartRealPlayRsp* message, char* text, int size);

extern const codec::RecordSpec kStartRealPlayReqSpec;
extern const codec::RecordSpec kStartRealPlayRspSpec;
extern const codec::RecordSpec kStopRealPlayReqSpec;
extern const codec::RecordSpec kRealDataExpNtfSpec;
extern const codec::RecordSpec kRealPlayReadyReqSpec;
extern const codec::RecordSpec kPTZControlReqSpec;
extern const codec::RecordSpec kPTZControlWithSpeedReqSpec;
extern const codec::RecordSpec kPTZPresetReqSpec;
extern const codec::RecordSpec kPTZCruiseReqSpec;
