/*
 * Defines the body codecs of the live video and PTZ messages from field tables, and XML forms for
 * the start, stop and ready requests and the start reply. The start reply carries a CamHandle, and
 * the ready request and the broken-stream notice name the channel by that handle instead of by
 * device and port. Messages with the same fields share a macro for their entries, while preset and
 * cruise use specs and codecs for an empty body.
 */
#include "sdk/messages/RealPlayMessages.h"

#include "sdk/messages/CodecEngine.h"
#include "sdk/messages/EmptyBody.h"
#include "sdk/messages/XmlForm.h"

namespace {

// The record type is a parameter because each table must name its own type. StopRealPlayReq adds
// no members to StartRealPlayReq, so the same member names work for both. A change here alters the
// start and stop bodies and their XML forms together.
#define QEL_REAL_PLAY_REQ_FIELDS(Rec)                                                              \
    QEL_FIELD(Rec, Int32, "TaskID", TaskID), QEL_FIELD(Rec, Text, "Token", Token),                 \
        QEL_FIELD(Rec, Text, "UsrID", UsrID), QEL_FIELD(Rec, Text, "DevID", DevID),                \
        QEL_FIELD(Rec, Int32, "DevPort", DevPort)

// The same entries as the start and stop list but without TaskID.
#define QEL_PTZ_REQ_FIELDS(Rec)                                                                    \
    QEL_FIELD(Rec, Text, "Token", Token), QEL_FIELD(Rec, Text, "UsrID", UsrID),                    \
        QEL_FIELD(Rec, Text, "DevID", DevID), QEL_FIELD(Rec, Int32, "DevPort", DevPort)

constexpr codec::FieldSpec kStartRealPlayReqFields[] = {QEL_REAL_PLAY_REQ_FIELDS(StartRealPlayReq)};
constexpr codec::FieldSpec kStopRealPlayReqFields[] = {QEL_REAL_PLAY_REQ_FIELDS(StopRealPlayReq)};

constexpr codec::FieldSpec kStartRealPlayRspFields[] = {
    QEL_FIELD(StartRealPlayRsp, Int32, "TaskID", TaskID),
    QEL_FIELD(StartRealPlayRsp, Long, "ErrCode", ErrCode),
    QEL_FIELD(StartRealPlayRsp, Text, "DevID", DevID),
    QEL_FIELD(StartRealPlayRsp, Int32, "DevPort", DevPort),
    QEL_FIELD(StartRealPlayRsp, Int32, "CamHandle", CamHandle),
};

constexpr codec::FieldSpec kRealDataExpNtfFields[] = {
    QEL_FIELD(RealDataExpNtf, Int32, "CamHandle", CamHandle),
    QEL_FIELD(RealDataExpNtf, Long, "RealError", RealError),
};

// No DevID or DevPort goes out here, so CamHandle alone identifies the channel.
constexpr codec::FieldSpec kRealPlayReadyReqFields[] = {
    QEL_FIELD(RealPlayReadyReq, Text, "Token", Token),
    QEL_FIELD(RealPlayReadyReq, Text, "UsrID", UsrID),
    QEL_FIELD(RealPlayReadyReq, Int32, "CamHandle", CamHandle),
};

constexpr codec::FieldSpec kPTZControlReqFields[] = {QEL_PTZ_REQ_FIELDS(PTZControlReq)};
constexpr codec::FieldSpec kPTZControlWithSpeedReqFields[] = {
    QEL_PTZ_REQ_FIELDS(PTZControlWithSpeedReq)};

} // namespace

constexpr codec::RecordSpec kStartRealPlayReqSpec =
    QEL_RECORD_SPEC(StartRealPlayReq, kStartRealPlayReqFields);
constexpr codec::RecordSpec kStopRealPlayReqSpec =
    QEL_RECORD_SPEC(StopRealPlayReq, kStopRealPlayReqFields);
constexpr codec::RecordSpec kStartRealPlayRspSpec =
    QEL_RECORD_SPEC(StartRealPlayRsp, kStartRealPlayRspFields);
constexpr codec::RecordSpec kRealDataExpNtfSpec =
    QEL_RECORD_SPEC(RealDataExpNtf, kRealDataExpNtfFields);
constexpr codec::RecordSpec kRealPlayReadyReqSpec =
    QEL_RECORD_SPEC(RealPlayReadyReq, kRealPlayReadyReqFields);
constexpr codec::RecordSpec kPTZControlReqSpec =
    QEL_RECORD_SPEC(PTZControlReq, kPTZControlReqFields);
constexpr codec::RecordSpec kPTZControlWithSpeedReqSpec =
    QEL_RECORD_SPEC(PTZControlWithSpeedReq, kPTZControlWithSpeedReqFields);
// Both types inherit UsrID, Token, DevID and DevPort from PTZControlReq, but with an empty spec
// whatever a caller stores there never reaches the body.
constexpr codec::RecordSpec kPTZPresetReqSpec = QEL_EMPTY_RECORD_SPEC(PTZPresetReq);
constexpr codec::RecordSpec kPTZCruiseReqSpec = QEL_EMPTY_RECORD_SPEC(PTZCruiseReq);

// The codec macro has to agree with the spec above: a type with a field table takes
// QEL_MESSAGE_CODECS, and one with an empty spec takes QEL_EMPTY_MESSAGE_CODECS.
QEL_MESSAGE_CODECS(StartRealPlayReq)
QEL_MESSAGE_CODECS(StartRealPlayRsp)
QEL_MESSAGE_CODECS(StopRealPlayReq)
QEL_MESSAGE_CODECS(RealDataExpNtf)
QEL_MESSAGE_CODECS(RealPlayReadyReq)
QEL_MESSAGE_CODECS(PTZControlReq)
QEL_MESSAGE_CODECS(PTZControlWithSpeedReq)
QEL_EMPTY_MESSAGE_CODECS(PTZPresetReq)
QEL_EMPTY_MESSAGE_CODECS(PTZCruiseReq)

QEL_XML_FROM(StartRealPlayReq, kStartRealPlayReqSpec)
QEL_XML_FROM(StopRealPlayReq, kStopRealPlayReqSpec)
QEL_XML_FROM(RealPlayReadyReq, kRealPlayReadyReqSpec)
QEL_XML_TO(StartRealPlayRsp)
