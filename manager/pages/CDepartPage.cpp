/*
 * Shows a department queried by id or a blank one to add, and sends the result back through the
 * record service. The data of the name control holds the department's id and the data of the
 * parent control holds the parent's id, so Save takes both from the controls. Show and ShowNew set
 * the mode, which decides whether Save modifies or adds. The tree is changed after the server has
 * accepted the same change.
 */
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
    // Base of a later modification: Save copies this record first, so members without a field on
    // the page go back as they were queried.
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
    // Anything but a department counts as the root, which is written as parent id 0 with an empty
    // parent name.
    bool root = parent.kind != PageItem::kDepart;
    SetText(kDepartParent, root ? CStringW() : CStringW(parent.name));
    SetData(kDepartParent, root ? 0 : parent.id);
    SetText(20104, Records().GetAccount());
    SetText(20105, TodayText());
    Focus(kDepartName);
    SetMode(Mode::New);
}

bool CDepartPage::Save() {
    if (GetMode() == Mode::None)
        return false;
    CPageWaitCursor wait;
    if (Text(kDepartName).IsEmpty()) {
        Message(kMsgDepartNameEmpty, MB_ICONERROR);
        Focus(kDepartName);
        return false;
    }
    bool modify = GetMode() == Mode::Existing;
    DepartRecord record = modify ? m_shown : DepartRecord{};
    if (!ReadChecked(kDepartFields, &record, modify ? &m_shown : nullptr))
        return false;
    record.ParentID = static_cast<int32_t>(Data(kDepartParent));
    int result;
    if (modify) {
        record.ID = static_cast<int32_t>(Data(kDepartName));
        result = Records().ModifyDepart(record);
    } else {
        record.ID = 0;
        // The call is given record.ID to fill in; the tree item and SetAdded below depend on that
        // id.
        result = Records().AddDepart(&record.ID, record);
    }
    // A failure returns before m_shown and the tree are touched, so the next Save starts from the
    // same baseline.
    if (result != 0) {
        Message(result == -41 ? kMsgDepartExists : kMsgDepartSaveFailed, MB_ICONERROR);
        return false;
    }
    if (modify) {
        m_shown = record;
        m_tree->RenameDepart(record.ID, Text(kDepartName));
        Message(kMsgDepartModified, MB_ICONINFORMATION);
    } else {
        m_tree->AddDepart(record);
        // The mode stays New, so another Save adds another department. The remembered id lets
        // OnDepartGone recognise the page if the added department is deleted.
        SetAdded(record.ID);
        Message(kMsgDepartAdded, MB_ICONINFORMATION);
    }
    return true;
}

bool CDepartPage::DeleteSelected(PageItem* deleted) {
    PageItem item;
    if (!m_tree->GetSelection(&item) || item.kind != PageItem::kDepart)
        return false;
    if (item.hasChildren) {
        Message(kMsgDepartHasChildren, MB_ICONERROR);
        return false;
    }
    if (Message(kMsgConfirmDeleteDepart, MB_YESNO | MB_ICONWARNING) != IDYES)
        return false;
    if (Records().DeleteDepart(item.id) != 0) {
        Message(kMsgDepartDeleteFailed, MB_ICONERROR);
        return false;
    }
    m_tree->DeleteDepart(item.id);
    OnDepartGone(item.id);
    if (deleted)
        *deleted = item;
    return true;
}

void CDepartPage::OnDepartGone(int id) {
    bool shown = ShowsRecord(id, m_shown.ID);
    // The page also closes when the deleted department is the parent it carries. The id != 0 test
    // matters because the root's parent data is 0 too.
    bool parent = GetMode() != Mode::None && id != 0 && Data(kDepartParent) == id;
    if (shown || parent)
        Close(kDepartFields, {kDepartParent});
}

void CDepartPage::OnDepartRenamed(int id, LPCWSTR text) {
    if (GetMode() != Mode::None && id != 0 && Data(kDepartParent) == id)
        SetText(kDepartParent, text);
}
