/*
 * Hands each record call of the pages to the CUserInfo client, turning record references into the
 * pointers it takes. Nothing is checked, cached or translated on the way: result codes come back
 * unchanged, so the pages themselves compare them with 0 and with codes such as -31. Users are
 * queried and deleted by their code, the other records by integer id.
 */
#include "manager/pages/CUserInfoRecords.h"

#include "manager/core/UserInfo.h"

CStringW CUserInfoRecords::GetAccount() {
    return m_info->GetAccount();
}
int CUserInfoRecords::QueryDepart(int id, DepartRecord* out) {
    return m_info->QueryDepart(id, out);
}
// `newId` may point into `record` itself, as when the role and user pages pass &record.ID with the
// same record. Both pointers then reach the client, so the record can change during the call
// although it is passed as const.
int CUserInfoRecords::AddDepart(int* newId, const DepartRecord& record) {
    return m_info->AddDepart(newId, &record);
}
int CUserInfoRecords::ModifyDepart(const DepartRecord& record) {
    return m_info->ModifyDepart(&record);
}
int CUserInfoRecords::DeleteDepart(int id) {
    return m_info->DeleteDepart(id, 0);
}
int CUserInfoRecords::QueryDevice(int id, DeviceRecord* out) {
    return m_info->QueryDevice(id, out);
}
int CUserInfoRecords::AddDevice(int* newId, const DeviceRecord& record, DevCamList* channels) {
    return m_info->AddDevice(newId, &record, channels);
}
int CUserInfoRecords::ModifyDevice(const DeviceRecord& record) {
    return m_info->ModifyDevice(&record);
}
int CUserInfoRecords::DeleteDevice(int id) {
    return m_info->DeleteDevice(id, 0);
}
int CUserInfoRecords::QueryDevCam(int id, DevCamRecord* out) {
    return m_info->QueryDevCam(id, out);
}
int CUserInfoRecords::ModifyDevCam(const DevCamRecord& record) {
    return m_info->ModifyDevCam(&record);
}
int CUserInfoRecords::QueryUser(const char* code, UserRecord* out) {
    return m_info->QueryUser(code, out);
}
int CUserInfoRecords::AddUser(int* newId, const UserRecord& record) {
    return m_info->AddUser(newId, &record);
}
int CUserInfoRecords::ModifyUser(const UserRecord& record) {
    return m_info->ModifyUser(&record);
}
int CUserInfoRecords::DeleteUser(const char* code) {
    return m_info->DeleteUser(code);
}
int CUserInfoRecords::QueryRole(int id, RoleRecord* out) {
    return m_info->QueryRole(id, out);
}
int CUserInfoRecords::AddRole(int* newId, const RoleRecord& record) {
    return m_info->AddRole(newId, &record);
}
int CUserInfoRecords::ModifyRole(const RoleRecord& record) {
    return m_info->ModifyRole(&record);
}
int CUserInfoRecords::DeleteRole(int id) {
    return m_info->DeleteRole(id);
}
