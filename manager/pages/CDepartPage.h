// The department page (page 1 of the device side's tab control): shows, adds, modifies and
// deletes departments and keeps the device tree in step.
#pragma once

#include "manager/pages/CRecordPage.h"

class CDepartPage : public CRecordPage {
public:
    CDepartPage(ZeDiruvu::CDxTabCtrl* tab, const PageContext& context, IDevicePageTree* tree);

    // A department selected in the tree: queried by its id and shown.
    void Show(LPCWSTR parentText, const PageItem& item);
    // An empty page for a new department under `parent` (the root or a department).
    void ShowNew(const PageItem& parent);
    // True when the server took the record.
    bool Save();
    // The department selected in the tree, after the confirmation; refused while it has items.
    // True (and the item in `deleted`) when it was deleted.
    bool DeleteSelected(PageItem* deleted = nullptr);

    const DepartRecord& Shown() const { return m_shown; }
    // A department deleted: the page closes when it shows it or adds under it.
    void OnDepartGone(int id);
    // A department renamed: the parent's name follows.
    void OnDepartRenamed(int id, LPCWSTR text);

private:
    IDevicePageTree* m_tree;
    DepartRecord m_shown{}; // the record as queried, the base of a modification
};
