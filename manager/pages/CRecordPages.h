// The five record pages of the main window and what the main window routes to them: the page
// layouts inserted into its two tab controls ("layout\devicepages.xml" after page 0 of 10223,
// "layout\userpages.xml" after page 0 of 10224), the fields' initial states, and the clicks on
// the pages' save and close buttons.
#pragma once

#include "manager/pages/CChannelPage.h"
#include "manager/pages/CDepartPage.h"
#include "manager/pages/CDevicePage.h"
#include "manager/pages/CRolePage.h"
#include "manager/pages/CUserPage.h"

#include <memory>

namespace pugi {
class xml_node;
}

// Inserts every "tab" element under `root` as a page at the end of the tab control; the count.
int InsertPageLayout(ZeDiruvu::CDxTabCtrl* tab, pugi::xml_node root);
// The same from an entry of the skin archive; -1 when it cannot be read.
int InsertPageLayout(ZeDiruvu::CDxTabCtrl* tab, LPCWSTR archiveEntry);

class CRecordPages {
public:
    // The tab controls already hold their pages (from the main layout, or InsertPageLayout).
    CRecordPages(ZeDiruvu::CDxTabCtrl* deviceTab, ZeDiruvu::CDxTabCtrl* userTab,
                 const PageContext& context, IDevicePageTree* deviceTree, IUserPageTree* userTree);

    // The fields' initial states: read-only fields, the length limits, the disabled combos.
    void InitFields();

    CDepartPage& Depart() { return m_depart; }
    CDevicePage& Device() { return m_device; }
    CChannelPage& Channel() { return m_channel; }
    CUserPage& User() { return m_user; }
    CRolePage& Role() { return m_role; }

    // Page 0 of a side (the page is hidden).
    void HideDevicePage();
    void HideUserPage();

    // A DXN_CLICK of a page's save or close button; false for any other control.
    bool OnClick(UINT id);

    // The trees' delete commands. A page whose record is gone, or that adds to a record that is
    // gone, closes; names shown of other records follow a rename.
    void DeleteDepart();
    void DeleteDevice();
    void DeleteRole();
    void DeleteUser();

private:
    ZeDiruvu::CDxTabCtrl* m_deviceTab;
    ZeDiruvu::CDxTabCtrl* m_userTab;
    CDepartPage m_depart;
    CDevicePage m_device;
    CChannelPage m_channel;
    CUserPage m_user;
    CRolePage m_role;
};
