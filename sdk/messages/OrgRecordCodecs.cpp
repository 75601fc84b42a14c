#include "sdk/messages/OrgRecordCodecs.h"

#include "sdk/messages/CodecEngine.h"

namespace {

constexpr codec::FieldSpec kDepartRecordFields[] = {
    QEL_FIELD(DepartRecord, Int32, "ID", ID),
    QEL_FIELD(DepartRecord, Int32, "ParentID", ParentID),
    QEL_FIELD(DepartRecord, Text, "Name", Name),
    QEL_FIELD(DepartRecord, Text, "Memo", Memo),
    QEL_FIELD(DepartRecord, Int32, "CreateDate", CreateDate),
    QEL_FIELD(DepartRecord, Text, "Creator", Creator),
};

// Wire order: SCam and TCam before Valid; Reserved is not carried.
constexpr codec::FieldSpec kDeviceRecordFields[] = {
    QEL_FIELD(DeviceRecord, Int32, "ID", ID),
    QEL_FIELD(DeviceRecord, Int32, "DepID", DepID),
    QEL_FIELD(DeviceRecord, Text, "DevID", DevID),
    QEL_FIELD(DeviceRecord, Text, "Name", Name),
    QEL_FIELD(DeviceRecord, Int8, "SCam", SCam),
    QEL_FIELD(DeviceRecord, Int8, "TCam", TCam),
    QEL_FIELD(DeviceRecord, Int8, "Valid", Valid),
    QEL_FIELD(DeviceRecord, Text, "Admin", Admin),
    QEL_FIELD(DeviceRecord, Text, "AdminTel", AdminTel),
    QEL_FIELD(DeviceRecord, Text, "Owner", Owner),
    QEL_FIELD(DeviceRecord, Text, "Memo", Memo),
    QEL_FIELD(DeviceRecord, Int32, "CreateDate", CreateDate),
    QEL_FIELD(DeviceRecord, Text, "Creator", Creator),
    QEL_FIELD(DeviceRecord, Int32, "HardVer", HardVer),
    QEL_FIELD(DeviceRecord, Int32, "SoftVer", SoftVer),
    QEL_FIELD(DeviceRecord, Text, "GpsLng", GpsLng),
    QEL_FIELD(DeviceRecord, Text, "GpsLat", GpsLat),
    QEL_FIELD(DeviceRecord, Int32, "NetType", NetType),
};

// The camera record's two "DevID" fields share one entry: the device number text goes first,
// then DevRecID is written over that entry in place, which succeeds only when the entry is four
// bytes long (a four-character number); the peer takes a four-byte "DevID" as the device's
// record id. For any other length the text stays. The reader takes the entry both as text and,
// when it is four bytes long, as DevRecID (-1 otherwise).
constexpr codec::FieldSpec kDevCamRecordFields[] = {
    QEL_FIELD(DevCamRecord, Text, "DevID", DevID),
    QEL_FIELD(DevCamRecord, Int32, "CamID", CamID),
    QEL_OVERWRITE(DevCamRecord, Int32, "DevID", DevRecID),
    QEL_FIELD(DevCamRecord, Int32, "Number", Number),
    QEL_FIELD(DevCamRecord, Text, "Name", Name),
    QEL_FIELD(DevCamRecord, Text, "Memo", Memo),
};

} // namespace

constexpr codec::RecordSpec kDepartRecordSpec = QEL_RECORD_SPEC(DepartRecord, kDepartRecordFields);
constexpr codec::RecordSpec kDeviceRecordSpec = QEL_RECORD_SPEC(DeviceRecord, kDeviceRecordFields);
constexpr codec::RecordSpec kDevCamRecordSpec = QEL_RECORD_SPEC(DevCamRecord, kDevCamRecordFields);

QEL_RECORD_CODECS(DepartRecord)
QEL_RECORD_CODECS(DeviceRecord)
QEL_RECORD_CODECS(DevCamRecord)
