// The pages' record calls over the SDK client object.
#pragma once

#include "manager/pages/PageServices.h"

// Lets the pages work against the IPageRecords interface while the calls go to one CUserInfo
// object; the forward declaration is enough here because only a pointer is held.
class CUserInfo;

class CUserInfoRecords : public IPageRecords {
public:
    // The pointer is stored without a null check and is not deleted here, so the client object
    // must outlive this adapter and every page that calls through it.
    explicit CUserInfoRecords(CUserInfo* info) : m_info(info) {}

    CStringW GetAccount() override;
    int QueryDepart(int id, DepartRecord* out) override;
    int AddDepart(int* newId, const DepartRecord& record) override;
    int ModifyDepart(const DepartRecord& record) override;
    int DeleteDepart(int id) override;
    int QueryDevice(int id, DeviceRecord* out) override;
    int AddDevice(int* newId, const DeviceRecord& record, DevCamList* channels) override;
    int ModifyDevice(const DeviceRecord& record) override;
    int DeleteDevice(int id) override;
    int QueryDevCam(int id, DevCamRecord* out) override;
    int ModifyDevCam(const DevCamRecord& record) override;
    int QueryUser(const char* code, UserRecord* out) override;
    int AddUser(int* newId, const UserRecord& record) override;
    int ModifyUser(const UserRecord& record) override;
    int DeleteUser(const char* code) override;
    int QueryRole(int id, RoleRecord* out) override;
    int AddRole(int* newId, const RoleRecord& record) override;
    int ModifyRole(const RoleRecord& record) override;
    int DeleteRole(int id) override;

private:
    CUserInfo* m_info;
};
