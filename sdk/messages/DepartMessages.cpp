/*
 * Describes the department messages as field tables and lets macros generate their codecs. Each
 * message has a field array, a RecordSpec that wraps it and an Encode/Decode pair that hands the
 * spec to the codec engine. Encoding follows the table order, while decoding looks keys up by
 * name.
 */
#include "sdk/messages/DepartMessages.h"

#include "sdk/messages/CodecEngine.h"
#include "sdk/messages/OrgRecordCodecs.h"

namespace {

constexpr codec::FieldSpec kQueryDepartReqFields[] = {
    QEL_FIELD(QueryDepartReq, Text, "Token", Token),
    QEL_FIELD(QueryDepartReq, Text, "UsrID", UsrID),
    QEL_FIELD(QueryDepartReq, Int32, "DepID", DepID),
};

// ErrCode is an int32_t in memory but a Long in the body. The department's keys follow it at the
// same level, not in a nested body.
constexpr codec::FieldSpec kQueryDepartRspFields[] = {
    QEL_FIELD(QueryDepartRsp, Long, "ErrCode", ErrCode),
    QEL_FLAT(QueryDepartRsp, Record, kDepartRecordSpec),
};

constexpr codec::FieldSpec kAddDepartReqFields[] = {
    QEL_FIELD(AddDepartReq, Text, "Token", Token),
    QEL_FIELD(AddDepartReq, Text, "UsrID", UsrID),
    QEL_FLAT(AddDepartReq, Record, kDepartRecordSpec),
};

// Rows name their member, so the table order sets the wire order without regard to the struct,
// where DepID comes first.
constexpr codec::FieldSpec kAddDepartRspFields[] = {
    QEL_FIELD(AddDepartRsp, Long, "ErrCode", ErrCode),
    QEL_FIELD(AddDepartRsp, Int32, "DepID", DepID),
};

constexpr codec::FieldSpec kModifyDepartReqFields[] = {
    QEL_FIELD(ModifyDepartReq, Text, "Token", Token),
    QEL_FIELD(ModifyDepartReq, Text, "UsrID", UsrID),
    QEL_FLAT(ModifyDepartReq, Record, kDepartRecordSpec),
};

constexpr codec::FieldSpec kModifyDepartRspFields[] = {
    QEL_FIELD(ModifyDepartRsp, Long, "ErrCode", ErrCode),
};

constexpr codec::FieldSpec kDeleteDepartReqFields[] = {
    QEL_FIELD(DeleteDepartReq, Text, "Token", Token),
    QEL_FIELD(DeleteDepartReq, Text, "UsrID", UsrID),
    QEL_FIELD(DeleteDepartReq, Int32, "DepID", DepID),
};

constexpr codec::FieldSpec kDeleteDepartRspFields[] = {
    QEL_FIELD(DeleteDepartRsp, Long, "ErrCode", ErrCode),
};

} // namespace

// These stand outside the unnamed namespace because the header declares them extern. Without that
// earlier declaration constexpr would give them internal linkage, and other source files could not
// link to them.
constexpr codec::RecordSpec kQueryDepartReqSpec =
    QEL_RECORD_SPEC(QueryDepartReq, kQueryDepartReqFields);
constexpr codec::RecordSpec kQueryDepartRspSpec =
    QEL_RECORD_SPEC(QueryDepartRsp, kQueryDepartRspFields);
constexpr codec::RecordSpec kAddDepartReqSpec = QEL_RECORD_SPEC(AddDepartReq, kAddDepartReqFields);
constexpr codec::RecordSpec kAddDepartRspSpec = QEL_RECORD_SPEC(AddDepartRsp, kAddDepartRspFields);
constexpr codec::RecordSpec kModifyDepartReqSpec =
    QEL_RECORD_SPEC(ModifyDepartReq, kModifyDepartReqFields);
constexpr codec::RecordSpec kModifyDepartRspSpec =
    QEL_RECORD_SPEC(ModifyDepartRsp, kModifyDepartRspFields);
constexpr codec::RecordSpec kDeleteDepartReqSpec =
    QEL_RECORD_SPEC(DeleteDepartReq, kDeleteDepartReqFields);
constexpr codec::RecordSpec kDeleteDepartRspSpec =
    QEL_RECORD_SPEC(DeleteDepartRsp, kDeleteDepartRspFields);

// The macro pastes the name into k...Spec, so QueryDepartReq needs kQueryDepartReqSpec and yields
// EncodeQueryDepartReq and DecodeQueryDepartReq.
QEL_MESSAGE_CODECS(QueryDepartReq)
QEL_MESSAGE_CODECS(QueryDepartRsp)
QEL_MESSAGE_CODECS(AddDepartReq)
QEL_MESSAGE_CODECS(AddDepartRsp)
QEL_MESSAGE_CODECS(ModifyDepartReq)
QEL_MESSAGE_CODECS(ModifyDepartRsp)
QEL_MESSAGE_CODECS(DeleteDepartReq)
QEL_MESSAGE_CODECS(DeleteDepartRsp)
