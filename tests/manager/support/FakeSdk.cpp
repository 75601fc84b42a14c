/*
 * Stands in for the fleet client library: it defines the QELNET_Client_ functions with C linkage
 * and answers them from one shared state instead of a server. A test fills that state with result
 * codes, lists and hooks, runs the code under test, then reads back what was called. Each call is
 * logged under its name without the prefix, and the same short name looks up a scripted code. The
 * list queries also copy out scripted records, which the small builder functions help to make. As
 * the state outlives a single test, Reset has to run between tests that must not see each other's
 * calls.
 */
#include "FakeSdk.h"

#include <cstring>

namespace fakesdk {

namespace {

// The static is built on first use, so the state is ready even if a static initializer elsewhere
// asks for it.
State& TheState() {
    static State state;
    return state;
}

// T is deduced as the array type, so sizeof gives the member's full size; a plain char pointer
// would give the pointer's size. Longer text is cut to size minus one: an 8-byte member keeps 7
// characters. No zero is written after cut text, so the record must be zeroed beforehand, as the
// builders do with = {}.
template <typename T> void CopyText(T& field, const char* text) {
    std::strncpy(field, text, sizeof(field) - 1);
}

} // namespace

State& Fake() {
    return TheState();
}

// Assigns over the existing object instead of replacing it, so references obtained from Fake()
// stay valid and see the fresh values.
void Reset() {
    TheState() = State();
}

// Matches the whole logged name, so it must be given without the prefix: after Login,
// QueryRoleList, Login, Count("Login") is 2.
int State::Count(const std::string& name) const {
    int n = 0;
    for (const std::string& call : calls)
        n += call == name;
    return n;
}

DepartItem Depart(int id, int parent, const char* name) {
    DepartItem item = {};
    item.ID = id;
    item.ParentID = parent;
    CopyText(item.Name, name);
    return item;
}

// Master = 1 sets a device's own record apart from a channel's, where Master stays 0.
DevCamItem Device(int id, int depId, const char* number, const char* name, bool online) {
    DevCamItem item = {};
    item.ID = id;
    item.DepID = depId;
    item.Master = 1;
    item.Online = online ? 1 : 0;
    CopyText(item.DevID, number);
    CopyText(item.Name, name);
    return item;
}

// The port is narrowed to 8 bits, so only 0 to 255 survive; 256 would become 0.
DevCamItem Channel(int id, int depId, const char* number, int port, const char* name) {
    DevCamItem item = {};
    item.ID = id;
    item.DepID = depId;
    item.Port = static_cast<uint8_t>(port);
    CopyText(item.DevID, number);
    CopyText(item.Name, name);
    return item;
}

RoleItem Role(int id, int depId, const char* name, int adminRights) {
    RoleItem item = {};
    item.ID = id;
    item.DepID = depId;
    item.AdminRights = adminRights;
    item.Valid = 1;
    CopyText(item.Name, name);
    return item;
}

UserItem User(int id, int depId, int roleId, const char* code, const char* name) {
    UserItem item = {};
    item.ID = id;
    item.DepID = depId;
    item.RoleID = roleId;
    CopyText(item.Code, code);
    CopyText(item.Name, name);
    return item;
}

} // namespace fakesdk

using fakesdk::Fake;

namespace {

// Name and handle are pushed together, so calls[i] and handles[i] describe the same call. An
// unscripted name yields 0, which the list queries treat as success; find() keeps the lookup from
// adding an entry.
int Record(const char* name, int handle) {
    Fake().calls.push_back(name);
    Fake().handles.push_back(handle);
    auto it = Fake().codes.find(name);
    return it == Fake().codes.end() ? 0 : it->second;
}

template <typename Item>
void FillList(int32_t& count, Item* items, int capacity, const std::vector<Item>& source,
              int scripted) {
    // Copies no more than the caller's array can hold: 3 source records with a capacity of 2 give
    // n = 2.
    const int n =
        static_cast<int>(source.size()) < capacity ? static_cast<int>(source.size()) : capacity;
    for (int i = 0; i < n; ++i)
        items[i] = source[static_cast<size_t>(i)];
    // A scripted count of zero or more is reported as it stands, even if it disagrees with the
    // records copied: 2 records with scripted 5 report 5. A negative value reports the real
    // number.
    count = scripted >= 0 ? scripted : n;
}

int Query(const char* name, int handle) {
    // The code is taken before the hook runs, so a hook that changes the codes affects later calls
    // only. Lists it changes still count for this one, because the callers read them after Query
    // returns.
    const int code = Record(name, handle);
    if (Fake().onQuery)
        Fake().onQuery(name);
    return code;
}

} // namespace

extern "C" {

int QELNET_Client_Init(void) {
    Record("Init", 0);
    // The result comes from initResult; a code scripted under "Init" has no effect.
    return Fake().initResult;
}

void QELNET_Client_Cleanup(void) {
    Record("Cleanup", 0);
}

int QELNET_Client_Create(int* handle) {
    Record("Create", 0);
    // On failure the caller's handle is left untouched. nextHandle does not advance, so repeated
    // calls hand out the same value unless the test changes it.
    if (Fake().createCode == 0 && handle)
        *handle = Fake().nextHandle;
    return Fake().createCode;
}

void QELNET_Client_Destroy(int handle) {
    Record("Destroy", handle);
}

void QELNET_Client_CancelAction(int handle) {
    Record("CancelAction", handle);
    ++Fake().cancelCount;
}

int QELNET_Client_Login(int handle, const char* server, unsigned short port, const char* user,
                        const char* password) {
    Record("Login", handle);
    // Null becomes an empty string, since a std::string must not be built from a null pointer. The
    // arguments are stored before onLogin runs, so the hook can read them; its result takes the
    // place of loginCode.
    Fake().loginServer = server ? server : "";
    Fake().loginUser = user ? user : "";
    Fake().loginPassword = password ? password : "";
    Fake().loginPort = port;
    if (Fake().onLogin)
        return Fake().onLogin();
    return Fake().loginCode;
}

void QELNET_Client_Logout(int handle) {
    Record("Logout", handle);
}

void QELNET_Client_GetRights(int handle, int* adminRights, int* localRights) {
    Record("GetRights", handle);
    if (adminRights)
        *adminRights = Fake().adminRights;
    if (localRights)
        *localRights = Fake().localRights;
}

void QELNET_Client_GetServerVer(int handle, int* serverVer) {
    Record("GetServerVer", handle);
    if (serverVer)
        *serverVer = Fake().serverVer;
}

int QELNET_Client_SetDevStateCB(int handle, QELNET_Client_DevStateCB callback, void* user) {
    // Kept even when a failure code is scripted, so a test can fire the callback itself with the
    // stored user pointer.
    Fake().devStateCB = callback;
    Fake().devStateUser = user;
    return Record("SetDevStateCB", handle);
}

int QELNET_Client_QueryDepartList(int handle, DepartList* out) {
    const int code = Query("QueryDepartList", handle);
    // The output is written on code 0 only; after a failure it holds whatever the caller had in
    // it.
    if (code == 0)
        FillList(out->DepartCount, out->Items, DEPART_LIST_CAPACITY, Fake().departs,
                 Fake().departCount);
    return code;
}

int QELNET_Client_QueryDevCamList(int handle, const DepartList* departs, DevCamList* out) {
    Fake().sentDepartIds.clear();
    // Noted before the query, so the ids are there for the hook and after a failure too. A null
    // list leaves them empty, and the capacity check stops the loop when DepartCount claims more
    // than the array holds.
    for (int i = 0; departs && i < departs->DepartCount && i < DEPART_LIST_CAPACITY; ++i)
        Fake().sentDepartIds.push_back(int{departs->Items[i].ID}); // a copy: the record is packed
    const int code = Query("QueryDevCamList", handle);
    if (code == 0)
        FillList(out->DevCnt, out->Items, DEV_CAM_LIST_CAPACITY, Fake().devCams,
                 Fake().devCamCount);
    return code;
}

int QELNET_Client_QueryRoleList(int handle, RoleList* out) {
    const int code = Query("QueryRoleList", handle);
    if (code == 0)
        FillList(out->RoleCount, out->Items, ROLE_LIST_CAPACITY, Fake().roles, Fake().roleCount);
    return code;
}

int QELNET_Client_QueryUserList(int handle, UserList* out) {
    const int code = Query("QueryUserList", handle);
    if (code == 0)
        FillList(out->UserCount, out->Items, USER_LIST_CAPACITY, Fake().users, Fake().userCount);
    return code;
}

// From here on the functions only log the call and return its scripted code. Output records, new
// ids and callbacks are not touched, so a caller that gets 0 still sees its own earlier values
// there.
int QELNET_Client_QueryDepart(int handle, int depId, DepartRecord* out) {
    return Record("QueryDepart", handle);
}

int QELNET_Client_AddDepart(int handle, const DepartRecord* record, int* newDepId) {
    return Record("AddDepart", handle);
}

int QELNET_Client_ModifyDepart(int handle, const DepartRecord* record) {
    return Record("ModifyDepart", handle);
}

int QELNET_Client_DeleteDepart(int handle, int depId, int ignored) {
    return Record("DeleteDepart", handle);
}

int QELNET_Client_QueryDevice(int handle, int devId, DeviceRecord* out) {
    return Record("QueryDevice", handle);
}

int QELNET_Client_AddDevice(int handle, const DeviceRecord* record, int* newDevId,
                            DevCamList* cams) {
    return Record("AddDevice", handle);
}

int QELNET_Client_ModifyDevice(int handle, const DeviceRecord* record) {
    return Record("ModifyDevice", handle);
}

int QELNET_Client_DeleteDevice(int handle, int devId, int ignored) {
    return Record("DeleteDevice", handle);
}

int QELNET_Client_QueryDevCam(int handle, int devCamId, DevCamRecord* out) {
    return Record("QueryDevCam", handle);
}

int QELNET_Client_ModifyDevCam(int handle, const DevCamRecord* record) {
    return Record("ModifyDevCam", handle);
}

int QELNET_Client_QueryUser(int handle, const char* user, UserRecord* out) {
    return Record("QueryUser", handle);
}

int QELNET_Client_AddUser(int handle, const UserRecord* record, int* newId) {
    return Record("AddUser", handle);
}

int QELNET_Client_ModifyUser(int handle, const UserRecord* record) {
    return Record("ModifyUser", handle);
}

int QELNET_Client_DeleteUser(int handle, const char* user) {
    return Record("DeleteUser", handle);
}

int QELNET_Client_QueryRole(int handle, int roleId, RoleRecord* out) {
    return Record("QueryRole", handle);
}

int QELNET_Client_AddRole(int handle, const RoleRecord* record, int* newRoleId) {
    return Record("AddRole", handle);
}

int QELNET_Client_ModifyRole(int handle, const RoleRecord* record) {
    return Record("ModifyRole", handle);
}

int QELNET_Client_DeleteRole(int handle, int roleId) {
    return Record("DeleteRole", handle);
}

int QELNET_Client_StartRealPlay(int handle, const char* devId, int channel, int* camHandle) {
    return Record("StartRealPlay", handle);
}

int QELNET_Client_RealPlayReady(int handle, int camHandle) {
    return Record("RealPlayReady", handle);
}

int QELNET_Client_StopRealPlay(int handle, const char* devId, int channel) {
    return Record("StopRealPlay", handle);
}

int QELNET_Client_AddDevSms(int handle, const DevSmsRecord* record, int* newSmsId) {
    return Record("AddDevSms", handle);
}

int QELNET_Client_DeleteDevSms(int handle, int smsId) {
    return Record("DeleteDevSms", handle);
}

int QELNET_Client_ClearDevSms(int handle, const char* devId) {
    return Record("ClearDevSms", handle);
}

int QELNET_Client_QueryDevSms(int handle, const char* devId, SmsList* out) {
    return Record("QueryDevSms", handle);
}

int QELNET_Client_SetDevReportCB(int handle, QELNET_Client_DevReportCB callback, void* user) {
    return Record("SetDevReportCB", handle);
}

int QELNET_Client_SetRealDataCB(int handle, QELNET_Client_RealDataCB callback, void* user) {
    return Record("SetRealDataCB", handle);
}

int QELNET_Client_SetMessageCB(int handle, QELNET_Client_MessageCB callback, void* user) {
    return Record("SetMessageCB", handle);
}

} // extern "C"
