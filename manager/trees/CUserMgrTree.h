// "usermgrtree": the user tab's tree of departments, their roles and each role's users. Roles
// are added under the department of their record, users under the role of theirs; both are
// renamed and deleted by id.
#pragma once

#include "manager/trees/CDepartTree.h"

#include "sdk/messages/AccountRecords.h"

// Frames of the tree's "iconskin".
enum UserMgrIcon {
    kIconUserDepart = 0,
    kIconAdminRole = 1,
    kIconVideoRole = 2,
    kIconUser = 3,
};

// String of the root: "all users".
constexpr UINT IDS_ALL_USERS = 31011;

class CUserMgrTree : public CDepartTree {
public:
    static LPCSTR GetTagName() { return "usermgrtree"; }
    LPCSTR GetClassName() const override { return GetTagName(); }
    LPCSTR GetBaseClassName() const override { return CDepartTree::GetTagName(); }
    BOOL IsKindOf(LPCSTR tag) const override {
        return ZeDiruvu::DxTagEquals(GetTagName(), tag) || CDepartTree::IsKindOf(tag);
    }
    BOOL ProcessMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) override;

    // Empties the tree and fills it: the departments; each role under its department (skipped
    // for department 0 or an unknown one); each user under its role (skipped for role 0,
    // department 0 or an unknown role). Parents that receive children are expanded.
    template <class DepartList, class RoleList, class UserList>
    void BuildUserTree(const DepartList& departs, const RoleList& roles, const UserList& users) {
        BuildDepartTree(RootText(), departs);
        for (const auto& entry : roles)
            AddRoleEntry(ListEntry(entry));
        for (const auto& entry : users)
            AddUserEntry(ListEntry(entry));
    }

    // A role added after login, under the department of record.DepID; selected. Null (nothing
    // added) when the department is not in the tree.
    HTREEITEM AddRoleItem(const RoleRecord& record);
    // A user added after login, under the role of record.RoleID; selected. Null when the role is
    // not in the tree.
    HTREEITEM AddUserItem(const UserRecord& record);
    BOOL SetRoleText(int32_t id, LPCWSTR text) { return SetFoundText(FindRole(id), text); }
    BOOL SetUserText(int32_t id, LPCWSTR text) { return SetFoundText(FindUser(id), text); }
    // Deletes the role with its users.
    BOOL DeleteRoleItem(int32_t id);
    BOOL DeleteUserItem(int32_t id);

protected:
    static CStringW RootText();
    HTREEITEM InsertRole(HTREEITEM depart, int32_t id, int32_t depId, const char* name,
                         size_t nameSize, int32_t adminRights, int16_t added);
    HTREEITEM InsertUser(HTREEITEM role, int32_t id, int32_t roleId, const char* code,
                         size_t codeSize, const char* name, size_t nameSize, int16_t added);
    void AddRoleEntry(const RoleItem& entry);
    void AddUserEntry(const UserItem& entry);
    // Departments: menu 135; roles: menu 133; users: menu 134; the root has none.
    bool GetItemMenu(const ItemDescriptor& descriptor, UINT* menu,
                     UINT* removeCommand) const override;
};
