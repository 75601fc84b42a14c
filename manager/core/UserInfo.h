// The client's one link to the fleet server: the client handle of the SDK, the login and what it
// returned (rights, server address and version, account), copies of the four lists the trees are
// built from, and forwarders of every other request with the handle put first. The windows reach
// the SDK only through this object.
//
// The lists keep owned copies of the SDK's list entries in reply order. A query appends to what
// is cached (the login runs each once; Logout and ClearLists empty them). A list buffer holds
// 512 departments, 8192 devices and channels, 128 roles or 128 users; a reply that fills its
// buffer (the SDK keeps at most that many) or counts more is reported on stderr and by
// IsListFull() / GetLeftOut(), since the server may hold entries that are not shown.
//
// The password of a login is passed to the SDK and never kept here (the SDK logs in again by
// itself after a connection loss).
#pragma once

#include "foundations/Singleton.h"
#include "sdk/client/exports/ZORClientSDK.h"

#include <platform/cstring.h>
#include <platform/types.h>

#include <list>

// The server port of every login.
inline constexpr int kServerPort = 20000;

class CUserInfo : public CSingleton<CUserInfo> {
public:
    enum ListKind { kDeparts = 0, kDevCams = 1, kRoles = 2, kUsers = 3, kListKinds = 4 };

    CUserInfo();
    ~CUserInfo() override;
    CUserInfo(const CUserInfo&) = delete;
    CUserInfo& operator=(const CUserInfo&) = delete;

    // QELNET_Client_Create into the handle; TRUE when the SDK answered 0.
    BOOL Create();
    // Cancels a pending SDK wait, then destroys the handle (0 afterwards).
    void Destroy();

    // Texts in the legacy code page. On 0 the account and the server are kept and the rights and
    // the server version read; any other code changes nothing here.
    int Login(const char* server, int port, const char* account, const char* password);
    // Logout on the server, then ClearLists. The handle stays for the next login.
    void Logout();
    // Empties the four lists, both rights, the account and the left-out counts. The handle, the
    // server address and the server version stay.
    void ClearLists();
    BOOL IsAdministrator() const { return m_adminRights != 0; }
    int GetAdminRights() const { return m_adminRights; }
    int GetLocalRights() const { return m_localRights; }
    // Major version in bits 8 and up, minor in the low 8 bits.
    int GetServerVersion() const { return m_serverVersion; }
    int GetHandle() const { return m_handle; }

    // Each fills its cache from the server; the SDK code (0: success). QueryDevCamList asks for
    // the devices of the cached departments, so QueryDepartList must come first.
    int QueryDepartList();
    int QueryDevCamList();
    int QueryRoleList();
    int QueryUserList();
    // The department list and the device and channel list asked for again; both caches are
    // replaced only when both replies came (the SDK code of the first failure).
    int RefreshDeviceLists();
    // Appends every cached department at buffer->DepartCount (up to the buffer's capacity).
    void FillDepartListBuffer(DepartList* buffer) const;

    const std::list<DepartItem>& GetDepartList() const { return m_departs; }
    const std::list<DevCamItem>& GetDevCamList() const { return m_devCams; }
    const std::list<RoleItem>& GetRoleList() const { return m_roles; }
    const std::list<UserItem>& GetUserList() const { return m_users; }
    // Entries the server sent beyond the buffer's capacity in the last query of that list.
    int GetLeftOut(ListKind kind) const { return m_leftOut[kind]; }
    // The last query of that list filled its buffer: entries beyond may be missing.
    bool IsListFull(ListKind kind) const { return m_full[kind]; }

    CString GetServerAddress() const { return m_serverAddress; }
    CString GetAccount() const { return m_account; }

    void CancelAction();
    int SetDevStateCB(QELNET_Client_DevStateCB callback, void* user);
    int SetMessageCB(QELNET_Client_MessageCB callback, void* user);
    int SetDevReportCB(QELNET_Client_DevReportCB callback, void* user);
    int SetRealDataCB(QELNET_Client_RealDataCB callback, void* user);

    // Forwarders: the SDK function of the same name with the handle first; its code unchanged.
    int QueryDepart(int depId, DepartRecord* out);
    int AddDepart(int* newId, const DepartRecord* record);
    int ModifyDepart(const DepartRecord* record);
    int DeleteDepart(int depId, int second);
    int QueryDevice(int devId, DeviceRecord* out);
    int AddDevice(int* newId, const DeviceRecord* record, DevCamList* cams);
    int ModifyDevice(const DeviceRecord* record);
    int DeleteDevice(int devId, int second);
    int QueryDevCam(int camId, DevCamRecord* out);
    // The SDK reads 335 bytes from the record's address: the record is passed in a zeroed copy of
    // that size.
    int ModifyDevCam(const DevCamRecord* record);
    int QueryUser(const char* userCode, UserRecord* out);
    int AddUser(int* newId, const UserRecord* record);
    int ModifyUser(const UserRecord* record);
    int DeleteUser(const char* userCode);
    int QueryRole(int roleId, RoleRecord* out);
    int AddRole(int* newId, const RoleRecord* record);
    int ModifyRole(const RoleRecord* record);
    int DeleteRole(int roleId);
    int StartRealPlay(const char* devId, int channel, int* camHandle);
    int RealPlayReady(int camHandle);
    int StopRealPlay(const char* devId, int channel);
    int AddDevSms(const DevSmsRecord* record, int* newSmsId);
    int DeleteDevSms(int smsId);
    int ClearDevSms(const char* devId);
    int QueryDevSms(const char* devId, SmsList* out);

private:
    template <typename Item>
    void AppendEntries(std::list<Item>& cache, const Item* items, int count, int capacity,
                       ListKind kind, const char* what);

    int m_handle = 0;
    int m_adminRights = 0;
    int m_localRights = 0;
    CString m_serverAddress;
    int m_serverVersion = 0;
    std::list<DepartItem> m_departs;
    std::list<DevCamItem> m_devCams;
    std::list<RoleItem> m_roles;
    std::list<UserItem> m_users;
    CString m_account;
    int m_leftOut[kListKinds] = {};
    bool m_full[kListKinds] = {};
};
