// The exports of the password change, the lists and the organisation records.
#include "sdk/client/exports/ClientLibrary.h"
#include "sdk/client/exports/ZORClientSDK.h"

using clientlib::Forward;

extern "C" {

// The braced list names the pointers that must not be null; a null one gives -11 without the
// lambda running. It covers nulls only, so text length limits are left to client.ModifyPassword.
QELNET_API int QELNET_Client_ModifyPassword(int handle, const char* user, const char* oldPassword,
                                            const char* newPassword) {
    // The lambda captures this call's parameters by reference, so it may run only while the export
    // is still on the stack; it must not be stored for later.
    return Forward(handle, {user, oldPassword, newPassword}, [&](CClientSocket& client) {
        return client.ModifyPassword(user, oldPassword, newPassword);
    });
}

// No pointer list here: out is the only pointer, and a null out-pointer is skipped rather than
// refused.
QELNET_API int QELNET_Client_QueryDepartList(int handle, DepartList* out) {
    return Forward(handle, [&](CClientSocket& client) { return client.QueryDepartList(out); });
}

// departs is input and therefore required, while out stays off the list. Putting out there would
// turn a tolerated null into -11.
QELNET_API int QELNET_Client_QueryDevCamList(int handle, const DepartList* departs,
                                             DevCamList* out) {
    return Forward(handle, {departs},
                   [&](CClientSocket& client) { return client.QueryDevCamList(departs, out); });
}

QELNET_API int QELNET_Client_QueryUserList(int handle, UserList* out) {
    return Forward(handle, [&](CClientSocket& client) { return client.QueryUserList(out); });
}

QELNET_API int QELNET_Client_QueryRoleList(int handle, RoleList* out) {
    return Forward(handle, [&](CClientSocket& client) { return client.QueryRoleList(out); });
}

// depId goes on by value with no range check here, so a negative result may come from the library
// or be the server's own code passed through.
QELNET_API int QELNET_Client_QueryDepart(int handle, int depId, DepartRecord* out) {
    return Forward(handle, [&](CClientSocket& client) { return client.QueryDepart(depId, out); });
}

// Only record is required. A caller that does not need the new id may pass null for newDepId.
QELNET_API int QELNET_Client_AddDepart(int handle, const DepartRecord* record, int* newDepId) {
    return Forward(handle, {record},
                   [&](CClientSocket& client) { return client.AddDepart(record, newDepId); });
}

QELNET_API int QELNET_Client_ModifyDepart(int handle, const DepartRecord* record) {
    return Forward(handle, {record},
                   [&](CClientSocket& client) { return client.ModifyDepart(record); });
}

// The unnamed last int is not passed on, so 0 and 1 act alike. It stays because it is part of the
// exported C signature that callers are compiled against.
QELNET_API int QELNET_Client_DeleteDepart(int handle, int depId, int) {
    return Forward(handle, [&](CClientSocket& client) { return client.DeleteDepart(depId); });
}

QELNET_API int QELNET_Client_QueryDevice(int handle, int devId, DeviceRecord* out) {
    return Forward(handle, [&](CClientSocket& client) { return client.QueryDevice(devId, out); });
}

// There are two outputs, newDevId and cams, and either may be null on its own; only record is
// checked.
QELNET_API int QELNET_Client_AddDevice(int handle, const DeviceRecord* record, int* newDevId,
                                       DevCamList* cams) {
    return Forward(handle, {record},
                   [&](CClientSocket& client) { return client.AddDevice(record, newDevId, cams); });
}

QELNET_API int QELNET_Client_ModifyDevice(int handle, const DeviceRecord* record) {
    return Forward(handle, {record},
                   [&](CClientSocket& client) { return client.ModifyDevice(record); });
}

// As with DeleteDepart, the last argument is accepted and dropped.
QELNET_API int QELNET_Client_DeleteDevice(int handle, int devId, int) {
    return Forward(handle, [&](CClientSocket& client) { return client.DeleteDevice(devId); });
}

QELNET_API int QELNET_Client_QueryDevCam(int handle, int devCamId, DevCamRecord* out) {
    return Forward(handle,
                   [&](CClientSocket& client) { return client.QueryDevCam(devCamId, out); });
}

// Cameras have just a query and a modify export. Their ids come from the DevCamList that AddDevice
// or QueryDevCamList fills.
QELNET_API int QELNET_Client_ModifyDevCam(int handle, const DevCamRecord* record) {
    return Forward(handle, {record},
                   [&](CClientSocket& client) { return client.ModifyDevCam(record); });
}

// Users are addressed by text, unlike departments, devices and roles with their int ids, so the
// key itself needs the null check.
QELNET_API int QELNET_Client_QueryUser(int handle, const char* user, UserRecord* out) {
    return Forward(handle, {user},
                   [&](CClientSocket& client) { return client.QueryUser(user, out); });
}

// newId is handed on for the client to set, but it cannot identify the new account; later calls go
// by the user text.
QELNET_API int QELNET_Client_AddUser(int handle, const UserRecord* record, int* newId) {
    return Forward(handle, {record},
                   [&](CClientSocket& client) { return client.AddUser(record, newId); });
}

QELNET_API int QELNET_Client_ModifyUser(int handle, const UserRecord* record) {
    return Forward(handle, {record},
                   [&](CClientSocket& client) { return client.ModifyUser(record); });
}

// The text key is the only argument besides the handle, and a null one ends in -11 before any
// request.
QELNET_API int QELNET_Client_DeleteUser(int handle, const char* user) {
    return Forward(handle, {user}, [&](CClientSocket& client) { return client.DeleteUser(user); });
}

QELNET_API int QELNET_Client_QueryRole(int handle, int roleId, RoleRecord* out) {
    return Forward(handle, [&](CClientSocket& client) { return client.QueryRole(roleId, out); });
}

// Unlike AddUser, the reply here does carry an id (RoleID in AddRoleRsp), so newRoleId is
// meaningful on success.
QELNET_API int QELNET_Client_AddRole(int handle, const RoleRecord* record, int* newRoleId) {
    return Forward(handle, {record},
                   [&](CClientSocket& client) { return client.AddRole(record, newRoleId); });
}

QELNET_API int QELNET_Client_ModifyRole(int handle, const RoleRecord* record) {
    return Forward(handle, {record},
                   [&](CClientSocket& client) { return client.ModifyRole(record); });
}

// This has no ignored trailing argument, unlike DeleteDepart and DeleteDevice; the three
// signatures are not interchangeable.
QELNET_API int QELNET_Client_DeleteRole(int handle, int roleId) {
    return Forward(handle, [&](CClientSocket& client) { return client.DeleteRole(roleId); });
}

} // extern "C"
