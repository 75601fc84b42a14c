// The eight log queries: the server log 0x5011, per user the connection and action logs 0x5013
// and 0x5015, per device the connection, action, alarm, traffic and GPS logs 0x5101, 0x5103,
// 0x5105, 0x5107 and 0x5111; each reply is the request + 1. A request names its subject ("UsrCode"
// or "DevID"; nothing for the server log) and a time range; a reply carries TaskID, ErrCode, the
// subject, "LogCnt" and one nested body per entry under "Item1", "Item2", ... The server log reply
// carries TaskID and ErrCode only: its list always comes back empty.
#pragma once

#include "sdk/client/bsp/BStruct.h"
#include "sdk/messages/FieldTable.h"
#include "sdk/messages/LogRecords.h"

#include <cstdint>

// Requests write Token before UsrID, although their records hold UsrID first.
struct QueryServerLogReq {
    // The reply has a TaskID as well, so an answer can be matched to its request by this number.
    int32_t TaskID;
    char UsrID[101];
    char Token[38];
    // These message records are not packed, unlike the lists they contain. With 4-byte alignment,
    // TaskID, UsrID and Token end at 4 + 101 + 38 = 143, and one padding byte moves StartDate to
    // 144. Members must be reached by name or offsetof, never by adding up sizes.
    int32_t StartDate;
    int32_t StartTime;
    int32_t StopDate;
    int32_t StopTime;
};

// The list makes up nearly the whole record: 8 bytes of fields and 16388 of buffer that no message
// field describes.
struct QueryServerLogRsp {
    int32_t TaskID;
    int32_t ErrCode;
    ServerLogList List;
};

struct QueryUsrLnkLogReq {
    int32_t TaskID;
    char UsrID[101];
    char Token[38];
    // With this 21-byte subject the text fields end at 143 + 21 = 164, already a multiple of 4, so
    // StartDate follows without padding. Changing any of the three array sizes can shift the range
    // fields.
    char UsrCode[21];
    int32_t StartDate;
    int32_t StartTime;
    int32_t StopDate;
    int32_t StopTime;
};

struct QueryUsrLnkLogRsp {
    int32_t TaskID;
    // The subject ends at offset 25, so three padding bytes put ErrCode at 28 and the list at 32.
    // The field table sends ErrCode before the subject, so the order of members here says nothing
    // about the order in the message.
    char UsrCode[21];
    int32_t ErrCode;
    UsrLnkLogList List;
};

struct QueryUsrActLogReq {
    int32_t TaskID;
    char UsrID[101];
    char Token[38];
    char UsrCode[21];
    int32_t StartDate;
    int32_t StartTime;
    int32_t StopDate;
    int32_t StopTime;
};

// At 32 + 37892 = 37924 bytes this is the largest of the replies with 1024-entry lists, because
// each entry carries its own DevID.
struct QueryUsrActLogRsp {
    int32_t TaskID;
    char UsrCode[21];
    int32_t ErrCode;
    UsrActLogList List;
};

struct QueryDevLnkLogReq {
    int32_t TaskID;
    char UsrID[101];
    char Token[38];
    // The device logs differ from the user logs in this one member. It has the same 21 bytes as
    // UsrCode, so the layout is the same, but the message field is named "DevID".
    char DevID[21];
    int32_t StartDate;
    int32_t StartTime;
    int32_t StopDate;
    int32_t StopTime;
};

struct QueryDevLnkLogRsp {
    int32_t TaskID;
    char DevID[21];
    int32_t ErrCode;
    // LogCnt inside the list gives the number of entries in use; there is no separate count in the
    // reply record.
    DevLnkLogList List;
};

struct QueryDevActLogReq {
    int32_t TaskID;
    char UsrID[101];
    char Token[38];
    char DevID[21];
    int32_t StartDate;
    int32_t StartTime;
    int32_t StopDate;
    int32_t StopTime;
};

struct QueryDevActLogRsp {
    int32_t TaskID;
    char DevID[21];
    int32_t ErrCode;
    DevActLogList List;
};

// The range limits the query by date and time only. There is no member for an alarm type, so a
// caller that wants one kind must pick it out by AlmType in the reply.
struct QueryDevAlmLogReq {
    int32_t TaskID;
    char UsrID[101];
    char Token[38];
    char DevID[21];
    int32_t StartDate;
    int32_t StartTime;
    int32_t StopDate;
    int32_t StopTime;
};

struct QueryDevAlmLogRsp {
    int32_t TaskID;
    char DevID[21];
    int32_t ErrCode;
    DevAlmLogList List;
};

// Has no member for FluxType either; the entries of the reply each state their own.
struct QueryDevFluxLogReq {
    int32_t TaskID;
    char UsrID[101];
    char Token[38];
    char DevID[21];
    int32_t StartDate;
    int32_t StartTime;
    int32_t StopDate;
    int32_t StopTime;
};

struct QueryDevFluxLogRsp {
    int32_t TaskID;
    char DevID[21];
    int32_t ErrCode;
    DevFluxLogList List;
};

struct QueryDevGpsLogReq {
    int32_t TaskID;
    char UsrID[101];
    char Token[38];
    char DevID[21];
    int32_t StartDate;
    int32_t StartTime;
    int32_t StopDate;
    int32_t StopTime;
};

// Takes 32 + 593924 = 593956 bytes, about 580 KB, however few entries arrive. That is more than
// half of a 1 MB thread stack, so it is better allocated on the heap than held as a local
// variable.
struct QueryDevGpsLogRsp {
    int32_t TaskID;
    char DevID[21];
    int32_t ErrCode;
    DevGpsLogList List;
};

// Entry record codecs (the GPS log's entry is DevGpsRecord's).
void EncodeUsrLnkLogItem(const UsrLnkLogItem* record, bsp::BStruct* body);
// Source comes first and destination second in these pairs, so encode and decode take their
// arguments in opposite order. The result is void: a caller learns nothing about an absent field
// from the call itself.
void DecodeUsrLnkLogItem(bsp::BStruct* body, UsrLnkLogItem* record);
void EncodeUsrActLogItem(const UsrActLogItem* record, bsp::BStruct* body);
void DecodeUsrActLogItem(bsp::BStruct* body, UsrActLogItem* record);
void EncodeDevLnkLogItem(const DevLnkLogItem* record, bsp::BStruct* body);
void DecodeDevLnkLogItem(bsp::BStruct* body, DevLnkLogItem* record);
void EncodeDevActLogItem(const DevActLogItem* record, bsp::BStruct* body);
void DecodeDevActLogItem(bsp::BStruct* body, DevActLogItem* record);
void EncodeDevAlmLogItem(const DevAlmLogItem* record, bsp::BStruct* body);
void DecodeDevAlmLogItem(bsp::BStruct* body, DevAlmLogItem* record);
void EncodeDevFluxLogItem(const DevFluxLogItem* record, bsp::BStruct* body);
void DecodeDevFluxLogItem(bsp::BStruct* body, DevFluxLogItem* record);

// The server log's list has no entries on the wire: both touch nothing.
void EncodeServerLogList(const ServerLogList* list, bsp::BStruct* body);
void DecodeServerLogList(bsp::BStruct* body, ServerLogList* list);

// The message codecs return an int, unlike the entry codecs, so their result can be checked. The
// body is created and owned by the caller, and decoding takes it as non-const.
int EncodeQueryServerLogReq(const QueryServerLogReq* message, bsp::BStruct* body);
int DecodeQueryServerLogReq(bsp::BStruct* body, QueryServerLogReq* message);
int EncodeQueryServerLogRsp(const QueryServerLogRsp* message, bsp::BStruct* body);
int DecodeQueryServerLogRsp(bsp::BStruct* body, QueryServerLogRsp* message);
int EncodeQueryUsrLnkLogReq(const QueryUsrLnkLogReq* message, bsp::BStruct* body);
int DecodeQueryUsrLnkLogReq(bsp::BStruct* body, QueryUsrLnkLogReq* message);
int EncodeQueryUsrLnkLogRsp(const QueryUsrLnkLogRsp* message, bsp::BStruct* body);
int DecodeQueryUsrLnkLogRsp(bsp::BStruct* body, QueryUsrLnkLogRsp* message);
int EncodeQueryUsrActLogReq(const QueryUsrActLogReq* message, bsp::BStruct* body);
int DecodeQueryUsrActLogReq(bsp::BStruct* body, QueryUsrActLogReq* message);
int EncodeQueryUsrActLogRsp(const QueryUsrActLogRsp* message, bsp::BStruct* body);
int DecodeQueryUsrActLogRsp(bsp::BStruct* body, QueryUsrActLogRsp* message);
int EncodeQueryDevLnkLogReq(const QueryDevLnkLogReq* message, bsp::BStruct* body);
int DecodeQueryDevLnkLogReq(bsp::BStruct* body, QueryDevLnkLogReq* message);
int EncodeQueryDevLnkLogRsp(const QueryDevLnkLogRsp* message, bsp::BStruct* body);
int DecodeQueryDevLnkLogRsp(bsp::BStruct* body, QueryDevLnkLogRsp* message);
int EncodeQueryDevActLogReq(const QueryDevActLogReq* message, bsp::BStruct* body);
int DecodeQueryDevActLogReq(bsp::BStruct* body, QueryDevActLogReq* message);
int EncodeQueryDevActLogRsp(const QueryDevActLogRsp* message, bsp::BStruct* body);
int DecodeQueryDevActLogRsp(bsp::BStruct* body, QueryDevActLogRsp* message);
int EncodeQueryDevAlmLogReq(const QueryDevAlmLogReq* message, bsp::BStruct* body);
int DecodeQueryDevAlmLogReq(bsp::BStruct* body, QueryDevAlmLogReq* message);
int EncodeQueryDevAlmLogRsp(const QueryDevAlmLogRsp* message, bsp::BStruct* body);
int DecodeQueryDevAlmLogRsp(bsp::BStruct* body, QueryDevAlmLogRsp* message);
int EncodeQueryDevFluxLogReq(const QueryDevFluxLogReq* message, bsp::BStruct* body);
int DecodeQueryDevFluxLogReq(bsp::BStruct* body, QueryDevFluxLogReq* message);
int EncodeQueryDevFluxLogRsp(const QueryDevFluxLogRsp* message, bsp::BStruct* body);
int DecodeQueryDevFluxLogRsp(bsp::BStruct* body, QueryDevFluxLogRsp* message);
int EncodeQueryDevGpsLogReq(const QueryDevGpsLogReq* message, bsp::BStruct* body);
int DecodeQueryDevGpsLogReq(bsp::BStruct* body, QueryDevGpsLogReq* message);
int EncodeQueryDevGpsLogRsp(const QueryDevGpsLogRsp* message, bsp::BStruct* body);
int DecodeQueryDevGpsLogRsp(bsp::BStruct* body, QueryDevGpsLogRsp* message);

// These declarations also give the constexpr definitions external linkage, so removing one hides
// that spec from other units even though its definition remains.
extern const codec::RecordSpec kUsrLnkLogItemSpec;
extern const codec::RecordSpec kUsrActLogItemSpec;
extern const codec::RecordSpec kDevLnkLogItemSpec;
extern const codec::RecordSpec kDevActLogItemSpec;
extern const codec::RecordSpec kDevAlmLogItemSpec;
extern const codec::RecordSpec kDevFluxLogItemSpec;
extern const codec::RecordSpec kQueryServerLogReqSpec;
extern const codec::RecordSpec kQueryServerLogRspSpec;
extern const codec::RecordSpec kQueryUsrLnkLogReqSpec;
extern const codec::RecordSpec kQueryUsrLnkLogRspSpec;
extern const codec::RecordSpec kQueryUsrActLogReqSpec;
extern const codec::RecordSpec kQueryUsrActLogRspSpec;
extern const codec::RecordSpec kQueryDevLnkLogReqSpec;
extern const codec::RecordSpec kQueryDevLnkLogRspSpec;
extern const codec::RecordSpec kQueryDevActLogReqSpec;
extern const codec::RecordSpec kQueryDevActLogRspSpec;
extern const codec::RecordSpec kQueryDevAlmLogReqSpec;
extern const codec::RecordSpec kQueryDevAlmLogRspSpec;
extern const codec::RecordSpec kQueryDevFluxLogReqSpec;
extern const codec::RecordSpec kQueryDevFluxLogRspSpec;
extern const codec::RecordSpec kQueryDevGpsLogReqSpec;
extern const codec::RecordSpec kQueryDevGpsLogRspSpec;
