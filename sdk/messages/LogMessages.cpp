/*
 * Maps the log queries' C records to named fields of a BStruct body, in both directions, through
 * constant tables instead of separate code for each message. A field table ties a wire name and a
 * value kind to a record member; a record spec wraps such a table, and a list spec says where a
 * list keeps its count and entries and which record spec describes one entry. The tables therefore
 * build upwards: entry, list, request or reply, message spec. The codec macros at the end supply
 * the encode and decode functions for the types they name.
 */
#include "sdk/messages/LogMessages.h"

#include "sdk/messages/CodecEngine.h"
#include "sdk/messages/DeviceNotices.h"

namespace {

// Each row gives the wire name in quotes and then the member. Only the quoted name is part of the
// message format, so renaming a member leaves the format alone while changing the string does not.
// Dates and times are plain integers here; the table converts nothing.
constexpr codec::FieldSpec kUsrLnkLogItemFields[] = {
    QEL_FIELD(UsrLnkLogItem, Int32, "StartDate", StartDate),
    QEL_FIELD(UsrLnkLogItem, Int32, "StartTime", StartTime),
    QEL_FIELD(UsrLnkLogItem, Int32, "StopDate", StopDate),
    QEL_FIELD(UsrLnkLogItem, Int32, "StopTime", StopTime),
    QEL_FIELD(UsrLnkLogItem, Int32, "ClientIP", ClientIP),
    QEL_FIELD(UsrLnkLogItem, Int32, "ClientPort", ClientPort),
};

// A reply about a user's actions names only the user, so each entry has to carry the device it
// concerns. DevID fills 21 bytes of a packed record, which puts ActDate at offset 21: code that
// follows the member offsets must cope with unaligned integers.
constexpr codec::FieldSpec kUsrActLogItemFields[] = {
    QEL_FIELD(UsrActLogItem, Text, "DevID", DevID),
    QEL_FIELD(UsrActLogItem, Int32, "ActDate", ActDate),
    QEL_FIELD(UsrActLogItem, Int32, "ActTime", ActTime),
    QEL_FIELD(UsrActLogItem, Int32, "ActType", ActType),
    QEL_FIELD(UsrActLogItem, Int32, "ActData", ActData),
};

// The two totals are 64-bit members at offsets 16 and 24, so their kind is Int64; a 32-bit kind
// would cover only half of each.
constexpr codec::FieldSpec kDevLnkLogItemFields[] = {
    QEL_FIELD(DevLnkLogItem, Int32, "StartDate", StartDate),
    QEL_FIELD(DevLnkLogItem, Int32, "StartTime", StartTime),
    QEL_FIELD(DevLnkLogItem, Int32, "StopDate", StopDate),
    QEL_FIELD(DevLnkLogItem, Int32, "StopTime", StopTime),
    QEL_FIELD(DevLnkLogItem, Int64, "FluxInSize", FluxInSize),
    QEL_FIELD(DevLnkLogItem, Int64, "FluxOutSize", FluxOutSize),
};

// The same four action fields as in a user's entry but without DevID, since the reply to a device
// query already names the device.
constexpr codec::FieldSpec kDevActLogItemFields[] = {
    QEL_FIELD(DevActLogItem, Int32, "ActDate", ActDate),
    QEL_FIELD(DevActLogItem, Int32, "ActTime", ActTime),
    QEL_FIELD(DevActLogItem, Int32, "ActType", ActType),
    QEL_FIELD(DevActLogItem, Int32, "ActData", ActData),
};

// SendSms travels as a full integer like its neighbours; the table does not reduce it to 0 or 1.
constexpr codec::FieldSpec kDevAlmLogItemFields[] = {
    QEL_FIELD(DevAlmLogItem, Int32, "AlmDate", AlmDate),
    QEL_FIELD(DevAlmLogItem, Int32, "AlmTime", AlmTime),
    QEL_FIELD(DevAlmLogItem, Int32, "AlmType", AlmType),
    QEL_FIELD(DevAlmLogItem, Int32, "AlmData", AlmData),
    QEL_FIELD(DevAlmLogItem, Int32, "SendSms", SendSms),
};

// One size qualified by FluxType, where the connection log has separate in and out totals. Packing
// puts FluxSize at offset 20, which is not a multiple of 8.
constexpr codec::FieldSpec kDevFluxLogItemFields[] = {
    QEL_FIELD(DevFluxLogItem, Int32, "StartDate", StartDate),
    QEL_FIELD(DevFluxLogItem, Int32, "StartTime", StartTime),
    QEL_FIELD(DevFluxLogItem, Int32, "StopDate", StopDate),
    QEL_FIELD(DevFluxLogItem, Int32, "StopTime", StopTime),
    QEL_FIELD(DevFluxLogItem, Int32, "FluxType", FluxType),
    QEL_FIELD(DevFluxLogItem, Int64, "FluxSize", FluxSize),
};

} // namespace

// A constexpr object at namespace scope has internal linkage unless it was declared extern before.
// The declarations in the included header are what let other units link to these specs, so they
// must stay outside the unnamed namespace.
constexpr codec::RecordSpec kUsrLnkLogItemSpec =
    QEL_RECORD_SPEC(UsrLnkLogItem, kUsrLnkLogItemFields);
constexpr codec::RecordSpec kUsrActLogItemSpec =
    QEL_RECORD_SPEC(UsrActLogItem, kUsrActLogItemFields);
constexpr codec::RecordSpec kDevLnkLogItemSpec =
    QEL_RECORD_SPEC(DevLnkLogItem, kDevLnkLogItemFields);
constexpr codec::RecordSpec kDevActLogItemSpec =
    QEL_RECORD_SPEC(DevActLogItem, kDevActLogItemFields);
constexpr codec::RecordSpec kDevAlmLogItemSpec =
    QEL_RECORD_SPEC(DevAlmLogItem, kDevAlmLogItemFields);
constexpr codec::RecordSpec kDevFluxLogItemSpec =
    QEL_RECORD_SPEC(DevFluxLogItem, kDevFluxLogItemFields);

namespace {

// A log list: "LogCnt", then the entries under Item1, Item2, ...
#define QEL_LOG_LIST_SPEC(List, Item, spec, capacity)                                              \
    codec::ListSpec {                                                                              \
        "Item", offsetof(List, LogCnt), offsetof(List, Items), capacity, sizeof(Item), &spec       \
    }

// Every request but the server log's: head, subject, range.
#define QEL_LOG_REQ_FIELDS(Rec, Subject)                                                           \
    QEL_FIELD(Rec, Int32, "TaskID", TaskID), QEL_FIELD(Rec, Text, "Token", Token),                 \
        QEL_FIELD(Rec, Text, "UsrID", UsrID), QEL_FIELD(Rec, Text, #Subject, Subject),             \
        QEL_FIELD(Rec, Int32, "StartDate", StartDate),                                             \
        QEL_FIELD(Rec, Int32, "StartTime", StartTime),                                             \
        QEL_FIELD(Rec, Int32, "StopDate", StopDate), QEL_FIELD(Rec, Int32, "StopTime", StopTime)

// ErrCode goes ahead of the subject here, although the records hold it after. It also has the Long
// kind, while its member is an int32_t. #Subject makes the field name from the macro argument:
// passing DevID gives both the member DevID and the name "DevID", so the argument must be the
// exact member name.
#define QEL_LOG_RSP_FIELDS(Rec, Subject, listSpec)                                                 \
    QEL_FIELD(Rec, Int32, "TaskID", TaskID), QEL_FIELD(Rec, Long, "ErrCode", ErrCode),             \
        QEL_FIELD(Rec, Text, #Subject, Subject), QEL_LIST(Rec, "LogCnt", List, listSpec)

// Spelled out because the request macro puts in a subject field and this request has none. The
// remaining names and their order match the macro's.
constexpr codec::FieldSpec kQueryServerLogReqFields[] = {
    QEL_FIELD(QueryServerLogReq, Int32, "TaskID", TaskID),
    QEL_FIELD(QueryServerLogReq, Text, "Token", Token),
    QEL_FIELD(QueryServerLogReq, Text, "UsrID", UsrID),
    QEL_FIELD(QueryServerLogReq, Int32, "StartDate", StartDate),
    QEL_FIELD(QueryServerLogReq, Int32, "StartTime", StartTime),
    QEL_FIELD(QueryServerLogReq, Int32, "StopDate", StopDate),
    QEL_FIELD(QueryServerLogReq, Int32, "StopTime", StopTime),
};

// List has no row, so the message carries these two fields whatever the list's buffer holds.
constexpr codec::FieldSpec kQueryServerLogRspFields[] = {
    QEL_FIELD(QueryServerLogRsp, Int32, "TaskID", TaskID),
    QEL_FIELD(QueryServerLogRsp, Long, "ErrCode", ErrCode),
};

// Entry n starts 4 + (n - 1) * 24 bytes into the list: Item1 at 4, Item2 at 28. Item1024, the last
// that fits, starts at 24556 and ends exactly at the list's size of 24580.
constexpr codec::ListSpec kUsrLnkLogListSpec =
    QEL_LOG_LIST_SPEC(UsrLnkLogList, UsrLnkLogItem, kUsrLnkLogItemSpec, LOG_LIST_CAPACITY);
// UsrID belongs to the head beside Token, while UsrCode is the subject, the user whose log is
// wanted. They are separate fields and may differ.
constexpr codec::FieldSpec kQueryUsrLnkLogReqFields[] = {
    QEL_LOG_REQ_FIELDS(QueryUsrLnkLogReq, UsrCode)};
constexpr codec::FieldSpec kQueryUsrLnkLogRspFields[] = {
    QEL_LOG_RSP_FIELDS(QueryUsrLnkLogRsp, UsrCode, kUsrLnkLogListSpec)};

constexpr codec::ListSpec kUsrActLogListSpec =
    QEL_LOG_LIST_SPEC(UsrActLogList, UsrActLogItem, kUsrActLogItemSpec, LOG_LIST_CAPACITY);
constexpr codec::FieldSpec kQueryUsrActLogReqFields[] = {
    QEL_LOG_REQ_FIELDS(QueryUsrActLogReq, UsrCode)};
constexpr codec::FieldSpec kQueryUsrActLogRspFields[] = {
    QEL_LOG_RSP_FIELDS(QueryUsrActLogRsp, UsrCode, kUsrActLogListSpec)};

constexpr codec::ListSpec kDevLnkLogListSpec =
    QEL_LOG_LIST_SPEC(DevLnkLogList, DevLnkLogItem, kDevLnkLogItemSpec, LOG_LIST_CAPACITY);
constexpr codec::FieldSpec kQueryDevLnkLogReqFields[] = {
    QEL_LOG_REQ_FIELDS(QueryDevLnkLogReq, DevID)};
constexpr codec::FieldSpec kQueryDevLnkLogRspFields[] = {
    QEL_LOG_RSP_FIELDS(QueryDevLnkLogRsp, DevID, kDevLnkLogListSpec)};

// List type, entry type, entry spec and capacity are independent arguments that the macro does not
// compare. Pairing this list with the alarm entry's spec would still compile, yet would describe
// 20 bytes of fields in 16-byte entries.
constexpr codec::ListSpec kDevActLogListSpec =
    QEL_LOG_LIST_SPEC(DevActLogList, DevActLogItem, kDevActLogItemSpec, LOG_LIST_CAPACITY);
constexpr codec::FieldSpec kQueryDevActLogReqFields[] = {
    QEL_LOG_REQ_FIELDS(QueryDevActLogReq, DevID)};
constexpr codec::FieldSpec kQueryDevActLogRspFields[] = {
    QEL_LOG_RSP_FIELDS(QueryDevActLogRsp, DevID, kDevActLogListSpec)};

constexpr codec::ListSpec kDevAlmLogListSpec =
    QEL_LOG_LIST_SPEC(DevAlmLogList, DevAlmLogItem, kDevAlmLogItemSpec, LOG_LIST_CAPACITY);
constexpr codec::FieldSpec kQueryDevAlmLogReqFields[] = {
    QEL_LOG_REQ_FIELDS(QueryDevAlmLogReq, DevID)};
constexpr codec::FieldSpec kQueryDevAlmLogRspFields[] = {
    QEL_LOG_RSP_FIELDS(QueryDevAlmLogRsp, DevID, kDevAlmLogListSpec)};

constexpr codec::ListSpec kDevFluxLogListSpec =
    QEL_LOG_LIST_SPEC(DevFluxLogList, DevFluxLogItem, kDevFluxLogItemSpec, LOG_LIST_CAPACITY);
constexpr codec::FieldSpec kQueryDevFluxLogReqFields[] = {
    QEL_LOG_REQ_FIELDS(QueryDevFluxLogReq, DevID)};
constexpr codec::FieldSpec kQueryDevFluxLogRspFields[] = {
    QEL_LOG_RSP_FIELDS(QueryDevFluxLogRsp, DevID, kDevFluxLogListSpec)};

// The one list with its own capacity, ten times the others', and with an entry spec defined for
// the GPS notices, so a change to that record also changes this log. Using 10240 for another list
// would admit slots beyond its 1024-entry array.
constexpr codec::ListSpec kDevGpsLogListSpec =
    QEL_LOG_LIST_SPEC(DevGpsLogList, DevGpsRecord, kDevGpsRecordSpec, GPS_LOG_LIST_CAPACITY);
constexpr codec::FieldSpec kQueryDevGpsLogReqFields[] = {
    QEL_LOG_REQ_FIELDS(QueryDevGpsLogReq, DevID)};
constexpr codec::FieldSpec kQueryDevGpsLogRspFields[] = {
    QEL_LOG_RSP_FIELDS(QueryDevGpsLogRsp, DevID, kDevGpsLogListSpec)};

} // namespace

constexpr codec::RecordSpec kQueryServerLogReqSpec =
    QEL_RECORD_SPEC(QueryServerLogReq, kQueryServerLogReqFields);
constexpr codec::RecordSpec kQueryServerLogRspSpec =
    QEL_RECORD_SPEC(QueryServerLogRsp, kQueryServerLogRspFields);
constexpr codec::RecordSpec kQueryUsrLnkLogReqSpec =
    QEL_RECORD_SPEC(QueryUsrLnkLogReq, kQueryUsrLnkLogReqFields);
constexpr codec::RecordSpec kQueryUsrLnkLogRspSpec =
    QEL_RECORD_SPEC(QueryUsrLnkLogRsp, kQueryUsrLnkLogRspFields);
constexpr codec::RecordSpec kQueryUsrActLogReqSpec =
    QEL_RECORD_SPEC(QueryUsrActLogReq, kQueryUsrActLogReqFields);
constexpr codec::RecordSpec kQueryUsrActLogRspSpec =
    QEL_RECORD_SPEC(QueryUsrActLogRsp, kQueryUsrActLogRspFields);
constexpr codec::RecordSpec kQueryDevLnkLogReqSpec =
    QEL_RECORD_SPEC(QueryDevLnkLogReq, kQueryDevLnkLogReqFields);
constexpr codec::RecordSpec kQueryDevLnkLogRspSpec =
    QEL_RECORD_SPEC(QueryDevLnkLogRsp, kQueryDevLnkLogRspFields);
constexpr codec::RecordSpec kQueryDevActLogReqSpec =
    QEL_RECORD_SPEC(QueryDevActLogReq, kQueryDevActLogReqFields);
constexpr codec::RecordSpec kQueryDevActLogRspSpec =
    QEL_RECORD_SPEC(QueryDevActLogRsp, kQueryDevActLogRspFields);
constexpr codec::RecordSpec kQueryDevAlmLogReqSpec =
    QEL_RECORD_SPEC(QueryDevAlmLogReq, kQueryDevAlmLogReqFields);
constexpr codec::RecordSpec kQueryDevAlmLogRspSpec =
    QEL_RECORD_SPEC(QueryDevAlmLogRsp, kQueryDevAlmLogRspFields);
constexpr codec::RecordSpec kQueryDevFluxLogReqSpec =
    QEL_RECORD_SPEC(QueryDevFluxLogReq, kQueryDevFluxLogReqFields);
constexpr codec::RecordSpec kQueryDevFluxLogRspSpec =
    QEL_RECORD_SPEC(QueryDevFluxLogRsp, kQueryDevFluxLogRspFields);
constexpr codec::RecordSpec kQueryDevGpsLogReqSpec =
    QEL_RECORD_SPEC(QueryDevGpsLogReq, kQueryDevGpsLogReqFields);
constexpr codec::RecordSpec kQueryDevGpsLogRspSpec =
    QEL_RECORD_SPEC(QueryDevGpsLogRsp, kQueryDevGpsLogRspFields);

// Both ignore their arguments, so null is accepted. Decoding does not clear the list either: a
// caller that needs it empty must zero it beforehand.
void EncodeServerLogList(const ServerLogList*, bsp::BStruct*) {}
void DecodeServerLogList(bsp::BStruct*, ServerLogList*) {}

// The entry records and the messages use different macros because their declared functions differ:
// the former return void, the latter int. DevGpsRecord is absent as its codec belongs to the
// device notices. A new message needs its spec, its header declarations and a line here.
QEL_RECORD_CODECS(UsrLnkLogItem)
QEL_RECORD_CODECS(UsrActLogItem)
QEL_RECORD_CODECS(DevLnkLogItem)
QEL_RECORD_CODECS(DevActLogItem)
QEL_RECORD_CODECS(DevAlmLogItem)
QEL_RECORD_CODECS(DevFluxLogItem)
QEL_MESSAGE_CODECS(QueryServerLogReq)
QEL_MESSAGE_CODECS(QueryServerLogRsp)
QEL_MESSAGE_CODECS(QueryUsrLnkLogReq)
QEL_MESSAGE_CODECS(QueryUsrLnkLogRsp)
QEL_MESSAGE_CODECS(QueryUsrActLogReq)
QEL_MESSAGE_CODECS(QueryUsrActLogRsp)
QEL_MESSAGE_CODECS(QueryDevLnkLogReq)
QEL_MESSAGE_CODECS(QueryDevLnkLogRsp)
QEL_MESSAGE_CODECS(QueryDevActLogReq)
QEL_MESSAGE_CODECS(QueryDevActLogRsp)
QEL_MESSAGE_CODECS(QueryDevAlmLogReq)
QEL_MESSAGE_CODECS(QueryDevAlmLogRsp)
QEL_MESSAGE_CODECS(QueryDevFluxLogReq)
QEL_MESSAGE_CODECS(QueryDevFluxLogRsp)
QEL_MESSAGE_CODECS(QueryDevGpsLogReq)
QEL_MESSAGE_CODECS(QueryDevGpsLogRsp)
