/*
 * Translates between the record pages and the two trees. Going in, GetSelectedPageItem flattens
 * the descriptor of the selected item, whichever kind of record it holds, into one PageItem that
 * both sides share. Going out, the two adapter classes pass each rename, add and delete on to
 * their tree. Only the selection accepts a null tree; the other calls use the pointer as it is.
 */
#include "manager/pages/CTreePages.h"

#include "manager/trees/CDevCamTree.h"
#include "manager/trees/CUserMgrTree.h"

#include <cstring>

namespace {

// The length is bounded by the array, so a text that fills it without a terminating zero is not
// read past its end: a full char[4] gives 4 characters, "ab" gives 2.
CStringA Bytes(const char* text, size_t size) {
    return CStringA(text, static_cast<int>(strnlen(text, size)));
}

} // namespace

bool GetSelectedPageItem(CIndexTree* tree, PageItem* item) {
    if (!tree)
        return false;
    HTREEITEM selected = tree->GetSelectedItem();
    // The selection is not checked here; an empty one is expected to yield no descriptor. On
    // false, `item` is left untouched.
    const ItemDescriptor* descriptor = tree->GetItemDescriptor(selected);
    if (!descriptor)
        return false;
    *item = PageItem();
    // Kind and child flag are set for every descriptor; the members that a branch below does not
    // fill keep PageItem's defaults.
    item->kind = descriptor->kind;
    item->hasChildren = tree->GetChildItem(selected) != nullptr;
    // The texts are copied into the item, so a page can still use them after the tree item has
    // been deleted.
    if (const DepartCopy* depart = descriptor->Depart()) {
        item->id = depart->id;
        item->name = Bytes(depart->name, sizeof depart->name);
    } else if (const DevCamCopy* devcam = descriptor->DevCam()) {
        item->id = devcam->id;
        item->name = Bytes(devcam->name, sizeof devcam->name);
        item->number = Bytes(devcam->devNum, sizeof devcam->devNum);
        item->channel = devcam->channel;
    } else if (const RoleCopy* role = descriptor->Role()) {
        item->id = role->id;
        // `owner` is the id one level up: the department of a role here, the role of a user below.
        item->owner = role->depId;
        item->name = Bytes(role->name, sizeof role->name);
    } else if (const UserCopy* user = descriptor->User()) {
        item->id = user->id;
        item->owner = user->roleId;
        item->number = Bytes(user->code, sizeof user->code);
        item->name = Bytes(user->name, sizeof user->name);
    }
    return true;
}

bool CDevCamTreePages::GetSelection(PageItem* item) {
    return GetSelectedPageItem(m_tree, item);
}
void CDevCamTreePages::RenameDepart(int id, LPCWSTR text) {
    m_tree->SetDepartText(id, text);
}
void CDevCamTreePages::AddDepart(const DepartRecord& record) {
    m_tree->AddDepartItem(record);
}
void CDevCamTreePages::DeleteDepart(int id) {
    m_tree->DeleteDepartItem(id);
}
// Devices and channels are addressed by device number, not by record id as departments are; a
// channel needs its channel number as well.
void CDevCamTreePages::SetDeviceText(const char* number, LPCWSTR text) {
    m_tree->SetDeviceText(number, text);
}
void CDevCamTreePages::SetChannelText(const char* number, int channel, LPCWSTR text) {
    m_tree->SetChannelText(number, channel, text);
}
void CDevCamTreePages::AddDevice(const DeviceRecord& record, const DevCamList& channels) {
    m_tree->AddDeviceItem(record, &channels);
}
void CDevCamTreePages::DeleteDevice(const char* number) {
    m_tree->DeleteDeviceItem(number);
}

bool CUserMgrTreePages::GetSelection(PageItem* item) {
    return GetSelectedPageItem(m_tree, item);
}
void CUserMgrTreePages::SetRoleText(int id, LPCWSTR text) {
    m_tree->SetRoleText(id, text);
}
void CUserMgrTreePages::SetUserText(int id, LPCWSTR text) {
    m_tree->SetUserText(id, text);
}
void CUserMgrTreePages::AddRole(const RoleRecord& record) {
    m_tree->AddRoleItem(record);
}
void CUserMgrTreePages::AddUser(const UserRecord& record) {
    m_tree->AddUserItem(record);
}
void CUserMgrTreePages::DeleteRole(int id) {
    m_tree->DeleteRoleItem(id);
}
void CUserMgrTreePages::DeleteUser(int id) {
    m_tree->DeleteUserItem(id);
}
