// Record codecs of the department, device and camera records: their keys go flat into the
// message's own body, after the message's leading keys.
#pragma once

#include "sdk/client/bsp/BStruct.h"
#include "sdk/messages/FieldTable.h"
#include "sdk/messages/OrgRecords.h"

void EncodeDepartRecord(const DepartRecord* record, bsp::BStruct* body);
void DecodeDepartRecord(bsp::BStruct* body, DepartRecord* record);
void EncodeDeviceRecord(const DeviceRecord* record, bsp::BStruct* body);
void DecodeDeviceRecord(bsp::BStruct* body, DeviceRecord* record);
// The camera record has two fields under the one key "DevID": the device number text and the
// device's numeric id. Only the text is written. The decoder reads the text into DevID and, when
// the entry is exactly 4 bytes long, its integer into DevRecID (otherwise -1).
void EncodeDevCamRecord(const DevCamRecord* record, bsp::BStruct* body);
void DecodeDevCamRecord(bsp::BStruct* body, DevCamRecord* record);

extern const codec::RecordSpec kDepartRecordSpec;
extern const codec::RecordSpec kDeviceRecordSpec;
extern const codec::RecordSpec kDevCamRecordSpec;
