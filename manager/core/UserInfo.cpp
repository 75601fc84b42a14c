/*
 * Wraps one SDK client handle and caches what the server reports after a login. Create must
 * succeed before the other requests, since each passes the handle on; Login then fills in the
 * account, the address, the rights and the version. The list queries receive a reply in a zeroed
 * heap buffer and let AppendEntries copy it into a cache and record whether it was cut. The device
 * query sends the cached departments along, so its result depends on the department query before
 * it. The remaining methods pass their arguments to the SDK and return its code.
 */
#include "manager/core/UserInfo.h"

#include <platform/text.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>

namespace {

CString FromAnsi(const char* text) {
    return CString(plat::AnsiToWide(text ? text : ""));
}

// The list buffers are large (the device list is 1.3 MB): always on the heap, zeroed.
template <typename Buffer> std::unique_ptr<Buffer> NewBuffer() {
    // Running out of memory gives a null pointer instead of an exception, and the callers turn
    // that into kOutOfMemory. Buffer has to be a plain struct, because it is filled with zeros
    // byte by byte.
    std::unique_ptr<Buffer> buffer(new (std::nothrow) Buffer);
    if (buffer)
        std::memset(buffer.get(), 0, sizeof(Buffer));
    return buffer;
}

// Returned by the list queries in the same place as an SDK code, so callers can treat any nonzero
// result as a failure.
constexpr int kOutOfMemory = -7;

} // namespace

CUserInfo::CUserInfo() {
    ClearLists();
}

CUserInfo::~CUserInfo() {
    ClearLists();
}

BOOL CUserInfo::Create() {
    int handle = 0;
    const int code = QELNET_Client_Create(&handle);
    // A failed creation leaves 0, whatever the SDK wrote into the local variable, so the member
    // never holds a half-made handle.
    m_handle = code == 0 ? handle : 0;
    return code == 0;
}

void CUserInfo::Destroy() {
    // A wait still pending on the handle is cancelled while the handle is still valid, hence
    // before it is destroyed.
    QELNET_Client_CancelAction(m_handle);
    QELNET_Client_Destroy(m_handle);
    m_handle = 0;
}

int CUserInfo::Login(const char* server, int port, const char* account, const char* password) {
    const int code =
        QELNET_Client_Login(m_handle, server, static_cast<unsigned short>(port), account, password);
    // Leaving here keeps the account, address, rights and version of the last successful login
    // untouched.
    if (code != 0)
        return code;
    m_account = FromAnsi(account);
    m_serverAddress = FromAnsi(server);
    QELNET_Client_GetRights(m_handle, &m_adminRights, &m_localRights);
    QELNET_Client_GetServerVer(m_handle, &m_serverVersion);
    return 0;
}

void CUserInfo::Logout() {
    QELNET_Client_Logout(m_handle);
    // Runs whatever the server answered, so no lists or rights of the old session remain for the
    // next user.
    ClearLists();
}

void CUserInfo::ClearLists() {
    m_departs.clear();
    m_devCams.clear();
    m_roles.clear();
    m_users.clear();
    m_adminRights = 0;
    m_localRights = 0;
    m_account.Empty();
    // These values describe the last query of each list, so they are reset together with the
    // caches.
    for (int& n : m_leftOut)
        n = 0;
    for (bool& full : m_full)
        full = false;
}

template <typename Item>
void CUserInfo::AppendEntries(std::list<Item>& cache, const Item* items, int count, int capacity,
                              ListKind kind, const char* what) {
    // For 600 departments and a capacity of 512, 88 are recorded as left out, the list is marked
    // full and 512 are copied. With exactly 512 nothing is known to be missing, but the list is
    // still marked full, as the reply may have been cut. A negative count is taken as 0.
    int taken = count < 0 ? 0 : count;
    m_leftOut[kind] = taken > capacity ? taken - capacity : 0;
    m_full[kind] = taken >= capacity;
    if (taken > capacity) {
        std::fprintf(stderr, "ZORClient: the server listed %d %s; only the first %d are shown\n",
                     taken, what, capacity);
        // The buffer has only this many entries, so copying by the server's own count would read
        // past its end.
        taken = capacity;
    } else if (taken == capacity) {
        std::fprintf(stderr,
                     "ZORClient: the list of %s filled its %d entries; more on the server are "
                     "not shown\n",
                     what, capacity);
    }
    for (int i = 0; i < taken; ++i)
        cache.push_back(items[i]);
}

int CUserInfo::QueryDepartList() {
    auto buffer = NewBuffer<DepartList>();
    if (!buffer)
        return kOutOfMemory;
    const int code = QELNET_Client_QueryDepartList(m_handle, buffer.get());
    if (code != 0)
        return code;
    AppendEntries(m_departs, buffer->Items, buffer->DepartCount, DEPART_LIST_CAPACITY, kDeparts,
                  "departments");
    return 0;
}

int CUserInfo::QueryDevCamList() {
    auto departs = NewBuffer<DepartList>();
    auto buffer = NewBuffer<DevCamList>();
    if (!departs || !buffer)
        return kOutOfMemory;
    // Relies on the zeroed buffer, since departments are added after the count it already holds.
    // With an empty cache the request goes out with 0 departments.
    FillDepartListBuffer(departs.get());
    const int code = QELNET_Client_QueryDevCamList(m_handle, departs.get(), buffer.get());
    if (code != 0)
        return code;
    AppendEntries(m_devCams, buffer->Items, buffer->DevCnt, DEV_CAM_LIST_CAPACITY, kDevCams,
                  "devices and channels");
    return 0;
}

int CUserInfo::RefreshDeviceLists() {
    auto departs = NewBuffer<DepartList>();
    auto asked = NewBuffer<DepartList>();
    auto devices = NewBuffer<DevCamList>();
    // All three buffers are obtained before the first request, so a lack of memory leaves the
    // server unasked and the caches as they were.
    if (!departs || !asked || !devices)
        return kOutOfMemory;
    int code = QELNET_Client_QueryDepartList(m_handle, departs.get());
    if (code != 0)
        return code;
    // The device query names the departments just listed.
    const int listed = std::clamp<int>(departs->DepartCount, 0, DEPART_LIST_CAPACITY);
    asked->DepartCount = listed;
    std::memcpy(asked->Items, departs->Items, sizeof(DepartItem) * listed);
    code = QELNET_Client_QueryDevCamList(m_handle, asked.get(), devices.get());
    // Up to this point only local buffers were written. A failure of either request therefore
    // leaves both old caches whole and matching each other.
    if (code != 0)
        return code;
    // AppendEntries adds to what is cached, so each list is emptied first; otherwise every refresh
    // would double the entries.
    m_departs.clear();
    AppendEntries(m_departs, departs->Items, departs->DepartCount, DEPART_LIST_CAPACITY, kDeparts,
                  "departments");
    m_devCams.clear();
    AppendEntries(m_devCams, devices->Items, devices->DevCnt, DEV_CAM_LIST_CAPACITY, kDevCams,
                  "devices and channels");
    return 0;
}

int CUserInfo::QueryRoleList() {
    auto buffer = NewBuffer<RoleList>();
    if (!buffer)
        return kOutOfMemory;
    const int code = QELNET_Client_QueryRoleList(m_handle, buffer.get());
    if (code != 0)
        return code;
    AppendEntries(m_roles, buffer->Items, buffer->RoleCount, ROLE_LIST_CAPACITY, kRoles, "roles");
    return 0;
}

int CUserInfo::QueryUserList() {
    auto buffer = NewBuffer<UserList>();
    if (!buffer)
        return kOutOfMemory;
    const int code = QELNET_Client_QueryUserList(m_handle, buffer.get());
    if (code != 0)
        return code;
    AppendEntries(m_users, buffer->Items, buffer->UserCount, USER_LIST_CAPACITY, kUsers, "users");
    return 0;
}

void CUserInfo::FillDepartListBuffer(DepartList* buffer) const {
    if (!buffer)
        return;
    for (const DepartItem& item : m_departs) {
        // Checked for each entry, because the cache can hold more than one buffer's worth after
        // repeated queries; departments beyond the capacity are dropped silently. A negative count
        // would index before the array, so it ends the copying too.
        if (buffer->DepartCount < 0 || buffer->DepartCount >= DEPART_LIST_CAPACITY)
            return;
        buffer->Items[buffer->DepartCount++] = item;
    }
}

void CUserInfo::CancelAction() {
    QELNET_Client_CancelAction(m_handle);
}

int CUserInfo::SetDevStateCB(QELNET_Client_DevStateCB callback, void* user) {
    // The registration is made on the current handle, so Create has to come first. The user
    // pointer is handed to the SDK unchanged.
    return QELNET_Client_SetDevStateCB(m_handle, callback, user);
}

int CUserInfo::SetMessageCB(QELNET_Client_MessageCB callback, void* user) {
    return QELNET_Client_SetMessageCB(m_handle, callback, user);
}

int CUserInfo::SetDevReportCB(QELNET_Client_DevReportCB callback, void* user) {
    return QELNET_Client_SetDevReportCB(m_handle, callback, user);
}

int CUserInfo::SetRealDataCB(QELNET_Client_RealDataCB callback, void* user) {
    return QELNET_Client_SetRealDataCB(m_handle, callback, user);
}

int CUserInfo::QueryDepart(int depId, DepartRecord* out) {
    return QELNET_Client_QueryDepart(m_handle, depId, out);
}

// The new id comes first here but last in the SDK call; the other Add methods that take newId
// first swap it in the same way.
int CUserInfo::AddDepart(int* newId, const DepartRecord* record) {
    return QELNET_Client_AddDepart(m_handle, record, newId);
}

int CUserInfo::ModifyDepart(const DepartRecord* record) {
    return QELNET_Client_ModifyDepart(m_handle, record);
}

int CUserInfo::DeleteDepart(int depId, int second) {
    return QELNET_Client_DeleteDepart(m_handle, depId, second);
}

int CUserInfo::QueryDevice(int devId, DeviceRecord* out) {
    return QELNET_Client_QueryDevice(m_handle, devId, out);
}

int CUserInfo::AddDevice(int* newId, const DeviceRecord* record, DevCamList* cams) {
    return QELNET_Client_AddDevice(m_handle, record, newId, cams);
}

int CUserInfo::ModifyDevice(const DeviceRecord* record) {
    return QELNET_Client_ModifyDevice(m_handle, record);
}

int CUserInfo::DeleteDevice(int devId, int second) {
    return QELNET_Client_DeleteDevice(m_handle, devId, second);
}

int CUserInfo::QueryDevCam(int camId, DevCamRecord* out) {
    return QELNET_Client_QueryDevCam(m_handle, camId, out);
}

int CUserInfo::ModifyDevCam(const DevCamRecord* record) {
    // Stops the build if the record ever shrinks below what the SDK reads, since the caller's
    // record is passed directly and a shorter one would be read past its end.
    static_assert(sizeof(DevCamRecord) >= 335, "the SDK reads 335 bytes of the record");
    return QELNET_Client_ModifyDevCam(m_handle, record);
}

// Users are looked up and deleted by their text code, although AddUser reports the new user as a
// number.
int CUserInfo::QueryUser(const char* userCode, UserRecord* out) {
    return QELNET_Client_QueryUser(m_handle, userCode, out);
}

int CUserInfo::AddUser(int* newId, const UserRecord* record) {
    return QELNET_Client_AddUser(m_handle, record, newId);
}

int CUserInfo::ModifyUser(const UserRecord* record) {
    return QELNET_Client_ModifyUser(m_handle, record);
}

int CUserInfo::DeleteUser(const char* userCode) {
    return QELNET_Client_DeleteUser(m_handle, userCode);
}

int CUserInfo::QueryRole(int roleId, RoleRecord* out) {
    return QELNET_Client_QueryRole(m_handle, roleId, out);
}

int CUserInfo::AddRole(int* newId, const RoleRecord* record) {
    return QELNET_Client_AddRole(m_handle, record, newId);
}

int CUserInfo::ModifyRole(const RoleRecord* record) {
    return QELNET_Client_ModifyRole(m_handle, record);
}

int CUserInfo::DeleteRole(int roleId) {
    return QELNET_Client_DeleteRole(m_handle, roleId);
}

int CUserInfo::StartRealPlay(const char* devId, int channel, int* camHandle) {
    // The SDK takes a 16-bit channel, so only channels up to 32767 arrive unchanged.
    return QELNET_Client_StartRealPlay(m_handle, devId, static_cast<int16_t>(channel), camHandle);
}

int CUserInfo::RealPlayReady(int camHandle) {
    return QELNET_Client_RealPlayReady(m_handle, camHandle);
}

int CUserInfo::StopRealPlay(const char* devId, int channel) {
    // The stream is named by the same device and channel as at the start, not by the camera handle
    // that RealPlayReady takes.
    return QELNET_Client_StopRealPlay(m_handle, devId, static_cast<int16_t>(channel));
}

int CUserInfo::AddDevSms(const DevSmsRecord* record, int* newSmsId) {
    return QELNET_Client_AddDevSms(m_handle, record, newSmsId);
}

int CUserInfo::DeleteDevSms(int smsId) {
    return QELNET_Client_DeleteDevSms(m_handle, smsId);
}

int CUserInfo::ClearDevSms(const char* devId) {
    return QELNET_Client_ClearDevSms(m_handle, devId);
}

int CUserInfo::QueryDevSms(const char* devId, SmsList* out) {
    return QELNET_Client_QueryDevSms(m_handle, devId, out);
}
