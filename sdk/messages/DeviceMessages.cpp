/*
 * Describes the messages for devices and their cameras as field tables, from which macros generate
 * the codecs. Devices can be queried, added, modified and deleted; cameras here have only query
 * and modify. Most tables are plain fields or an embedded record, but the add reply also returns a
 * camera list, built from a chain of field array, item spec and list spec. The engine walks these
 * tables in order to encode and looks keys up by name to decode.
 */
#include "sdk/messages/DeviceMessages.h"

#include "sdk/messages/CodecEngine.h"
#include "sdk/messages/OrgRecordCodecs.h"

namespace {

// The entries of the add-device reply's camera list carry ID, DepID and Name only.
constexpr codec::FieldSpec kNewDevCamItemFields[] = {
    QEL_FIELD(DevCamItem, Int32, "ID", ID),
    QEL_FIELD(DevCamItem, Int32, "DepID", DepID),
    QEL_FIELD(DevCamItem, Text, "Name", Name),
};

// Members of DevCamItem without a row in this table are neither sent nor written on decoding, so
// they keep what the caller put there.
constexpr codec::RecordSpec kNewDevCamItemSpec = QEL_RECORD_SPEC(DevCamItem, kNewDevCamItemFields);

// The values are positional: key prefix, offsets of count and array, capacity, slot size, item
// table. The capacity must not exceed the length of Items, since it is the only bound on the slots
// the decoder writes. The slot size is the whole DevCamItem, although just three members travel.
constexpr codec::ListSpec kNewDevCamListSpec = {"DevCam",
                                                offsetof(DevCamList, DevCnt),
                                                offsetof(DevCamList, Items),
                                                DEV_CAM_LIST_CAPACITY,
                                                sizeof(DevCamItem),
                                                &kNewDevCamItemSpec};

constexpr codec::FieldSpec kQueryDeviceReqFields[] = {
    QEL_FIELD(QueryDeviceReq, Text, "Token", Token),
    QEL_FIELD(QueryDeviceReq, Text, "UsrID", UsrID),
    QEL_FIELD(QueryDeviceReq, Int32, "DevID", DevID),
};

// The device's keys lie beside ErrCode in one body, so a key named ErrCode in the device table
// would clash with it.
constexpr codec::FieldSpec kQueryDeviceRspFields[] = {
    QEL_FIELD(QueryDeviceRsp, Long, "ErrCode", ErrCode),
    QEL_FLAT(QueryDeviceRsp, Record, kDeviceRecordSpec),
};

constexpr codec::FieldSpec kAddDeviceReqFields[] = {
    QEL_FIELD(AddDeviceReq, Text, "Token", Token),
    QEL_FIELD(AddDeviceReq, Text, "UsrID", UsrID),
    QEL_FLAT(AddDeviceReq, Record, kDeviceRecordSpec),
};

// Three cameras travel as DevCamCount = 3 and the nested bodies DevCam1 to DevCam3. The count key
// cannot collide with an element key, because those end in digits. If DevCamCount is missing, the
// getter's -1 becomes a count of 0 and the list is empty.
constexpr codec::FieldSpec kAddDeviceRspFields[] = {
    QEL_FIELD(AddDeviceRsp, Long, "ErrCode", ErrCode),
    QEL_FIELD(AddDeviceRsp, Int32, "DevID", DevID),
    QEL_LIST(AddDeviceRsp, "DevCamCount", List, kNewDevCamListSpec),
};

// Has the same rows as the add request. Both embed kDeviceRecordSpec, as the query reply does, so
// a new device key reaches all three.
constexpr codec::FieldSpec kModifyDeviceReqFields[] = {
    QEL_FIELD(ModifyDeviceReq, Text, "Token", Token),
    QEL_FIELD(ModifyDeviceReq, Text, "UsrID", UsrID),
    QEL_FLAT(ModifyDeviceReq, Record, kDeviceRecordSpec),
};

constexpr codec::FieldSpec kModifyDeviceRspFields[] = {
    QEL_FIELD(ModifyDeviceRsp, Long, "ErrCode", ErrCode),
};

constexpr codec::FieldSpec kDeleteDeviceReqFields[] = {
    QEL_FIELD(DeleteDeviceReq, Text, "Token", Token),
    QEL_FIELD(DeleteDeviceReq, Text, "UsrID", UsrID),
    QEL_FIELD(DeleteDeviceReq, Int32, "DevID", DevID),
};

constexpr codec::FieldSpec kDeleteDeviceRspFields[] = {
    QEL_FIELD(DeleteDeviceRsp, Long, "ErrCode", ErrCode),
};

// The camera is selected by its own number under DevCamID; no device number goes with it.
constexpr codec::FieldSpec kQueryDevCamReqFields[] = {
    QEL_FIELD(QueryDevCamReq, Text, "Token", Token),
    QEL_FIELD(QueryDevCamReq, Text, "UsrID", UsrID),
    QEL_FIELD(QueryDevCamReq, Int32, "DevCamID", DevCamID),
};

constexpr codec::FieldSpec kQueryDevCamRspFields[] = {
    QEL_FIELD(QueryDevCamRsp, Long, "ErrCode", ErrCode),
    QEL_FLAT(QueryDevCamRsp, Record, kDevCamRecordSpec),
};

// Sends the camera through the table that also decodes the query reply, so both directions use the
// same keys.
constexpr codec::FieldSpec kModifyDevCamReqFields[] = {
    QEL_FIELD(ModifyDevCamReq, Text, "Token", Token),
    QEL_FIELD(ModifyDevCamReq, Text, "UsrID", UsrID),
    QEL_FLAT(ModifyDevCamReq, Record, kDevCamRecordSpec),
};

constexpr codec::FieldSpec kModifyDevCamRspFields[] = {
    QEL_FIELD(ModifyDevCamRsp, Long, "ErrCode", ErrCode),
};

} // namespace

// Defined outside the unnamed namespace so that other source files can use the specs, while the
// field arrays they point to stay private to this one.
constexpr codec::RecordSpec kQueryDeviceReqSpec =
    QEL_RECORD_SPEC(QueryDeviceReq, kQueryDeviceReqFields);
constexpr codec::RecordSpec kQueryDeviceRspSpec =
    QEL_RECORD_SPEC(QueryDeviceRsp, kQueryDeviceRspFields);
constexpr codec::RecordSpec kAddDeviceReqSpec = QEL_RECORD_SPEC(AddDeviceReq, kAddDeviceReqFields);
constexpr codec::RecordSpec kAddDeviceRspSpec = QEL_RECORD_SPEC(AddDeviceRsp, kAddDeviceRspFields);
constexpr codec::RecordSpec kModifyDeviceReqSpec =
    QEL_RECORD_SPEC(ModifyDeviceReq, kModifyDeviceReqFields);
constexpr codec::RecordSpec kModifyDeviceRspSpec =
    QEL_RECORD_SPEC(ModifyDeviceRsp, kModifyDeviceRspFields);
constexpr codec::RecordSpec kDeleteDeviceReqSpec =
    QEL_RECORD_SPEC(DeleteDeviceReq, kDeleteDeviceReqFields);
constexpr codec::RecordSpec kDeleteDeviceRspSpec =
    QEL_RECORD_SPEC(DeleteDeviceRsp, kDeleteDeviceRspFields);
constexpr codec::RecordSpec kQueryDevCamReqSpec =
    QEL_RECORD_SPEC(QueryDevCamReq, kQueryDevCamReqFields);
constexpr codec::RecordSpec kQueryDevCamRspSpec =
    QEL_RECORD_SPEC(QueryDevCamRsp, kQueryDevCamRspFields);
constexpr codec::RecordSpec kModifyDevCamReqSpec =
    QEL_RECORD_SPEC(ModifyDevCamReq, kModifyDevCamReqFields);
constexpr codec::RecordSpec kModifyDevCamRspSpec =
    QEL_RECORD_SPEC(ModifyDevCamRsp, kModifyDevCamRspFields);

// A message needs its struct, its spec and a line here; a spec whose name does not match the
// pattern fails to compile.
QEL_MESSAGE_CODECS(QueryDeviceReq)
QEL_MESSAGE_CODECS(QueryDeviceRsp)
QEL_MESSAGE_CODECS(AddDeviceReq)
QEL_MESSAGE_CODECS(AddDeviceRsp)
QEL_MESSAGE_CODECS(ModifyDeviceReq)
QEL_MESSAGE_CODECS(ModifyDeviceRsp)
QEL_MESSAGE_CODECS(DeleteDeviceReq)
QEL_MESSAGE_CODECS(DeleteDeviceRsp)
QEL_MESSAGE_CODECS(QueryDevCamReq)
QEL_MESSAGE_CODECS(QueryDevCamRsp)
QEL_MESSAGE_CODECS(ModifyDevCamReq)
QEL_MESSAGE_CODECS(ModifyDevCamRsp)
