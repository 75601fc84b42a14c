#include "manager/pages/CDepartPage.h"

#include "manager/core/ClientUtility.h"
#include "manager/pages/PageMessages.h"
#include "manager/pages/PageTables.h"
#include "manager/pages/RecordText.h"

#include <ui/controls/DxTabCtrl.h>

#include <platform/shell.h>

#include <cstring>

CDepartPage::CDepartPage(ZeDiruvu::CDxTabCtrl* tab, const PageContext& context,
                         IDevicePageTree* tree)
    : CRecordPage(tab, kDepartPage, context, kDepartSaveButton), m_tree(tree) {}

void CDepartPage::Show(LPCWSTR parentText, const PageItem& item) {
    Switch();
    DepartRecord record{};
    if (Records().QueryDepart(item.id, &record) != 0) {
        ShowUnreadable(kDepartFields, {kDepartParent});
        return;
    }
    m_shown = record;
    FillFields(Page(), kDepartFields, &record);
    SetData(kDepartName, record.ID);
    SetText(kDepartParent, parentText);
    SetData(kDepartParent, record.ParentID);
    SetMode(Mode::Existing);
}

void CDepartPage::ShowNew(const PageItem& parent) {
    Switch();
    m_shown = DepartRecord{};
    SetText(kDepartName, L"");
    SetData(kDepartName, 0);
    SetText(20103, L"");
    bool root = parent.kind != PageItem::kDepart;
    SetText(kDepartParent, root ? CStringW() : CStringW(parent.name));
    SetData(kDepartParent, root ? 0 : parent.id);
    SetText(20104, Records().GetAccount());
    SetText(20105, TodayText());
    Focus(kDepartName);
    SetMode(Mode::New);
}

void CDepartPage::Save() {
    if (GetMode() == Mode::None)
        return;
    CPageWaitCursor wait;
    if (Text(kDepartName).IsEmpty()) {
        Message(kMsgDepartNameEmpty, MB_ICONERROR);
        Focus(kDepartName);
        return;
    }
    bool modify = GetMode() == Mode::Existing;
    DepartRecord record = modify ? m_shown : DepartRecord{};
    if (!ReadChecked(kDepartFields, &record, modify ? &m_shown : nullptr))
        return;
    record.ParentID = static_cast<int32_t>(Data(kDepartParent));
    int result;
    if (modify) {
        record.ID = static_cast<int32_t>(Data(kDepartName));
        result = Records().ModifyDepart(record);
    } else {
        record.ID = 0;
        result = Records().AddDepart(&record.ID, record);
    }
    if (result != 0) {
        Message(result == -41 ? kMsgDepartExists : kMsgDepartSaveFailed, MB_ICONERROR);
        return;
    }
    if (modify) {
        m_shown = record;
        m_tree->RenameDepart(record.ID, Text(kDepartName));
        Message(kMsgDepartModified, MB_ICONINFORMATION);
    } else {
        m_tree->AddDepart(record);
        Message(kMsgDepartAdded, MB_ICONINFORMATION);
    }
}

void CDepartPage::DeleteSelected() {
    PageItem item;
    if (!m_tree->GetSelection(&item) || item.kind != PageItem::kDepart)
        return;
    if (item.hasChildren) {
        Message(kMsgDepartHasChildren, MB_ICONERROR);
        return;
    }
    if (Message(kMsgConfirmDeleteDepart, MB_YESNO | MB_ICONWARNING) != IDYES)
        return;
    if (Records().DeleteDepart(item.id) != 0) {
        Message(kMsgDepartDeleteFailed, MB_ICONERROR);
        return;
    }
    m_tree->DeleteDepart(item.id);
    if (GetMode() == Mode::Existing && m_shown.ID == item.id && m_tab &&
        m_tab->GetCurSel() == m_index)
        m_tab->SetCurSel(kNoPage);
}
