/*
 * Lays out, as constant tables, the key, type and member of each field in the SMS-rule messages,
 * and builds the codecs from those tables. A message table is wrapped in a record spec, which the
 * encoders, decoders and XML functions walk instead of having code per message. The rule record
 * has two tables: one is embedded flat in the add request, the other describes an entry of the
 * query reply's list. Tables refer to specs defined above them, so the order of definitions
 * matters.
 */
#include "sdk/messages/SmsMessages.h"

#include "sdk/messages/CodecEngine.h"
#include "sdk/messages/XmlForm.h"

namespace {

// The record codec's order, used flat by the add request.
constexpr codec::FieldSpec kDevSmsRecordFields[] = {
    QEL_FIELD(DevSmsRecord, Int32, "SmsID", SmsID),
    QEL_FIELD(DevSmsRecord, Int32, "AlarmType", AlarmType),
    QEL_FIELD(DevSmsRecord, Text, "DevID", DevID),
    QEL_FIELD(DevSmsRecord, Text, "SmsText", SmsText),
    QEL_FIELD(DevSmsRecord, Text, "SmsMobile", SmsMobile),
    QEL_FIELD(DevSmsRecord, Text, "SmsContact", SmsContact),
};

// A list item: the same keys in memory order.
constexpr codec::FieldSpec kDevSmsItemFields[] = {
    QEL_FIELD(DevSmsRecord, Int32, "SmsID", SmsID),
    QEL_FIELD(DevSmsRecord, Text, "DevID", DevID),
    QEL_FIELD(DevSmsRecord, Int32, "AlarmType", AlarmType),
    QEL_FIELD(DevSmsRecord, Text, "SmsContact", SmsContact),
    QEL_FIELD(DevSmsRecord, Text, "SmsMobile", SmsMobile),
    QEL_FIELD(DevSmsRecord, Text, "SmsText", SmsText),
};

} // namespace

// This sits outside the unnamed namespace because the header declares it extern. That earlier
// declaration gives the constexpr object external linkage; without it the name would be private to
// this source.
constexpr codec::RecordSpec kDevSmsRecordSpec = QEL_RECORD_SPEC(DevSmsRecord, kDevSmsRecordFields);

namespace {

constexpr codec::RecordSpec kDevSmsItemSpec = QEL_RECORD_SPEC(DevSmsRecord, kDevSmsItemFields);

// Both offsets count from the start of SmsList, not of the message that holds it. Entry k lies at
// 4 + k * 272, so entry 2 starts at byte 548 of the list. The capacity is the bound to which the
// XML writer cuts the stored count.
constexpr codec::ListSpec kSmsListSpec = {"Item",
                                          offsetof(SmsList, SmsCount),
                                          offsetof(SmsList, Items),
                                          SMS_LIST_CAPACITY,
                                          sizeof(DevSmsRecord),
                                          &kDevSmsItemSpec,
                                          "SmsList",
                                          "Sms"};

constexpr codec::FieldSpec kQueryDevSmsReqFields[] = {
    QEL_FIELD(QueryDevSmsReq, Text, "Token", Token),
    QEL_FIELD(QueryDevSmsReq, Text, "UsrID", UsrID),
    QEL_FIELD(QueryDevSmsReq, Text, "DevID", DevID),
};

// The key "SmsCount" names the element that carries the number of rules; the entries follow it
// under the names given in the list spec.
constexpr codec::FieldSpec kQueryDevSmsRspFields[] = {
    QEL_FIELD(QueryDevSmsRsp, Long, "ErrCode", ErrCode),
    QEL_LIST(QueryDevSmsRsp, "SmsCount", List, kSmsListSpec),
};

// The record is flat: its six keys stand beside Token and UsrID with no element of their own
// around them. SmsID is among them, so it travels in the add request too.
constexpr codec::FieldSpec kAddDevSmsReqFields[] = {
    QEL_FIELD(AddDevSmsReq, Text, "Token", Token),
    QEL_FIELD(AddDevSmsReq, Text, "UsrID", UsrID),
    QEL_FLAT(AddDevSmsReq, Record, kDevSmsRecordSpec),
};

// ErrCode comes first here although SmsID is the first member of the struct. Each entry is tied to
// its member by name, so the table can order the keys independently of memory.
constexpr codec::FieldSpec kAddDevSmsRspFields[] = {
    QEL_FIELD(AddDevSmsRsp, Long, "ErrCode", ErrCode),
    QEL_FIELD(AddDevSmsRsp, Int32, "SmsID", SmsID),
};

// A rule is addressed by SmsID alone; unlike the query and clear requests, this one carries no
// DevID.
constexpr codec::FieldSpec kDeleteDevSmsReqFields[] = {
    QEL_FIELD(DeleteDevSmsReq, Text, "Token", Token),
    QEL_FIELD(DeleteDevSmsReq, Text, "UsrID", UsrID),
    QEL_FIELD(DeleteDevSmsReq, Int32, "SmsID", SmsID),
};

constexpr codec::FieldSpec kDeleteDevSmsRspFields[] = {
    QEL_FIELD(DeleteDevSmsRsp, Long, "ErrCode", ErrCode),
};

constexpr codec::FieldSpec kClearDevSmsReqFields[] = {
    QEL_FIELD(ClearDevSmsReq, Text, "Token", Token),
    QEL_FIELD(ClearDevSmsReq, Text, "UsrID", UsrID),
    QEL_FIELD(ClearDevSmsReq, Text, "DevID", DevID),
};

constexpr codec::FieldSpec kClearDevSmsRspFields[] = {
    QEL_FIELD(ClearDevSmsRsp, Long, "ErrCode", ErrCode),
};

} // namespace

constexpr codec::RecordSpec kQueryDevSmsReqSpec =
    QEL_RECORD_SPEC(QueryDevSmsReq, kQueryDevSmsReqFields);
// QEL_XML_TO builds the spec's name by pasting k, the message name and Spec, so renaming this
// constant breaks QueryDevSmsRspToXml.
constexpr codec::RecordSpec kQueryDevSmsRspSpec =
    QEL_RECORD_SPEC(QueryDevSmsRsp, kQueryDevSmsRspFields);
constexpr codec::RecordSpec kAddDevSmsReqSpec = QEL_RECORD_SPEC(AddDevSmsReq, kAddDevSmsReqFields);
constexpr codec::RecordSpec kAddDevSmsRspSpec = QEL_RECORD_SPEC(AddDevSmsRsp, kAddDevSmsRspFields);
constexpr codec::RecordSpec kDeleteDevSmsReqSpec =
    QEL_RECORD_SPEC(DeleteDevSmsReq, kDeleteDevSmsReqFields);
constexpr codec::RecordSpec kDeleteDevSmsRspSpec =
    QEL_RECORD_SPEC(DeleteDevSmsRsp, kDeleteDevSmsRspFields);
constexpr codec::RecordSpec kClearDevSmsReqSpec =
    QEL_RECORD_SPEC(ClearDevSmsReq, kClearDevSmsReqFields);
constexpr codec::RecordSpec kClearDevSmsRspSpec =
    QEL_RECORD_SPEC(ClearDevSmsRsp, kClearDevSmsRspFields);

QEL_RECORD_CODECS(DevSmsRecord)
QEL_MESSAGE_CODECS(QueryDevSmsReq)
QEL_MESSAGE_CODECS(QueryDevSmsRsp)
QEL_MESSAGE_CODECS(AddDevSmsReq)
QEL_MESSAGE_CODECS(AddDevSmsRsp)
QEL_MESSAGE_CODECS(DeleteDevSmsReq)
QEL_MESSAGE_CODECS(DeleteDevSmsRsp)
QEL_MESSAGE_CODECS(ClearDevSmsReq)
QEL_MESSAGE_CODECS(ClearDevSmsRsp)

QEL_XML_FROM(QueryDevSmsReq, kQueryDevSmsReqSpec)
QEL_XML_TO(QueryDevSmsRsp)
