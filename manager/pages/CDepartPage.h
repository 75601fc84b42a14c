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
    void Save();
    // The department selected in the tree, after the confirmation; refused while it has items.
    void DeleteSelected();

private:
    IDevicePageTree* m_tree;
    DepartRecord m_shown{}; // the record as queried, the base of a modification
};
