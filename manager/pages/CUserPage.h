// The user page (page 2 of the user side's tab control): shows, adds, modifies and deletes
// users and keeps the user tree in step. The password fields are masked.
#pragma once

#include "manager/pages/CRecordPage.h"

class CUserPage : public CRecordPage {
public:
    CUserPage(ZeDiruvu::CDxTabCtrl* tab, const PageContext& context, IUserPageTree* tree);

    void Show(LPCWSTR parentText, const PageItem& item);
    // An empty page for a new user of the role `role`.
    void ShowNew(const PageItem& role);
    void Save();
    void DeleteSelected();

    // A role deleted (its users with it): the page closes when it shows or adds a user of it.
    void OnRoleGone(int id);
    // A role renamed: the role's name follows.
    void OnRoleRenamed(int id, LPCWSTR text);

private:
    IUserPageTree* m_tree;
    UserRecord m_shown{};
};
