// Device notices that the server pushes unasked: online state 0xA002, status report 0xA004,
// GPS position 0xA005 and alarm 0xA006. Each begins with the device's id text.
#pragma once

#include "sdk/client/bsp/BStruct.h"
#include "sdk/messages/FieldTable.h"
#include "sdk/messages/NoticeRecords.h"

#include <cstdint>

// The only notice here without a nested record: the state sits directly beside DevID.
struct DevStateNtf {
    char DevID[21];
    int32_t Online; // non-zero: on line
};

// DevID is outside the record, so code that is handed only Report cannot tell which device it
// describes.
struct DevReportNtf {
    char DevID[21];
    DevReportRecord Report;
};

struct DevGpsNtf {
    char DevID[21];
    DevGpsRecord GpsData;
};

struct DevAlarmNtf {
    char DevID[21];
    DevAlarmRecord AlmData;
};

// Message codecs return int, so a caller can check the result of each call.
int EncodeDevStateNtf(const DevStateNtf* message, bsp::BStruct* body);
int DecodeDevStateNtf(bsp::BStruct* body, DevStateNtf* message);
int EncodeDevReportNtf(const DevReportNtf* message, bsp::BStruct* body);
int DecodeDevReportNtf(bsp::BStruct* body, DevReportNtf* message);
int EncodeDevGpsNtf(const DevGpsNtf* message, bsp::BStruct* body);
int DecodeDevGpsNtf(bsp::BStruct* body, DevGpsNtf* message);
int EncodeDevAlarmNtf(const DevAlarmNtf* message, bsp::BStruct* body);
int DecodeDevAlarmNtf(bsp::BStruct* body, DevAlarmNtf* message);

// Record codecs handle the inner record alone, without DevID, and return nothing, so the call
// itself reports no result.
void EncodeDevReportRecord(const DevReportRecord* record, bsp::BStruct* body);
void DecodeDevReportRecord(bsp::BStruct* body, DevReportRecord* record);
void EncodeDevGpsRecord(const DevGpsRecord* record, bsp::BStruct* body);
void DecodeDevGpsRecord(bsp::BStruct* body, DevGpsRecord* record);
void EncodeDevAlarmRecord(const DevAlarmRecord* record, bsp::BStruct* body);
void DecodeDevAlarmRecord(bsp::BStruct* body, DevAlarmRecord* record);

// These declarations give the specs external linkage. Without them the constexpr definitions in
// the .cpp file would be local to it, and other files could not link to them.
extern const codec::RecordSpec kDevReportRecordSpec;
extern const codec::RecordSpec kDevGpsRecordSpec;
extern const codec::RecordSpec kDevAlarmRecordSpec;
extern const codec::RecordSpec kDevStateNtfSpec;
extern const codec::RecordSpec kDevReportNtfSpec;
extern const codec::RecordSpec kDevGpsNtfSpec;
extern const codec::RecordSpec kDevAlarmNtfSpec;
