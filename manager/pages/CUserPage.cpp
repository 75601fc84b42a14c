/*
 * Moves a user between the server, the page's fields and the user tree. Show and ShowNew fill the
 * page and keep the user, department and role ids as data on the code, name and role fields; Save
 * puts them back into the record. The mode chosen while filling decides whether Save adds,
 * modifies or does nothing. Changes to roles reach this page through OnRoleGone and OnRoleRenamed,
 * which compare against the role id kept on the role field.
 */
#include "manager/pages/CUserPage.h"

#include "manager/core/ClientUtility.h"
#include "manager/pages/PageMessages.h"
#include "manager/pages/PageTables.h"
#include "manager/pages/RecordText.h"

#include <ui/controls/DxTabCtrl.h>

#include <platform/shell.h>

#include <cstring>

CUserPage::CUserPage(ZeDiruvu::CDxTabCtrl* tab, const PageContext& context, IUserPageTree* tree)
    : CRecordPage(tab, kUserPage, context, kUserSaveButton), m_tree(tree) {}

void CUserPage::Show(LPCWSTR parentText, const PageItem& item) {
    Switch();
    UserRecord record{};
    // Users are queried by their code, which the tree item carries as `number`.
    if (Records().QueryUser(item.number.GetString(), &record) != 0) {
        ShowUnreadable(kUserFields, {kUserPasswordAgain, kUserRole});
        return;
    }
    m_shown = record;
    FillFields(Page(), kUserFields, &record);
    // The repeat field is filled from the password field, so saving an unchanged user passes the
    // comparison of the two in Save.
    SetText(kUserPasswordAgain, Text(kUserPassword));
    SetData(kUserCode, record.ID);
    SetData(kUserName, record.DepID);
    SetText(kUserRole, parentText);
    SetData(kUserRole, record.RoleID);
    SetMode(Mode::Existing);
}

void CUserPage::ShowNew(const PageItem& role) {
    Switch();
    m_shown = UserRecord{};
    ClearFields(Page(), kUserFields);
    SetText(kUserPasswordAgain, L"");
    bool isRole = role.kind == PageItem::kRole;
    SetText(kUserRole, isRole ? CStringW(role.name) : CStringW());
    SetData(kUserRole, isRole ? role.id : 0);
    SetData(kUserCode, 0);
    // A user record carries its department as well as its role; for a new user it is the
    // department that owns the role.
    SetData(kUserName, isRole ? role.owner : 0);
    SetText(20405, L"10");
    SetText(20410, L"2100-01-01");
    SetText(20413, Records().GetAccount());
    SetText(20414, TodayText());
    Focus(kUserCode);
    // Anything but a role gives a page with role id 0 that Save will not send.
    SetMode(isRole ? Mode::New : Mode::None);
}

void CUserPage::Save() {
    if (GetMode() == Mode::None)
        return;
    CPageWaitCursor wait;
    struct Check {
        bool failed;
        UINT message;
        UINT focus;
    };
    CStringW password = Text(kUserPassword), again = Text(kUserPasswordAgain);
    // The checks run in this order and only the first failure is reported. The comparison comes
    // last, so an empty password gets its own message and not the one for differing passwords.
    const Check checks[] = {
        {Text(kUserCode).IsEmpty(), kMsgUserCodeEmpty, kUserCode},
        {Text(kUserName).IsEmpty(), kMsgUserNameEmpty, kUserName},
        {password.IsEmpty() || again.IsEmpty(), kMsgPasswordEmpty, kUserPassword},
        {password != again, kMsgPasswordsDiffer, kUserPassword},
    };
    for (const Check& check : checks) {
        if (check.failed) {
            Message(check.message, MB_ICONERROR);
            Focus(check.focus);
            return;
        }
    }
    bool modify = GetMode() == Mode::Existing;
    // Starting from the shown record keeps the members that have no field on the page. It is a
    // copy, so m_shown stays intact when reading or saving fails.
    UserRecord record = modify ? m_shown : UserRecord{};
    if (!ReadChecked(kUserFields, &record, modify ? &m_shown : nullptr))
        return;
    record.ID = static_cast<int32_t>(Data(kUserCode));
    record.DepID = static_cast<int32_t>(Data(kUserName));
    record.RoleID = static_cast<int32_t>(Data(kUserRole));
    int result = modify ? Records().ModifyUser(record) : Records().AddUser(&record.ID, record);
    if (result != 0) {
        // Unlike the role page, -31 means an existing user for a modify as well as for an add.
        Message(result == -31 ? kMsgUserExists
                              : (modify ? kMsgUserModifyFailed : kMsgUserAddFailed),
                MB_ICONERROR);
        return;
    }
    if (modify) {
        m_shown = record;
        m_tree->SetUserText(record.ID, Text(kUserName));
        Message(kMsgUserModified, MB_ICONINFORMATION);
        return;
    }
    // The add reply carries no id: the record as the server now holds it, asked for by its login
    // name, gives the id that the tree keys the user by and that later modifies carry.
    UserRecord added{};
    // The id is taken only if the query succeeds, the id is not 0 and the returned code equals the
    // one just added; otherwise the tree could be given another user's id.
    if (Records().QueryUser(record.Code, &added) != 0 || added.ID == 0 ||
        strncmp(added.Code, record.Code, sizeof record.Code) != 0) {
        // Added, but under an id the client does not know: no item the tree could not find
        // again, and no page that Save would add from a second time.
        Message(kMsgUserAdded, MB_ICONINFORMATION);
        ShowUnreadable(kUserFields, {kUserPasswordAgain, kUserRole});
        return;
    }
    // The id must be in the record before AddUser, since the tree item is later found by it.
    record.ID = added.ID;
    m_tree->AddUser(record);
    SetAdded(record.ID);
    Message(kMsgUserAdded, MB_ICONINFORMATION);
}

void CUserPage::OnRoleGone(int id) {
    // The id on the field is set for new and existing users alike, so both are covered. An id of 0
    // means no role and must never match.
    if (GetMode() != Mode::None && id != 0 && Data(kUserRole) == id)
        Close(kUserFields, {kUserPasswordAgain, kUserRole});
}

void CUserPage::OnRoleRenamed(int id, LPCWSTR text) {
    // Only the displayed name changes; the role id kept on the field, which Save reads, stays the
    // same.
    if (GetMode() != Mode::None && id != 0 && Data(kUserRole) == id)
        SetText(kUserRole, text);
}

void CUserPage::DeleteSelected() {
    PageItem item;
    if (!m_tree->GetSelection(&item) || item.kind != PageItem::kUser)
        return;
    if (Message(kMsgConfirmDeleteUser, MB_YESNO | MB_ICONWARNING) != IDYES)
        return;
    // The server deletes by code, the tree by id; the item holds both, so the page need not be
    // showing this user.
    if (Records().DeleteUser(item.number.GetString()) != 0) {
        Message(kMsgUserDeleteFailed, MB_ICONERROR);
        return;
    }
    m_tree->DeleteUser(item.id);
    if (ShowsRecord(item.id, m_shown.ID))
        Close(kUserFields, {kUserPasswordAgain, kUserRole});
}
