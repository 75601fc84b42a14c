/*
 * Gives the wire layout of the time, voice-talk, playback, serial, SMS and Spare messages.
 * Messages with a body have a field table wrapped in a spec; four requests have an empty spec
 * instead, and the codec macros at the end must match that choice. Rows bind a key to a member by
 * name, so moving a struct member leaves the wire unchanged, while moving a row alters it.
 */
#include "sdk/messages/DeviceServiceMessages.h"

#include "sdk/messages/CodecEngine.h"
#include "sdk/messages/EmptyBody.h"

namespace {

constexpr codec::FieldSpec kServerTimeReqFields[] = {
    QEL_FIELD(ServerTimeReq, Text, "Token", Token),
    QEL_FIELD(ServerTimeReq, Text, "UsrID", UsrID),
    QEL_FIELD(ServerTimeReq, Text, "DevID", DevID),
};

// The table is written out again although the struct inherits all its members: a field added to
// ServerTimeReq reaches this message only if a row is added here too.
constexpr codec::FieldSpec kSyncServerTimeReqFields[] = {
    QEL_FIELD(SyncServerTimeReq, Text, "Token", Token),
    QEL_FIELD(SyncServerTimeReq, Text, "UsrID", UsrID),
    QEL_FIELD(SyncServerTimeReq, Text, "DevID", DevID),
};

constexpr codec::FieldSpec kSmsCliRegReqFields[] = {
    QEL_FIELD(SmsCliRegReq, Text, "Token", Token),
    QEL_FIELD(SmsCliRegReq, Text, "UsrID", UsrID),
};

// In the second row the first Text is the field kind, the quoted one is the key and the last is
// the 201-byte member.
constexpr codec::FieldSpec kSmsCliDataNtfFields[] = {
    QEL_FIELD(SmsCliDataNtf, Text, "Phone", Phone),
    QEL_FIELD(SmsCliDataNtf, Text, "Text", Text),
};

constexpr codec::FieldSpec kSpareDevReqFields[] = {
    QEL_FIELD(SpareDevReq, Text, "Token", Token),
    QEL_FIELD(SpareDevReq, Text, "UsrID", UsrID),
    QEL_FIELD(SpareDevReq, Text, "DevID", DevID),
};

// TaskID has no row in this reply, so a caller cannot match it to a request by task number;
// SparePortRsp does carry one.
constexpr codec::FieldSpec kSpareDevRspFields[] = {
    QEL_FIELD(SpareDevRsp, Text, "DevID", DevID),
    QEL_FIELD(SpareDevRsp, Long, "ErrCode", ErrCode),
};

constexpr codec::FieldSpec kSpareDevNtfFields[] = {
    QEL_FIELD(SpareDevNtf, Text, "DevID", DevID),
};

constexpr codec::FieldSpec kSparePortReqFields[] = {
    QEL_FIELD(SparePortReq, Int32, "TaskID", TaskID),
    QEL_FIELD(SparePortReq, Text, "Token", Token),
    QEL_FIELD(SparePortReq, Text, "UsrID", UsrID),
};

// Row order differs from the struct, where ErrCode is last: task 7, error 0, port 5000 and size
// 1000 go out as 7, 0, 5000, 1000.
constexpr codec::FieldSpec kSparePortRspFields[] = {
    QEL_FIELD(SparePortRsp, Int32, "TaskID", TaskID),
    QEL_FIELD(SparePortRsp, Long, "ErrCode", ErrCode),
    QEL_FIELD(SparePortRsp, Int32, "DownPort", DownPort),
    QEL_FIELD(SparePortRsp, Int32, "FileSize", FileSize),
};

constexpr codec::FieldSpec kSparePortNtfFields[] = {
    QEL_FIELD(SparePortNtf, Int32, "DownPort", DownPort),
};

} // namespace

constexpr codec::RecordSpec kServerTimeReqSpec =
    QEL_RECORD_SPEC(ServerTimeReq, kServerTimeReqFields);
constexpr codec::RecordSpec kSyncServerTimeReqSpec =
    QEL_RECORD_SPEC(SyncServerTimeReq, kSyncServerTimeReqFields);
// Values set in these four records, FileName included, do not reach the body. To make one carry a
// field, give it a table and change both its spec macro here and its codec macro below.
constexpr codec::RecordSpec kPlayBackFileReqSpec = QEL_EMPTY_RECORD_SPEC(PlayBackFileReq);
constexpr codec::RecordSpec kStartVoiceTalkReqSpec = QEL_EMPTY_RECORD_SPEC(StartVoiceTalkReq);
constexpr codec::RecordSpec kStopVoiceTalkReqSpec = QEL_EMPTY_RECORD_SPEC(StopVoiceTalkReq);
constexpr codec::RecordSpec kSerialStartReqSpec = QEL_EMPTY_RECORD_SPEC(SerialStartReq);
constexpr codec::RecordSpec kSmsCliRegReqSpec = QEL_RECORD_SPEC(SmsCliRegReq, kSmsCliRegReqFields);
constexpr codec::RecordSpec kSmsCliDataNtfSpec =
    QEL_RECORD_SPEC(SmsCliDataNtf, kSmsCliDataNtfFields);
constexpr codec::RecordSpec kSpareDevReqSpec = QEL_RECORD_SPEC(SpareDevReq, kSpareDevReqFields);
constexpr codec::RecordSpec kSpareDevRspSpec = QEL_RECORD_SPEC(SpareDevRsp, kSpareDevRspFields);
constexpr codec::RecordSpec kSpareDevNtfSpec = QEL_RECORD_SPEC(SpareDevNtf, kSpareDevNtfFields);
constexpr codec::RecordSpec kSparePortReqSpec = QEL_RECORD_SPEC(SparePortReq, kSparePortReqFields);
constexpr codec::RecordSpec kSparePortRspSpec = QEL_RECORD_SPEC(SparePortRsp, kSparePortRspFields);
constexpr codec::RecordSpec kSparePortNtfSpec = QEL_RECORD_SPEC(SparePortNtf, kSparePortNtfFields);

// SyncServerTimeReq derives from ServerTimeReq, and StopVoiceTalkReq and SerialStartReq from
// StartVoiceTalkReq, so a pointer to the derived type also fits the base type's encoder and the
// compiler does not report a mixed-up call.
QEL_MESSAGE_CODECS(ServerTimeReq)
QEL_MESSAGE_CODECS(SyncServerTimeReq)
QEL_EMPTY_MESSAGE_CODECS(PlayBackFileReq)
QEL_EMPTY_MESSAGE_CODECS(StartVoiceTalkReq)
QEL_EMPTY_MESSAGE_CODECS(StopVoiceTalkReq)
QEL_EMPTY_MESSAGE_CODECS(SerialStartReq)
QEL_MESSAGE_CODECS(SmsCliRegReq)
QEL_MESSAGE_CODECS(SmsCliDataNtf)
QEL_MESSAGE_CODECS(SpareDevReq)
QEL_MESSAGE_CODECS(SpareDevRsp)
QEL_MESSAGE_CODECS(SpareDevNtf)
QEL_MESSAGE_CODECS(SparePortReq)
QEL_MESSAGE_CODECS(SparePortRsp)
QEL_MESSAGE_CODECS(SparePortNtf)
