/*
 * Drives a CScanWorker from the dialog's window messages. Initialisation starts the worker or, if
 * it was started before, tells it which window to report to. Folder messages then update the text,
 * and the finished message joins the worker before the dialog closes.
 */
#include "player/recordings/DlgWait.h"

#include "foundations/LanguageMgr.h"
#include "foundations/MessageBoxes.h"
#include "player/recordings/PostedPayload.h"

#include <string>

namespace {

constexpr char kForm[] = "FORM_WAIT";

CString Text(LPCSTR key, LPCWSTR defaultText) {
    if (const CLanguageMgr* lang = CSingleton<CLanguageMgr>::GetInstance())
        return lang->GetString(kForm, key, defaultText);
    return CString(defaultText);
}

} // namespace

CDlgWait::CDlgWait(const ScanCondition& condition, RecordGroupList& groups) {
    m_worker = &m_own.emplace(condition, groups);
}

// m_own stays empty here: the worker belongs to the caller and must outlive the dialog.
CDlgWait::CDlgWait(CScanWorker& running) : m_worker(&running) {}

LRESULT CDlgWait::OnInitDialog(UINT, WPARAM, LPARAM, BOOL&) {
    CenterWindow();
    SetDlgItemText(IDC_WAIT_INFO, Text("STATIC_INFO", L"Scan Folder:").GetString());
    SetDlgItemText(IDCANCEL, Text("BUTTON_CANCEL", L"Cancel").GetString());
    if (m_worker->Started())
        m_worker->Tell(m_hWnd);
    else if (!m_worker->Start(m_hWnd))
        EndDialog(IDCANCEL);
    return TRUE;
}

LRESULT CDlgWait::OnScanFolder(UINT, WPARAM wParam, LPARAM, BOOL&) {
    if (const auto pattern = TakePosted<std::wstring>(wParam))
        SetDlgItemText(IDC_WAIT_FOLDER, pattern->c_str());
    return 0;
}

LRESULT CDlgWait::OnScanFinished(UINT, WPARAM, LPARAM, BOOL&) {
    m_worker->Join();
    EndDialog(IDCANCEL);
    return 0;
}

// Leaving the message unhandled lets ATL carry on with its own processing of WM_DESTROY.
LRESULT CDlgWait::OnDestroy(UINT, WPARAM, LPARAM, BOOL& handled) {
    m_worker->Shutdown();
    handled = FALSE;
    return 0;
}

LRESULT CDlgWait::OnCancel(WORD, WORD, HWND, BOOL&) {
    const CString question = Text("MESSAGE_STOPSCAN", L"Do you want to stop searching?");
    if (ShowMessage(m_hWnd, question.GetString(), MB_YESNO | MB_ICONEXCLAMATION) == IDNO)
        return 0;
    // Stopping does not close the dialog; that is left to OnScanFinished.
    m_worker->RequestStop();
    m_worker->Join();
    return 0;
}
