// Login, logout, heartbeat and password-change messages: 0x2011 to 0x2018.
#pragma once

#include "sdk/client/bsp/BStruct.h"
#include "sdk/messages/FieldTable.h"

#include <cstdint>

struct LoginReq { // 0x2011
    char UsrCode[21];
    char Password[23];
    int32_t CliType;
};

struct LoginRsp { // 0x2012
    char UsrID[101];
    char Token[38];
    int32_t RoleID;
    int32_t DepID;
    int32_t AdminRights;
    int32_t LocalRights;
    int32_t ServerVer; // major in bits 8 and up, minor in the low 8 bits
    int32_t AppVer;
    int32_t AppDate;
    int32_t ErrCode;
};

struct LogoutReq { // 0x2013, no reply
    char Token[38];
    char UsrID[101];
};

struct HeartbeatReq { // 0x2015
    char Token[38];
    char UsrID[101];
};

struct HeartbeatRsp { // 0x2016
    int32_t ErrCode;
};

struct ModifyPasswordReq { // 0x2017
    char Token[38];
    char UsrID[101];
    char UsrCode[101];
    char OldPwd[101];
    char NewPwd[101];
};

struct ModifyPasswordRsp { // 0x2018
    int32_t Unused;        // never read or written
    int32_t ErrCode;
};

int EncodeLoginReq(const LoginReq* message, bsp::BStruct* body);
int DecodeLoginReq(bsp::BStruct* body, LoginReq* message);
int EncodeLoginRsp(const LoginRsp* message, bsp::BStruct* body);
int DecodeLoginRsp(bsp::BStruct* body, LoginRsp* message);
int EncodeLogoutReq(const LogoutReq* message, bsp::BStruct* body);
int DecodeLogoutReq(bsp::BStruct* body, LogoutReq* message);
int EncodeHeartbeatReq(const HeartbeatReq* message, bsp::BStruct* body);
int DecodeHeartbeatReq(bsp::BStruct* body, HeartbeatReq* message);
int EncodeHeartbeatRsp(const HeartbeatRsp* message, bsp::BStruct* body);
int DecodeHeartbeatRsp(bsp::BStruct* body, HeartbeatRsp* message);
int EncodeModifyPasswordReq(const ModifyPasswordReq* message, bsp::BStruct* body);
int DecodeModifyPasswordReq(bsp::BStruct* body, ModifyPasswordReq* message);
int EncodeModifyPasswordRsp(const ModifyPasswordRsp* message, bsp::BStruct* body);
int DecodeModifyPasswordRsp(bsp::BStruct* body, ModifyPasswordRsp* message);

// XML text form of the heartbeat. ToXml writes into a buffer of the given size: 1, or 0 when the
// document cannot be made or the text does not fit. FromXml parses the text in place: 1, or 0
// when the text holds no element.
int HeartbeatReqFromXml(char* text, int length, HeartbeatReq* message);
int HeartbeatRspToXml(const HeartbeatRsp* message, char* text, int size);

extern const codec::RecordSpec kLoginReqSpec;
extern const codec::RecordSpec kLoginRspSpec;
extern const codec::RecordSpec kLogoutReqSpec;
extern const codec::RecordSpec kHeartbeatReqSpec;
extern const codec::RecordSpec kHeartbeatRspSpec;
extern const codec::RecordSpec kModifyPasswordReqSpec;
extern const codec::RecordSpec kModifyPasswordRspSpec;
