// The login dialog: the server address, account and password; logs in through the SDK client
// object, refuses accounts that are not administrators, fetches the four lists the main window
// is built from, shows its progress and every failure in its status line, and on success records
// the server and (when asked) the account and password. DoModal answers 1 after a complete
// login, 2 when the user cancelled or closed it, also while a login was still on its way: the
// pending SDK call is cancelled and a login that got through is logged out again.
//
// The remember box is disabled, with a tooltip saying why, when no desktop keyring can hold the
// password (the settings file never does).
#pragma once

#include <ui/host/DxHostWindow.h>

#include <platform/cstring.h>

namespace ZeDiruvu {
class CDxComboBox;
class CDxRichEdit;
} // namespace ZeDiruvu

class CDlgLogin : public ZeDiruvu::CDxHostWindow {
public:
    // Control ids of the layout.
    enum : UINT {
        kIdClose = 10001,
        kIdMinimize = 10004,
        kIdLogin = 10005,
        kIdCancel = 10006,
        kIdServer = 10102,
        kIdAccount = 10104,
        kIdPassword = 10106,
        kIdStatus = 10107,
        kIdRemember = 10108,
    };
    // String ids of the caption and of the status texts.
    enum : UINT {
        kTextCaption = 10001,
        kTextNoServer = 30001,
        kTextNoAccount = 30002,
        kTextNoPassword = 30003,
        kTextConnecting = 30004,
        kTextTimeout = 30005,
        kTextNoUser = 30006,
        kTextWrongPassword = 30007,
        kTextLoginLimit = 30008,
        kTextNetwork = 30009,
        kTextUnknown = 30010,
        kTextFetchDeparts = 30011,
        kTextLoginFailed = 30012,
        kTextFetchUsers = 30013,
        kTextAdminOnly = 30014,
        kTextFetchDevices = 30015,
        kTextFetchRoles = 30016,
        kTextSettingsNotSaved = 32202,
        kTextNoKeyring = 32203,
        kTextAccountOnly = 32204,
    };

    CDlgLogin();
    ~CDlgLogin() override;

    // The status text of a non-zero login result.
    static UINT StatusTextOf(int code);
    // The server port: 20000, or ZORCLIENT_PORT in a test layout.
    static int ServerPort();

    void OnLayoutLoaded() override;
    // Enter in a field (WM_COMMAND IDOK) does what the log-in button does; it never ends the
    // run as a completed login by itself.
    void OnOK() override;
    void OnCancel() override;
    BOOL ProcessWindowMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam,
                              LRESULT& result) override;

    void FillFromConfig();
    void OnLogin();
    void SetStatusText(UINT stringId);
    void EnableLoginButton();

    // For tests: an SDK call of the login is on its way.
    bool IsLoginPending() const { return m_pending; }
    UINT GetStatusTextId() const { return m_statusId; }

private:
    // The keyboard focus into a field (the server combo box's edit part for the server).
    void FocusField(ZeDiruvu::CDxWindow* control);
    // The first empty field of server, account and password gets the focus; the password
    // when all three are filled.
    void FocusFirstEmptyField();
    // Cancel or close while a login is on its way: the call is cancelled, the run ends with 2.
    void CancelPendingLogin();
    // After each SDK call: true when the user cancelled meanwhile (a login that got through is
    // logged out again).
    bool CancelledAfterCall(bool loggedIn);

    ZeDiruvu::CDxComboBox* m_server = nullptr;
    ZeDiruvu::CDxRichEdit* m_account = nullptr;
    ZeDiruvu::CDxRichEdit* m_password = nullptr;
    ZeDiruvu::CDxWindow* m_login = nullptr;
    ZeDiruvu::CDxWindow* m_cancel = nullptr;
    ZeDiruvu::CDxWindow* m_status = nullptr;
    ZeDiruvu::CDxWindow* m_remember = nullptr;
    bool m_pending = false;
    bool m_cancelled = false;
    UINT m_statusId = 0;
};
