/*
 * Carries a role from query to save and delete. Show and ShowNew fill the controls and keep the
 * role id and department id as data on the name and department fields, where Save picks them up
 * again. A modification starts from m_shown, the record as last queried or saved. The mode set
 * when the page is filled decides whether Save adds, modifies or refuses. The server is asked
 * before the tree is touched, so a refused change leaves the tree as it was.
 */
#include "manager/pages/CRolePage.h"

#include "manager/core/ClientUtility.h"
#include "manager/pages/PageMessages.h"
#include "manager/pages/PageTables.h"
#include "manager/pages/RecordText.h"

#include <ui/controls/DxTabCtrl.h>
#include <ui/core/DxWindow.h>

#include <platform/shell.h>

CRolePage::CRolePage(ZeDiruvu::CDxTabCtrl* tab, const PageContext& context, IUserPageTree* tree)
    : CRecordPage(tab, kRolePage, context, kRoleSaveButton), m_tree(tree) {}

void CRolePage::ShowAdminGroup(bool show) {
    for (UINT id : kAdminGroup)
        if (ZeDiruvu::CDxWindow* control = Control(id))
            control->ShowWindow(show);
}

// A box is checked when its bit is set: rights of 5 check the boxes of bits 1 and 4 and clear the
// box of bit 2.
void CRolePage::SetBoxes(std::span<const RightsBox> boxes, int32_t rights) {
    for (const RightsBox& box : boxes)
        SetChecked(box.id, (rights & box.bit) != 0);
}

// Bits that have no box come back as 0, so Save must merge the result with the record's own bits.
int32_t CRolePage::ReadBoxes(std::span<const RightsBox> boxes) const {
    int32_t rights = 0;
    for (const RightsBox& box : boxes)
        if (IsChecked(box.id))
            rights |= box.bit;
    return rights;
}

void CRolePage::Show(LPCWSTR parentText, const PageItem& item) {
    Switch();
    RoleRecord record{};
    if (Records().QueryRole(item.id, &record) != 0) {
        ShowUnreadable(kRoleFields, {kRoleDepart});
        SetBoxes(kLocalRightsBoxes, 0);
        SetBoxes(kAdminRightsBoxes, 0);
        SetChecked(kRoleReservedBox, false);
        ShowAdminGroup(false);
        return;
    }
    m_shown = record;
    FillFields(Page(), kRoleFields, &record);
    SetData(kRoleName, record.ID);
    SetText(kRoleDepart, parentText);
    SetData(kRoleDepart, record.DepID);
    SetBoxes(kLocalRightsBoxes, record.LocalRights);
    SetChecked(kRoleReservedBox, record.Reserved != 0);
    SetBoxes(kAdminRightsBoxes, record.AdminRights);
    ShowAdminGroup(record.AdminRights != 0);
    SetMode(Mode::Existing);
}

void CRolePage::ShowNew(const PageItem& depart, bool administrator) {
    Switch();
    m_shown = RoleRecord{};
    Focus(kRoleName);
    SetText(kRoleName, L"");
    SetData(kRoleName, 0);
    SetText(20518, Records().GetAccount());
    SetText(20519, TodayText());
    // Without a department the page is still filled, but with department id 0 and Mode::None, in
    // which Save returns at once.
    bool isDepart = depart.kind == PageItem::kDepart;
    SetText(kRoleDepart, isDepart ? CStringW(depart.name) : CStringW());
    SetData(kRoleDepart, isDepart ? depart.id : 0);
    // ~0 has every bit set, so a new role starts with all local rights checked.
    SetBoxes(kLocalRightsBoxes, ~0);
    SetChecked(kRoleReservedBox, true);
    // ReadBoxes does not ask whether the group is visible, so a video role needs its hidden
    // administrator boxes cleared here.
    SetBoxes(kAdminRightsBoxes, administrator ? ~0 : 0);
    ShowAdminGroup(administrator);
    SetMode(isDepart ? Mode::New : Mode::None);
}

bool CRolePage::Save() {
    if (GetMode() == Mode::None)
        return false;
    CPageWaitCursor wait;
    if (Text(kRoleName).IsEmpty()) {
        Message(kMsgRoleNameEmpty, MB_ICONERROR);
        Focus(kRoleName);
        return false;
    }
    bool modify = GetMode() == Mode::Existing;
    // A modification keeps what the page does not show: the creator, the memo and the rights
    // bits without a box.
    RoleRecord record = modify ? m_shown : RoleRecord{};
    if (!ReadChecked(kRoleFields, &record, modify ? &m_shown : nullptr))
        return false;
    record.ID = static_cast<int32_t>(Data(kRoleName));
    record.DepID = static_cast<int32_t>(Data(kRoleDepart));
    // Drops the bits that have boxes, then adds the checked ones. With a shown mask of 0x0F, a
    // record of 0x105 and only the 0x02 box checked give 0x100 | 0x02 = 0x102.
    record.LocalRights = (record.LocalRights & ~kLocalRightsShown) | ReadBoxes(kLocalRightsBoxes);
    record.AdminRights = (record.AdminRights & ~kAdminRightsShown) | ReadBoxes(kAdminRightsBoxes);
    if (!modify)
        StoreRecordText(Records().GetAccount(), record.Creator, sizeof record.Creator);
    int result = modify ? Records().ModifyRole(record) : Records().AddRole(&record.ID, record);
    if (result != 0) {
        // The code for a role that exists differs by call: -71 from ModifyRole, -31 from AddRole.
        // Other codes get the general failure message.
        bool exists = result == (modify ? -71 : -31);
        Message(exists ? kMsgRoleExists : (modify ? kMsgRoleModifyFailed : kMsgRoleAddFailed),
                MB_ICONERROR);
        return false;
    }
    if (modify) {
        // The saved record becomes the baseline of the next modification, which would otherwise
        // compare against outdated values.
        m_shown = record;
        m_tree->SetRoleText(record.ID, Text(kRoleName));
        Message(kMsgRoleModified, MB_ICONINFORMATION);
    } else {
        m_tree->AddRole(record);
        SetAdded(record.ID);
        Message(kMsgRoleAdded, MB_ICONINFORMATION);
    }
    return true;
}

// Acts on the tree's selection, which need not be the role on the page. `deleted` may be null and
// is written only on success.
bool CRolePage::DeleteSelected(PageItem* deleted) {
    PageItem item;
    if (!m_tree->GetSelection(&item) || item.kind != PageItem::kRole)
        return false;
    if (Message(kMsgConfirmDeleteRole, MB_YESNO | MB_ICONWARNING) != IDYES)
        return false;
    if (Records().DeleteRole(item.id) != 0) {
        Message(kMsgRoleDeleteFailed, MB_ICONERROR);
        return false;
    }
    m_tree->DeleteRole(item.id);
    if (ShowsRecord(item.id, m_shown.ID))
        Close(kRoleFields, {kRoleDepart});
    if (deleted)
        *deleted = item;
    return true;
}
