// The requests of the session, the lists and the organisation records. Each is one synchronous
// request (CClientSocket::Request): the record of its message, the request code, the wait, and
// what it copies out of its reply area. Out-pointers that are null are skipped.
#include "sdk/client/CClientSocket.h"
#include "sdk/messages/AccountMessages.h"
#include "sdk/messages/DepartMessages.h"
#include "sdk/messages/DeviceMessages.h"
#include "sdk/messages/ListQueries.h"

#include <algorithm>
#include <cstring>
#include <string.h>

namespace {

// Copies a text into a fixed field; false (nothing copied) when it does not fit whole.
template <size_t N> bool CopyWhole(char (&to)[N], const char* from) {
    // Null is refused in the same way as a text that is too long, so callers such as DeleteUser
    // can pass on a pointer they have not checked.
    if (!from)
        return false;
    size_t length = std::strlen(from);
    // The terminator needs room too: with N = 32 a text of 31 characters is copied and one of 32
    // is refused. Refusing instead of cutting matters for codes and passwords, as a cut user code
    // could name another account.
    if (length >= N)
        return false;
    // The length plus one takes the terminator along; the bytes of the field behind it keep the
    // value they had.
    std::memcpy(to, from, length + 1);
    return true;
}

} // namespace

// ---- Session ----

int CClientSocket::ModifyPassword(const char* usrCode, const char* oldPwd, const char* newPwd) {
    // A new password must fit the login request, or the account could never log in again.
    if (!newPwd || !m_password.Fits(newPwd))
        return QELNET_ERR_NULL_ARG;
    ModifyPasswordReq request{};
    FillSession(request);
    // The chain stops at the first text that is null or does not fit. Getting past it also proves
    // that usrCode is not null, which the strcmp after the request relies on.
    if (!CopyWhole(request.UsrCode, usrCode) || !CopyWhole(request.OldPwd, oldPwd) ||
        !CopyWhole(request.NewPwd, newPwd)) {
        // A text copied before the refused one, such as the old password, is already in the
        // record, so this way out wipes it as well. explicit_bzero is used because a plain memset
        // of a local that is about to die may be optimised away.
        explicit_bzero(&request, sizeof(request));
        return QELNET_ERR_NULL_ARG;
    }
    // The result is kept in a local so that the record can be wiped between the end of the request
    // and the return.
    int result =
        Request<ModifyPasswordRsp>(CMD_MODIFY_PASSWORD_REQ, request, EncodeModifyPasswordReq);
    // The automatic re-login must use the new password of the session's own account.
    if (result == 0 && std::strcmp(usrCode, m_usrCode) == 0) {
        // Any other result leaves the stored password as it was. Fits was asked before the request
        // was sent, so a password the server has accepted is not found too long only at this
        // point.
        m_password.Assign(newPwd);
    }
    explicit_bzero(&request, sizeof(request));
    return result;
}

// ---- Lists ----

int CClientSocket::QueryDepartList(DepartList* out) {
    // The caller cannot choose the department: the query goes out with the client's own m_depID,
    // as it does for the user and role lists.
    QueryDepartListReq request{};
    FillSession(request);
    request.DepID = m_depID;
    return Request<QueryDepartListRsp>(CMD_QUERY_DEPART_LIST_REQ, request, EncodeQueryDepartListReq,
                                       kReplyWait, [out](const QueryDepartListRsp& r) {
                                           // ErrCode is not looked at here: whenever this function
                                           // runs, the caller's list is overwritten with the one
                                           // in the reply, so the returned code must be checked
                                           // before the list is used.
                                           if (out)
                                               *out = r.List;
                                       });
}

int CClientSocket::QueryDevCamList(const DepartList* departs, DevCamList* out) {
    if (!departs)
        return QELNET_ERR_NULL_ARG;
    // make_unique value-initialises the record, so the ids behind the last one filled in stay 0.
    // It is owned here until the request has returned.
    auto request = std::make_unique<QueryDevCamListReq>();
    FillSession(*request);
    // Only the ids of the first DepartCount entries travel, at most a full list's worth.
    int32_t count = std::clamp<int32_t>(departs->DepartCount, 0, DEPART_LIST_CAPACITY);
    // The clamped count is sent, not the caller's own, so it always matches the ids copied below.
    // A DepartCount of -3 becomes 0 and the loop does not run; one above DEPART_LIST_CAPACITY
    // becomes that capacity.
    request->DepartCount = count;
    for (int32_t i = 0; i < count; ++i)
        request->DepartIDs[i] = departs->Items[i].ID;
    return Request<QueryDevCamListRsp>(CMD_QUERY_DEV_CAM_LIST_REQ, *request,
                                       EncodeQueryDevCamListReq, kLongReplyWait,
                                       [out](const QueryDevCamListRsp& r) {
                                           // The size is that of the whole list, whatever number
                                           // of entries is in use, so out must point to a complete
                                           // DevCamList.
                                           if (out)
                                               std::memcpy(out, &r.List, sizeof(r.List));
                                       });
}

int CClientSocket::QueryUserList(UserList* out) {
    QueryUserListReq request{};
    FillSession(request);
    request.DepID = m_depID;
    return Request<QueryUserListRsp>(CMD_QUERY_USER_LIST_REQ, request, EncodeQueryUserListReq,
                                     kReplyWait, [out](const QueryUserListRsp& r) {
                                         if (out)
                                             *out = r.List;
                                     });
}

int CClientSocket::QueryRoleList(RoleList* out) {
    QueryRoleListReq request{};
    FillSession(request);
    request.DepID = m_depID;
    return Request<QueryRoleListRsp>(CMD_QUERY_ROLE_LIST_REQ, request, EncodeQueryRoleListReq,
                                     kReplyWait, [out](const QueryRoleListRsp& r) {
                                         if (out)
                                             *out = r.List;
                                     });
}

// ---- Departments ----

int CClientSocket::QueryDepart(int depId, DepartRecord* out) {
    // The id is not checked here; a refusal by the server comes back as its own negative code.
    QueryDepartReq request{};
    FillSession(request);
    request.DepID = depId;
    return Request<QueryDepartRsp>(CMD_QUERY_DEPART_REQ, request, EncodeQueryDepartReq, kReplyWait,
                                   [out](const QueryDepartRsp& r) {
                                       if (out)
                                           *out = r.Record;
                                   });
}

int CClientSocket::AddDepart(const DepartRecord* record, int* newDepId) {
    // Tested before the record is dereferenced for the copy, so a null record sends nothing.
    if (!record)
        return QELNET_ERR_NULL_ARG;
    AddDepartReq request{};
    FillSession(request);
    request.Record = *record;
    return Request<AddDepartRsp>(CMD_ADD_DEPART_REQ, request, EncodeAddDepartReq, kReplyWait,
                                 [newDepId](const AddDepartRsp& r) {
                                     // The new id comes back only through this pointer, as the
                                     // caller's record is const. Without a reply the function does
                                     // not run and *newDepId keeps its old value.
                                     if (newDepId)
                                         *newDepId = r.DepID;
                                 });
}

int CClientSocket::ModifyDepart(const DepartRecord* record) {
    if (!record)
        return QELNET_ERR_NULL_ARG;
    ModifyDepartReq request{};
    FillSession(request);
    // There is no separate id parameter: whatever tells the server which department to change must
    // already be in the caller's record.
    request.Record = *record;
    return Request<ModifyDepartRsp>(CMD_MODIFY_DEPART_REQ, request, EncodeModifyDepartReq);
}

int CClientSocket::DeleteDepart(int depId) {
    DeleteDepartReq request{};
    FillSession(request);
    request.DepID = depId;
    return Request<DeleteDepartRsp>(CMD_DELETE_DEPART_REQ, request, EncodeDeleteDepartReq);
}

// ---- Devices and cameras ----

int CClientSocket::QueryDevice(int devId, DeviceRecord* out) {
    // This devId is a number, unlike the text of the same name that the device services such as
    // QueryDevSms take; the two cannot be exchanged.
    QueryDeviceReq request{};
    FillSession(request);
    request.DevID = devId;
    return Request<QueryDeviceRsp>(CMD_QUERY_DEVICE_REQ, request, EncodeQueryDeviceReq, kReplyWait,
                                   [out](const QueryDeviceRsp& r) {
                                       if (out)
                                           *out = r.Record;
                                   });
}

int CClientSocket::AddDevice(const DeviceRecord* record, int* newDevId, DevCamList* cams) {
    if (!record)
        return QELNET_ERR_NULL_ARG;
    AddDeviceReq request{};
    FillSession(request);
    request.Record = *record;
    // One reply answers two questions, the id of the new device and its camera list. Each pointer
    // is tested on its own, so a caller may ask for either, both or neither.
    return Request<AddDeviceRsp>(CMD_ADD_DEVICE_REQ, request, EncodeAddDeviceReq, kReplyWait,
                                 [newDevId, cams](const AddDeviceRsp& r) {
                                     if (newDevId)
                                         *newDevId = r.DevID;
                                     // Copies the full fixed-size list, so cams needs room for a
                                     // whole DevCamList even when the device has few cameras.
                                     if (cams)
                                         std::memcpy(cams, &r.List, sizeof(r.List));
                                 });
}

int CClientSocket::ModifyDevice(const DeviceRecord* record) {
    if (!record)
        return QELNET_ERR_NULL_ARG;
    ModifyDeviceReq request{};
    FillSession(request);
    request.Record = *record;
    // With no wait and no function given, the defaults of Request apply and the result code is all
    // that the caller gets.
    return Request<ModifyDeviceRsp>(CMD_MODIFY_DEVICE_REQ, request, EncodeModifyDeviceReq);
}

int CClientSocket::DeleteDevice(int devId) {
    DeleteDeviceReq request{};
    FillSession(request);
    request.DevID = devId;
    return Request<DeleteDeviceRsp>(CMD_DELETE_DEVICE_REQ, request, EncodeDeleteDeviceReq);
}

int CClientSocket::QueryDevCam(int devCamId, DevCamRecord* out) {
    QueryDevCamReq request{};
    FillSession(request);
    // One camera entry is addressed by its own id, without naming the device it belongs to.
    request.DevCamID = devCamId;
    return Request<QueryDevCamRsp>(CMD_QUERY_DEV_CAM_REQ, request, EncodeQueryDevCamReq, kReplyWait,
                                   [out](const QueryDevCamRsp& r) {
                                       if (out)
                                           *out = r.Record;
                                   });
}

int CClientSocket::ModifyDevCam(const DevCamRecord* record) {
    if (!record)
        return QELNET_ERR_NULL_ARG;
    ModifyDevCamReq request{};
    FillSession(request);
    request.Record = *record;
    return Request<ModifyDevCamRsp>(CMD_MODIFY_DEV_CAM_REQ, request, EncodeModifyDevCamReq);
}

// ---- Users ----

int CClientSocket::QueryUser(const char* usrCode, UserRecord* out) {
    QueryUserReq request{};
    FillSession(request);
    // A code that is null or too long ends the call before Request is reached, so the server never
    // sees a shortened one.
    if (!CopyWhole(request.UsrCode, usrCode))
        return QELNET_ERR_NULL_ARG;
    return Request<QueryUserRsp>(CMD_QUERY_USER_REQ, request, EncodeQueryUserReq, kReplyWait,
                                 [out](const QueryUserRsp& r) {
                                     if (out)
                                         *out = r.Record;
                                 });
}

int CClientSocket::AddUser(const UserRecord* record, int* newId) {
    if (!record)
        return QELNET_ERR_NULL_ARG;
    AddUserReq request{};
    FillSession(request);
    request.Record = *record;
    // The result is held back so that the wipe can follow the request, which still needs the
    // record for encoding.
    int result = Request<AddUserRsp>(CMD_ADD_USER_REQ, request, EncodeAddUserReq, kReplyWait,
                                     [newId](const AddUserRsp& r) {
                                         // The reply carries no id: always 0.
                                         if (newId)
                                             *newId = r.NewID;
                                     });
    // Clears the local copy of the user record on success and failure alike; the caller's own
    // record is not touched.
    explicit_bzero(&request, sizeof(request));
    return result;
}

int CClientSocket::ModifyUser(const UserRecord* record) {
    if (!record)
        return QELNET_ERR_NULL_ARG;
    ModifyUserReq request{};
    FillSession(request);
    request.Record = *record;
    int result = Request<ModifyUserRsp>(CMD_MODIFY_USER_REQ, request, EncodeModifyUserReq);
    // As in AddUser, the wipe must stay behind Request and ahead of the return.
    explicit_bzero(&request, sizeof(request));
    return result;
}

int CClientSocket::DeleteUser(const char* usrCode) {
    DeleteUserReq request{};
    FillSession(request);
    if (!CopyWhole(request.UsrCode, usrCode))
        return QELNET_ERR_NULL_ARG;
    return Request<DeleteUserRsp>(CMD_DELETE_USER_REQ, request, EncodeDeleteUserReq);
}

// ---- Roles ----

int CClientSocket::QueryRole(int roleId, RoleRecord* out) {
    QueryRoleReq request{};
    FillSession(request);
    request.RoleID = roleId;
    return Request<QueryRoleRsp>(CMD_QUERY_ROLE_REQ, request, EncodeQueryRoleReq, kReplyWait,
                                 [out](const QueryRoleRsp& r) {
                                     if (out)
                                         *out = r.Record;
                                 });
}

int CClientSocket::AddRole(const RoleRecord* record, int* newRoleId) {
    if (!record)
        return QELNET_ERR_NULL_ARG;
    AddRoleReq request{};
    FillSession(request);
    // The record is copied by value, so the request does not depend on the caller's memory after
    // this line.
    request.Record = *record;
    return Request<AddRoleRsp>(CMD_ADD_ROLE_REQ, request, EncodeAddRoleReq, kReplyWait,
                               [newRoleId](const AddRoleRsp& r) {
                                   // As with the other add requests, a null pointer means that the
                                   // caller does not want the new id; the role is added all the
                                   // same.
                                   if (newRoleId)
                                       *newRoleId = r.RoleID;
                               });
}

int CClientSocket::ModifyRole(const RoleRecord* record) {
    if (!record)
        return QELNET_ERR_NULL_ARG;
    ModifyRoleReq request{};
    FillSession(request);
    request.Record = *record;
    return Request<ModifyRoleRsp>(CMD_MODIFY_ROLE_REQ, request, EncodeModifyRoleReq);
}

int CClientSocket::DeleteRole(int roleId) {
    DeleteRoleReq request{};
    FillSession(request);
    // The role is named by its id alone, and the outcome is only the returned code.
    request.RoleID = roleId;
    return Request<DeleteRoleRsp>(CMD_DELETE_ROLE_REQ, request, EncodeDeleteRoleReq);
}
