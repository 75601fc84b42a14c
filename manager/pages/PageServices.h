// What the record pages ask of the rest of the client: the SDK client object's record calls and
// the two trees. The main window hands the pages objects of these interfaces (adapters over
// CUserInfo, CDevCamTree and CUserMgrTree); tests hand them their own.
#pragma once

#include "sdk/messages/AccountRecords.h"
#include "sdk/messages/ListItems.h"
#include "sdk/messages/OrgRecords.h"

#include <platform/cstring.h>
#include <platform/types.h>

// The record calls of the SDK client object (results are SDK codes, 0 for success).
class IPageRecords {
public:
    virtual ~IPageRecords() = default;
    // The logged-in account.
    virtual CStringW GetAccount() = 0;

    virtual int QueryDepart(int id, DepartRecord* out) = 0;
    virtual int AddDepart(int* newId, const DepartRecord& record) = 0;
    virtual int ModifyDepart(const DepartRecord& record) = 0;
    virtual int DeleteDepart(int id) = 0;
    virtual int QueryDevice(int id, DeviceRecord* out) = 0;
    virtual int AddDevice(int* newId, const DeviceRecord& record, DevCamList* channels) = 0;
    virtual int ModifyDevice(const DeviceRecord& record) = 0;
    virtual int DeleteDevice(int id) = 0;
    virtual int QueryDevCam(int id, DevCamRecord* out) = 0;
    // `record` is the start of a zeroed buffer of at least sizeof(DevCamRecord) bytes.
    virtual int ModifyDevCam(const DevCamRecord& record) = 0;
    virtual int QueryUser(const char* code, UserRecord* out) = 0;
    virtual int AddUser(int* newId, const UserRecord& record) = 0;
    virtual int ModifyUser(const UserRecord& record) = 0;
    virtual int DeleteUser(const char* code) = 0;
    virtual int QueryRole(int id, RoleRecord* out) = 0;
    virtual int AddRole(int* newId, const RoleRecord& record) = 0;
    virtual int ModifyRole(const RoleRecord& record) = 0;
    virtual int DeleteRole(int id) = 0;
};

// A tree item as the pages see it: its kind and the keys of its record copy.
struct PageItem {
    enum Kind { kRoot = 0, kDepart = 1, kDevice = 2, kChannel = 3, kRole = 4, kUser = 5 };
    int kind = kRoot;
    int id = 0;      // the record's id (0 for the root)
    int owner = 0;   // a role's department id, a user's role id
    int channel = 0; // a channel's number
    CStringA number; // a device's or channel's device number, a user's code (8-bit)
    CStringA name;   // the record copy's name (8-bit)
    bool hasChildren = false;
};

// The device tree. Items are found by record keys, never by "the selected item".
class IDevicePageTree {
public:
    virtual ~IDevicePageTree() = default;
    // The selected item; false when nothing is selected or the item has no descriptor.
    virtual bool GetSelection(PageItem* item) = 0;
    virtual void RenameDepart(int id, LPCWSTR text) = 0;
    // Under the department record.ParentID (the root for 0 or an unknown id), selected.
    virtual void AddDepart(const DepartRecord& record) = 0;
    // The department item and everything under it, with their index entries.
    virtual void DeleteDepart(int id) = 0;
    virtual void SetDeviceText(const char* number, LPCWSTR text) = 0;
    virtual void SetChannelText(const char* number, int channel, LPCWSTR text) = 0;
    // Under the record's department (nothing when it is not in the tree), selected, off line,
    // with the channels of the list (each entry's Port is its channel number).
    virtual void AddDevice(const DeviceRecord& record, const DevCamList& channels) = 0;
    virtual void DeleteDevice(const char* number) = 0;
};

// The user tree.
class IUserPageTree {
public:
    virtual ~IUserPageTree() = default;
    virtual bool GetSelection(PageItem* item) = 0;
    virtual void SetRoleText(int id, LPCWSTR text) = 0;
    virtual void SetUserText(int id, LPCWSTR text) = 0;
    // Under the role's department (nothing when it is not in the tree), selected.
    virtual void AddRole(const RoleRecord& record) = 0;
    // Under the user's role (nothing when it is not in the tree), selected.
    virtual void AddUser(const UserRecord& record) = 0;
    // The role with its users.
    virtual void DeleteRole(int id) = 0;
    virtual void DeleteUser(int id) = 0;
};
