// A logged-in client for the main window's tests and benchmark: the fleet-server stand-in (wire
// texts in GBK), the SDK with the client object logged in as the seeded administrator and its
// four lists fetched as the login dialog fetches them, and the UI framework on the client's skin
// archive with the client's window types registered.
#pragma once

#include "manager/core/UserInfo.h"
#include "manager/trees/CDevCamTree.h"
#include "manager/trees/CUserMgrTree.h"

#include "tools/fleet_server/FleetServer.h"

#include <ui/controls/DxControls.h>
#include <ui/controls/DxTextHost.h>
#include <ui/core/DxWindowFactory.h>
#include <ui/core/resources/DxCSS.h>
#include <ui/core/resources/DxFontManager.h>
#include <ui/core/resources/DxSkinManager.h>
#include <ui/core/resources/DxStringManager.h>
#include <ui/core/resources/DxStyle.h>
#include <ui/core/resources/DxSystem.h>
#include <ui/core/resources/DxZipArchive.h>
#include <ui/host/DxRealWnd.h>

#include <platform/text.h>

#include <memory>
#include <string>
#include <vector>

namespace clienttest {

using namespace ZeDiruvu;

class ClientSession {
public:
    explicit ClientSession(std::vector<std::string> serverArgs = {"--encoding", "gbk"})
        : server(serverArgs) {}

    ~ClientSession() {
        if (CUserInfo* info = CUserInfo::GetInstance()) {
            info->Logout();
            info->Destroy();
        }
        CSingleton<CUserInfo>::DestroyInstance();
        if (system) {
            system->SetArchive(nullptr);
            system.reset();
        }
    }

    // The SDK and the client object; then the login and the four lists. The SDK code of the
    // first failure, 0 when all went through.
    int Login(const char* account = "admin", const char* password = "admin123") {
        if (!QELNET_Client_Init())
            return -1;
        if (!CUserInfo::GetInstance()) {
            CSingleton<CUserInfo>::CreateInstance();
            CUserInfo::GetInstance()->Create();
        }
        CUserInfo* info = CUserInfo::GetInstance();
        int code = info->Login("127.0.0.1", server.Port(), account, password);
        if (code == 0)
            code = info->QueryDepartList();
        if (code == 0)
            code = info->QueryDevCamList();
        if (code == 0)
            code = info->QueryRoleList();
        if (code == 0)
            code = info->QueryUserList();
        return code;
    }

    // The framework on the archive, as the program starts it.
    bool StartFramework(const char* archivePath = QEL_CLIENT_SKIN) {
        DxRegisterTextServices(reinterpret_cast<PCreateTextServices>(DxTextServicesEntry()));
        system = std::make_unique<CDxSystem>(nullptr);
        if (!archive.Open(CStringW(plat::Utf8ToWide(archivePath).c_str())))
            return false;
        system->SetArchive(&archive);
        CDxStringManager::GetInstance()->Load(L"string.xml");
        CDxFontManager::GetInstance()->SetDefaultFont(CDxStringManager::GetInstance()->GetString(0),
                                                      -12);
        CDxCSS::GetInstance()->Load(L"");
        CDxSkinManager::GetInstance()->Load(L"skin.xml");
        CDxStyleManager::GetInstance()->Load(L"style.xml");
        DxRegisterControls();
        DxRegisterHostWindowClasses();
        CDxWindowFactoryManager* factories = CDxWindowFactoryManager::GetInstance();
        factories->RegisterFactory(CTplDxWindowFactory<CDevCamTree>(), TRUE);
        factories->RegisterFactory(CTplDxWindowFactory<CUserMgrTree>(), TRUE);
        return true;
    }

    qeltest::FleetServer server;
    std::unique_ptr<CDxSystem> system;
    CDxZipArchive archive;
};

// Items of a tree, depth first.
inline int CountItems(CDxTreeCtrl& tree, HTREEITEM parent = TVI_ROOT) {
    int count = 0;
    for (HTREEITEM item = tree.GetChildItem(parent); item; item = tree.GetNextSiblingItem(item))
        count += 1 + CountItems(tree, item);
    return count;
}

} // namespace clienttest
