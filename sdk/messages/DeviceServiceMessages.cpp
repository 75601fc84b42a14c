#include "sdk/messages/DeviceServiceMessages.h"

#include "sdk/messages/CodecEngine.h"
#include "sdk/messages/EmptyBody.h"

namespace {

constexpr codec::FieldSpec kServerTimeReqFields[] = {
    QEL_FIELD(ServerTimeReq, Text, "Token", Token),
    QEL_FIELD(ServerTimeReq, Text, "UsrID", UsrID),
    QEL_FIELD(ServerTimeReq, Text, "DevID", DevID),
};

constexpr codec::FieldSpec kSyncServerTimeReqFields[] = {
    QEL_FIELD(SyncServerTimeReq, Text, "Token", Token),
    QEL_FIELD(SyncServerTimeReq, Text, "UsrID", UsrID),
    QEL_FIELD(SyncServerTimeReq, Text, "DevID", DevID),
};

constexpr codec::FieldSpec kSmsCliRegReqFields[] = {
    QEL_FIELD(SmsCliRegReq, Text, "Token", Token),
    QEL_FIELD(SmsCliRegReq, Text, "UsrID", UsrID),
};

constexpr codec::FieldSpec kSmsCliDataNtfFields[] = {
    QEL_FIELD(SmsCliDataNtf, Text, "Phone", Phone),
    QEL_FIELD(SmsCliDataNtf, Text, "Text", Text),
};

} // namespace

constexpr codec::RecordSpec kServerTimeReqSpec =
    QEL_RECORD_SPEC(ServerTimeReq, kServerTimeReqFields);
constexpr codec::RecordSpec kSyncServerTimeReqSpec =
    QEL_RECORD_SPEC(SyncServerTimeReq, kSyncServerTimeReqFields);
constexpr codec::RecordSpec kPlayBackFileReqSpec = QEL_EMPTY_RECORD_SPEC(PlayBackFileReq);
constexpr codec::RecordSpec kStartVoiceTalkReqSpec = QEL_EMPTY_RECORD_SPEC(StartVoiceTalkReq);
constexpr codec::RecordSpec kStopVoiceTalkReqSpec = QEL_EMPTY_RECORD_SPEC(StopVoiceTalkReq);
constexpr codec::RecordSpec kSerialStartReqSpec = QEL_EMPTY_RECORD_SPEC(SerialStartReq);
constexpr codec::RecordSpec kSmsCliRegReqSpec = QEL_RECORD_SPEC(SmsCliRegReq, kSmsCliRegReqFields);
constexpr codec::RecordSpec kSmsCliDataNtfSpec =
    QEL_RECORD_SPEC(SmsCliDataNtf, kSmsCliDataNtfFields);

QEL_MESSAGE_CODECS(ServerTimeReq)
QEL_MESSAGE_CODECS(SyncServerTimeReq)
QEL_EMPTY_MESSAGE_CODECS(PlayBackFileReq)
QEL_EMPTY_MESSAGE_CODECS(StartVoiceTalkReq)
QEL_EMPTY_MESSAGE_CODECS(StopVoiceTalkReq)
QEL_EMPTY_MESSAGE_CODECS(SerialStartReq)
QEL_MESSAGE_CODECS(SmsCliRegReq)
QEL_MESSAGE_CODECS(SmsCliDataNtf)
