/*
 * Describes the login, logout, heartbeat and password messages as field tables from which macros
 * produce the body encoders and decoders. Each table pairs a key and a value type with a record
 * member, a spec ties the table to its record type, and the codec macros at the end define the
 * functions declared in the header. Only the heartbeat also gets an XML form: its request is read
 * from text and its reply written to text.
 */
#include "sdk/messages/LoginMessages.h"

#include "sdk/messages/CodecEngine.h"
#include "sdk/messages/XmlForm.h"

namespace {

constexpr codec::FieldSpec kLoginReqFields[] = {
    QEL_FIELD(LoginReq, Text, "UsrCode", UsrCode),
    QEL_FIELD(LoginReq, Text, "Password", Password),
    QEL_FIELD(LoginReq, Int32, "CliType", CliType),
};

// The order of entries is the order on the wire and need not follow the struct, so ErrCode leads
// here although it is the last member of LoginRsp.
constexpr codec::FieldSpec kLoginRspFields[] = {
    QEL_FIELD(LoginRsp, Long, "ErrCode", ErrCode),
    QEL_FIELD(LoginRsp, Text, "UsrID", UsrID),
    QEL_FIELD(LoginRsp, Text, "Token", Token),
    QEL_FIELD(LoginRsp, Int32, "RoleID", RoleID),
    QEL_FIELD(LoginRsp, Int32, "DepID", DepID),
    QEL_FIELD(LoginRsp, Int32, "AdminRights", AdminRights),
    QEL_FIELD(LoginRsp, Int32, "LocalRights", LocalRights),
    QEL_FIELD(LoginRsp, Int32, "ServerVer", ServerVer),
    QEL_FIELD(LoginRsp, Int32, "AppVer", AppVer),
    QEL_FIELD(LoginRsp, Int32, "AppDate", AppDate),
};

constexpr codec::FieldSpec kLogoutReqFields[] = {
    QEL_FIELD(LogoutReq, Text, "Token", Token),
    QEL_FIELD(LogoutReq, Text, "UsrID", UsrID),
};

constexpr codec::FieldSpec kHeartbeatReqFields[] = {
    QEL_FIELD(HeartbeatReq, Text, "Token", Token),
    QEL_FIELD(HeartbeatReq, Text, "UsrID", UsrID),
};

constexpr codec::FieldSpec kHeartbeatRspFields[] = {
    QEL_FIELD(HeartbeatRsp, Long, "ErrCode", ErrCode),
};

constexpr codec::FieldSpec kModifyPasswordReqFields[] = {
    QEL_FIELD(ModifyPasswordReq, Text, "Token", Token),
    QEL_FIELD(ModifyPasswordReq, Text, "UsrID", UsrID),
    QEL_FIELD(ModifyPasswordReq, Text, "UsrCode", UsrCode),
    QEL_FIELD(ModifyPasswordReq, Text, "OldPwd", OldPwd),
    QEL_FIELD(ModifyPasswordReq, Text, "NewPwd", NewPwd),
};

// The member Unused has no entry, so only ErrCode, at offset 4 of the record, is carried.
constexpr codec::FieldSpec kModifyPasswordRspFields[] = {
    QEL_FIELD(ModifyPasswordRsp, Long, "ErrCode", ErrCode),
};

} // namespace

// A constexpr object at namespace scope has internal linkage by default; the extern declarations
// in the header give these specs external linkage, which the message catalog needs to take their
// addresses.
constexpr codec::RecordSpec kLoginReqSpec = QEL_RECORD_SPEC(LoginReq, kLoginReqFields);
constexpr codec::RecordSpec kLoginRspSpec = QEL_RECORD_SPEC(LoginRsp, kLoginRspFields);
constexpr codec::RecordSpec kLogoutReqSpec = QEL_RECORD_SPEC(LogoutReq, kLogoutReqFields);
constexpr codec::RecordSpec kHeartbeatReqSpec = QEL_RECORD_SPEC(HeartbeatReq, kHeartbeatReqFields);
constexpr codec::RecordSpec kHeartbeatRspSpec = QEL_RECORD_SPEC(HeartbeatRsp, kHeartbeatRspFields);
constexpr codec::RecordSpec kModifyPasswordReqSpec =
    QEL_RECORD_SPEC(ModifyPasswordReq, kModifyPasswordReqFields);
constexpr codec::RecordSpec kModifyPasswordRspSpec =
    QEL_RECORD_SPEC(ModifyPasswordRsp, kModifyPasswordRspFields);

QEL_MESSAGE_CODECS(LoginReq)
QEL_MESSAGE_CODECS(LoginRsp)
QEL_MESSAGE_CODECS(LogoutReq)
QEL_MESSAGE_CODECS(HeartbeatReq)
QEL_MESSAGE_CODECS(HeartbeatRsp)
QEL_MESSAGE_CODECS(ModifyPasswordReq)
QEL_MESSAGE_CODECS(ModifyPasswordRsp)

QEL_XML_FROM(HeartbeatReq, kHeartbeatReqSpec)
QEL_XML_TO(HeartbeatRsp)
