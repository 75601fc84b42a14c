/*
 * Describes the department, user, role and device-and-camera list queries as compile-time field
 * tables for the shared codec engine. Each request carries the caller's Token and UsrID plus a
 * department selection; each reply carries a result code and then a counted list, whose spec
 * points to the table of one element. The macros at the end turn the record specs into encode and
 * decode functions, and into XML readers and writers for all but the role query. Where XML carries
 * less than the packet, a second table over the same record says so.
 */
#include "sdk/messages/ListQueries.h"

#include "sdk/messages/CodecEngine.h"
#include "sdk/messages/XmlForm.h"

namespace {

// Also the XML form of a department, because kDepartListSpec names no separate XML record; a key
// changed here changes both forms.
constexpr codec::FieldSpec kDepartItemFields[] = {
    QEL_FIELD(DepartItem, Int32, "ID", ID),
    QEL_FIELD(DepartItem, Int32, "ParentID", ParentID),
    QEL_FIELD(DepartItem, Text, "Name", Name),
};

// Serves the packet and the XML user list alike, as kUserListSpec has no XML record of its own.
constexpr codec::FieldSpec kUserItemFields[] = {
    QEL_FIELD(UserItem, Int32, "ID", ID),         QEL_FIELD(UserItem, Int32, "DepID", DepID),
    QEL_FIELD(UserItem, Int32, "RoleID", RoleID), QEL_FIELD(UserItem, Text, "Code", Code),
    QEL_FIELD(UserItem, Text, "Name", Name),
};

// Row order sets only the order on the wire; each row finds its member by offset. Valid is a
// single byte, so declaring it Int32 would stop the build in MakeField.
constexpr codec::FieldSpec kRoleItemFields[] = {
    QEL_FIELD(RoleItem, Int32, "ID", ID),
    QEL_FIELD(RoleItem, Int32, "DepID", DepID),
    QEL_FIELD(RoleItem, Text, "Name", Name),
    QEL_FIELD(RoleItem, Int32, "LocalRights", LocalRights),
    QEL_FIELD(RoleItem, Int32, "AdminRights", AdminRights),
    QEL_FIELD(RoleItem, Int8, "Valid", Valid),
};

// The packet form, with nine keys. A new key that should also appear in XML has to be added to
// kDevCamItemXmlFields as well, since the two tables are independent.
constexpr codec::FieldSpec kDevCamItemFields[] = {
    QEL_FIELD(DevCamItem, Int32, "ID", ID),        QEL_FIELD(DevCamItem, Int32, "DepID", DepID),
    QEL_FIELD(DevCamItem, Int8, "Port", Port),     QEL_FIELD(DevCamItem, Int8, "Master", Master),
    QEL_FIELD(DevCamItem, Int8, "Online", Online), QEL_FIELD(DevCamItem, Text, "DevID", DevID),
    QEL_FIELD(DevCamItem, Text, "Name", Name),     QEL_FIELD(DevCamItem, Text, "GpsLng", GpsLng),
    QEL_FIELD(DevCamItem, Text, "GpsLat", GpsLat),
};

// The XML form of a device-and-camera entry leaves out the position.
constexpr codec::FieldSpec kDevCamItemXmlFields[] = {
    QEL_FIELD(DevCamItem, Int32, "ID", ID),        QEL_FIELD(DevCamItem, Int32, "DepID", DepID),
    QEL_FIELD(DevCamItem, Int8, "Port", Port),     QEL_FIELD(DevCamItem, Int8, "Master", Master),
    QEL_FIELD(DevCamItem, Int8, "Online", Online), QEL_FIELD(DevCamItem, Text, "DevID", DevID),
    QEL_FIELD(DevCamItem, Text, "Name", Name),
};

} // namespace

// The four element specs have external linkage, while their field tables stay private to this
// file. Each spec takes its row count from std::size, so adding a row needs no other edit.
constexpr codec::RecordSpec kDepartItemSpec = QEL_RECORD_SPEC(DepartItem, kDepartItemFields);
constexpr codec::RecordSpec kUserItemSpec = QEL_RECORD_SPEC(UserItem, kUserItemFields);
constexpr codec::RecordSpec kRoleItemSpec = QEL_RECORD_SPEC(RoleItem, kRoleItemFields);
constexpr codec::RecordSpec kDevCamItemSpec = QEL_RECORD_SPEC(DevCamItem, kDevCamItemFields);

namespace {

// Same record and size as kDevCamItemSpec but only seven of its fields; used solely as the XML
// element form in kDevCamListSpec.
constexpr codec::RecordSpec kDevCamItemXmlSpec = QEL_RECORD_SPEC(DevCamItem, kDevCamItemXmlFields);

// Depart3 lies at 4 + 2 * 109 = 222 bytes into the list. The trailing xmlItem is left null, which
// makes the XML elements use kDepartItemSpec.
constexpr codec::ListSpec kDepartListSpec = {"Depart",
                                             offsetof(DepartList, DepartCount),
                                             offsetof(DepartList, Items),
                                             DEPART_LIST_CAPACITY,
                                             sizeof(DepartItem),
                                             &kDepartItemSpec,
                                             "DepartList",
                                             "Depart"};

// The user list's XML container carries the department list's name; peers may rely on it.
constexpr codec::ListSpec kUserListSpec = {"User",
                                           offsetof(UserList, UserCount),
                                           offsetof(UserList, Items),
                                           USER_LIST_CAPACITY,
                                           sizeof(UserItem),
                                           &kUserItemSpec,
                                           "DepartList",
                                           "User"};

// The XML members stay null because no XML function is made for the role query. Giving it one
// means filling in the container and element names here first.
constexpr codec::ListSpec kRoleListSpec = {"Role",
                                           offsetof(RoleList, RoleCount),
                                           offsetof(RoleList, Items),
                                           ROLE_LIST_CAPACITY,
                                           sizeof(RoleItem),
                                           &kRoleItemSpec};

// Wire keys Dev1, Dev2, ...; the XML elements are named DevCam.
constexpr codec::ListSpec kDevCamListSpec = {"Dev",
                                             offsetof(DevCamList, DevCnt),
                                             offsetof(DevCamList, Items),
                                             DEV_CAM_LIST_CAPACITY,
                                             sizeof(DevCamItem),
                                             &kDevCamItemSpec,
                                             "DevCamList",
                                             "DevCam",
                                             &kDevCamItemXmlSpec};

// The request's department ids: plain Int32 values under Depart1, Depart2, ...
constexpr codec::ListSpec kDepartIdListSpec = {"Depart",
                                               offsetof(QueryDevCamListReq, DepartCount),
                                               offsetof(QueryDevCamListReq, DepartIDs),
                                               DEPART_LIST_CAPACITY,
                                               sizeof(int32_t),
                                               nullptr};

// Read from packets and from XML text through the same spec, so both use these three keys.
constexpr codec::FieldSpec kQueryDepartListReqFields[] = {
    QEL_FIELD(QueryDepartListReq, Text, "Token", Token),
    QEL_FIELD(QueryDepartListReq, Text, "UsrID", UsrID),
    QEL_FIELD(QueryDepartListReq, Int32, "DepID", DepID),
};

constexpr codec::FieldSpec kQueryUserListReqFields[] = {
    QEL_FIELD(QueryUserListReq, Text, "Token", Token),
    QEL_FIELD(QueryUserListReq, Text, "UsrID", UsrID),
    QEL_FIELD(QueryUserListReq, Int32, "DepID", DepID),
};

// The same three keys as the department and user requests, but used for packets only.
constexpr codec::FieldSpec kQueryRoleListReqFields[] = {
    QEL_FIELD(QueryRoleListReq, Text, "Token", Token),
    QEL_FIELD(QueryRoleListReq, Text, "UsrID", UsrID),
    QEL_FIELD(QueryRoleListReq, Int32, "DepID", DepID),
};

// QEL_LIST_IN_RECORD sets the field's offset to 0, so the offsets in kDepartIdListSpec count from
// the start of the whole request. With QEL_LIST they would have to count from a list member
// instead. The bounds check likewise compares against the size of the whole record.
constexpr codec::FieldSpec kQueryDevCamListReqFields[] = {
    QEL_FIELD(QueryDevCamListReq, Text, "Token", Token),
    QEL_FIELD(QueryDevCamListReq, Text, "UsrID", UsrID),
    QEL_LIST_IN_RECORD(QueryDevCamListReq, "DepartCount", kDepartIdListSpec),
};

// The XML form of the device-and-camera request has no department ids.
constexpr codec::FieldSpec kQueryDevCamListReqXmlFields[] = {
    QEL_FIELD(QueryDevCamListReq, Text, "Token", Token),
    QEL_FIELD(QueryDevCamListReq, Text, "UsrID", UsrID),
};

// Handed to QEL_XML_FROM below in place of the wire spec. Its size is still that of the full
// request, as it describes the same record with fewer fields.
constexpr codec::RecordSpec kQueryDevCamListReqXmlSpec =
    QEL_RECORD_SPEC(QueryDevCamListReq, kQueryDevCamListReqXmlFields);

// Unlike the file search messages, neither the requests nor the replies here have a TaskID key.
// The result code comes first, then the count, then the numbered elements.
constexpr codec::FieldSpec kQueryDepartListRspFields[] = {
    QEL_FIELD(QueryDepartListRsp, Long, "ErrCode", ErrCode),
    QEL_LIST(QueryDepartListRsp, "DepartCount", List, kDepartListSpec),
};

constexpr codec::FieldSpec kQueryUserListRspFields[] = {
    QEL_FIELD(QueryUserListRsp, Long, "ErrCode", ErrCode),
    QEL_LIST(QueryUserListRsp, "UserCount", List, kUserListSpec),
};

// The count key must stay distinct from the element keys Role1, Role2 and so on, since both go
// into the same body.
constexpr codec::FieldSpec kQueryRoleListRspFields[] = {
    QEL_FIELD(QueryRoleListRsp, Long, "ErrCode", ErrCode),
    QEL_LIST(QueryRoleListRsp, "RoleCount", List, kRoleListSpec),
};

// The list inside this reply takes 4 + 8192 * 163 = 1335300 bytes, so a QueryDevCamListRsp is too
// large for a small thread stack.
constexpr codec::FieldSpec kQueryDevCamListRspFields[] = {
    QEL_FIELD(QueryDevCamListRsp, Long, "ErrCode", ErrCode),
    QEL_LIST(QueryDevCamListRsp, "DevCnt", List, kDevCamListSpec),
};

} // namespace

constexpr codec::RecordSpec kQueryDepartListReqSpec =
    QEL_RECORD_SPEC(QueryDepartListReq, kQueryDepartListReqFields);
constexpr codec::RecordSpec kQueryDepartListRspSpec =
    QEL_RECORD_SPEC(QueryDepartListRsp, kQueryDepartListRspFields);
constexpr codec::RecordSpec kQueryUserListReqSpec =
    QEL_RECORD_SPEC(QueryUserListReq, kQueryUserListReqFields);
constexpr codec::RecordSpec kQueryUserListRspSpec =
    QEL_RECORD_SPEC(QueryUserListRsp, kQueryUserListRspFields);
// Includes the department ids, so it serves the packet form only; the XML reader takes
// kQueryDevCamListReqXmlSpec.
constexpr codec::RecordSpec kQueryDevCamListReqSpec =
    QEL_RECORD_SPEC(QueryDevCamListReq, kQueryDevCamListReqFields);
constexpr codec::RecordSpec kQueryDevCamListRspSpec =
    QEL_RECORD_SPEC(QueryDevCamListRsp, kQueryDevCamListRspFields);
constexpr codec::RecordSpec kQueryRoleListReqSpec =
    QEL_RECORD_SPEC(QueryRoleListReq, kQueryRoleListReqFields);
constexpr codec::RecordSpec kQueryRoleListRspSpec =
    QEL_RECORD_SPEC(QueryRoleListRsp, kQueryRoleListRspFields);

// A new query needs its field tables and record specs above before it is listed here. The XML
// readers name their spec explicitly, which is what lets the device-and-camera request use a
// reduced one.
QEL_MESSAGE_CODECS(QueryDepartListReq)
QEL_MESSAGE_CODECS(QueryDepartListRsp)
QEL_MESSAGE_CODECS(QueryUserListReq)
QEL_MESSAGE_CODECS(QueryUserListRsp)
QEL_MESSAGE_CODECS(QueryDevCamListReq)
QEL_MESSAGE_CODECS(QueryDevCamListRsp)
QEL_MESSAGE_CODECS(QueryRoleListReq)
QEL_MESSAGE_CODECS(QueryRoleListRsp)

QEL_XML_FROM(QueryDepartListReq, kQueryDepartListReqSpec)
QEL_XML_TO(QueryDepartListRsp)
QEL_XML_FROM(QueryUserListReq, kQueryUserListReqSpec)
QEL_XML_TO(QueryUserListRsp)
QEL_XML_FROM(QueryDevCamListReq, kQueryDevCamListReqXmlSpec)
QEL_XML_TO(QueryDevCamListRsp)
