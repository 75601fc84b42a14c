// The role page (page 1 of the user side's tab control): shows, adds, modifies and deletes
// roles. The rights are check boxes, one per bit; bits without a box are kept as queried.
#pragma once

#include "manager/pages/CRecordPage.h"
#include "manager/pages/PageTables.h"

#include <span>

class CRolePage : public CRecordPage {
public:
    CRolePage(ZeDiruvu::CDxTabCtrl* tab, const PageContext& context, IUserPageTree* tree);

    void Show(LPCWSTR parentText, const PageItem& item);
    // An empty page for a new administrator role (`administrator`) or video role of `depart`.
    void ShowNew(const PageItem& depart, bool administrator);
    // True when the server took the record.
    bool Save();
    // True (and the item in `deleted`) when the selected role was deleted.
    bool DeleteSelected(PageItem* deleted = nullptr);

    const RoleRecord& Shown() const { return m_shown; }

private:
    void ShowAdminGroup(bool show);
    void SetBoxes(std::span<const RightsBox> boxes, int32_t rights);
    int32_t ReadBoxes(std::span<const RightsBox> boxes) const;

    IUserPageTree* m_tree;
    RoleRecord m_shown{};
};
