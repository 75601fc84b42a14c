// The login dialog against the fleet-server stand-in: each server answer gives its status text,
// a non-administrator is logged out again, cancel and close during a pending login end the
// dialog with 2, and after a login the settings file holds no password (the keyring does when
// the box is ticked); the first empty field has the focus when it opens, a typed password and
// Enter log in, Enter with a field empty never ends the dialog, Esc cancels.
#include "manager/app/ClientFramework.h"
#include "manager/core/ConfigData.h"
#include "manager/core/UserInfo.h"
#include "manager/login/DlgLogin.h"

#include "manager/support/PrivateKeyring.h"
#include "platform/qt/qt_test_support.h"
#include "tools/fleet_server/FleetServer.h"
#include "ui/host/host_support.h"

#include <ui/controls/DxComboBox.h>
#include <ui/controls/DxRichEdit.h>
#include <ui/core/resources/DxSkinManager.h>
#include <ui/core/resources/DxStringManager.h>
#include <ui/core/resources/DxStyle.h>

#include <platform/qt_display.h>
#include <platform/shell.h>
#include <platform/text.h>

#include <QKeyEvent>
#include <QTest>
#include <QWindow>

#include <gtest/gtest.h>

#include <cctype>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <sstream>

namespace {

using namespace ZeDiruvu;

const std::string kSeed = QEL_SOURCE_DIR "/tools/fleet_server/client_seed.json";
// Environment::SetUp makes this folder before the first test runs; ScriptedLogin::Shot adds the
// file name and ".png".
const std::string kShots = QEL_BINARY_DIR "/tests/manager/login/shots";

using qeltest::PrivateKeyring;

// One keyring serves the whole process: the first UseKeyring makes it and Environment::TearDown
// deletes it. Tests use the pointer without a check because the fixture's SetUp has gone through
// UseKeyring before them.
PrivateKeyring* g_keyring = nullptr;
PrivateKeyring::State g_keyringState = PrivateKeyring::kUnlocked;

// Starts the process's keyring in that state before anything asks it (the client asks once per
// process); false when the process runs one in another state (ctest runs each test alone).
bool UseKeyring(PrivateKeyring::State state) {
    // The first caller decides the state, and later calls just compare. If a test with kUnlocked
    // ran first, a kLocked test in the same process gets false and is skipped, since the client
    // would go on using the answer it already has.
    if (!g_keyring) {
        g_keyring = new PrivateKeyring(state);
        g_keyringState = state;
    }
    return g_keyringState == state;
}

// Set up once around all the tests of the process, not once for each: the display, the client
// library and the keyring outlive every fixture.
class Environment : public ::testing::Environment {
public:
    void SetUp() override {
        qttest::EnsureDisplay();
        // Here 1 means success, while QELNET_Client_Create and QELNET_Client_Login further down
        // are expected to answer 0.
        ASSERT_EQ(1, QELNET_Client_Init());
        std::system(("mkdir -p '" + kShots + "'").c_str());
    }
    void TearDown() override {
        delete g_keyring;
        g_keyring = nullptr;
    }
};

// The variable is there for its initializer, which registers the environment before main runs the
// tests. Googletest owns the object from then on, so it must not be deleted here.
const auto* const kEnvironment = ::testing::AddGlobalTestEnvironment(new Environment);

// Message boxes are recorded, never shown.
class RecordingShell : public plat::IShellUi {
public:
    // Answers OK at once: a real box would wait for a user and hang the test. Text and caption are
    // appended together, so a test can check both what was said and that nothing was said.
    int MessageBox(HWND, const std::wstring& text, const std::wstring& caption, UINT) override {
        texts.push_back(text);
        captions.push_back(caption);
        return IDOK;
    }
    // The two choosers answer false and leave their output arguments unwritten.
    bool ChooseFolder(HWND, const std::wstring&, const std::wstring&, bool,
                      std::wstring*) override {
        return false;
    }
    bool ChooseSaveFile(const plat::SaveFileRequest&, std::wstring*, int*) override {
        return false;
    }
    bool OpenWithDesktop(const std::wstring&, bool) override { return false; }
    void SetWaitCursor(bool) override {}
    std::vector<std::wstring> texts, captions;
};

// The dialog with a script that runs from its own modal loop once it is up.
class ScriptedLogin : public CDlgLogin {
public:
    // Runs once per dialog. It is run from a message handler, so it may call OnLogin, which comes
    // back when the attempt is over, or end the dialog itself.
    std::function<void(ScriptedLogin&)> script;
    // Runs each time timer 77 fires, and unlike script it stays set, so it can start the timer
    // again for another look. It is how a test acts while the script is still inside OnLogin.
    std::function<void(ScriptedLogin&)> onTimer;
    // Adds two private triggers to the dialog's own handling: WM_APP + 7 starts the script and
    // timer 77 calls onTimer. All other messages go to CDlgLogin unchanged, as does WM_APP + 7
    // when there is no script left.
    BOOL ProcessWindowMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam,
                              LRESULT& result) override {
        if (message == WM_INITDIALOG) {
            // The base class handles WM_INITDIALOG first, so the script finds the controls made
            // and filled. The script is then posted, not called, because it needs the modal loop
            // to be running: it checks IsInModalLoop and calls EndModal.
            const BOOL handled =
                CDlgLogin::ProcessWindowMessage(hwnd, message, wParam, lParam, result);
            PostMessageW(hwnd, WM_APP + 7, 0, 0);
            return handled;
        }
        if (message == WM_APP + 7 && script) {
            // The function is moved to a local before it runs, since it may pump messages and come
            // back into this handler; a second WM_APP + 7 then finds no script. The explicit
            // nullptr is needed because a moved-from std::function is not guaranteed to be empty.
            auto run = std::move(script);
            script = nullptr;
            run(*this);
            return TRUE;
        }
        // The timer is killed before the handler is called, which makes it fire once per SetTimer.
        // In the other order, a handler that sets timer 77 again would have its new timer killed.
        if (message == WM_TIMER && wParam == 77) {
            ::KillTimer(hwnd, 77);
            if (onTimer)
                onTimer(*this);
            return TRUE;
        }
        return CDlgLogin::ProcessWindowMessage(hwnd, message, wParam, lParam, result);
    }
    // The casts are unchecked, so an id must belong to a control of that type; the tests pass Edit
    // only kIdAccount and kIdPassword.
    CDxComboBox* Server() { return static_cast<CDxComboBox*>(FindChildById(kIdServer)); }
    CDxRichEdit* Edit(UINT id) { return static_cast<CDxRichEdit*>(FindChildById(id)); }
    // Replaces whatever the settings had put in the three fields. It sets the texts directly, so
    // it tests neither the focus nor the keyboard path; TypeKeys and TypeAhead do that.
    void Fill(const wchar_t* server, const wchar_t* account, const wchar_t* password) {
        Server()->SetWindowText(server);
        Edit(kIdAccount)->SetWindowText(account);
        Edit(kIdPassword)->SetWindowText(password);
    }
    bool Shot(const std::string& name) {
        InvalidateAll();
        ::InvalidateRect(m_hWnd, nullptr, FALSE);
        ::UpdateWindow(m_hWnd);
        // The condition is never true, so this pumps for the full 150 ms to let the window be
        // drawn before it is saved. Other messages are handled meanwhile, so a timer that is
        // already running may fire inside a Shot.
        qttest::PumpUntil([] { return false; }, 150);
        return hosttest::SaveShown(m_hWnd, kShots + "/" + name + ".png");
    }
};

// Each test gets its own server, settings folder, user info and recorded message boxes. SetUp
// builds them in the order they depend on each other and TearDown undoes them in reverse. Tests
// then run a ScriptedLogin, directly or through Attempt, and look at the singletons, the settings
// file and the server afterwards.
class LoginDialogTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Has to come before the settings are created, because the client asks the keyring once
        // per process and keeps to the answer. After a skip googletest still calls TearDown, which
        // therefore has to cope with a fixture that was not set up.
        if (!UseKeyring(KeyringState()))
            GTEST_SKIP() << "this process runs a keyring in another state";
        // The server is a member and has started before SetUp runs. Its port goes to the client
        // through the environment variable below, so that must be set before a login.
        ASSERT_TRUE(server.Running());
        ::setenv("ZORCLIENT_PORT", std::to_string(server.Port()).c_str(), 1);
        ASSERT_TRUE(
            framework.Open(nullptr, CString(QEL_BINARY_DIR "/manager/Skins/zormanager.zip")));
        // mkdtemp writes the folder's name over the X characters, so it needs a writable array and
        // not a string literal.
        char pattern[] = "/tmp/zorlogin-XXXXXX";
        ASSERT_NE(nullptr, mkdtemp(pattern));
        folder = pattern;
        CSingleton<CConfigData>::CreateInstance();
        // The folder is set before Load and is new and empty, so a test starts with no servers, no
        // account and none of the user's own settings.
        CConfigData::GetInstance()->SetFolder(folder);
        ASSERT_TRUE(CConfigData::GetInstance()->Load());
        CSingleton<CUserInfo>::CreateInstance();
        ASSERT_TRUE(CUserInfo::GetInstance()->Create());
        // The recorder replaces the real message boxes; the one it replaces is kept so that
        // TearDown can put it back before the fixture, which owns the recorder, is destroyed.
        previousShell = plat::SetShellUi(&shell);
    }
    void TearDown() override {
        plat::SetShellUi(previousShell);
        if (CUserInfo* info = CUserInfo::GetInstance()) {
            // The logout comes while the server still runs: the server is a member and is
            // destroyed after TearDown.
            info->Logout();
            info->Destroy();
        }
        CSingleton<CUserInfo>::DestroyInstance();
        CSingleton<CConfigData>::DestroyInstance();
        framework.Close();
        std::system(("rm -rf '" + folder + "'").c_str());
    }

    // Fills the fields, logs in, and closes the dialog once the attempt is over; the status text
    // id the attempt ended with.
    UINT Attempt(const wchar_t* serverText, const wchar_t* account, const wchar_t* password,
                 int* result = nullptr, const std::string& shot = "") {
        // Runs a whole dialog for one login attempt. The status is read straight after OnLogin,
        // which has waited for the end of the attempt; it stays 0 when an empty field stopped the
        // login before it began.
        ScriptedLogin dialog;
        UINT status = 0;
        dialog.script = [&](ScriptedLogin& d) {
            d.Fill(serverText, account, password);
            d.OnLogin();
            status = d.GetStatusTextId();
            EXPECT_FALSE(d.IsLoginPending());
            if (!shot.empty())
                d.Shot(shot);
            // A login that succeeded has already ended the dialog with 1. One that failed leaves
            // it open, and it is closed here with 2, so a result of 2 tells the caller that
            // OnLogin did not end the dialog.
            if (d.IsInModalLoop())
                d.EndModal(2);
        };
        const int r = dialog.DoModal(nullptr, nullptr);
        if (result)
            *result = r;
        return status;
    }

    // Read by SetUp; a fixture that needs another keyring state overrides it. The virtual call
    // works there because googletest calls SetUp after the object is fully constructed.
    virtual PrivateKeyring::State KeyringState() const { return PrivateKeyring::kUnlocked; }

    // The settings as the next start reads them.
    void ReloadConfig() {
        // A new instance knows just what the file and the keyring hold, nothing left in memory.
        // Pointers taken from GetInstance before this call are dangling afterwards. A failed
        // assertion in here leaves this helper but does not stop the test that called it.
        CSingleton<CConfigData>::DestroyInstance();
        CSingleton<CConfigData>::CreateInstance();
        CConfigData::GetInstance()->SetFolder(folder);
        ASSERT_TRUE(CConfigData::GetInstance()->Load());
    }

    // Gives the raw bytes of the file, or an empty string if it can't be opened. A check that some
    // text is absent would pass on an empty string too, so the tests pair it with a check for an
    // element that must be there.
    std::string ReadConfigFile() const {
        std::ifstream in(CConfigData::GetInstance()->GetFilePath(), std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }

    // Declared first, so it is destroyed last, after the framework. It sends its texts in GBK,
    // which makes the name check in the success test a check of the conversion too.
    qeltest::FleetServer server{{"--seed", kSeed, "--encoding", "gbk"}};
    CClientFramework framework;
    RecordingShell shell;
    plat::IShellUi* previousShell = nullptr;
    std::string folder;
};

// SetUp has already opened the skin archive through the framework; this just looks up what came
// out of it.
TEST_F(LoginDialogTest, SkinArchiveGivesStringsSkinsAndStyles) {
    CDxStringManager* strings = CDxSingleton<CDxStringManager>::GetInstance();
    ASSERT_NE(nullptr, strings);
    EXPECT_EQ(CStringW(L"ZOR管理客户端"), strings->GetString(1));
    EXPECT_NE(nullptr, DxGetSkin("Button_Primary"));
    EXPECT_NE(nullptr, DxGetSkin("CheckBox_Normal"));
    for (const char* name : {"Button_Primary", "Login_Header", "CheckBox_Normal", "Edit_Frame"}) {
        // An entry can be found by name and still lack its picture, so the image and a width above
        // 0 are checked as well.
        CDxSkinBase* skin = DxGetSkin(name);
        ASSERT_NE(nullptr, skin) << name;
        EXPECT_NE(nullptr, skin->GetImage()) << name;
        EXPECT_GT(skin->GetSize().cx, 0) << name;
    }
    CDxStyleManager* styles = CDxSingleton<CDxStyleManager>::GetInstance();
    ASSERT_NE(nullptr, styles);
    EXPECT_TRUE(styles->HasStyle("login.title"));
}

TEST_F(LoginDialogTest, EachServerAnswerGivesItsStatusText) {
    struct Case {
        const char* name;
        // Makes the server answer with a chosen error code: -4 has to give the timeout text, while
        // -99, which has no text of its own, has to give the unknown one.
        const char* rule; // a stand-in rule, or nullptr
        const wchar_t* server;
        const wchar_t* account;
        const wchar_t* password;
        UINT status;
    };
    const Case cases[] = {
        {"wrong_password", nullptr, L"127.0.0.1", L"admin", L"nope", CDlgLogin::kTextWrongPassword},
        {"no_user", nullptr, L"127.0.0.1", L"nobody", L"x", CDlgLogin::kTextNoUser},
        {"unknown_server", nullptr, L"no-such-host.invalid", L"admin", L"admin123",
         CDlgLogin::kTextNetwork},
        {"timeout", R"({"errcode":"0x2011","value":-4,"count":1})", L"127.0.0.1", L"admin",
         L"admin123", CDlgLogin::kTextTimeout},
        {"other", R"({"errcode":"0x2011","value":-99,"count":1})", L"127.0.0.1", L"admin",
         L"admin123", CDlgLogin::kTextUnknown},
    };
    // The rule is set before the attempt, so that the server has it when the request arrives. Each
    // rule has a count of 1 and so is meant for one attempt and not for the next case. The case's
    // name also names its screenshot.
    for (const Case& c : cases) {
        if (c.rule)
            ASSERT_TRUE(server.Ok(c.rule));
        int result = 0;
        EXPECT_EQ(c.status, Attempt(c.server, c.account, c.password, &result, c.name)) << c.name;
        EXPECT_EQ(2, result) << c.name;
    }
    // Server errors are shown as status text in the dialog; a message box is used for empty
    // fields.
    EXPECT_TRUE(shell.texts.empty());
}

TEST_F(LoginDialogTest, FullServerGivesTheLoginLimitText) {
    // "single" may have one session: a second client takes it first.
    int other = 0;
    // This client must stay logged in until the attempt is over, since it is the one that fills
    // the account's single session.
    ASSERT_EQ(0, QELNET_Client_Create(&other));
    ASSERT_EQ(0, QELNET_Client_Login(other, "127.0.0.1", static_cast<unsigned short>(server.Port()),
                                     "single", "single1"));
    EXPECT_EQ(CDlgLogin::kTextLoginLimit,
              Attempt(L"127.0.0.1", L"single", L"single1", nullptr, "login_limit"));
    QELNET_Client_Logout(other);
    QELNET_Client_Destroy(other);
}

TEST_F(LoginDialogTest, NonAdministratorIsRefusedAndLoggedOut) {
    EXPECT_EQ(CDlgLogin::kTextAdminOnly,
              Attempt(L"127.0.0.1", L"viewer", L"viewer1", nullptr, "not_admin"));
    // The session the login opened is closed again on the server.
    EXPECT_TRUE(server.Ok(R"({"cmd":"wait","logged_in":0,"timeout_ms":5000})"));
    // No session logged in would also be true if the login had never happened. Waiting for one
    // request with code 0x2013 as well shows that something was sent to the server to end it.
    EXPECT_TRUE(server.Ok(R"({"cmd":"wait","code":"0x2013","count":1,"timeout_ms":5000})"));
}

TEST_F(LoginDialogTest, EmptyFieldsAreCheckedInOrder) {
    struct Case {
        const wchar_t* server;
        const wchar_t* account;
        const wchar_t* password;
        UINT message;
    };
    // The first two rows show that an empty server is reported before anything else, whether or
    // not the other fields are filled; the third shows the account coming before the password.
    const Case cases[] = {
        {L"", L"", L"", CDlgLogin::kTextNoServer},
        {L"", L"admin", L"pw", CDlgLogin::kTextNoServer},
        {L"127.0.0.1", L"", L"", CDlgLogin::kTextNoAccount},
        {L"127.0.0.1", L"admin", L"", CDlgLogin::kTextNoPassword},
    };
    for (const Case& c : cases) {
        shell.texts.clear();
        EXPECT_EQ(0u, Attempt(c.server, c.account, c.password));
        // Exactly one box: the check stops at the first empty field. With all three empty there is
        // one message, not three.
        ASSERT_EQ(1u, shell.texts.size());
        std::wstring want;
        // The expected text is loaded by its id from the same string table the dialog uses, so a
        // change of wording does not break the test.
        CString text;
        text.LoadString(c.message);
        EXPECT_EQ(std::wstring(text.GetString()), shell.texts[0]);
        EXPECT_EQ(L"ZORClient", shell.captions[0]);
    }
    // After all four cases the server has accepted no connection: the fields are checked before
    // anything is sent.
    EXPECT_TRUE(server.Ok(R"({"cmd":"wait","accepted":0,"timeout_ms":100})"));
}

TEST_F(LoginDialogTest, CancelDuringAPendingLoginEndsCancelled) {
    for (const char* how : {"cancel", "close"}) {
        // The server holds back its reply to this request, which keeps the login pending long
        // enough to be cancelled.
        ASSERT_TRUE(server.Ok(R"({"stall":"0x2011","count":1})"));
        ScriptedLogin dialog;
        bool pendingWhenCancelled = false;
        // The timer is set before OnLogin, because OnLogin does not return until the attempt has
        // ended. It fires after 600 ms while OnLogin is still waiting and handling messages.
        dialog.script = [&](ScriptedLogin& d) {
            d.Fill(L"127.0.0.1", L"admin", L"admin123");
            ::SetTimer(d.m_hWnd, 77, 600, nullptr);
            d.OnLogin();
        };
        dialog.onTimer = [&](ScriptedLogin& d) {
            pendingWhenCancelled = d.IsLoginPending();
            d.Shot(std::string("pending_") + how);
            // The two ways out: calling the cancel handler directly, and a posted WM_CLOSE, which
            // is handled after this timer handler has returned.
            if (std::string(how) == "cancel")
                d.OnCancel();
            else
                PostMessageW(d.m_hWnd, WM_CLOSE, 0, 0);
        };
        EXPECT_EQ(2, dialog.DoModal(nullptr, nullptr)) << how;
        // Without this the result 2 would prove little, as a login that had already failed could
        // be cancelled with the same result.
        EXPECT_TRUE(pendingWhenCancelled) << how;
        EXPECT_FALSE(CUserInfo::GetInstance()->IsAdministrator()) << how;
        EXPECT_TRUE(CUserInfo::GetInstance()->GetDepartList().empty()) << how;
        // Removes what is left of the rule, so that the second round starts with its own.
        ASSERT_TRUE(server.Ok(R"({"clear":"*"})"));
    }
}

TEST_F(LoginDialogTest, SuccessRecordsTheServerAndTheAccountButNeverThePassword) {
    // The unticked round comes first, so its check that the keyring holds no password is not
    // disturbed by one the ticked round stored.
    for (bool remember : {false, true}) {
        ScriptedLogin dialog;
        dialog.script = [&](ScriptedLogin& d) {
            d.Fill(L"127.0.0.1", L"admin", L"admin123");
            d.FindChildById(CDlgLogin::kIdRemember)->SetCheck(remember);
            d.Shot(remember ? "filled_remember" : "filled");
            d.OnLogin();
        };
        ASSERT_EQ(1, dialog.DoModal(nullptr, nullptr));
        CUserInfo* info = CUserInfo::GetInstance();
        EXPECT_EQ(5u, info->GetDepartList().size());
        EXPECT_EQ(4u + 9u, info->GetDevCamList().size());
        EXPECT_EQ(3u, info->GetRoleList().size());
        EXPECT_EQ(4u, info->GetUserList().size());
        // The second department's name arrives in the server's encoding; comparing it as wide text
        // checks that it was converted correctly.
        EXPECT_EQ(std::wstring(L"北区车队"),
                  plat::AnsiToWide(std::next(info->GetDepartList().begin())->Name));
        const std::string file = ReadConfigFile();
        EXPECT_EQ(std::string::npos, file.find("admin123"));
        EXPECT_EQ(std::string::npos, file.find("Password"));
        EXPECT_NE(std::string::npos, file.find("<LastServer>127.0.0.1</LastServer>"));
        // Still one in the second round: logging in to the same server again does not add it
        // twice.
        EXPECT_EQ(1u, CConfigData::GetInstance()->GetServers().size());
        // Where the keyring daemon could not start, the checks on the file still run and those on
        // the keyring are left out.
        const bool keyring = g_keyring && g_keyring->Started();
        if (remember) {
            EXPECT_NE(std::string::npos, file.find("<Account>admin</Account>"));
            if (keyring)
                EXPECT_EQ("admin123", g_keyring->Lookup("admin"));
        } else {
            EXPECT_NE(std::string::npos, file.find("<Account></Account>"));
            if (keyring)
                EXPECT_EQ("", g_keyring->Lookup("admin"));
        }
        info->Logout();
    }
}

// The focused field of the dialog: 1 server (the combo box's edit part), 2 account,
// 3 password, 0 another window or none.
int FocusedField(ScriptedLogin& d) {
    // The combo box is compared by its inner edit, because that is the window that takes the
    // focus, not the combo box itself. A focus of 0 means no window has it and gives 0.
    const int focus = d.GetFocus();
    if (CDxComboBox* server = d.Server();
        server && server->GetEdit() && focus == server->GetEdit()->GetHandle())
        return 1;
    if (focus && focus == d.Edit(CDlgLogin::kIdAccount)->GetHandle())
        return 2;
    if (focus && focus == d.Edit(CDlgLogin::kIdPassword)->GetHandle())
        return 3;
    return 0;
}

// The keys go to the dialog's window, not to a control, so they land wherever the focus is.
void TypeKeys(ScriptedLogin& d, const char* text) {
    for (; *text; ++text)
        QTest::keyClick(plat::QtWindowOf(d.m_hWnd), *text);
}

// Keys as the window system hands them to the dialog's window while the program is busy: each
// key event reaches the window at once (QTest's clicks would let the loop run between keys).
void TypeAhead(ScriptedLogin& d, const char* text) {
    QWindow* qt = plat::QtWindowOf(d.m_hWnd);
    for (; *text; ++text) {
        // Qt's codes for letters and digits equal the upper-case ASCII ones: 'a' becomes 0x41,
        // Key_A, and '1' stays 0x31, Key_1. The cast is needed because toupper is undefined for
        // negative values.
        const int key =
            *text == '\t' ? Qt::Key_Tab : std::toupper(static_cast<unsigned char>(*text));
        const QString typed(QChar::fromLatin1(*text));
        QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, typed);
        QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, typed);
        // sendEvent delivers before it returns and does not take ownership, so the events can live
        // on the stack; postEvent would need them on the heap.
        QCoreApplication::sendEvent(qt, &press);
        QCoreApplication::sendEvent(qt, &release);
    }
}

// A left click at `at` in the dialog, through Qt's input.
void ClickAt(ScriptedLogin& d, QPoint at) {
    QWindow* qt = plat::QtWindowOf(d.m_hWnd);
    // A failure here leaves this function and not the test; a caller that must stop wraps the call
    // in ASSERT_NO_FATAL_FAILURE.
    ASSERT_TRUE(qt);
    QTest::mousePress(qt, Qt::LeftButton, Qt::NoModifier, at);
    // What the press posted is handled before the release is sent, as with a real click.
    qttest::PumpPending();
    QTest::mouseRelease(qt, Qt::LeftButton, Qt::NoModifier, at);
    qttest::PumpPending();
}

// A left click on the control's middle.
void ClickOn(ScriptedLogin& d, UINT id) {
    CDxWindow* control = d.FindChildById(id);
    ASSERT_TRUE(control);
    RECT rc;
    // The rectangle is used as a position in the dialog's window with no conversion. For one from
    // (100, 40) to (180, 70) the click goes to (140, 55).
    control->GetWindowRect(&rc);
    ClickAt(d, QPoint((rc.left + rc.right) / 2, (rc.top + rc.bottom) / 2));
}

TEST_F(LoginDialogTest, OpensWithTheFirstEmptyFieldFocused) {
    struct Case {
        const wchar_t* server;
        const wchar_t* account;
        int field;
    };
    // The order matters: the settings are shared by all three cases and a server once added stays,
    // so the case without a server has to be first.
    const Case cases[] = {{L"", L"", 1}, {L"127.0.0.1", L"", 2}, {L"127.0.0.1", L"admin", 3}};
    for (const Case& c : cases) {
        CConfigData* config = CConfigData::GetInstance();
        if (*c.server) {
            config->AddServer(c.server);
            config->SetLastServer(c.server);
        }
        config->SetAccountPassword(c.account, L"");
        ScriptedLogin dialog;
        int focused = -1;
        CStringW typed;
        // The focus is read before the key is typed. The 50 ms timer then lets the dialog handle
        // the key before onTimer reads the field.
        dialog.script = [&](ScriptedLogin& d) {
            focused = FocusedField(d);
            // Keys typed now land in that field.
            TypeKeys(d, "q");
            ::SetTimer(d.m_hWnd, 77, 50, nullptr);
        };
        dialog.onTimer = [&](ScriptedLogin& d) {
            // Reads the field that should have received the key. Each of them was empty, so the
            // text must be exactly "q"; a key that went elsewhere leaves it empty.
            typed = c.field == 1   ? d.Server()->GetWindowText()
                    : c.field == 2 ? d.Edit(CDlgLogin::kIdAccount)->GetWindowText()
                                   : d.Edit(CDlgLogin::kIdPassword)->GetWindowText();
            d.Shot("first_empty_field_" + std::to_string(c.field));
            QTest::keyClick(plat::QtWindowOf(d.m_hWnd), Qt::Key_Escape);
        };
        EXPECT_EQ(2, dialog.DoModal(nullptr, nullptr)); // Esc cancels
        EXPECT_EQ(c.field, focused) << c.field;
        EXPECT_EQ(CStringW(L"q"), typed) << c.field;
    }
}

TEST_F(LoginDialogTest, TypedPasswordAndEnterLogIn) {
    CConfigData* config = CConfigData::GetInstance();
    config->AddServer(L"127.0.0.1");
    config->SetLastServer(L"127.0.0.1");
    config->SetAccountPassword(L"admin", L"");
    ScriptedLogin dialog;
    dialog.script = [&](ScriptedLogin& d) {
        EXPECT_EQ(3, FocusedField(d));
        TypeKeys(d, "admin123");
        QTest::keyClick(plat::QtWindowOf(d.m_hWnd), Qt::Key_Return);
    };
    EXPECT_EQ(1, dialog.DoModal(nullptr, nullptr));
    EXPECT_EQ(5u, CUserInfo::GetInstance()->GetDepartList().size());
    EXPECT_TRUE(shell.texts.empty());
}

TEST_F(LoginDialogTest, AccountTabAndPasswordTypedAheadLandInTheirFields) {
    // Typed while the dialog is busy in a handler: all the keys wait in the queue, and the Tab
    // moves the focus only after the text typed before it.
    CConfigData* config = CConfigData::GetInstance();
    config->AddServer(L"127.0.0.1");
    config->SetLastServer(L"127.0.0.1");
    config->SetAccountPassword(L"", L"");
    ScriptedLogin dialog;
    CStringW account, password;
    dialog.script = [&](ScriptedLogin& d) {
        EXPECT_EQ(2, FocusedField(d));
        // The script runs inside a message handler, so none of these keys is acted on until it
        // returns. If the Tab moved the focus at once, "admin" would end up in the password field
        // along with the rest.
        TypeAhead(d, "admin\tadmin123");
        ::SetTimer(d.m_hWnd, 77, 50, nullptr);
    };
    dialog.onTimer = [&](ScriptedLogin& d) {
        account = d.Edit(CDlgLogin::kIdAccount)->GetWindowText();
        password = d.Edit(CDlgLogin::kIdPassword)->GetWindowText();
        QTest::keyClick(plat::QtWindowOf(d.m_hWnd), Qt::Key_Escape);
    };
    EXPECT_EQ(2, dialog.DoModal(nullptr, nullptr));
    EXPECT_EQ(std::wstring(L"admin"), account.GetString());
    EXPECT_EQ(std::wstring(L"admin123"), password.GetString());
}

TEST_F(LoginDialogTest, EnterWithAnEmptyFieldNeverEndsTheDialog) {
    // Enter from the password field, and from the remember box, does what the log-in button
    // does: the empty password is reported and the dialog stays open.
    for (bool fromBox : {false, true}) {
        shell.texts.clear();
        ScriptedLogin dialog;
        bool stillOpen = false;
        dialog.script = [&](ScriptedLogin& d) {
            d.Fill(L"127.0.0.1", L"admin", L"");
            if (fromBox)
                d.FindChildById(CDlgLogin::kIdRemember)->SetFocus();
            else
                d.Edit(CDlgLogin::kIdPassword)->SetFocus();
            // SendMessageW returns after the key has been handled, so the next line sees whether
            // Enter ended the dialog.
            SendMessageW(d.m_hWnd, WM_KEYDOWN, VK_RETURN, 1);
            stillOpen = d.IsInModalLoop();
            EXPECT_EQ(3, FocusedField(d)); // the empty field has the focus
            d.EndModal(2);
        };
        EXPECT_EQ(2, dialog.DoModal(nullptr, nullptr)) << fromBox;
        // The result alone can't show this, because the script's own EndModal gives 2 as well.
        EXPECT_TRUE(stillOpen) << fromBox;
        CString text;
        text.LoadString(CDlgLogin::kTextNoPassword);
        ASSERT_EQ(1u, shell.texts.size()) << fromBox;
        EXPECT_EQ(std::wstring(text.GetString()), shell.texts[0]);
    }
}

TEST_F(LoginDialogTest, WithoutAKeyringTheBoxRemembersTheAccountOnly) {
    CConfigData* config = CConfigData::GetInstance();
    // Without a store the settings report that they can't remember a password, whatever keyring
    // the process runs.
    config->SetSecretStore(nullptr);
    ASSERT_FALSE(config->CanRememberPassword());
    // First login: the box ticked by a click, as a user does.
    ScriptedLogin first;
    first.script = [&](ScriptedLogin& d) {
        CDxWindow* box = d.FindChildById(CDlgLogin::kIdRemember);
        ASSERT_TRUE(box);
        EXPECT_FALSE(box->IsDisabled());
        EXPECT_FALSE(box->IsChecked());
        EXPECT_EQ(static_cast<UINT>(CDlgLogin::kTextAccountOnly), d.GetStatusTextId());
        d.Fill(L"127.0.0.1", L"admin", L"admin123");
        RECT rc;
        box->GetWindowRect(&rc);
        // The click goes 8 pixels in from the left edge, halfway down the control, and not to its
        // middle as ClickOn would do.
        ASSERT_NO_FATAL_FAILURE(ClickAt(d, QPoint(rc.left + 8, (rc.top + rc.bottom) / 2)));
        EXPECT_TRUE(box->IsChecked());
        d.Shot("no_keyring");
        d.OnLogin();
    };
    ASSERT_EQ(1, first.DoModal(nullptr, nullptr));
    const std::string file = ReadConfigFile();
    EXPECT_NE(std::string::npos, file.find("<Account>admin</Account>"));
    EXPECT_EQ(std::string::npos, file.find("admin123"));
    CUserInfo::GetInstance()->Logout();

    // The settings read again: the account is there, ticked, and the password field is empty.
    CSingleton<CConfigData>::DestroyInstance();
    CSingleton<CConfigData>::CreateInstance();
    // The old pointer went with the old instance, so it is fetched again. The store has to be
    // taken away again too, as the new instance did not get the earlier call.
    config = CConfigData::GetInstance();
    config->SetFolder(folder);
    ASSERT_TRUE(config->Load());
    config->SetSecretStore(nullptr);
    ScriptedLogin second;
    second.script = [&](ScriptedLogin& d) {
        EXPECT_EQ(CStringW(L"admin"), d.Edit(CDlgLogin::kIdAccount)->GetWindowText());
        EXPECT_TRUE(d.Edit(CDlgLogin::kIdPassword)->GetWindowText().IsEmpty());
        EXPECT_TRUE(d.FindChildById(CDlgLogin::kIdRemember)->IsChecked());
        d.EndModal(2);
    };
    EXPECT_EQ(2, second.DoModal(nullptr, nullptr));
}

TEST_F(LoginDialogTest, FillsFromTheSettingsAndMasksThePassword) {
    CConfigData* config = CConfigData::GetInstance();
    config->AddServer(L"10.0.0.9");
    config->AddServer(L"127.0.0.1");
    config->SetLastServer(L"127.0.0.1");
    config->SetAccountPassword(L"admin", L"admin123");
    // Asked before the instance is replaced; it decides below whether the password is expected to
    // come back.
    const bool keyring = config->CanRememberPassword();
    // The next start reads them (the password from the keyring).
    CSingleton<CConfigData>::DestroyInstance();
    CSingleton<CConfigData>::CreateInstance();
    config = CConfigData::GetInstance();
    config->SetFolder(folder);
    ASSERT_TRUE(config->Load());
    ScriptedLogin dialog;
    dialog.script = [&](ScriptedLogin& d) {
        EXPECT_EQ(2, d.Server()->GetCount());
        EXPECT_EQ(CStringW(L"127.0.0.1"), d.Server()->GetWindowText());
        CDxRichEdit* password = d.Edit(CDlgLogin::kIdPassword);
        EXPECT_NE(0, password->GetPasswordChar());
        CDxWindow* box = d.FindChildById(CDlgLogin::kIdRemember);
        if (keyring) {
            EXPECT_EQ(CStringW(L"admin"), d.Edit(CDlgLogin::kIdAccount)->GetWindowText());
            EXPECT_EQ(CStringW(L"admin123"), password->GetWindowText());
            EXPECT_TRUE(box->IsChecked());
        } else {
            EXPECT_FALSE(box->IsDisabled());
            EXPECT_TRUE(box->IsChecked());
            EXPECT_FALSE(box->GetTip().IsEmpty());
            EXPECT_TRUE(password->GetWindowText().IsEmpty());
        }
        // The dialog has moved the password into its field and cleared it from the settings
        // object.
        EXPECT_TRUE(config->GetPassword().IsEmpty()); // only the field holds it now
        d.Shot("remembered");
        d.EndModal(2);
    };
    EXPECT_EQ(2, dialog.DoModal(nullptr, nullptr));
}

// A keyring that stops answering after the dialog asked it: the login clicked through Qt's input
// still ends (the password is then not kept) while the keyring is silent.
TEST_F(LoginDialogTest, AKeyringThatStopsAnsweringHoldsNoLoginUp) {
    if (!g_keyring->Started())
        GTEST_SKIP() << "gnome-keyring-daemon could not start";
    ScriptedLogin dialog;
    bool usable = false;
    dialog.script = [&](ScriptedLogin& d) {
        // Asked while the keyring still answers, so the client counts it as usable and the login
        // really tries to store the password in it.
        usable = CConfigData::GetInstance()->CanRememberPassword();
        d.Fill(L"127.0.0.1", L"admin", L"admin123");
        d.FindChildById(CDlgLogin::kIdRemember)->SetCheck(TRUE);
        g_keyring->Freeze();
        // A limit for the failing case: a login that did wait for the keyring is let go after 20
        // s, so the test fails through Unblocked instead of hanging.
        g_keyring->UnblockAfter(std::chrono::seconds(20));
        ClickOn(d, CDlgLogin::kIdLogin);
    };
    EXPECT_EQ(1, dialog.DoModal(nullptr, nullptr));
    EXPECT_TRUE(usable);
    // Has to be checked before Thaw. After that the keyring answers again, which Lookup below
    // needs.
    EXPECT_FALSE(g_keyring->Unblocked()) << "the login waited for the silent keyring";
    g_keyring->Thaw();
    EXPECT_NE(std::string::npos, ReadConfigFile().find("<Account>admin</Account>"));
    EXPECT_EQ("", g_keyring->Lookup("admin"));
    EXPECT_TRUE(shell.texts.empty());
}

// A keyring that could only be used after a prompt (none made yet, or locked): the dialog says
// that only the account is remembered; a login typed and clicked through Qt's input completes,
// and cancel during the last list fetch cancels; no prompt is ever asked for.
class LoginWithAKeyringNeedingAPrompt
    : public LoginDialogTest,
      public ::testing::WithParamInterface<PrivateKeyring::State> {
public:
    // Used for the names of both the tests and the screenshots, so the two runs do not overwrite
    // each other's pictures. It knows two states: whatever is not kEmpty is called Locked.
    static std::string Name(PrivateKeyring::State state) {
        return state == PrivateKeyring::kEmpty ? "NoKeyringYet" : "Locked";
    }

protected:
    PrivateKeyring::State KeyringState() const override { return GetParam(); }
};

TEST_P(LoginWithAKeyringNeedingAPrompt, LogsInAndCancelsWithoutAPrompt) {
    if (!g_keyring->Started())
        GTEST_SKIP() << "gnome-keyring-daemon could not start";
    g_keyring->UnblockAfter(std::chrono::seconds(10));
    // The temporary stream is closed at the end of this statement, so the file is complete when
    // ReloadConfig reads it. It names a server and an account, which leaves the password as the
    // first empty field.
    std::ofstream(CConfigData::GetInstance()->GetFilePath())
        << "<ZORManagerConfig><ServerList><Server><IP>127.0.0.1</IP></Server></ServerList>"
           "<LastServer>127.0.0.1</LastServer><Account>admin</Account></ZORManagerConfig>";
    ReloadConfig();

    // Cancel while the last list is on its way ("fetching users"), then a login to the end.
    for (const char* how : {"cancel", "login"}) {
        // The cancel round stalls one request and sets the timer. The login round does neither, so
        // onTimer does not run in it.
        const bool cancel = std::string(how) == "cancel";
        if (cancel)
            ASSERT_TRUE(server.Ok(R"({"stall":"0x2023","count":1})"));
        ScriptedLogin dialog;
        UINT opened = 0, whenCancelled = 0;
        bool ticked = false;
        CStringW password, tip;
        dialog.script = [&](ScriptedLogin& d) {
            opened = d.GetStatusTextId();
            ticked = d.FindChildById(CDlgLogin::kIdRemember)->IsChecked();
            tip = d.FindChildById(CDlgLogin::kIdRemember)->GetTip();
            password = d.Edit(CDlgLogin::kIdPassword)->GetWindowText();
            d.Shot("keyring_needs_prompt_" + Name(GetParam()));
            TypeKeys(d, "admin123"); // the password field has the focus
            // Set before the click, because the click pumps messages and the login may run to its
            // end inside it.
            if (cancel)
                ::SetTimer(d.m_hWnd, 77, 50, nullptr);
            ClickOn(d, CDlgLogin::kIdLogin);
        };
        // The cancel comes once the dialog says it fetches the users (the stalled reply), however
        // long the lists before it take; at most 20 s.
        int looks = 0;
        dialog.onTimer = [&](ScriptedLogin& d) {
            whenCancelled = d.GetStatusTextId();
            // Looks every 50 ms and starts the timer again until the status says the users are
            // being fetched. After 400 looks, 400 x 50 ms = 20 s, it cancels anyway, and the check
            // on whenCancelled then fails.
            if (whenCancelled != static_cast<UINT>(CDlgLogin::kTextFetchUsers) && ++looks < 400) {
                ::SetTimer(d.m_hWnd, 77, 50, nullptr);
                return;
            }
            ClickOn(d, CDlgLogin::kIdCancel);
        };
        EXPECT_EQ(cancel ? 2 : 1, dialog.DoModal(nullptr, nullptr)) << how;
        EXPECT_EQ(static_cast<UINT>(CDlgLogin::kTextAccountOnly), opened) << how;
        EXPECT_TRUE(ticked) << how;
        EXPECT_FALSE(tip.IsEmpty()) << how;
        EXPECT_TRUE(password.IsEmpty()) << how;
        if (cancel) {
            EXPECT_EQ(static_cast<UINT>(CDlgLogin::kTextFetchUsers), whenCancelled);
            // The lists that had arrived before the cancel must be dropped, not left as a
            // half-filled login.
            EXPECT_TRUE(CUserInfo::GetInstance()->GetDepartList().empty());
            ASSERT_TRUE(server.Ok(R"({"clear":"*"})"));
        }
    }
    EXPECT_EQ(5u, CUserInfo::GetInstance()->GetDepartList().size());
    const std::string file = ReadConfigFile();
    EXPECT_NE(std::string::npos, file.find("<Account>admin</Account>"));
    EXPECT_EQ(std::string::npos, file.find("admin123"));
    // Counts over both rounds, so neither the cancelled login nor the finished one may have asked
    // for a prompt.
    EXPECT_EQ(0, g_keyring->PromptsAsked());
    EXPECT_TRUE(shell.texts.empty());
}

// Gives one test per state. As a process has one keyring state, the second of them is skipped when
// both run in the same process.
INSTANTIATE_TEST_SUITE_P(States, LoginWithAKeyringNeedingAPrompt,
                         ::testing::Values(PrivateKeyring::kEmpty, PrivateKeyring::kLocked),
                         [](const auto& info) {
                             return LoginWithAKeyringNeedingAPrompt::Name(info.param);
                         });

} // namespace
