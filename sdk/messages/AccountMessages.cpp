/*
 * Describes how user and role records, and the requests and replies that query, add, modify and
 * delete them, are laid out on the wire. Each struct has a field table that ties wire names and
 * kinds to members, a spec that binds the table to the struct, and a codec macro line. The two
 * record specs come first because the message tables embed them, so one change to a record table
 * reaches its query reply and its add and modify requests together. Table order is wire order, so
 * reordering rows changes the format.
 */
#include "sdk/messages/AccountMessages.h"

#include "sdk/messages/CodecEngine.h"

namespace {

// Wire order: the texts first, Memo before LoginTimes.
constexpr codec::FieldSpec kUserRecordFields[] = {
    QEL_FIELD(UserRecord, Int32, "ID", ID),
    QEL_FIELD(UserRecord, Int32, "DepID", DepID),
    QEL_FIELD(UserRecord, Int32, "RoleID", RoleID),
    QEL_FIELD(UserRecord, Text, "Code", Code),
    QEL_FIELD(UserRecord, Text, "Name", Name),
    QEL_FIELD(UserRecord, Text, "Pwd", Pwd),
    QEL_FIELD(UserRecord, Text, "Phone", Phone),
    QEL_FIELD(UserRecord, Text, "Addr", Addr),
    QEL_FIELD(UserRecord, Text, "EMail", EMail),
    QEL_FIELD(UserRecord, Text, "Memo", Memo),
    QEL_FIELD(UserRecord, Int32, "LoginTimes", LoginTimes),
    QEL_FIELD(UserRecord, Int32, "ExpireDate", ExpireDate),
    QEL_FIELD(UserRecord, Int32, "CreateDate", CreateDate),
    QEL_FIELD(UserRecord, Text, "Creator", Creator),
};

// The reserved byte is not carried.
constexpr codec::FieldSpec kRoleRecordFields[] = {
    QEL_FIELD(RoleRecord, Int32, "ID", ID),
    QEL_FIELD(RoleRecord, Int32, "DepID", DepID),
    QEL_FIELD(RoleRecord, Text, "Name", Name),
    QEL_FIELD(RoleRecord, Int32, "AdminRights", AdminRights),
    QEL_FIELD(RoleRecord, Int32, "LocalRights", LocalRights),
    QEL_FIELD(RoleRecord, Text, "Memo", Memo),
    QEL_FIELD(RoleRecord, Int32, "CreateDate", CreateDate),
    QEL_FIELD(RoleRecord, Text, "Creator", Creator),
};

} // namespace

// These two stand outside the unnamed namespace, as the message specs do further down. A constexpr
// object at namespace scope has internal linkage unless an earlier declaration makes it extern, so
// use from other sources depends on such a declaration.
constexpr codec::RecordSpec kUserRecordSpec = QEL_RECORD_SPEC(UserRecord, kUserRecordFields);
constexpr codec::RecordSpec kRoleRecordSpec = QEL_RECORD_SPEC(RoleRecord, kRoleRecordFields);

namespace {

// Token and UsrID open each request in these tables, the role requests too, so UsrID is not the
// key of the account asked for; UsrCode is.
constexpr codec::FieldSpec kQueryUserReqFields[] = {
    QEL_FIELD(QueryUserReq, Text, "Token", Token),
    QEL_FIELD(QueryUserReq, Text, "UsrID", UsrID),
    QEL_FIELD(QueryUserReq, Text, "UsrCode", UsrCode),
};

// ErrCode has kind Long in each reply, while the ids are Int32; keep that difference when adding a
// reply.
constexpr codec::FieldSpec kQueryUserRspFields[] = {
    QEL_FIELD(QueryUserRsp, Long, "ErrCode", ErrCode),
    QEL_FLAT(QueryUserRsp, Record, kUserRecordSpec),
};

// QEL_FLAT takes no wire name: the record's fields follow directly at the same level. Here that
// makes Token, UsrID and then ID to Creator, 2 + 14 = 16 fields. A new record field must therefore
// not reuse a name such as Token, UsrID or ErrCode.
constexpr codec::FieldSpec kAddUserReqFields[] = {
    QEL_FIELD(AddUserReq, Text, "Token", Token),
    QEL_FIELD(AddUserReq, Text, "UsrID", UsrID),
    QEL_FLAT(AddUserReq, Record, kUserRecordSpec),
};

// Without an id field, this reply can tell the caller only whether the add worked.
constexpr codec::FieldSpec kAddUserRspFields[] = {
    QEL_FIELD(AddUserRsp, Long, "ErrCode", ErrCode),
};

// Same layout as AddUserReq. The whole record travels and nothing marks which fields changed, so a
// caller altering one field has to fill in the others as well.
constexpr codec::FieldSpec kModifyUserReqFields[] = {
    QEL_FIELD(ModifyUserReq, Text, "Token", Token),
    QEL_FIELD(ModifyUserReq, Text, "UsrID", UsrID),
    QEL_FLAT(ModifyUserReq, Record, kUserRecordSpec),
};

constexpr codec::FieldSpec kModifyUserRspFields[] = {
    QEL_FIELD(ModifyUserRsp, Long, "ErrCode", ErrCode),
};

// The account is named by UsrCode, as in QueryUserReq, and not by the numeric ID of the record.
constexpr codec::FieldSpec kDeleteUserReqFields[] = {
    QEL_FIELD(DeleteUserReq, Text, "Token", Token),
    QEL_FIELD(DeleteUserReq, Text, "UsrID", UsrID),
    QEL_FIELD(DeleteUserReq, Text, "UsrCode", UsrCode),
};

constexpr codec::FieldSpec kDeleteUserRspFields[] = {
    QEL_FIELD(DeleteUserRsp, Long, "ErrCode", ErrCode),
};

// Roles are keyed by an Int32 RoleID, where the user requests carry a text.
constexpr codec::FieldSpec kQueryRoleReqFields[] = {
    QEL_FIELD(QueryRoleReq, Text, "Token", Token),
    QEL_FIELD(QueryRoleReq, Text, "UsrID", UsrID),
    QEL_FIELD(QueryRoleReq, Int32, "RoleID", RoleID),
};

// ErrCode plus the 8 role fields gives 9. The role's own id arrives as ID, not as RoleID.
constexpr codec::FieldSpec kQueryRoleRspFields[] = {
    QEL_FIELD(QueryRoleRsp, Long, "ErrCode", ErrCode),
    QEL_FLAT(QueryRoleRsp, Record, kRoleRecordSpec),
};

constexpr codec::FieldSpec kAddRoleReqFields[] = {
    QEL_FIELD(AddRoleReq, Text, "Token", Token),
    QEL_FIELD(AddRoleReq, Text, "UsrID", UsrID),
    QEL_FLAT(AddRoleReq, Record, kRoleRecordSpec),
};

// The one reply here in which ErrCode is not first: RoleID precedes it. Do not reorder it to match
// the others.
constexpr codec::FieldSpec kAddRoleRspFields[] = {
    QEL_FIELD(AddRoleRsp, Int32, "RoleID", RoleID),
    QEL_FIELD(AddRoleRsp, Long, "ErrCode", ErrCode),
};

// The role to change is identified inside the record, by its ID field; there is no separate RoleID
// as in the query and delete requests.
constexpr codec::FieldSpec kModifyRoleReqFields[] = {
    QEL_FIELD(ModifyRoleReq, Text, "Token", Token),
    QEL_FIELD(ModifyRoleReq, Text, "UsrID", UsrID),
    QEL_FLAT(ModifyRoleReq, Record, kRoleRecordSpec),
};

constexpr codec::FieldSpec kModifyRoleRspFields[] = {
    QEL_FIELD(ModifyRoleRsp, Long, "ErrCode", ErrCode),
};

// Same three fields as QueryRoleReq, but a table of its own, because the rows refer to members of
// DeleteRoleReq.
constexpr codec::FieldSpec kDeleteRoleReqFields[] = {
    QEL_FIELD(DeleteRoleReq, Text, "Token", Token),
    QEL_FIELD(DeleteRoleReq, Text, "UsrID", UsrID),
    QEL_FIELD(DeleteRoleReq, Int32, "RoleID", RoleID),
};

constexpr codec::FieldSpec kDeleteRoleRspFields[] = {
    QEL_FIELD(DeleteRoleRsp, Long, "ErrCode", ErrCode),
};

} // namespace

// Each spec must pair a struct with the table written for that same struct, since the rows name
// its members.
constexpr codec::RecordSpec kQueryUserReqSpec = QEL_RECORD_SPEC(QueryUserReq, kQueryUserReqFields);
constexpr codec::RecordSpec kQueryUserRspSpec = QEL_RECORD_SPEC(QueryUserRsp, kQueryUserRspFields);
constexpr codec::RecordSpec kAddUserReqSpec = QEL_RECORD_SPEC(AddUserReq, kAddUserReqFields);
constexpr codec::RecordSpec kAddUserRspSpec = QEL_RECORD_SPEC(AddUserRsp, kAddUserRspFields);
constexpr codec::RecordSpec kModifyUserReqSpec =
    QEL_RECORD_SPEC(ModifyUserReq, kModifyUserReqFields);
constexpr codec::RecordSpec kModifyUserRspSpec =
    QEL_RECORD_SPEC(ModifyUserRsp, kModifyUserRspFields);
constexpr codec::RecordSpec kDeleteUserReqSpec =
    QEL_RECORD_SPEC(DeleteUserReq, kDeleteUserReqFields);
constexpr codec::RecordSpec kDeleteUserRspSpec =
    QEL_RECORD_SPEC(DeleteUserRsp, kDeleteUserRspFields);
constexpr codec::RecordSpec kQueryRoleReqSpec = QEL_RECORD_SPEC(QueryRoleReq, kQueryRoleReqFields);
constexpr codec::RecordSpec kQueryRoleRspSpec = QEL_RECORD_SPEC(QueryRoleRsp, kQueryRoleRspFields);
constexpr codec::RecordSpec kAddRoleReqSpec = QEL_RECORD_SPEC(AddRoleReq, kAddRoleReqFields);
constexpr codec::RecordSpec kAddRoleRspSpec = QEL_RECORD_SPEC(AddRoleRsp, kAddRoleRspFields);
constexpr codec::RecordSpec kModifyRoleReqSpec =
    QEL_RECORD_SPEC(ModifyRoleReq, kModifyRoleReqFields);
constexpr codec::RecordSpec kModifyRoleRspSpec =
    QEL_RECORD_SPEC(ModifyRoleRsp, kModifyRoleRspFields);
constexpr codec::RecordSpec kDeleteRoleReqSpec =
    QEL_RECORD_SPEC(DeleteRoleReq, kDeleteRoleReqFields);
constexpr codec::RecordSpec kDeleteRoleRspSpec =
    QEL_RECORD_SPEC(DeleteRoleRsp, kDeleteRoleRspFields);

// The macros get only the type name, so a new type should follow the same naming pattern for its
// spec. The two records use the RECORD form, the requests and replies the MESSAGE form. A new
// message needs a table, a spec and a line here.
QEL_RECORD_CODECS(UserRecord)
QEL_RECORD_CODECS(RoleRecord)
QEL_MESSAGE_CODECS(QueryUserReq)
QEL_MESSAGE_CODECS(QueryUserRsp)
QEL_MESSAGE_CODECS(AddUserReq)
QEL_MESSAGE_CODECS(AddUserRsp)
QEL_MESSAGE_CODECS(ModifyUserReq)
QEL_MESSAGE_CODECS(ModifyUserRsp)
QEL_MESSAGE_CODECS(DeleteUserReq)
QEL_MESSAGE_CODECS(DeleteUserRsp)
QEL_MESSAGE_CODECS(QueryRoleReq)
QEL_MESSAGE_CODECS(QueryRoleRsp)
QEL_MESSAGE_CODECS(AddRoleReq)
QEL_MESSAGE_CODECS(AddRoleRsp)
QEL_MESSAGE_CODECS(ModifyRoleReq)
QEL_MESSAGE_CODECS(ModifyRoleRsp)
QEL_MESSAGE_CODECS(DeleteRoleReq)
QEL_MESSAGE_CODECS(DeleteRoleRsp)
