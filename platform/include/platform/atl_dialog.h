// ATL-shaped windows and dialogs: CWindow wraps a window handle; CDialogImpl<T> runs the dialog
// template T::IDD modally (DoModal) or modelessly (Create) with T's message map.
//
//   class CDlgAbout : public CDialogImpl<CDlgAbout> {
//   public:
//       enum { IDD = 100 };
//       BEGIN_MSG_MAP(CDlgAbout)
//           MESSAGE_HANDLER(WM_INITDIALOG, OnInitDialog)
//           COMMAND_ID_HANDLER(IDCANCEL, OnCancel)
//       END_MSG_MAP()
//       LRESULT OnInitDialog(UINT, WPARAM, LPARAM, BOOL&);
//       LRESULT OnCancel(WORD code, WORD id, HWND control, BOOL&);
//   };
#pragma once

#include <platform/cstring.h>
#include <platform/dialogs.h>

#include <vector>

// Wraps window handles and lets a C++ object act as the procedure of a dialog. DoModal and Create
// keep the caller's parameter in the object and send the object's own address through the system;
// StartDialogProc picks it up at WM_INITDIALOG, stores it in the window's DWLP_USER slot and from
// then on hands messages to T's ProcessWindowMessage, which the map macros build. The wrapper has
// no destructor that closes the window, so copies simply share the handle.
class CWindow {
public:
    explicit CWindow(HWND hwnd = nullptr) : m_hWnd(hwnd) {}
    operator HWND() const { return m_hWnd; }

    BOOL IsWindow() const { return ::IsWindow(m_hWnd); }
    HWND GetDlgItem(int id) const { return ::GetDlgItem(m_hWnd, id); }
    LRESULT SendMessage(UINT message, WPARAM wParam = 0, LPARAM lParam = 0) const {
        return ::SendMessageW(m_hWnd, message, wParam, lParam);
    }
    BOOL SetWindowText(LPCWSTR text) const { return ::SetWindowTextW(m_hWnd, text); }
    BOOL GetWindowText(CString& text) const {
        // One element more than the length leaves room for the terminator: a 5-character title
        // gets 6. The vector starts zeroed, so a window without text yields an empty string.
        std::vector<wchar_t> buffer(static_cast<size_t>(::GetWindowTextLengthW(m_hWnd)) + 1);
        ::GetWindowTextW(m_hWnd, buffer.data(), static_cast<int>(buffer.size()));
        text = buffer.data();
        return TRUE;
    }
    BOOL SetDlgItemText(int id, LPCWSTR text) const { return ::SetDlgItemTextW(m_hWnd, id, text); }
    BOOL CheckDlgButton(int id, UINT check) const { return ::CheckDlgButton(m_hWnd, id, check); }
    UINT IsDlgButtonChecked(int id) const { return ::IsDlgButtonChecked(m_hWnd, id); }
    BOOL ShowWindow(int command) const { return ::ShowWindow(m_hWnd, command); }
    BOOL EnableWindow(BOOL enable = TRUE) const { return ::EnableWindow(m_hWnd, enable); }
    BOOL CenterWindow(HWND over = nullptr) const { return plat::CenterWindow(m_hWnd, over); }
    BOOL DestroyWindow() {
        const BOOL done = ::DestroyWindow(m_hWnd);
        // The handle is dropped whatever the call returned, so later calls through this object no
        // longer name the old window.
        m_hWnd = nullptr;
        return done;
    }

    HWND m_hWnd;
};

// T must derive from CDialogImpl<T> and supply IDD and ProcessWindowMessage, because
// StartDialogProc casts down to T without a check.
template <class T> class CDialogImpl : public CWindow {
public:
    // Runs the dialog; what EndDialog was given, -1 when it could not be made. WM_INITDIALOG
    // brings `initParam`.
    INT_PTR DoModal(HWND parent = ::GetActiveWindow(), LPARAM initParam = 0) {
        m_initParam = initParam;
        // The creation parameter is taken up by `this`, which is why initParam travels in
        // m_initParam.
        return ::DialogBoxParamW(::GetModuleHandleW(nullptr), MAKEINTRESOURCEW(T::IDD), parent,
                                 StartDialogProc, reinterpret_cast<LPARAM>(this));
    }
    // Returns while the dialog is still open, so the object must outlive the window. Close it with
    // DestroyWindow; EndDialog belongs to DoModal.
    HWND Create(HWND parent, LPARAM initParam = 0) {
        m_initParam = initParam;
        return ::CreateDialogParamW(::GetModuleHandleW(nullptr), MAKEINTRESOURCEW(T::IDD), parent,
                                    StartDialogProc, reinterpret_cast<LPARAM>(this));
    }
    BOOL EndDialog(INT_PTR result) { return ::EndDialog(m_hWnd, result); }

private:
    static INT_PTR CALLBACK StartDialogProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
        CDialogImpl* self = nullptr;
        if (message == WM_INITDIALOG) {
            self = reinterpret_cast<CDialogImpl*>(lParam);
            self->m_hWnd = hwnd;
            ::SetWindowLongPtrW(hwnd, DWLP_USER, reinterpret_cast<LONG_PTR>(self));
            // The handler expects the caller's value, not the object address: after
            // DoModal(parent, 42) it sees lParam 42.
            lParam = self->m_initParam;
        } else {
            self = reinterpret_cast<CDialogImpl*>(::GetWindowLongPtrW(hwnd, DWLP_USER));
        }
        // Messages that come before WM_INITDIALOG find the slot still empty and get default
        // handling.
        if (!self)
            return FALSE;
        LRESULT result = 0;
        const BOOL handled =
            static_cast<T*>(self)->ProcessWindowMessage(hwnd, message, wParam, lParam, result);
        // Detaching comes after T has seen the message, so a WM_NCDESTROY handler must not delete
        // the object.
        if (message == WM_NCDESTROY) {
            ::SetWindowLongPtrW(hwnd, DWLP_USER, 0);
            self->m_hWnd = nullptr;
        }
        if (!handled)
            return FALSE;
        // WM_INITDIALOG's result is returned directly, since it tells the system whether to set
        // the default focus. Other results go through DWLP_MSGRESULT, with TRUE meaning handled.
        if (message == WM_INITDIALOG)
            return result;
        ::SetWindowLongPtrW(hwnd, DWLP_MSGRESULT, result);
        return TRUE;
    }

    LPARAM m_initParam = 0;
};

// ---- Message maps ----
#define BEGIN_MSG_MAP(theClass)                                                                    \
    BOOL ProcessWindowMessage(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam,                  \
                              LRESULT& lResult) {                                                  \
        (void)hWnd;                                                                                \
        BOOL bHandled = TRUE;
// Entries are tried in map order. A handler that sets bHandled to FALSE lets the later entries see
// the message too.
#define MESSAGE_HANDLER(msg, func)                                                                 \
    if (uMsg == (msg)) {                                                                           \
        bHandled = TRUE;                                                                           \
        lResult = func(uMsg, wParam, lParam, bHandled);                                            \
        if (bHandled)                                                                              \
            return TRUE;                                                                           \
    }
// Matches every notification code from the control: wParam 0x03000064 calls the handler for id 100
// with code 0x0300 (EN_CHANGE).
#define COMMAND_ID_HANDLER(id, func)                                                               \
    if (uMsg == WM_COMMAND && LOWORD(wParam) == (id)) {                                            \
        bHandled = TRUE;                                                                           \
        lResult = func(HIWORD(wParam), LOWORD(wParam), reinterpret_cast<HWND>(lParam), bHandled);  \
        if (bHandled)                                                                              \
            return TRUE;                                                                           \
    }
// Reaching the end means no entry kept the message, so StartDialogProc returns FALSE and drops any
// lResult.
#define END_MSG_MAP()                                                                              \
    return FALSE;                                                                                  \
    }
