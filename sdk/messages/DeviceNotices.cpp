/*
 * Describes the pushed device notices and the records inside them as tables of kind, key and
 * member, so no field is encoded by hand. The order of a table's rows is the order on the wire.
 * Each table is wrapped in a spec, and a notice table points to its record's spec to nest that
 * record under one key. The macros at the end supply the encode and decode functions that the
 * header declares.
 */
#include "sdk/messages/DeviceNotices.h"

#include "sdk/messages/CodecEngine.h"

namespace {

// SD1, SD2 and HD each give an Int8 Valid, then Total and Free as Int32, which ends at 2147483647;
// the Flux counters are Int64.
constexpr codec::FieldSpec kDevReportRecordFields[] = {
    QEL_FIELD(DevReportRecord, Int32, "DevIP", DevIP),
    QEL_FIELD(DevReportRecord, Int8, "SD1Valid", SD1Valid),
    QEL_FIELD(DevReportRecord, Int32, "SD1Total", SD1Total),
    QEL_FIELD(DevReportRecord, Int32, "SD1Free", SD1Free),
    QEL_FIELD(DevReportRecord, Int8, "SD2Valid", SD2Valid),
    QEL_FIELD(DevReportRecord, Int32, "SD2Total", SD2Total),
    QEL_FIELD(DevReportRecord, Int32, "SD2Free", SD2Free),
    QEL_FIELD(DevReportRecord, Int8, "HDValid", HDValid),
    QEL_FIELD(DevReportRecord, Int32, "HDTotal", HDTotal),
    QEL_FIELD(DevReportRecord, Int32, "HDFree", HDFree),
    QEL_FIELD(DevReportRecord, Int32, "G3Signal", G3Signal),
    QEL_FIELD(DevReportRecord, Int64, "TotalInFlux", TotalInFlux),
    QEL_FIELD(DevReportRecord, Int64, "TotalOutFlux", TotalOutFlux),
    QEL_FIELD(DevReportRecord, Int64, "CmdInFlux", CmdInFlux),
    QEL_FIELD(DevReportRecord, Int64, "CmdOutFlux", CmdOutFlux),
    QEL_FIELD(DevReportRecord, Int64, "VideoFlux", VideoFlux),
    QEL_FIELD(DevReportRecord, Int64, "DownFlux", DownFlux),
    QEL_FIELD(DevReportRecord, Int64, "VoiceFlux", VoiceFlux),
};

// Lat and Lng travel as text, each followed by its own Int8 Dir field, so a reader that needs
// numbers must convert the text itself.
constexpr codec::FieldSpec kDevGpsRecordFields[] = {
    QEL_FIELD(DevGpsRecord, Int32, "Date", Date),
    QEL_FIELD(DevGpsRecord, Int32, "Time", Time),
    QEL_FIELD(DevGpsRecord, Text, "Lat", Lat),
    QEL_FIELD(DevGpsRecord, Int8, "LatDir", LatDir),
    QEL_FIELD(DevGpsRecord, Text, "Lng", Lng),
    QEL_FIELD(DevGpsRecord, Int8, "LngDir", LngDir),
    QEL_FIELD(DevGpsRecord, Float, "Speed", Speed),
    QEL_FIELD(DevGpsRecord, Float, "Course", Course),
};

// All five rows share one kind, so the kind cannot reveal a key that is paired with the wrong
// member.
constexpr codec::FieldSpec kDevAlarmRecordFields[] = {
    QEL_FIELD(DevAlarmRecord, Int32, "Date", Date), QEL_FIELD(DevAlarmRecord, Int32, "Time", Time),
    QEL_FIELD(DevAlarmRecord, Int32, "Type", Type), QEL_FIELD(DevAlarmRecord, Int32, "Data", Data),
    QEL_FIELD(DevAlarmRecord, Int32, "Sms", Sms),
};

} // namespace

// The anonymous namespace is closed here because a spec defined inside it would be a different
// object from the one the header declares extern.
constexpr codec::RecordSpec kDevReportRecordSpec =
    QEL_RECORD_SPEC(DevReportRecord, kDevReportRecordFields);
constexpr codec::RecordSpec kDevGpsRecordSpec = QEL_RECORD_SPEC(DevGpsRecord, kDevGpsRecordFields);
constexpr codec::RecordSpec kDevAlarmRecordSpec =
    QEL_RECORD_SPEC(DevAlarmRecord, kDevAlarmRecordFields);

namespace {

constexpr codec::FieldSpec kDevStateNtfFields[] = {
    QEL_FIELD(DevStateNtf, Text, "DevID", DevID),
    QEL_FIELD(DevStateNtf, Int32, "Online", Online),
};

// DevID stays at the top level and only the report's fields go under "Report".
constexpr codec::FieldSpec kDevReportNtfFields[] = {
    QEL_FIELD(DevReportNtf, Text, "DevID", DevID),
    QEL_NESTED(DevReportNtf, "Report", Report, kDevReportRecordSpec),
};

constexpr codec::FieldSpec kDevGpsNtfFields[] = {
    QEL_FIELD(DevGpsNtf, Text, "DevID", DevID),
    QEL_NESTED(DevGpsNtf, "GpsData", GpsData, kDevGpsRecordSpec),
};

constexpr codec::FieldSpec kDevAlarmNtfFields[] = {
    QEL_FIELD(DevAlarmNtf, Text, "DevID", DevID),
    QEL_NESTED(DevAlarmNtf, "AlmData", AlmData, kDevAlarmRecordSpec),
};

} // namespace

constexpr codec::RecordSpec kDevStateNtfSpec = QEL_RECORD_SPEC(DevStateNtf, kDevStateNtfFields);
constexpr codec::RecordSpec kDevReportNtfSpec = QEL_RECORD_SPEC(DevReportNtf, kDevReportNtfFields);
constexpr codec::RecordSpec kDevGpsNtfSpec = QEL_RECORD_SPEC(DevGpsNtf, kDevGpsNtfFields);
constexpr codec::RecordSpec kDevAlarmNtfSpec = QEL_RECORD_SPEC(DevAlarmNtf, kDevAlarmNtfFields);

// Records and messages need different macros: the header declares record codecs as void and
// message codecs as int, and a definition with the other return type would not compile.
QEL_RECORD_CODECS(DevReportRecord)
QEL_RECORD_CODECS(DevGpsRecord)
QEL_RECORD_CODECS(DevAlarmRecord)
QEL_MESSAGE_CODECS(DevStateNtf)
QEL_MESSAGE_CODECS(DevReportNtf)
QEL_MESSAGE_CODECS(DevGpsNtf)
QEL_MESSAGE_CODECS(DevAlarmNtf)
