// The scan dialog (dialog 159): runs the folder scan on its thread, shows the folder being read,
// and asks before it stops the scan. It always ends with 2, after the scan thread has ended, and
// the groups found until then stay in the list.
#pragma once

#include "player/recordings/ScanWorker.h"

#include <platform/atl_dialog.h>

#include <memory>
#include <optional>

constexpr int IDD_WAIT = 159;
constexpr int IDC_WAIT_INFO = 1020;
constexpr int IDC_WAIT_FOLDER = 1021;

class CDlgWait : public CDialogImpl<CDlgWait> {
public:
    enum { IDD = IDD_WAIT };

    // Copies the condition; `groups` (the caller's) receives the recordings found.
    CDlgWait(const ScanCondition& condition, RecordGroupList& groups);
    // Shows a scan that was started ahead (CScanWorker::StartAhead) from where it is until it
    // ends; its groups go where its starter chose.
    explicit CDlgWait(CScanWorker& running);

    BEGIN_MSG_MAP(CDlgWait)
    MESSAGE_HANDLER(WM_INITDIALOG, OnInitDialog)
    MESSAGE_HANDLER(WM_SCAN_FOLDER, OnScanFolder)
    MESSAGE_HANDLER(WM_SCAN_FINISHED, OnScanFinished)
    MESSAGE_HANDLER(WM_DESTROY, OnDestroy)
    COMMAND_ID_HANDLER(IDCANCEL, OnCancel)
    END_MSG_MAP()

    LRESULT OnInitDialog(UINT message, WPARAM wParam, LPARAM lParam, BOOL& handled);
    LRESULT OnScanFolder(UINT message, WPARAM wParam, LPARAM lParam, BOOL& handled);
    LRESULT OnScanFinished(UINT message, WPARAM wParam, LPARAM lParam, BOOL& handled);
    LRESULT OnDestroy(UINT message, WPARAM wParam, LPARAM lParam, BOOL& handled);
    LRESULT OnCancel(WORD code, WORD id, HWND control, BOOL& handled);

    // FALSE when the scan was stopped (or never ran); valid after the dialog ended.
    BOOL Completed() const { return m_worker->Completed(); }

private:
    std::optional<CScanWorker> m_own;
    CScanWorker* m_worker = nullptr;
};
