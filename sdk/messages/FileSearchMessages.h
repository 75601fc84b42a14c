// Picture capture 0x3031 (reply 0x3032) and the search for recorded files 0x3033 (reply 0x3034,
// possibly compressed). No picture data travels: the capture reply carries the result only.
#pragma once

#include "sdk/client/bsp/BStruct.h"
#include "sdk/messages/FieldTable.h"
#include "sdk/messages/FileSearchRecords.h"

#include <cstdint>

// Requests write Token before UsrID, although their records hold UsrID first.
struct CapturePictureReq {
    int32_t TaskID;
    char UsrID[101];
    char Token[38];
    char DevID[21];
    int32_t DevPort;
};

// DevPort before ErrCode in memory; ErrCode comes second on the wire.
struct CapturePictureRsp {
    int32_t TaskID;
    char DevID[21];
    int32_t DevPort;
    int32_t ErrCode;
};

struct FindFileReq {
    int32_t TaskID;
    char UsrID[101];
    char Token[38];
    char DevID[21];
    int32_t FileType;
    int32_t StartDate;
    int32_t StartTime;
    int32_t StopDate;
    int32_t StopTime;
};

struct FindFileRsp {
    int32_t TaskID;
    char DevID[21];
    int32_t ErrCode;
    FileList List;
};

// A file entry travels its flag byte as five Int8 entries: CFV1 to CFV4 (0 or 1) and FType (0 to
// 15). The decoder keeps the lowest bit of each CFV and the low four bits of FType, and sets only
// those bits; a missing entry reads 0xFF, so its bits end up set.
void EncodeFileItem(const FileItem* record, bsp::BStruct* body);
void DecodeFileItem(bsp::BStruct* body, FileItem* record);

int EncodeCapturePictureReq(const CapturePictureReq* message, bsp::BStruct* body);
int DecodeCapturePictureReq(bsp::BStruct* body, CapturePictureReq* message);
int EncodeCapturePictureRsp(const CapturePictureRsp* message, bsp::BStruct* body);
int DecodeCapturePictureRsp(bsp::BStruct* body, CapturePictureRsp* message);
int EncodeFindFileReq(const FindFileReq* message, bsp::BStruct* body);
int DecodeFindFileReq(bsp::BStruct* body, FindFileReq* message);
int EncodeFindFileRsp(const FindFileRsp* message, bsp::BStruct* body);
int DecodeFindFileRsp(bsp::BStruct* body, FindFileRsp* message);

// XML text forms (results as HeartbeatRspToXml). The request form reads the nine fields by their
// wire keys; the reply form writes "TaskID", "ErrCode", "DevID", "FileCount" and a "FileList" of
// "File" elements, each with "FD", "FT" and "FS1" to "FS4" (no flags).
int FindFileReqFromXml(char* text, int length, FindFileReq* message);
int FindFileRspToXml(const FindFileRsp* message, char* text, int size);

extern const codec::RecordSpec kFileItemSpec;
extern const codec::RecordSpec kCapturePictureReqSpec;
extern const codec::RecordSpec kCapturePictureRspSpec;
extern const codec::RecordSpec kFindFileReqSpec;
extern const codec::RecordSpec kFindFileRspSpec;
