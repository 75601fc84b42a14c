/*
 * Gives the record pages access to their controls by id and keeps the mode that governs saving.
 * The page and its controls are looked up afresh on each call and may be missing, in which case
 * reads give empty values and writes do nothing. SetMode ties the mode to the save button, and
 * Empty ends in Mode::None so that a page without a record cannot be saved.
 */
#include "manager/pages/CRecordPage.h"

#include "manager/pages/PageMessages.h"
#include "manager/pages/PageTables.h"

#include <ui/controls/DxTabCtrl.h>
#include <ui/core/DxWindow.h>

#include <platform/shell.h>

using namespace ZeDiruvu;

CRecordPage::CRecordPage(CDxTabCtrl* tab, int index, const PageContext& context, UINT saveButton)
    : m_tab(tab), m_index(index), m_context(context), m_saveButton(saveButton) {}

CDxWindow* CRecordPage::Page() const {
    return m_tab ? m_tab->GetPage(m_index) : nullptr;
}

CDxWindow* CRecordPage::Control(UINT id) const {
    CDxWindow* page = Page();
    return page ? page->FindChildById(id) : nullptr;
}

CStringW CRecordPage::Text(UINT id) const {
    return GetFieldText(Control(id));
}

void CRecordPage::SetText(UINT id, LPCWSTR text) const {
    SetFieldText(Control(id), text);
}

LONG_PTR CRecordPage::Data(UINT id) const {
    CDxWindow* control = Control(id);
    // A missing control reads as 0, the same as "no id", which is why callers test for id 0 before
    // comparing.
    return control ? control->GetData() : 0;
}

void CRecordPage::SetData(UINT id, LONG_PTR data) const {
    if (CDxWindow* control = Control(id))
        control->SetData(data);
}

bool CRecordPage::IsChecked(UINT id) const {
    CDxWindow* control = Control(id);
    return control && (control->GetState() & DXSTATE_CHECKED) != 0;
}

void CRecordPage::SetChecked(UINT id, bool checked) const {
    const DWORD bit = DXSTATE_CHECKED;
    // ModifyState takes the bits to set, then the bits to clear; the checked bit goes into one of
    // the two.
    if (CDxWindow* control = Control(id))
        control->ModifyState(checked ? bit : 0, checked ? 0 : bit);
}

bool CRecordPage::IsShown() const {
    return m_tab && m_tab->GetCurSel() == m_index;
}

void CRecordPage::Switch() const {
    if (m_tab && m_tab->GetCurSel() != m_index)
        m_tab->SetCurSel(m_index);
}

bool CRecordPage::ShowsRecord(int id, int shownId) const {
    // 0 is also the id of a blank record and the value of m_added before an add, so it would match
    // pages that show no stored record.
    if (id == 0)
        return false;
    return (m_mode == Mode::Existing && shownId == id) || (m_mode == Mode::New && m_added == id);
}

void CRecordPage::SetMode(Mode mode) {
    m_mode = mode;
    m_added = 0;
    if (CDxWindow* save = Control(m_saveButton))
        save->EnableWindow(mode != Mode::None);
}

void CRecordPage::ShowUnreadable(PageFields fields, std::initializer_list<UINT> others) {
    // Emptied before the message box opens, so nothing of the earlier record is left behind it.
    Empty(fields, others);
    Message(kMsgQueryFailed, MB_ICONERROR);
}

void CRecordPage::Close(PageFields fields, std::initializer_list<UINT> others) {
    // The selection is dropped only if this page is in front; another page shown in the same tab
    // control stays visible.
    if (IsShown())
        m_tab->SetCurSel(kNoPage);
    Empty(fields, others);
}

void CRecordPage::Empty(PageFields fields, std::initializer_list<UINT> others) {
    if (CDxWindow* page = Page())
        ClearFields(page, fields);
    for (const PageField& field : fields)
        SetData(field.id, 0);
    for (UINT id : others) {
        SetText(id, L"");
        SetData(id, 0);
    }
    SetMode(Mode::None);
}

bool CRecordPage::ReadChecked(PageFields fields, void* record, const void* baseline) {
    CDxWindow* page = Page();
    if (!page)
        return false;
    // ReadFields answers 0 or the id of the field whose text does not fit.
    UINT bad = ReadFields(page, fields, record, baseline);
    if (bad == 0)
        return true;
    Message(kMsgTextTooLong, MB_ICONERROR);
    Focus(bad);
    return false;
}

int CRecordPage::Message(UINT id, UINT type) const {
    return ShowPageMessage(m_context.owner, id, type);
}

void CRecordPage::Focus(UINT id) const {
    if (CDxWindow* control = Control(id))
        control->SetFocus();
}
