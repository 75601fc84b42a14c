/*
 * Builds the tab pages from an XML layout, owns the five record pages and passes events between
 * them. The pages do not know one another, so a deletion or rename on one is forwarded here to the
 * page that displays the affected name or id. InitFields works on the page windows and skips those
 * not there yet, so the layouts have to be inserted before it is called. OnClick maps button ids
 * to saving or hiding.
 */
#include "manager/pages/CRecordPages.h"

#include "manager/pages/PageTables.h"

#include <ui/controls/DxComboBox.h>
#include <ui/controls/DxTabCtrl.h>
#include <ui/core/resources/DxSystem.h>

#include <pugixml.hpp>

#include <cstring>

using namespace ZeDiruvu;

int InsertPageLayout(CDxTabCtrl* tab, pugi::xml_node root) {
    if (!tab || !root)
        return 0;
    int count = 0;
    // Counts the pages the tab control accepted; a negative answer from InsertPage is skipped and
    // the rest still go in.
    for (pugi::xml_node page : root.children(CDxTab::GetTagName()))
        if (tab->InsertPage(page, -1, FALSE) >= 0)
            ++count;
    return count;
}

int InsertPageLayout(CDxTabCtrl* tab, LPCWSTR archiveEntry) {
    CDxSystem* system = CDxSystem::GetInstance();
    pugi::xml_document document;
    // -1 means the layout could not be loaded, as distinct from 0 for a layout that yielded no
    // pages.
    if (!system || !system->LoadXmlFromArchive(document, archiveEntry))
        return -1;
    return InsertPageLayout(tab, document.document_element());
}

CRecordPages::CRecordPages(CDxTabCtrl* deviceTab, CDxTabCtrl* userTab, const PageContext& context,
                           IDevicePageTree* deviceTree, IUserPageTree* userTree)
    : m_deviceTab(deviceTab), m_userTab(userTab), m_depart(deviceTab, context, deviceTree),
      m_device(deviceTab, context, deviceTree), m_channel(deviceTab, context, deviceTree),
      m_user(userTab, context, userTree), m_role(userTab, context, userTree) {}

void CRecordPages::InitFields() {
    const struct {
        CRecordPage* page;
        PageFields fields;
    } tables[] = {
        {&m_depart, kDepartFields}, {&m_device, kDeviceFields}, {&m_channel, kChannelFields},
        {&m_user, kUserFields},     {&m_role, kRoleFields},
    };
    for (const auto& table : tables)
        if (CDxWindow* page = table.page->Page()) {
            MarkReadOnlyFields(page);
            LimitFields(page, table.fields);
        }
    // The confirmation takes what the password field takes.
    PageField again = kUserFields[2];
    // A copy of the password field's entry with another id, passed as a table of one, gives the
    // confirmation the same limit.
    again.id = kUserPasswordAgain;
    if (CDxWindow* page = m_user.Page())
        LimitFields(page, PageFields(&again, 1));
    // The two combo boxes show items 1 and 0, always, and cannot be changed.
    const struct {
        UINT id;
        int item;
    } combos[] = {{kDeviceCombo1, 1}, {kDeviceCombo2, 0}};
    for (const auto& combo : combos) {
        CDxWindow* control = m_device.Control(combo.id);
        if (!control)
            continue;
        if (control->IsKindOf(CDxComboBox::GetTagName()))
            static_cast<CDxComboBox*>(control)->SetCurSel(combo.item);
        // Disabled whatever kind of control it is; the selection above needs a real combo box.
        control->EnableWindow(FALSE);
    }
}

void CRecordPages::HideDevicePage() {
    // Only hides: the fields, the mode and the record stay as they are, unlike CRecordPage::Close,
    // which empties the page.
    if (m_deviceTab)
        m_deviceTab->SetCurSel(kNoPage);
}

void CRecordPages::HideUserPage() {
    if (m_userTab)
        m_userTab->SetCurSel(kNoPage);
}

void CRecordPages::DeleteDepart() {
    PageItem item;
    // DeleteSelected has already closed the department page if needed. The device page may still
    // be set to add under that department, so it is told here, and only after a real deletion.
    if (m_depart.DeleteSelected(&item))
        m_device.OnDepartGone(item.id);
}

void CRecordPages::DeleteDevice() {
    PageItem item;
    // The number goes along with the id because a channel page can recognise its device by either.
    if (m_device.DeleteSelected(&item))
        m_channel.OnDeviceGone(item.id, item.number.GetString());
}

void CRecordPages::DeleteRole() {
    PageItem item;
    if (m_role.DeleteSelected(&item))
        m_user.OnRoleGone(item.id);
}

void CRecordPages::DeleteUser() {
    m_user.DeleteSelected();
}

bool CRecordPages::OnClick(UINT id) {
    switch (id) {
    case kDepartSaveButton:
        // An add leaves the mode at New, so the rename is forwarded only after a modification. The
        // name is read from the control, which still holds the saved text.
        if (m_depart.Save() && m_depart.GetMode() == CRecordPage::Mode::Existing)
            m_device.OnDepartRenamed(m_depart.Shown().ID, m_depart.Text(kDepartName));
        return true;
    case kDeviceSaveButton:
        // The channel page matches by device number, so DevID is passed here and not the record
        // id.
        if (m_device.Save() && m_device.GetMode() == CRecordPage::Mode::Existing)
            m_channel.OnDeviceRenamed(m_device.Shown().DevID, m_device.Text(kDeviceName));
        return true;
    case kChannelSaveButton:
        m_channel.Save();
        return true;
    case kUserSaveButton:
        m_user.Save();
        return true;
    case kRoleSaveButton:
        if (m_role.Save() && m_role.GetMode() == CRecordPage::Mode::Existing)
            m_user.OnRoleRenamed(m_role.Shown().ID, m_role.Text(kRoleName));
        return true;
    case kDepartCloseButton:
    case kDeviceCloseButton:
    case kChannelCloseButton:
        HideDevicePage();
        return true;
    case kUserCloseButton:
    case kRoleCloseButton:
        HideUserPage();
        return true;
    }
    // False means the id is none of these buttons. A save that failed still answers true, since
    // the click was handled.
    return false;
}
