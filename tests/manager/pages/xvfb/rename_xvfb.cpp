// The device page as a user meets it: the main window (its layout from the client's skin
// archive) logged in to the fleet-server stand-in under Xvfb with openbox; xdotool clicks a
// device in the tree, types a new name into the page and clicks Save. The tree and the
// stand-in's record then both carry the new name. Screenshots before and after the save. Also:
// keys typed after an add command of a tree's menu land in the new page's first field, and a
// channel of a four-character device number shows the number; users added in the session and
// deleted again, the second first, leave the tree, the page and the stand-in's store in
// agreement at every step, and Save on the page left behind sends nothing. Screenshots in the
// build folder.

#include "manager/core/UserInfo.h"
#include "manager/frame/CMainFrame.h"
#include "manager/pages/CRecordPages.h"
#include "manager/pages/PageTables.h"
#include "manager/pages/pages_support.h"
#include "manager/trees/CDevCamTree.h"
#include "manager/trees/CUserMgrTree.h"
#include "platform/qt/qt_test_support.h"
#include "platform/qt/xvfb_session.h"
#include "support/ScreenPath.h"

#include <ui/controls/DxControls.h>
#include <ui/controls/DxTabCtrl.h>
#include <ui/core/DxWindowFactory.h>
#include <ui/core/resources/DxSkinManager.h>
#include <ui/core/resources/DxSystem.h>
#include <ui/core/resources/DxZipArchive.h>
#include <ui/host/DxRealWnd.h>

#include <platform/qt_display.h>

#include <QApplication>
#include <QTimer>
#include <QWidget>
#include <QWindow>

#include <map>
#include <memory>
#include <string>
#include <thread>

namespace {

using namespace ZeDiruvu;
using qttest::Settle;
using qttest::Xdo;
using qttest::XvfbDisplay;

std::string Shot(const char* name) {
    std::string path = testsupport::ScreenPath(name);
    XvfbDisplay::Run("import -window root " + path);
    return path;
}

class RenameXvfbTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(qttest::XvfbQtSession::Started()) << "Xvfb with openbox did not start";
        ASSERT_TRUE(m_standIn.Server().Running());
        m_standIn.Command(R"({"cmd":"put","table":"devices","record":{"ID":1,"DepID":2,
            "DevID":"T001","Name":"一号车","Valid":1,"SCam":1,"TCam":4,"Admin":"Jo",
            "AdminTel":"555-0200","Owner":"北区","Memo":"","CreateDate":20230220,
            "Creator":"admin","HardVer":256,"SoftVer":513,"GpsLng":"113.9412",
            "GpsLat":"22.5431","NetType":1,"Online":1}})");

        m_system = std::make_unique<CDxSystem>(nullptr);
        ASSERT_TRUE(m_archive.Open(QString(QEL_CLIENT_SKIN).toStdWString().c_str()));
        m_system->SetArchive(&m_archive);
        ASSERT_TRUE(CDxSingleton<CDxSkinManager>::GetInstance()->Load(L"skin.xml"));
        DxRegisterControls();
        DxRegisterHostWindowClasses();
        auto* factories = CDxSingleton<CDxWindowFactoryManager>::GetInstance();
        factories->RegisterFactory(CTplDxWindowFactory<CDevCamTree>(), TRUE);
        factories->RegisterFactory(CTplDxWindowFactory<CUserMgrTree>(), TRUE);

        ASSERT_EQ(QELNET_Client_Init(), 1);
        CUserInfo::CreateInstance();
        CUserInfo* info = CUserInfo::GetInstance();
        ASSERT_TRUE(info->Create());
        ASSERT_EQ(info->Login("127.0.0.1", m_standIn.Server().Port(), "admin", "admin123"), 0);
        ASSERT_EQ(info->QueryDepartList(), 0);
        ASSERT_EQ(info->QueryDevCamList(), 0);
        ASSERT_EQ(info->QueryRoleList(), 0);
        ASSERT_EQ(info->QueryUserList(), 0);

        m_previousShell = plat::SetShellUi(&m_shell);
        m_frame = std::make_unique<CMainFrame>();
        ASSERT_TRUE(m_frame->Create());
        ShowWindow(m_frame->m_hWnd, SW_SHOWMAXIMIZED);
        auto exposed = [&] {
            return plat::QtWindowOf(m_frame->m_hWnd) &&
                   plat::QtWindowOf(m_frame->m_hWnd)->isExposed();
        };
        ASSERT_TRUE(qttest::PumpUntil(exposed, 5000));
        Settle(600);
        std::string id = std::to_string(plat::QtWindowOf(m_frame->m_hWnd)->winId());
        Xdo("windowactivate --sync " + id);
        Xdo("windowfocus --sync " + id);
        Settle();
        GetWindowRect(m_frame->m_hWnd, &m_window);
    }

    void TearDown() override {
        if (m_frame && IsWindow(m_frame->m_hWnd))
            DestroyWindow(m_frame->m_hWnd);
        Settle(100);
        m_frame.reset();
        plat::SetShellUi(m_previousShell);
        if (CUserInfo* info = CUserInfo::GetInstance()) {
            info->Logout();
            info->Destroy();
        }
        CUserInfo::DestroyInstance();
        if (m_system)
            m_system->SetArchive(nullptr);
        m_system.reset();
    }

    // A click at (x, y) of the frame's client area, through the X server. The pointer is moved
    // there first unless it is there already (xdotool's --sync then waits for a move that does
    // not come).
    void Click(int x, int y, int button = 1) {
        const POINT target{m_window.left + x, m_window.top + y};
        std::string command = "click " + std::to_string(button);
        if (target.x != m_pointer.x || target.y != m_pointer.y)
            command = "mousemove --sync " + std::to_string(target.x) + " " +
                      std::to_string(target.y) + " " + command;
        ASSERT_TRUE(Xdo(command));
        m_pointer = target;
        Settle(300);
    }
    void ClickWindow(CDxWindow* window) {
        ASSERT_TRUE(window);
        const RECT& r = window->GetRect();
        Click((r.left + r.right) / 2, (r.top + r.bottom) / 2);
    }
    // Clicks the row of `item` in the tree.
    void ClickItem(CDxTreeCtrl* tree, HTREEITEM item, int button = 1) {
        tree->EnsureVisible(item);
        Settle();
        const RECT& r = tree->GetRect();
        for (int y = r.top + 2; y < r.bottom; y += 4) {
            POINT p{r.left + 60, y};
            if (tree->HitTest(&p) == item) {
                Click(r.left + 60, y + tree->GetItemHeight() / 2 - 1, button);
                return;
            }
        }
        FAIL() << "the item's row is not shown";
    }

    // Right-clicks `item` and chooses the `downs`-th command of its menu with the keyboard. The
    // menu runs its own loop from the right-click: the keys are typed from another thread once the
    // menu is on the screen.
    void ChooseFromMenu(CIndexTree* tree, HTREEITEM item, int downs) {
        std::string keys = "key";
        for (int i = 0; i < downs; ++i)
            keys += " Down";
        keys += " Return";
        std::thread typist;
        QTimer watch;
        QObject::connect(&watch, &QTimer::timeout, [&] {
            QWidget* popup = QApplication::activePopupWidget();
            if (!popup || !popup->windowHandle() || !popup->windowHandle()->isExposed())
                return;
            watch.stop();
            typist = std::thread([keys] { Xdo(keys); });
        });
        watch.start(20);
        ClickItem(tree, item, 3);
        bool shown = qttest::PumpUntil([&] { return typist.joinable(); }, 5000);
        watch.stop();
        if (typist.joinable())
            typist.join();
        ASSERT_TRUE(shown) << "the menu did not open";
    }

    pagetest::PagesStandIn m_standIn;
    pagetest::ScriptedShell m_shell;
    plat::IShellUi* m_previousShell = nullptr;
    std::unique_ptr<CDxSystem> m_system;
    CDxZipArchive m_archive;
    std::unique_ptr<CMainFrame> m_frame;
    RECT m_window{};
    POINT m_pointer{-1, -1};
};

TEST_F(RenameXvfbTest, ANameSavedOnTheDevicePageShowsInTheTreeAndOnTheServer) {
    CDevCamTree* tree = m_frame->GetDeviceTree();
    ASSERT_TRUE(tree);
    HTREEITEM device = tree->FindDevice("T001");
    ASSERT_TRUE(device);
    CStringW text;
    tree->GetItemText(device, text);
    EXPECT_EQ(text, CStringW(L"一号车"));

    ClickItem(tree, device);
    CDevicePage& page = m_frame->GetPages()->Device();
    ASSERT_TRUE(qttest::PumpUntil([&] { return page.Text(20202) == CStringW(L"一号车"); }))
        << "the device page did not show the device";
    EXPECT_EQ(page.Text(20201), CStringW(L"T001"));

    ClickWindow(page.Control(20202));
    ASSERT_TRUE(Xdo("key ctrl+a"));
    ASSERT_TRUE(Xdo("type --delay 40 'Bus 101 night'"));
    ASSERT_TRUE(qttest::PumpUntil([&] { return page.Text(20202) == CStringW(L"Bus 101 night"); }));
    std::string before = Shot("cpages-rename-typed.png");
    std::printf("screenshot: %s\n", before.c_str());

    ClickWindow(page.Control(20252));
    ASSERT_TRUE(qttest::PumpUntil([&] { return !m_shell.boxes.empty(); }, 10000));
    EXPECT_EQ(m_shell.boxes[0].text, std::wstring(L"设备资源修改成功！"));
    Settle(500);

    tree->GetItemText(device, text);
    EXPECT_EQ(text, CStringW(L"Bus 101 night"));
    QJsonObject stored =
        m_standIn.Command(R"({"cmd":"get","table":"devices","id":1})").value("record").toObject();
    EXPECT_EQ(stored.value("Name").toString(), QString("Bus 101 night"));
    EXPECT_EQ(stored.value("Owner").toString(), QString::fromUtf8("北区"));
    EXPECT_EQ(stored.value("HardVer").toInt(), 256);
    std::string after = Shot("cpages-rename-saved.png");
    std::printf("screenshot: %s\n", after.c_str());
}

TEST_F(RenameXvfbTest, TypingAfterAnAddCommandOfATreeMenuFillsTheFirstField) {
    struct Case {
        const char* what;
        bool userTab;
        int kind;
        int id;
        int downs; // the menu item, counted from the top
        int side;
        UINT field;
        const char* typed;
    };
    const Case cases[] = {
        {"add department", false, 1, 2, 1, 1, 20101, "Depot B"},
        {"add device", false, 1, 2, 3, 2, 20201, "T0777"},
        {"add video role", true, 1, 2, 2, 1, 20501, "Night viewers"},
        {"add user", true, 4, 2, 1, 2, 20401, "nightuser"},
    };
    for (const Case& c : cases) {
        ClickWindow(m_frame->FindChildById(c.userTab ? CMainFrame::kIdUserTabButton
                                                     : CMainFrame::kIdDeviceTabButton));
        CIndexTree* tree = c.userTab ? static_cast<CIndexTree*>(m_frame->GetUserTree())
                                     : static_cast<CIndexTree*>(m_frame->GetDeviceTree());
        HTREEITEM item = c.kind == 1 ? tree->FindDepart(c.id) : tree->FindRole(c.id);
        ASSERT_TRUE(item) << c.what;
        ASSERT_NO_FATAL_FAILURE(ChooseFromMenu(tree, item, c.downs)) << c.what;
        CRecordPages* pages = m_frame->GetPages();
        CDxTabCtrl* side = static_cast<CDxTabCtrl*>(m_frame->FindChildById(
            c.userTab ? CMainFrame::kIdUserSide : CMainFrame::kIdDeviceSide));
        ASSERT_TRUE(qttest::PumpUntil([&] { return side->GetCurSel() == c.side; }, 3000))
            << c.what << ": the command did not open its page";
        ASSERT_TRUE(Xdo(std::string("type --delay 40 '") + c.typed + "'"));
        CRecordPage* page =
            c.userTab
                ? (c.side == 1 ? static_cast<CRecordPage*>(&pages->Role()) : &pages->User())
                : (c.side == 1 ? static_cast<CRecordPage*>(&pages->Depart()) : &pages->Device());
        const CStringW typed(QString(c.typed).toStdWString().c_str());
        EXPECT_TRUE(qttest::PumpUntil([&] { return page->Text(c.field) == typed; }, 3000))
            << c.what << ": the field holds \""
            << QString::fromWCharArray(page->Text(c.field).GetString()).toStdString() << "\"";
        std::printf(
            "screenshot: %s\n",
            Shot((std::string("cpages-add-focus-") + std::to_string(&c - cases) + ".png").c_str())
                .c_str());
    }
}

TEST_F(RenameXvfbTest, AChannelOfAFourCharacterDeviceNumberShowsTheNumber) {
    // The camera record of T001 carries the device's id in the number's place.
    m_standIn.Command(R"({"cmd":"put","table":"cameras","record":{"CamID":11,"DevRecID":1,
        "Number":1,"Name":"前门","Memo":""}})");
    CDevCamTree* tree = m_frame->GetDeviceTree();
    HTREEITEM channel = tree->FindChannel("T001", 1);
    ASSERT_TRUE(channel);
    ClickItem(tree, channel);
    CChannelPage& page = m_frame->GetPages()->Channel();
    ASSERT_TRUE(qttest::PumpUntil([&] { return page.Text(20302) == CStringW(L"前门"); }))
        << "the channel page did not show the channel";
    EXPECT_EQ(page.Text(20305), CStringW(L"T001"));
    EXPECT_EQ(page.Text(20303), CStringW(L"一号车"));
    std::printf("screenshot: %s\n", Shot("cpages-channel-t001.png").c_str());
}

TEST_F(RenameXvfbTest, TheRolePageShowsTheRightsOfTheRoleClickedInTheUserTree) {
    ClickWindow(m_frame->FindChildById(CMainFrame::kIdUserTabButton));
    CUserMgrTree* tree = m_frame->GetUserTree();
    ASSERT_TRUE(tree);
    HTREEITEM role = tree->FindRole(2); // Dispatchers: AdminRights 3, LocalRights 255
    ASSERT_TRUE(role);
    ClickItem(tree, role);
    CRolePage& page = m_frame->GetPages()->Role();
    ASSERT_TRUE(qttest::PumpUntil([&] { return page.Text(20501) == CStringW(L"Dispatchers"); }))
        << "the role page did not show the role";
    EXPECT_TRUE(page.IsChecked(20511));
    EXPECT_TRUE(page.IsChecked(20512));
    EXPECT_FALSE(page.IsChecked(20513));
    for (UINT id = 20503; id <= 20510; ++id)
        EXPECT_TRUE(page.IsChecked(id)) << id;
    Settle(300);
    std::printf("screenshot: %s\n", Shot("cpages-role-page-xvfb.png").c_str());
}

// The users under a role in the tree and in the stand-in's store: login name -> id.
using UserIds = std::map<std::string, int>;

UserIds UsersInTree(CIndexTree* tree, HTREEITEM role) {
    UserIds users;
    for (HTREEITEM child = tree->GetChildItem(role); child; child = tree->GetNextSiblingItem(child))
        if (const ItemDescriptor* descriptor = tree->GetItemDescriptor(child))
            if (const UserCopy* user = descriptor->User())
                users[user->code] = user->id;
    return users;
}

HTREEITEM UserItem(CIndexTree* tree, HTREEITEM role, const std::string& code) {
    for (HTREEITEM child = tree->GetChildItem(role); child; child = tree->GetNextSiblingItem(child))
        if (const ItemDescriptor* descriptor = tree->GetItemDescriptor(child))
            if (const UserCopy* user = descriptor->User(); user && code == user->code)
                return child;
    return nullptr;
}

TEST_F(RenameXvfbTest, UsersAddedInTheSessionAreDeletedAsThemselves) {
    const int roleId = 2;
    auto usersInStore = [&] {
        UserIds users;
        QJsonObject store = m_standIn.Command(R"({"cmd":"store"})").value("store").toObject();
        for (const QJsonValue& v : store.value("users").toArray())
            if (v.toObject().value("RoleID").toInt() == roleId)
                users[v.toObject().value("Code").toString().toStdString()] =
                    v.toObject().value("ID").toInt();
        return users;
    };
    auto requests = [&](const char* code) { return m_standIn.Received(code).size(); };

    ClickWindow(m_frame->FindChildById(CMainFrame::kIdUserTabButton));
    CUserMgrTree* tree = m_frame->GetUserTree();
    ASSERT_TRUE(tree);
    HTREEITEM role = tree->FindRole(roleId);
    ASSERT_TRUE(role);
    CDxTabCtrl* side = static_cast<CDxTabCtrl*>(m_frame->FindChildById(CMainFrame::kIdUserSide));
    CUserPage& page = m_frame->GetPages()->User();
    const UserIds seeded = usersInStore();
    ASSERT_EQ(seeded, UsersInTree(tree, role));

    // Two users added through the role's menu and the page, one after the other.
    for (const char* code : {"u3", "u4"}) {
        ASSERT_NO_FATAL_FAILURE(ChooseFromMenu(tree, role, 1)); // add user
        ASSERT_TRUE(qttest::PumpUntil([&] { return side->GetCurSel() == kUserPage; }, 3000));
        // The code field has the focus; Tab leads on to the name and the two password fields.
        // All of it typed in one burst, ahead of the program: each text lands in its own field.
        const std::pair<UINT, std::string> fields[] = {
            {20401, code}, {20402, std::string("User ") + code}, {20403, "pw9"}, {20404, "pw9"}};
        std::string burst;
        for (const auto& [id, text] : fields)
            burst += (burst.empty() ? "" : "\t") + text;
        ASSERT_TRUE(Xdo("type --delay 20 '" + burst + "'"));
        for (const auto& [id, text] : fields) {
            const CStringW expected(QString::fromStdString(text).toStdWString().c_str());
            ASSERT_TRUE(qttest::PumpUntil([&] { return page.Text(id) == expected; }, 3000))
                << id << " holds \""
                << QString::fromWCharArray(page.Text(id).GetString()).toStdString() << "\"";
        }
        m_shell.boxes.clear();
        ClickWindow(page.Control(kUserSaveButton));
        ASSERT_TRUE(qttest::PumpUntil([&] { return !m_shell.boxes.empty(); }, 10000)) << code;
        EXPECT_EQ(m_shell.boxes[0].text, std::wstring(L"添加用户数据成功！")) << code;
        Settle();
    }
    UserIds stored = usersInStore();
    EXPECT_EQ(stored.size(), seeded.size() + 2);
    EXPECT_EQ(UsersInTree(tree, role), stored) << "the tree keys the new users by other ids";
    EXPECT_TRUE(page.ShowsRecord(stored["u4"], 0)) << "the page shows the user it added";
    std::printf("screenshot: %s\n", Shot("cpages-users-added.png").c_str());

    // Save on the page as it is left (the click lands where the button was), after each delete:
    // nothing is sent and nothing is said.
    ASSERT_TRUE(page.Control(kUserSaveButton));
    const RECT save = page.Control(kUserSaveButton)->GetRect();
    auto deleteAndSave = [&](const char* code) {
        HTREEITEM item = UserItem(tree, role, code);
        ASSERT_TRUE(item) << code << " is not in the tree";
        size_t adds = requests("0x2053"), modifies = requests("0x2055");
        m_shell.boxes.clear();
        ASSERT_NO_FATAL_FAILURE(ChooseFromMenu(tree, item, 1)); // delete user
        ASSERT_TRUE(qttest::PumpUntil([&] { return usersInStore().count(code) == 0; }, 10000))
            << code << " was not deleted on the server";
        Settle();
        ASSERT_EQ(m_shell.boxes.size(), 1u) << code;
        EXPECT_EQ(m_shell.boxes[0].text, std::wstring(L"确定要删除此用户吗？"));
        EXPECT_EQ(UsersInTree(tree, role), usersInStore()) << "after deleting " << code;
        EXPECT_EQ(side->GetCurSel(), kNoPage) << "the deleted user's page is still open";
        EXPECT_EQ(page.GetMode(), CRecordPage::Mode::None) << code;

        m_shell.boxes.clear();
        Click((save.left + save.right) / 2, (save.top + save.bottom) / 2);
        Settle(500);
        EXPECT_EQ(requests("0x2053"), adds) << "Save added " << code << " again";
        EXPECT_EQ(requests("0x2055"), modifies) << "Save modified the deleted " << code;
        for (const auto& box : m_shell.boxes)
            ADD_FAILURE() << "after deleting " << code << ": "
                          << QString::fromStdWString(box.text).toStdString();
        EXPECT_EQ(UsersInTree(tree, role), usersInStore()) << "after Save, " << code;
    };
    // The second, with the page that added it still open.
    ASSERT_NO_FATAL_FAILURE(deleteAndSave("u4"));
    // The first, its page opened by a click in the tree.
    HTREEITEM first = UserItem(tree, role, "u3");
    ASSERT_TRUE(first);
    ClickItem(tree, first);
    ASSERT_TRUE(qttest::PumpUntil([&] { return page.Text(20401) == CStringW(L"u3"); }))
        << "the user page did not show u3";
    EXPECT_EQ(page.GetMode(), CRecordPage::Mode::Existing);
    ASSERT_NO_FATAL_FAILURE(deleteAndSave("u3"));

    EXPECT_EQ(usersInStore(), seeded);
    EXPECT_EQ(UsersInTree(tree, role), seeded);
    Settle(300);
    std::printf("screenshot: %s\n", Shot("cpages-users-deleted.png").c_str());
}

} // namespace
