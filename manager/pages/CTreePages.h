// The pages' view of the two trees, over CDevCamTree and CUserMgrTree.
#pragma once

#include "manager/pages/PageServices.h"

class CDevCamTree;
class CIndexTree;
class CUserMgrTree;

// The selected item of a tree as a page item; false without a selection or a descriptor.
bool GetSelectedPageItem(CIndexTree* tree, PageItem* item);

class CDevCamTreePages : public IDevicePageTree {
public:
    explicit CDevCamTreePages(CDevCamTree* tree) : m_tree(tree) {}

    bool GetSelection(PageItem* item) override;
    void RenameDepart(int id, LPCWSTR text) override;
    void AddDepart(const DepartRecord& record) override;
    void DeleteDepart(int id) override;
    void SetDeviceText(const char* number, LPCWSTR text) override;
    void SetChannelText(const char* number, int channel, LPCWSTR text) override;
    void AddDevice(const DeviceRecord& record, const DevCamList& channels) override;
    void DeleteDevice(const char* number) override;

private:
    CDevCamTree* m_tree;
};

class CUserMgrTreePages : public IUserPageTree {
public:
    explicit CUserMgrTreePages(CUserMgrTree* tree) : m_tree(tree) {}

    bool GetSelection(PageItem* item) override;
    void SetRoleText(int id, LPCWSTR text) override;
    void SetUserText(int id, LPCWSTR text) override;
    void AddRole(const RoleRecord& record) override;
    void AddUser(const UserRecord& record) override;
    void DeleteRole(int id) override;
    void DeleteUser(int id) override;

private:
    CUserMgrTree* m_tree;
};
