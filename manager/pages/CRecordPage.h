// What the five record pages share: their page of a tab control, the page mode, and the rule
// that a page whose record could not be read shows nothing and cannot save.
#pragma once

#include "manager/pages/PageField.h"
#include "manager/pages/PageServices.h"

#include <platform/shell.h>
#include <platform/types.h>

#include <initializer_list>

namespace ZeDiruvu {
class CDxTabCtrl;
class CDxWindow;
} // namespace ZeDiruvu

// What every page is given by the main window.
struct PageContext {
    IPageRecords* records = nullptr;
    HWND owner = nullptr; // of the message boxes
};

class CRecordPage {
public:
    enum class Mode {
        None,     // nothing to save: the record could not be read
        Existing, // Save modifies the record shown
        New,      // Save adds
    };

    CRecordPage(ZeDiruvu::CDxTabCtrl* tab, int index, const PageContext& context, UINT saveButton);
    virtual ~CRecordPage() = default;
    CRecordPage(const CRecordPage&) = delete;
    CRecordPage& operator=(const CRecordPage&) = delete;

    Mode GetMode() const { return m_mode; }
    // The page window (null when the layout lacks it).
    ZeDiruvu::CDxWindow* Page() const;
    ZeDiruvu::CDxWindow* Control(UINT id) const;
    CStringW Text(UINT id) const;
    void SetText(UINT id, LPCWSTR text) const;
    LONG_PTR Data(UINT id) const;
    void SetData(UINT id, LONG_PTR data) const;
    bool IsChecked(UINT id) const;
    void SetChecked(UINT id, bool checked) const;
    // The tab control shows this page.
    bool IsShown() const;
    // The page shows record `id` (not 0): the record it was filled from (`shownId`), or the one it
    // added and still shows (a page stays in add mode after an add).
    bool ShowsRecord(int id, int shownId) const;

protected:
    // Switches the tab control to this page.
    void Switch() const;
    // Also forgets the record the page added.
    void SetMode(Mode mode);
    // After a successful add: the id of the record the page now shows.
    void SetAdded(int id) { m_added = id; }
    // After a failed query: every field and every id the page carries emptied, Save disabled,
    // and the message that says so.
    void ShowUnreadable(PageFields fields, std::initializer_list<UINT> others);
    // Every field and every id the page carries emptied and Save disabled.
    void Empty(PageFields fields, std::initializer_list<UINT> others);
    // For a page whose record (or the record it adds to) is gone: emptied, and the side's page
    // hidden when this page is shown.
    void Close(PageFields fields, std::initializer_list<UINT> others);
    // ReadFields, and on a text that does not fit: the message and the focus on its field.
    bool ReadChecked(PageFields fields, void* record, const void* baseline);
    int Message(UINT id, UINT type) const;
    void Focus(UINT id) const;
    IPageRecords& Records() const { return *m_context.records; }

    ZeDiruvu::CDxTabCtrl* m_tab;
    int m_index;
    PageContext m_context;
    UINT m_saveButton;
    Mode m_mode = Mode::Existing;
    int m_added = 0;
};

// The wait cursor while a save runs.
using CPageWaitCursor = plat::WaitCursor;
