// The device page (page 2 of the device side's tab control): shows, adds, modifies and deletes
// devices and keeps the device tree in step.
#pragma once

#include "manager/pages/CRecordPage.h"

class CDevicePage : public CRecordPage {
public:
    CDevicePage(ZeDiruvu::CDxTabCtrl* tab, const PageContext& context, IDevicePageTree* tree);

    void Show(LPCWSTR parentText, const PageItem& item);
    // An empty page for a new device of the department `depart`.
    void ShowNew(const PageItem& depart);
    // A modification starts from the queried record and changes only what the page edits; an
    // addition sends Valid 1 and the logged-in account as creator.
    // True when the server took the record.
    bool Save();
    // True (and the item in `deleted`) when the selected device was deleted.
    bool DeleteSelected(PageItem* deleted = nullptr);

    const DeviceRecord& Shown() const { return m_shown; }
    // A device or department deleted: the page closes when it shows the device or adds to the
    // department.
    void OnDeviceGone(int id);
    void OnDepartGone(int id);
    // A department renamed: the department's name follows.
    void OnDepartRenamed(int id, LPCWSTR text);

private:
    // The channels the server made for a new device get their numbers (Port).
    void NumberChannels(DevCamList& list);

    IDevicePageTree* m_tree;
    DeviceRecord m_shown{};
};
