// The management client's application object: start-up, the login dialog, the main window and
// its message loop, and the two shutdown roads.
//
// Start-up: Qt's own texts (message box buttons, file dialogs) in the language of the string
// table, the single-instance lock "CZORManagerApp" (a second instance ends at once with exit
// code 0 and shows nothing), the SDK, the settings (an unreadable file is reported and the
// program goes on with empty settings), the SDK client object, the framework and the skin
// archive "Skins/zormanager.zip" beside the program with its strings, font, skins and styles,
// and the tree windows' factories.
//
// Exit codes: 0 after the main window closed or the login was cancelled; 1 after a start that
// failed with a message (no skin archive, no SDK, no main window). Both roads log out, destroy
// the client handle and release the SDK.
#pragma once

#include "manager/app/ClientFramework.h"
#include "manager/app/InstanceLock.h"

#include <platform/cstring.h>
#include <platform/types.h>

#include <memory>

class CMainFrame;

class CZORManagerApp {
public:
    // String ids of the start-up messages.
    enum : UINT {
        kTextSkinMissing = 32001,
        kTextSettingsUnreadable = 32201,
        kTextSdkFailed = 32205,
        // The locale of the table's texts ("zh_CN"), for Qt's own texts.
        kTextLocale = 32206,
    };
    static constexpr int kExitNormal = 0;
    static constexpr int kExitFailedStart = 1;

    CZORManagerApp();
    ~CZORManagerApp();

    // FALSE ends the program with GetExitCode() (Run and Term are not called).
    BOOL Init(HINSTANCE instance);
    int Run();
    void Term();
    BOOL InitSDK();
    void UninitSDK();

    int GetExitCode() const { return m_exitCode; }
    // The main window (null before a login and after it closed).
    CMainFrame* GetMainFrame() const { return m_mainFrame; }
    // The archive's path: the program's folder, "Skins/zormanager.zip".
    static CString ArchivePath();

private:
    BOOL InitFramework(HINSTANCE instance);
    void RegisterFactories();
    void UnregisterFactories();

    CMainFrame* m_mainFrame = nullptr;
    std::unique_ptr<CClientFramework> m_framework;
    std::unique_ptr<CInstanceLock> m_instanceLock;
    bool m_sdkStarted = false;
    bool m_factoriesRegistered = false;
    int m_exitCode = kExitNormal;
};
