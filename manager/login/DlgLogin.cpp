/*
 * Runs the login dialog: it fills the fields from the saved settings, logs in through CUserInfo,
 * admits administrators only and fetches the four lists that the main window works from. The
 * settings are written only after all of that has succeeded, and the dialog then ends with 1,
 * while cancelling ends it with 2. Close and cancel can arrive while OnLogin is still inside an
 * SDK call. m_pending tells the handlers so, and m_cancelled tells OnLogin, which checks it after
 * each call.
 */
#include "manager/login/DlgLogin.h"

#include "manager/core/ClientUtility.h"
#include "manager/core/ConfigData.h"
#include "manager/core/UserInfo.h"

#include "foundations/StringTable.h"
#include "foundations/TextConvert.h"

#include <ui/controls/DxComboBox.h>
#include <ui/controls/DxRichEdit.h>
#include <ui/core/DxNotify.h>

#include <platform/text.h>

#include <cstdlib>
#include <string>

using namespace ZeDiruvu;

namespace {

CString TableText(UINT id) {
    std::wstring text;
    FindTableString(id, text);
    return CString(text.c_str());
}

// Writing through a volatile pointer keeps the compiler from dropping stores to memory that is not
// read again. The length of the string stays the same, unlike in the overload below.
void Wipe(std::string& text) {
    volatile char* p = text.data();
    for (size_t i = 0; i < text.size(); ++i)
        p[i] = 0;
}

void Wipe(CStringW& text) {
    volatile wchar_t* p = text.GetBuffer();
    for (int i = 0; i < text.GetLength(); ++i)
        p[i] = 0;
    // Has to come after the loop, which takes its bound from the length that this call resets.
    text.Empty();
}

// WM_COMMAND IDOK: Enter in a field.
constexpr WORD kCommandOk = 1;

struct CodeText {
    int code;
    UINT text;
};

constexpr CodeText kLoginTexts[] = {
    {-38, CDlgLogin::kTextWrongPassword}, {-34, CDlgLogin::kTextLoginLimit},
    {-32, CDlgLogin::kTextNoUser},        {-8, CDlgLogin::kTextNetwork},
    {-4, CDlgLogin::kTextTimeout},
};

} // namespace

CDlgLogin::CDlgLogin() {
    SetLayoutFile(L"layout\\login.xml");
}

CDlgLogin::~CDlgLogin() = default;

// Searches the table for an exact match: -38 gives kTextWrongPassword, while a code that is not
// listed, such as -5, gives kTextUnknown.
UINT CDlgLogin::StatusTextOf(int code) {
    for (const CodeText& entry : kLoginTexts) {
        if (entry.code == code)
            return entry.text;
    }
    return kTextUnknown;
}

// The environment variable wins if it holds a port from 1 to 65535. atoi stops at the first
// character that is no digit, so "8000x" counts as 8000, whereas "abc" gives 0 and "70000" is too
// large, and both fall back to kServerPort.
int CDlgLogin::ServerPort() {
    const char* port = std::getenv("ZORCLIENT_PORT");
    if (port && port[0]) {
        const int value = std::atoi(port);
        if (value > 0 && value < 65536)
            return value;
    }
    return kServerPort;
}

void CDlgLogin::OnLayoutLoaded() {
    m_server = dynamic_cast<CDxComboBox*>(FindChildById(kIdServer));
    m_account = dynamic_cast<CDxRichEdit*>(FindChildById(kIdAccount));
    m_password = dynamic_cast<CDxRichEdit*>(FindChildById(kIdPassword));
    m_login = FindChildById(kIdLogin);
    m_cancel = FindChildById(kIdCancel);
    m_status = FindChildById(kIdStatus);
    m_remember = FindChildById(kIdRemember);
}

BOOL CDlgLogin::ProcessWindowMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam,
                                     LRESULT& result) {
    switch (message) {
    case WM_INITDIALOG: {
        CDxHostWindow::ProcessWindowMessage(hwnd, message, wParam, lParam, result);
        // Adds the system menu and the minimise command, which the minimise button of the layout
        // relies on.
        SetWindowLongPtrW(hwnd, GWL_STYLE,
                          GetWindowLongPtrW(hwnd, GWL_STYLE) | WS_SYSMENU | WS_MINIMIZEBOX);
        const CString caption = TableText(kTextCaption);
        SendMessageW(hwnd, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(caption.GetString()));
        FillFromConfig();
        result = TRUE;
        return TRUE;
    }
    case WM_COMMAND:
        if (LOWORD(wParam) == kCommandOk && lParam == 0) {
            OnOK();
            result = 0;
            return TRUE;
        }
        break;
    case WM_CLOSE:
        // While a call is waiting, closing means cancelling. The base class does not get the
        // message, since CancelPendingLogin ends the dialog itself.
        if (m_pending) {
            CancelPendingLogin();
            result = 0;
            return TRUE;
        }
        break;
    case WM_NOTIFY:
        if (wParam == DX_NOTIFY_ID && lParam) {
            auto* notify = reinterpret_cast<DXNMCOMMON*>(lParam);
            if (notify->code == DXN_CLICK) {
                switch (notify->id) {
                case kIdClose:
                    PostMessageW(hwnd, WM_CLOSE, 0, 0);
                    result = 1;
                    return TRUE;
                case kIdMinimize:
                    SendMessageW(hwnd, WM_SYSCOMMAND, SC_MINIMIZE, 0);
                    result = 1;
                    return TRUE;
                case kIdLogin:
                    if (!m_pending)
                        OnLogin();
                    result = 1;
                    return TRUE;
                case kIdCancel:
                    OnCancel();
                    result = 1;
                    return TRUE;
                default:
                    break;
                }
            }
        }
        break;
    default:
        break;
    }
    return CDxHostWindow::ProcessWindowMessage(hwnd, message, wParam, lParam, result);
}

void CDlgLogin::OnOK() {
    // Enter does not pass through the button, so its disabled state has to be tested here as well
    // as a login already under way.
    if (m_pending || !m_login || m_login->IsDisabled(TRUE))
        return;
    OnLogin();
}

void CDlgLogin::FocusField(CDxWindow* control) {
    // A combo box takes typing in its inner edit control, so the focus goes there when it has one.
    if (auto* combo = dynamic_cast<CDxComboBox*>(control); combo && combo->GetEdit())
        control = combo->GetEdit();
    if (control)
        control->SetFocus();
}

// Goes by server, account, password. The password field is also the fallback when nothing is
// empty, so Enter can then start the login at once.
void CDlgLogin::FocusFirstEmptyField() {
    const CStringW server = m_server ? m_server->GetWindowText() : CStringW();
    const CStringW account = m_account ? m_account->GetWindowText() : CStringW();
    if (server.IsEmpty() && m_server)
        FocusField(m_server);
    else if (account.IsEmpty() && m_account)
        FocusField(m_account);
    else
        FocusField(m_password);
}

void CDlgLogin::OnCancel() {
    if (m_pending) {
        CancelPendingLogin();
        return;
    }
    EndModal(2);
}

// The flag is set before the SDK call is cancelled, so that OnLogin finds it when that call
// returns. OnLogin is still on the stack at this point and leaves by way of CancelledAfterCall.
void CDlgLogin::CancelPendingLogin() {
    m_cancelled = true;
    if (CUserInfo* info = CUserInfo::GetInstance())
        info->CancelAction();
    EndModal(2);
}

// Call it after each SDK call, before looking at the result. loggedIn says whether a session is
// open: if so, a cancelled login is logged out again. On true the caller must return without going
// on.
bool CDlgLogin::CancelledAfterCall(bool loggedIn) {
    if (!m_cancelled)
        return false;
    if (loggedIn) {
        if (CUserInfo* info = CUserInfo::GetInstance())
            info->Logout();
    }
    m_pending = false;
    return true;
}

void CDlgLogin::FillFromConfig() {
    CConfigData* config = CConfigData::GetInstance();
    if (m_server) {
        m_server->ResetContent();
        if (config) {
            for (const CString& server : config->GetServers())
                m_server->AddString(server, 0, 0);
        }
        m_server->SetWindowText(config ? config->GetLastServer().GetString() : L"");
    }
    if (m_account)
        m_account->SetWindowText(config ? config->GetAccount().GetString() : L"");
    CString why;
    // This is false without settings too, so the account-only note then appears as well.
    const bool canRemember = config && config->CanRememberPassword(&why);
    CStringW remembered = config && canRemember ? config->GetPassword() : CStringW();
    if (m_password)
        m_password->SetWindowText(remembered.GetString());
    // The field has its text by now, so the local copy is cleared.
    Wipe(remembered);
    if (config)
        config->ForgetPassword(); // the field holds it now
    if (m_remember) {
        // Without a keyring the box still remembers the account; the password is then never
        // stored, and the tooltip and the status line say why.
        m_remember->SetCheck(m_account && !m_account->GetWindowText().IsEmpty());
        if (!canRemember)
            m_remember->SetAttribute("tip", WideToUtf8(TableText(kTextNoKeyring)), FALSE);
    }
    if (!canRemember)
        SetStatusText(kTextAccountOnly);
    FocusFirstEmptyField();
}

void CDlgLogin::SetStatusText(UINT stringId) {
    m_statusId = stringId;
    if (m_status) {
        // Progress and notes in the accent colour, failures in red.
        static const UINT progress[] = {kTextConnecting,  kTextFetchDeparts, kTextFetchDevices,
                                        kTextAccountOnly, kTextFetchRoles,   kTextFetchUsers};
        // An id missing from the list counts as a failure and turns red, so a new progress text
        // has to be added there.
        bool isProgress = false;
        for (UINT id : progress)
            isProgress = isProgress || id == stringId;
        m_status->GetStyle()->crText = isProgress ? RGB(0x2b, 0x6c, 0xb0) : RGB(0xc5, 0x30, 0x30);
        m_status->SetText(TableText(stringId));
        m_status->Invalidate();
    }
    // The SDK's waits come next: show the text now.
    if (IsWindow())
        ::UpdateWindow(m_hWnd);
}

// Undoes the disabling in OnLogin on the paths that fail and leave the dialog open for another
// try.
void CDlgLogin::EnableLoginButton() {
    if (m_login) {
        m_login->EnableWindow(TRUE);
        m_login->Invalidate();
    }
}

// Works in stages: check the fields, log in, check the rights, fetch the lists, save the settings.
// Each way out after the password is read wipes the local copy, and each failure after a
// successful login also logs out.
void CDlgLogin::OnLogin() {
    CUserInfo* info = CUserInfo::GetInstance();
    CConfigData* config = CConfigData::GetInstance();
    if (!info)
        return;
    CStringW server = m_server ? m_server->GetWindowText() : CStringW();
    CStringW account = m_account ? m_account->GetWindowText() : CStringW();
    CStringW password = m_password ? m_password->GetWindowText() : CStringW();

    struct Field {
        // A reference, so the table makes no further copy of the password that would need wiping.
        const CStringW& text;
        CDxWindow* control;
        UINT message;
    };
    const Field fields[] = {{server, m_server, kTextNoServer},
                            {account, m_account, kTextNoAccount},
                            {password, m_password, kTextNoPassword}};
    for (const Field& field : fields) {
        if (field.text.IsEmpty()) {
            FocusField(field.control);
            ShowMessageById(m_hWnd, field.message, MB_ICONERROR);
            Wipe(password);
            return;
        }
    }

    if (m_login)
        m_login->EnableWindow(FALSE);
    SetStatusText(kTextConnecting);
    m_cancelled = false;
    // Must be set before Login, because the close, cancel and Enter handlers consult it while that
    // call waits.
    m_pending = true;
    const std::string serverA = plat::WideToAnsi(server.Str());
    const std::string accountA = plat::WideToAnsi(account.Str());
    std::string passwordA = plat::WideToAnsi(password.Str());
    const int code =
        info->Login(serverA.c_str(), ServerPort(), accountA.c_str(), passwordA.c_str());
    Wipe(passwordA);
    // Comes before the test of the code, because a login can succeed although the user has already
    // cancelled. In that case code is 0 and the new session is closed.
    if (CancelledAfterCall(code == 0)) {
        Wipe(password);
        return;
    }
    if (code != 0) {
        m_pending = false;
        SetStatusText(StatusTextOf(code));
        EnableLoginButton();
        Wipe(password);
        return;
    }
    if (!info->IsAdministrator()) {
        // The session would otherwise stay open on the server (and be renewed by the SDK).
        info->Logout();
        m_pending = false;
        SetStatusText(kTextAdminOnly);
        EnableLoginButton();
        Wipe(password);
        return;
    }

    struct Fetch {
        UINT status;
        int (CUserInfo::*query)();
    };
    // Run in this order, each with its status text shown first. One failed query ends the whole
    // login, so the main window does not start with part of the lists.
    static const Fetch fetches[] = {{kTextFetchDeparts, &CUserInfo::QueryDepartList},
                                    {kTextFetchDevices, &CUserInfo::QueryDevCamList},
                                    {kTextFetchRoles, &CUserInfo::QueryRoleList},
                                    {kTextFetchUsers, &CUserInfo::QueryUserList}};
    for (const Fetch& fetch : fetches) {
        SetStatusText(fetch.status);
        const int result = (info->*fetch.query)();
        // Passes true because the session is open from here on, whatever the query returned.
        if (CancelledAfterCall(true)) {
            Wipe(password);
            return;
        }
        if (result != 0) {
            m_pending = false;
            SetStatusText(kTextLoginFailed);
            info->Logout();
            EnableLoginButton();
            Wipe(password);
            return;
        }
    }
    m_pending = false;

    if (config) {
        config->AddServer(server);
        config->SetLastServer(server);
        const bool remember = m_remember && m_remember->IsChecked();
        const bool keepPassword = remember && config->CanRememberPassword();
        const CString none;
        // With the box ticked and a usable keyring both values are stored. Ticked without one, the
        // account is stored with an empty password. Unticked, both are empty, which replaces what
        // was remembered before.
        config->SetAccountPassword(remember ? account : none, keepPassword ? password : none);
        // A failed save only brings a warning, and the login still counts as successful.
        if (config->LastSaveFailed())
            ShowMessageById(m_hWnd, kTextSettingsNotSaved, MB_ICONWARNING);
    }
    Wipe(password);
    EndModal(1);
}
