/*
 * Fills a tree with departments, roles and users and supplies its context menus. List entries and
 * records added later meet in the same two insert methods, which copy the record into the item's
 * descriptor and then index the item by id. That index finds the parent of the next item, so a
 * role must be in the tree before its users. The list path marks items with 0 and expands the
 * parent; the record path marks them with 1, selects the new item and scrolls to it.
 */
#include "manager/trees/CUserMgrTree.h"

#include "manager/trees/ClientMenus.h"
#include "manager/trees/RecordText.h"
#include "manager/trees/TextCut.h"

#include <foundations/LanguageMgr.h>

using namespace ZeDiruvu;

CStringW CUserMgrTree::RootText() {
    return CLanguageMgr::LoadResString(IDS_ALL_USERS);
}

HTREEITEM CUserMgrTree::InsertRole(HTREEITEM depart, int32_t id, int32_t depId, const char* name,
                                   size_t nameSize, int32_t adminRights, int16_t added) {
    RoleCopy copy;
    copy.id = id;
    copy.depId = depId;
    // The copy holds at most 103 bytes of the name and a zero; the item's text is made from the
    // whole field.
    CopyTextCut(copy.name, sizeof copy.name, name, nameSize);
    HTREEITEM item =
        InsertRecordItem(RecordText(name, nameSize), adminRights ? kIconAdminRole : kIconVideoRole,
                         depart, ItemDescriptor{kItemRole, added, copy});
    // When the id is already indexed the new item still stands in the tree, but lookups keep
    // answering the earlier one.
    AddRoleIndex(id, item);
    return item;
}

HTREEITEM CUserMgrTree::InsertUser(HTREEITEM role, int32_t id, int32_t roleId, const char* code,
                                   size_t codeSize, const char* name, size_t nameSize,
                                   int16_t added) {
    UserCopy copy;
    copy.id = id;
    copy.roleId = roleId;
    // Cut to 20 bytes at a whole character, since the array also needs its zero.
    CopyTextCut(copy.code, sizeof copy.code, code, codeSize);
    CopyTextCut(copy.name, sizeof copy.name, name, nameSize);
    HTREEITEM item = InsertRecordItem(RecordText(name, nameSize), kIconUser, role,
                                      ItemDescriptor{kItemUser, added, copy});
    AddUserIndex(id, item);
    return item;
}

void CUserMgrTree::AddRoleEntry(const RoleItem& entry) {
    if (entry.DepID == 0)
        return;
    HTREEITEM depart = FindDepart(entry.DepID);
    if (!depart)
        return;
    InsertRole(depart, entry.ID, entry.DepID, entry.Name, sizeof entry.Name, entry.AdminRights, 0);
    Expand(depart, TVE_EXPAND);
}

void CUserMgrTree::AddUserEntry(const UserItem& entry) {
    if (entry.DepID == 0 || entry.RoleID == 0)
        return;
    HTREEITEM role = FindRole(entry.RoleID);
    if (!role)
        return;
    InsertUser(role, entry.ID, entry.RoleID, entry.Code, sizeof entry.Code, entry.Name,
               sizeof entry.Name, 0);
    Expand(role, TVE_EXPAND);
}

HTREEITEM CUserMgrTree::AddRoleItem(const RoleRecord& record) {
    HTREEITEM depart = record.DepID ? FindDepart(record.DepID) : nullptr;
    // Covers both a department id of 0 and one the tree does not hold.
    if (!depart)
        return nullptr;
    HTREEITEM item = InsertRole(depart, record.ID, record.DepID, record.Name, sizeof record.Name,
                                record.AdminRights, 1);
    if (item) {
        SelectItem(item);
        EnsureVisible(item);
    }
    return item;
}

HTREEITEM CUserMgrTree::AddUserItem(const UserRecord& record) {
    HTREEITEM role = record.RoleID ? FindRole(record.RoleID) : nullptr;
    if (!role)
        return nullptr;
    HTREEITEM item = InsertUser(role, record.ID, record.RoleID, record.Code, sizeof record.Code,
                                record.Name, sizeof record.Name, 1);
    if (item) {
        SelectItem(item);
        EnsureVisible(item);
    }
    return item;
}

BOOL CUserMgrTree::DeleteRoleItem(int32_t id) {
    HTREEITEM item = FindRole(id);
    return item ? DeleteItem(item) : FALSE;
}

BOOL CUserMgrTree::DeleteUserItem(int32_t id) {
    HTREEITEM item = FindUser(id);
    return item ? DeleteItem(item) : FALSE;
}

bool CUserMgrTree::GetItemMenu(const ItemDescriptor& descriptor, UINT* menu,
                               UINT* removeCommand) const {
    *removeCommand = 0;
    switch (descriptor.kind) {
    case kItemRole:
        *menu = IDR_MENU_ROLE;
        return true;
    case kItemUser:
        *menu = IDR_MENU_USER;
        return true;
    case kItemDepart:
        *menu = IDR_MENU_DEPART_ROLE;
        return true;
    // The root ends here with *menu untouched; callers show nothing on false.
    default:
        return false;
    }
}

BOOL CUserMgrTree::ProcessMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) {
    if (message == WM_RBUTTONDOWN) {
        // The menu opened below runs its own message loop, so the reference is held until the
        // handler has returned from it.
        CDxRefHolder<CUserMgrTree> hold(this);
        m_msgHandled = TRUE;
        *result = OnItemRButtonDown(GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam));
        return TRUE;
    }
    return CDepartTree::ProcessMessage(message, wParam, lParam, result);
}
