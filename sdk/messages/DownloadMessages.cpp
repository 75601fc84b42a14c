/*
 * Gives the wire layout of two parallel download families, one for device files and one for
 * recorded files. A start request carries a TaskID, and its reply carries a TaskID together with
 * the DownPort. Stop requests and notices then name the download by DownPort, and the notices have
 * no TaskID at all. A client must therefore remember which task belongs to which port once the
 * reply arrives.
 */
#include "sdk/messages/DownloadMessages.h"

#include "sdk/messages/CodecEngine.h"

namespace {

// DownFile is a 52-byte member, which leaves 51 characters for the path when a terminating zero is
// kept.
constexpr codec::FieldSpec kDownDevFileReqFields[] = {
    QEL_FIELD(DownDevFileReq, Int32, "TaskID", TaskID),
    QEL_FIELD(DownDevFileReq, Text, "Token", Token),
    QEL_FIELD(DownDevFileReq, Text, "UsrID", UsrID),
    QEL_FIELD(DownDevFileReq, Text, "DevID", DevID),
    QEL_FIELD(DownDevFileReq, Text, "DownFile", DownFile),
    QEL_FIELD(DownDevFileReq, Int32, "DownOffset", DownOffset),
};

// ErrCode has the kind Long while the numbers around it are Int32, although all of these members
// are int32_t; keep the kinds as they are when editing rows.
constexpr codec::FieldSpec kDownDevFileRspFields[] = {
    QEL_FIELD(DownDevFileRsp, Int32, "TaskID", TaskID),
    QEL_FIELD(DownDevFileRsp, Long, "ErrCode", ErrCode),
    QEL_FIELD(DownDevFileRsp, Text, "DevID", DevID),
    QEL_FIELD(DownDevFileRsp, Int32, "DownPort", DownPort),
};

// DownPort comes from the start reply, so this request cannot be filled in before that reply has
// been read.
constexpr codec::FieldSpec kStopDevFileReqFields[] = {
    QEL_FIELD(StopDevFileReq, Int32, "TaskID", TaskID),
    QEL_FIELD(StopDevFileReq, Text, "Token", Token),
    QEL_FIELD(StopDevFileReq, Text, "UsrID", UsrID),
    QEL_FIELD(StopDevFileReq, Int32, "DownPort", DownPort),
};

// The error travels under "DownError", not "ErrCode", so a lookup of the key used by the replies
// does not find it.
constexpr codec::FieldSpec kDevFileExpNtfFields[] = {
    QEL_FIELD(DevFileExpNtf, Int32, "DownPort", DownPort),
    QEL_FIELD(DevFileExpNtf, Long, "DownError", DownError),
};

// This body has the same single row as the end notice below, so only the command code, 0x3048
// against 0x8046, tells progress from completion.
constexpr codec::FieldSpec kDevFileNoticeNtfFields[] = {
    QEL_FIELD(DevFileNoticeNtf, Int32, "DownPort", DownPort),
};

constexpr codec::FieldSpec kDevFileOverNtfFields[] = {
    QEL_FIELD(DevFileOverNtf, Int32, "DownPort", DownPort),
};

// The path and offset keys differ from those of the device-file request: "DiskFile" and
// "FileOffset" here, "DownFile" and "DownOffset" there.
constexpr codec::FieldSpec kDownRecFileReqFields[] = {
    QEL_FIELD(DownRecFileReq, Int32, "TaskID", TaskID),
    QEL_FIELD(DownRecFileReq, Text, "Token", Token),
    QEL_FIELD(DownRecFileReq, Text, "UsrID", UsrID),
    QEL_FIELD(DownRecFileReq, Text, "DiskFile", DiskFile),
    QEL_FIELD(DownRecFileReq, Int32, "FileOffset", FileOffset),
};

// Unlike the device-file reply, this one reports a FileSize and names no device.
constexpr codec::FieldSpec kDownRecFileRspFields[] = {
    QEL_FIELD(DownRecFileRsp, Int32, "TaskID", TaskID),
    QEL_FIELD(DownRecFileRsp, Long, "ErrCode", ErrCode),
    QEL_FIELD(DownRecFileRsp, Int32, "DownPort", DownPort),
    QEL_FIELD(DownRecFileRsp, Int32, "FileSize", FileSize),
};

// The rows equal those of StopDevFileReq, so the command code decides which kind of download is
// stopped.
constexpr codec::FieldSpec kStopDownRecReqFields[] = {
    QEL_FIELD(StopDownRecReq, Int32, "TaskID", TaskID),
    QEL_FIELD(StopDownRecReq, Text, "Token", Token),
    QEL_FIELD(StopDownRecReq, Text, "UsrID", UsrID),
    QEL_FIELD(StopDownRecReq, Int32, "DownPort", DownPort),
};

constexpr codec::FieldSpec kDownRecOverNtfFields[] = {
    QEL_FIELD(DownRecOverNtf, Int32, "DownPort", DownPort),
};

} // namespace

// The specs stand outside the anonymous namespace so that they define the objects declared extern
// in the header.
constexpr codec::RecordSpec kDownDevFileReqSpec =
    QEL_RECORD_SPEC(DownDevFileReq, kDownDevFileReqFields);
constexpr codec::RecordSpec kDownDevFileRspSpec =
    QEL_RECORD_SPEC(DownDevFileRsp, kDownDevFileRspFields);
constexpr codec::RecordSpec kStopDevFileReqSpec =
    QEL_RECORD_SPEC(StopDevFileReq, kStopDevFileReqFields);
constexpr codec::RecordSpec kDevFileExpNtfSpec =
    QEL_RECORD_SPEC(DevFileExpNtf, kDevFileExpNtfFields);
constexpr codec::RecordSpec kDevFileNoticeNtfSpec =
    QEL_RECORD_SPEC(DevFileNoticeNtf, kDevFileNoticeNtfFields);
constexpr codec::RecordSpec kDevFileOverNtfSpec =
    QEL_RECORD_SPEC(DevFileOverNtf, kDevFileOverNtfFields);
constexpr codec::RecordSpec kDownRecFileReqSpec =
    QEL_RECORD_SPEC(DownRecFileReq, kDownRecFileReqFields);
constexpr codec::RecordSpec kDownRecFileRspSpec =
    QEL_RECORD_SPEC(DownRecFileRsp, kDownRecFileRspFields);
constexpr codec::RecordSpec kStopDownRecReqSpec =
    QEL_RECORD_SPEC(StopDownRecReq, kStopDownRecReqFields);
constexpr codec::RecordSpec kDownRecOverNtfSpec =
    QEL_RECORD_SPEC(DownRecOverNtf, kDownRecOverNtfFields);

// Each type named here needs its table and spec above; a new message also needs its declarations
// in the header.
QEL_MESSAGE_CODECS(DownDevFileReq)
QEL_MESSAGE_CODECS(DownDevFileRsp)
QEL_MESSAGE_CODECS(StopDevFileReq)
QEL_MESSAGE_CODECS(DevFileExpNtf)
QEL_MESSAGE_CODECS(DevFileNoticeNtf)
QEL_MESSAGE_CODECS(DevFileOverNtf)
QEL_MESSAGE_CODECS(DownRecFileReq)
QEL_MESSAGE_CODECS(DownRecFileRsp)
QEL_MESSAGE_CODECS(StopDownRecReq)
QEL_MESSAGE_CODECS(DownRecOverNtf)
