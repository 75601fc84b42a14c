/*
 * Carries the client from start to end. Init takes the instance lock, starts the SDK, opens the
 * framework and registers the tree factories; Run shows the login and, when the frame is built in,
 * the main window with its message loop; Term takes down what is left. The SDK may be released by
 * Run or by Term, and m_sdkStarted keeps the second of them from doing it again.
 */
#include "manager/app/ZORManagerApp.h"

#include "manager/core/ClientUtility.h"
#include "manager/core/ConfigData.h"
#include "manager/core/UserInfo.h"
#include "manager/login/DlgLogin.h"

#include <foundations/LanguageMgr.h>

#include <ui/core/DxWindowFactory.h>
#include <ui/core/resources/DxSingleton.h>

#include <platform/qt_display.h>

// The main window and the tree windows come from the frame and trees libraries; a build
// without them (ZORCLIENT_WITH_FRAME undefined) ends after the login.
#ifdef ZORCLIENT_WITH_FRAME
#include "manager/frame/CMainFrame.h"
#include "manager/trees/CDevCamTree.h"
#include "manager/trees/CUserMgrTree.h"
#endif

#include <cstdio>

using namespace ZeDiruvu;

namespace {

constexpr char kInstanceName[] = "CZORManagerApp";
constexpr char kDevCamTreeTag[] = "devcamtree";
constexpr char kUserMgrTreeTag[] = "usermgrtree";

} // namespace

CZORManagerApp::CZORManagerApp() = default;

CZORManagerApp::~CZORManagerApp() = default;

CString CZORManagerApp::ArchivePath() {
    return GetExeDirectory() + L"Skins/zormanager.zip";
}

BOOL CZORManagerApp::Init(HINSTANCE instance) {
    UseClientMessageCaption();
    // Set before InitSDK and InitFramework, which may show message boxes, so that Qt's own texts
    // in them are already in the right language.
    plat::SetToolkitLanguage(CLanguageMgr::LoadResString(kTextLocale).GetString());
    m_instanceLock = std::make_unique<CInstanceLock>(kInstanceName);
    // Both tests are needed: a lock file that cannot be made also leaves IsHeld() false, and the
    // program then starts without a lock instead of ending.
    if (!m_instanceLock->IsHeld() && m_instanceLock->IsHeldElsewhere()) {
        m_exitCode = kExitNormal; // the first instance goes on; this one says nothing
        return FALSE;
    }
    if (!InitSDK()) {
        m_exitCode = kExitFailedStart;
        return FALSE;
    }
    if (!InitFramework(instance)) {
        m_exitCode = kExitFailedStart;
        return FALSE;
    }
    RegisterFactories();
    return TRUE;
}

BOOL CZORManagerApp::InitSDK() {
    if (!QELNET_Client_Init()) {
        ShowMessageById(nullptr, kTextSdkFailed, MB_ICONERROR);
        return FALSE;
    }
    m_sdkStarted = true;
    CSingleton<CConfigData>::CreateInstance();
    if (!CConfigData::GetInstance()->Load()) {
        // Go on with what was read (nothing): the user can still log in.
        std::fprintf(stderr, "ZORClient: cannot read %s\n",
                     CConfigData::GetInstance()->GetFilePath().c_str());
        ShowMessageById(nullptr, kTextSettingsUnreadable, MB_ICONWARNING);
        CSingleton<CConfigData>::CreateInstance();
    }
    CSingleton<CUserInfo>::CreateInstance();
    CUserInfo::GetInstance()->Create();
    return TRUE;
}

void CZORManagerApp::UninitSDK() {
    if (!m_sdkStarted)
        return;
    // Goes back through InitSDK in reverse: the user object, then the settings, and the SDK itself
    // last.
    if (CUserInfo* info = CUserInfo::GetInstance())
        info->Destroy();
    CSingleton<CUserInfo>::DestroyInstance();
    CSingleton<CConfigData>::DestroyInstance();
    QELNET_Client_Cleanup();
    m_sdkStarted = false;
}

BOOL CZORManagerApp::InitFramework(HINSTANCE instance) {
    m_framework = std::make_unique<CClientFramework>();
    if (!m_framework->Open(instance, ArchivePath())) {
        ShowMessageById(nullptr, kTextSkinMissing, MB_ICONERROR);
        return FALSE;
    }
    return TRUE;
}

// In a build without the frame this does nothing and the flag stays false, so UnregisterFactories
// returns at once.
void CZORManagerApp::RegisterFactories() {
#ifdef ZORCLIENT_WITH_FRAME
    if (CDxWindowFactoryManager* factories = CDxSingleton<CDxWindowFactoryManager>::GetInstance()) {
        factories->RegisterFactory(CTplDxWindowFactory<CDevCamTree>(), TRUE);
        factories->RegisterFactory(CTplDxWindowFactory<CUserMgrTree>(), TRUE);
        m_factoriesRegistered = true;
    }
#endif
}

void CZORManagerApp::UnregisterFactories() {
    if (!m_factoriesRegistered)
        return;
    if (CDxWindowFactoryManager* factories = CDxSingleton<CDxWindowFactoryManager>::GetInstance()) {
        factories->UnregisterFactory(kDevCamTreeTag);
        factories->UnregisterFactory(kUserMgrTreeTag);
    }
    m_factoriesRegistered = false;
}

int CZORManagerApp::Run() {
    int result = 0;
    {
        // The inner scope destroys the dialog before the SDK is released or the main window is
        // created.
        CDlgLogin login;
        result = login.DoModal(nullptr, nullptr);
    }
    // Only 1 counts as a login. Otherwise the SDK is released here, and Term then skips the logout
    // because m_sdkStarted is false.
    if (result != 1) {
        UninitSDK();
        return kExitNormal;
    }
#ifdef ZORCLIENT_WITH_FRAME
    m_mainFrame = new CMainFrame();
    if (!m_mainFrame->Create()) {
        delete m_mainFrame;
        m_mainFrame = nullptr;
        // The SDK is still up on this path; Term, which main calls after Run, logs out and
        // releases it.
        return kExitFailedStart;
    }
    ::ShowWindow(m_mainFrame->m_hWnd, SW_MAXIMIZE);
    MSG msg;
    // GetMessageW returns 0 for WM_QUIT and -1 for an error; comparing with > 0 ends the loop on
    // both.
    while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
        // The frame sees each message first, and one that it takes is neither translated nor
        // dispatched.
        if (!m_mainFrame->PreTranslateMessage(&msg)) {
            TranslateMessage(&msg);
            DispatchMessageW(&msg);
        }
    }
    delete m_mainFrame;
    m_mainFrame = nullptr;
#endif
    // The main window's own quit code (1) says only that it closed: a normal end.
    return kExitNormal;
}

void CZORManagerApp::Term() {
    UnregisterFactories();
    if (m_sdkStarted) {
        // The server counts sessions toward the account's login limit: end ours.
        if (CUserInfo* info = CUserInfo::GetInstance())
            info->Logout();
        UninitSDK();
    }
    m_framework.reset();
    // The lock goes last, so a new instance is turned away until the rest of the shutdown is done.
    m_instanceLock.reset();
}
