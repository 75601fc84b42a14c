/*
 * Gives the wire layout of the DVR configuration record and of the get, set and reset messages
 * around it. Local macros expand the repeated channel, day and sensor groups into one flat table
 * of 98 rows. That table is shared: the get reply spreads its fields among its own, while the set
 * request nests them under one key. A change to a configuration row therefore alters both
 * messages.
 */
#include "sdk/messages/DvrConfigMessages.h"

#include "sdk/messages/CodecEngine.h"

namespace {

// One name serves as both key and member, so renaming a member also renames its wire key. The
// group macros build the name first: QEL_DVR_MAIN(1) pastes MainCH1_VR, which then becomes the key
// "MainCH1_VR" and the member MainCH1_VR.
#define QEL_DVR(Type, name) QEL_FIELD(DvrConfigRecord, Type, #name, name)

// Main channel n: VR before RV on the wire.
#define QEL_DVR_MAIN(n)                                                                            \
    QEL_DVR(Int32, MainCH##n##_VR), QEL_DVR(Int32, MainCH##n##_RV),                                \
        QEL_DVR(Int32, MainCH##n##_RA), QEL_DVR(Int32, MainCH##n##_RS)

// Sub channel n: VR, RS, FR, RA on the wire.
#define QEL_DVR_SUB(n)                                                                             \
    QEL_DVR(Int32, SubCH##n##_VR), QEL_DVR(Int32, SubCH##n##_RS), QEL_DVR(Int8, SubCH##n##_FR),    \
        QEL_DVR(Int32, SubCH##n##_RA)

// The argument is pasted as text and not evaluated, so a letter works as well as a digit: E gives
// RecDayE_Start1. Each day has two start and stop pairs.
#define QEL_DVR_DAY(d)                                                                             \
    QEL_DVR(Int32, RecDay##d##_Start1), QEL_DVR(Int32, RecDay##d##_Stop1),                         \
        QEL_DVR(Int32, RecDay##d##_Start2), QEL_DVR(Int32, RecDay##d##_Stop2)

// Gives three rows per sensor, so QEL_DVR_SENSOR(2) yields Sensor2_Enable, Sensor2_Trigger and
// Sensor2_Record.
#define QEL_DVR_SENSOR(n)                                                                          \
    QEL_DVR(Int32, Sensor##n##_Enable), QEL_DVR(Int32, Sensor##n##_Trigger),                       \
        QEL_DVR(Int32, Sensor##n##_Record)

// Row order matters in the groups too: day E comes first, then 1 to 6, and day 0 last. Main
// channels have no FR of their own but share MainPub_FR, whereas each sub channel has one.
constexpr codec::FieldSpec kDvrConfigRecordFields[] = {
    QEL_DVR(Int32, DateFormat),
    QEL_DVR(Int32, ZoneInfo),
    QEL_DVR(Int32, VerifyTime),
    QEL_DVR(Text, CarNum),
    QEL_DVR(Text, DevID),
    QEL_DVR(Int32, PwrMode),
    QEL_DVR(Int32, DelayShut),
    QEL_DVR(Int32, DelayTime),
    QEL_DVR(Int32, PwrOnTime),
    QEL_DVR(Int32, PwrOffTime),
    QEL_DVR(Text, ServerIP),
    QEL_DVR(Int16, ServerPort),
    QEL_DVR(Int16, G3NetType),
    QEL_DVR(Int32, VideoType),
    QEL_DVR(Int32, RecordMode),
    QEL_DVR(Int32, SplitTime),
    QEL_DVR(Int32, AutoRewrite),
    QEL_DVR(Int32, BitRateType),
    QEL_DVR(Int32, AlmPreTime),
    QEL_DVR(Int32, AlmDelayTime),
    QEL_DVR_MAIN(1),
    QEL_DVR_MAIN(2),
    QEL_DVR_MAIN(3),
    QEL_DVR_MAIN(4),
    QEL_DVR(Int8, MainPub_FR),
    QEL_DVR(Int8, MainPub_PL),
    QEL_DVR_SUB(1),
    QEL_DVR_SUB(2),
    QEL_DVR_SUB(3),
    QEL_DVR_SUB(4),
    QEL_DVR_DAY(E),
    QEL_DVR_DAY(1),
    QEL_DVR_DAY(2),
    QEL_DVR_DAY(3),
    QEL_DVR_DAY(4),
    QEL_DVR_DAY(5),
    QEL_DVR_DAY(6),
    QEL_DVR_DAY(0),
    QEL_DVR_SENSOR(1),
    QEL_DVR_SENSOR(2),
    QEL_DVR_SENSOR(3),
    QEL_DVR_SENSOR(4),
};

// The count is 20 single rows, 16 for main channels, 2 shared, 16 for sub channels, 32 for days
// and 12 for sensors. Losing one sensor group would leave 95 and stop the build, but swapped rows
// or a wrong kind pass unnoticed.
static_assert(std::size(kDvrConfigRecordFields) == 98);

} // namespace

constexpr codec::RecordSpec kDvrConfigRecordSpec =
    QEL_RECORD_SPEC(DvrConfigRecord, kDvrConfigRecordFields);

namespace {

constexpr codec::FieldSpec kGetDvrConfigReqFields[] = {
    QEL_FIELD(GetDvrConfigReq, Int32, "TaskID", TaskID),
    QEL_FIELD(GetDvrConfigReq, Text, "Token", Token),
    QEL_FIELD(GetDvrConfigReq, Text, "UsrID", UsrID),
    QEL_FIELD(GetDvrConfigReq, Text, "DevID", DevID),
};

// The configuration has no key of its own here, so its 98 fields stand beside TaskID and ErrCode,
// and none of them may reuse those two names. The reply's "DevID" is the one from the
// configuration.
constexpr codec::FieldSpec kGetDvrConfigRspFields[] = {
    QEL_FIELD(GetDvrConfigRsp, Int32, "TaskID", TaskID),
    QEL_FIELD(GetDvrConfigRsp, Long, "ErrCode", ErrCode),
    QEL_FLAT(GetDvrConfigRsp, Config, kDvrConfigRecordSpec),
};

// Nesting under "Param" keeps two "DevID" keys apart: the outer one belongs to the request and the
// inner one to the configuration. They are separate members, so filling one does not fill the
// other.
constexpr codec::FieldSpec kSetDvrConfigReqFields[] = {
    QEL_FIELD(SetDvrConfigReq, Int32, "TaskID", TaskID),
    QEL_FIELD(SetDvrConfigReq, Text, "Token", Token),
    QEL_FIELD(SetDvrConfigReq, Text, "UsrID", UsrID),
    QEL_FIELD(SetDvrConfigReq, Text, "DevID", DevID),
    QEL_NESTED(SetDvrConfigReq, "Param", Param, kDvrConfigRecordSpec),
};

// DevID comes before ErrCode here, while the get reply has ErrCode straight after TaskID.
constexpr codec::FieldSpec kSetDvrConfigRspFields[] = {
    QEL_FIELD(SetDvrConfigRsp, Int32, "TaskID", TaskID),
    QEL_FIELD(SetDvrConfigRsp, Text, "DevID", DevID),
    QEL_FIELD(SetDvrConfigRsp, Long, "ErrCode", ErrCode),
};

// UsrID before Token: the one request that writes them the other way round.
constexpr codec::FieldSpec kResetDvrConfigReqFields[] = {
    QEL_FIELD(ResetDvrConfigReq, Int32, "TaskID", TaskID),
    QEL_FIELD(ResetDvrConfigReq, Text, "UsrID", UsrID),
    QEL_FIELD(ResetDvrConfigReq, Text, "Token", Token),
    QEL_FIELD(ResetDvrConfigReq, Text, "DevID", DevID),
};

// Same rows as the set reply, kept as a separate table because each row names its own struct.
constexpr codec::FieldSpec kResetDvrConfigRspFields[] = {
    QEL_FIELD(ResetDvrConfigRsp, Int32, "TaskID", TaskID),
    QEL_FIELD(ResetDvrConfigRsp, Text, "DevID", DevID),
    QEL_FIELD(ResetDvrConfigRsp, Long, "ErrCode", ErrCode),
};

} // namespace

constexpr codec::RecordSpec kGetDvrConfigReqSpec =
    QEL_RECORD_SPEC(GetDvrConfigReq, kGetDvrConfigReqFields);
constexpr codec::RecordSpec kGetDvrConfigRspSpec =
    QEL_RECORD_SPEC(GetDvrConfigRsp, kGetDvrConfigRspFields);
constexpr codec::RecordSpec kSetDvrConfigReqSpec =
    QEL_RECORD_SPEC(SetDvrConfigReq, kSetDvrConfigReqFields);
constexpr codec::RecordSpec kSetDvrConfigRspSpec =
    QEL_RECORD_SPEC(SetDvrConfigRsp, kSetDvrConfigRspFields);
constexpr codec::RecordSpec kResetDvrConfigReqSpec =
    QEL_RECORD_SPEC(ResetDvrConfigReq, kResetDvrConfigReqFields);
constexpr codec::RecordSpec kResetDvrConfigRspSpec =
    QEL_RECORD_SPEC(ResetDvrConfigRsp, kResetDvrConfigRspFields);

// Only the configuration uses the record macro, since it travels inside other messages; the
// remaining six are message bodies themselves.
QEL_RECORD_CODECS(DvrConfigRecord)
QEL_MESSAGE_CODECS(GetDvrConfigReq)
QEL_MESSAGE_CODECS(GetDvrConfigRsp)
QEL_MESSAGE_CODECS(SetDvrConfigReq)
QEL_MESSAGE_CODECS(SetDvrConfigRsp)
QEL_MESSAGE_CODECS(ResetDvrConfigReq)
QEL_MESSAGE_CODECS(ResetDvrConfigRsp)
