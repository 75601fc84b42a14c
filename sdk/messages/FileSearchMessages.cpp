/*
 * Describes picture capture and the recorded-file search as compile-time field tables, from which
 * the macros at the end make the encoders, decoders and XML functions. A reply's list field leads
 * through the list spec to the file item's table, and from there to a pair of custom functions
 * that spread the flag byte over several entries. File items have a second, smaller table for XML,
 * so the wire and XML forms can change separately. The tables are constant, so the code here
 * shares no mutable state.
 */
#include "sdk/messages/FileSearchMessages.h"

#include "sdk/messages/CodecEngine.h"
#include "sdk/messages/XmlForm.h"

namespace {

// The mask marks the bits in their place inside the flag byte; the shift brings them down to bit
// 0. The two must agree, because encoding masks before shifting and decoding shifts before
// masking.
struct FlagEntry {
    const char* key;
    uint8_t mask;
    int shift;
};

// The flag byte's entries in wire order, with the bits each one fills.
constexpr FlagEntry kFlagEntries[] = {
    {"CFV1", FILE_ITEM_CFV1, 0},
    {"CFV2", FILE_ITEM_CFV2, 1},
    {"CFV3", FILE_ITEM_CFV3, 2},
    {"CFV4", FILE_ITEM_CFV4, 3},
    {"FType", FILE_ITEM_FTYPE_MASK, FILE_ITEM_FTYPE_SHIFT},
};

// Ignores the field's key and uses only its offset, since the keys come from kFlagEntries. Flags
// 0x35 go out as CFV1 1, CFV2 0, CFV3 1, CFV4 0 and FType 3.
void EncodeFlags(const codec::FieldSpec& field, const char* record, bsp::BStruct& body,
                 bool& complete) {
    const uint8_t flags = static_cast<uint8_t>(record[field.offset]);
    for (const FlagEntry& entry : kFlagEntries) {
        const char value = static_cast<char>((flags & entry.mask) >> entry.shift);
        // Accumulates with &=, so one failed entry marks the body incomplete while the remaining
        // entries are still written.
        complete &= body[entry.key].SetInt8(value);
    }
}

void DecodeFlags(const codec::FieldSpec& field, bsp::BStruct& body, char* record) {
    uint8_t flags = static_cast<uint8_t>(record[field.offset]);
    for (const FlagEntry& entry : kFlagEntries) {
        const uint8_t value = static_cast<uint8_t>(body[entry.key].GetInt8());
        // Masking after the shift keeps an oversized value out of its neighbours' bits: FType 0x13
        // becomes 0x130, then 0x30, which is type 3. The five masks together cover all eight bits,
        // so nothing of the old byte is left after the loop.
        flags = static_cast<uint8_t>((flags & ~entry.mask) | ((value << entry.shift) & entry.mask));
    }
    record[field.offset] = static_cast<char>(flags);
}

constexpr codec::CustomSpec kFlagCodec = {EncodeFlags, DecodeFlags};

// Seven rows but eleven wire entries: the custom row named CFV1 stands for all five flag entries,
// placed between FTime and FS1.
constexpr codec::FieldSpec kFileItemFields[] = {
    QEL_FIELD(FileItem, Int32, "FDate", FDate),
    QEL_FIELD(FileItem, Int32, "FTime", FTime),
    codec::MakeCustomField("CFV1", offsetof(FileItem, Flags), sizeof(uint8_t), kFlagCodec),
    QEL_FIELD(FileItem, Int32, "FS1", FS1),
    QEL_FIELD(FileItem, Int32, "FS2", FS2),
    QEL_FIELD(FileItem, Int32, "FS3", FS3),
    QEL_FIELD(FileItem, Int32, "FS4", FS4),
};

// The XML form of an entry: short names, no flags.
constexpr codec::FieldSpec kFileItemXmlFields[] = {
    QEL_FIELD(FileItem, Int32, "FD", FDate), QEL_FIELD(FileItem, Int32, "FT", FTime),
    QEL_FIELD(FileItem, Int32, "FS1", FS1),  QEL_FIELD(FileItem, Int32, "FS2", FS2),
    QEL_FIELD(FileItem, Int32, "FS3", FS3),  QEL_FIELD(FileItem, Int32, "FS4", FS4),
};

} // namespace

// Stays outside the unnamed namespace because the header declares it extern; that earlier
// declaration gives the constexpr object external linkage.
constexpr codec::RecordSpec kFileItemSpec = QEL_RECORD_SPEC(FileItem, kFileItemFields);

namespace {

constexpr codec::RecordSpec kFileItemXmlSpec = QEL_RECORD_SPEC(FileItem, kFileItemXmlFields);

// Offsets count from the start of the FileList member, not of the reply. Item3 lies at 4 + 2 * 25
// = 54, and 4 + 1024 * 25 = 25604 fills the list exactly, as MakeListField checks.
constexpr codec::ListSpec kFileListSpec = {"Item",
                                           offsetof(FileList, FileCount),
                                           offsetof(FileList, Items),
                                           FILE_LIST_CAPACITY,
                                           sizeof(FileItem),
                                           &kFileItemSpec,
                                           "FileList",
                                           "File",
                                           &kFileItemXmlSpec};

constexpr codec::FieldSpec kCapturePictureReqFields[] = {
    QEL_FIELD(CapturePictureReq, Int32, "TaskID", TaskID),
    QEL_FIELD(CapturePictureReq, Text, "Token", Token),
    QEL_FIELD(CapturePictureReq, Text, "UsrID", UsrID),
    QEL_FIELD(CapturePictureReq, Text, "DevID", DevID),
    QEL_FIELD(CapturePictureReq, Int32, "DevPort", DevPort),
};

constexpr codec::FieldSpec kCapturePictureRspFields[] = {
    QEL_FIELD(CapturePictureRsp, Int32, "TaskID", TaskID),
    QEL_FIELD(CapturePictureRsp, Long, "ErrCode", ErrCode),
    QEL_FIELD(CapturePictureRsp, Text, "DevID", DevID),
    QEL_FIELD(CapturePictureRsp, Int32, "DevPort", DevPort),
};

// Used for both the packet and the XML request, so a renamed key changes both forms.
constexpr codec::FieldSpec kFindFileReqFields[] = {
    QEL_FIELD(FindFileReq, Int32, "TaskID", TaskID),
    QEL_FIELD(FindFileReq, Text, "Token", Token),
    QEL_FIELD(FindFileReq, Text, "UsrID", UsrID),
    QEL_FIELD(FindFileReq, Text, "DevID", DevID),
    QEL_FIELD(FindFileReq, Int32, "FileType", FileType),
    QEL_FIELD(FindFileReq, Int32, "StartDate", StartDate),
    QEL_FIELD(FindFileReq, Int32, "StartTime", StartTime),
    QEL_FIELD(FindFileReq, Int32, "StopDate", StopDate),
    QEL_FIELD(FindFileReq, Int32, "StopTime", StopTime),
};

constexpr codec::FieldSpec kFindFileRspFields[] = {
    QEL_FIELD(FindFileRsp, Int32, "TaskID", TaskID),
    QEL_FIELD(FindFileRsp, Long, "ErrCode", ErrCode),
    QEL_FIELD(FindFileRsp, Text, "DevID", DevID),
    QEL_LIST(FindFileRsp, "FileCount", List, kFileListSpec),
};

} // namespace

constexpr codec::RecordSpec kCapturePictureReqSpec =
    QEL_RECORD_SPEC(CapturePictureReq, kCapturePictureReqFields);
constexpr codec::RecordSpec kCapturePictureRspSpec =
    QEL_RECORD_SPEC(CapturePictureRsp, kCapturePictureRspFields);
constexpr codec::RecordSpec kFindFileReqSpec = QEL_RECORD_SPEC(FindFileReq, kFindFileReqFields);
constexpr codec::RecordSpec kFindFileRspSpec = QEL_RECORD_SPEC(FindFileRsp, kFindFileRspFields);

QEL_RECORD_CODECS(FileItem)
QEL_MESSAGE_CODECS(CapturePictureReq)
QEL_MESSAGE_CODECS(CapturePictureRsp)
QEL_MESSAGE_CODECS(FindFileReq)
QEL_MESSAGE_CODECS(FindFileRsp)

QEL_XML_FROM(FindFileReq, kFindFileReqSpec)
QEL_XML_TO(FindFileRsp)
