// The main window against the fleet-server stand-in, offscreen: the four lists of a real login
// fill both trees (Chinese names shown right), device-state notices change the right icon, also
// while an SDK call waits in its nested loop; the version text, the minimum size, the caption
// buttons after maximise and restore, the tab selectors, the pages shown for a selection and a
// menu command (from the right button and from the menu keys), a refresh that keeps the tree's
// open branches and selection and shows the selection's page, a deleted record's page, and what
// WM_DESTROY leaves behind.

#include "client_session.h"

#include "platform/qt/qt_test_support.h"
#include "ui/host/host_support.h"

#include "manager/frame/CMainFrame.h"
#include "manager/pages/CRecordPages.h"
#include "manager/pages/PageMessages.h"
#include "manager/pages/PageTables.h"
#include "manager/trees/ClientMenus.h"

#include <ui/controls/DxTabCtrl.h>

#include <foundations/LanguageMgr.h>

#include <platform/menus.h>
#include <platform/qt_display.h>
#include <platform/shell.h>
#include <platform/text.h>

#include <QTest>

namespace {

using namespace ZeDiruvu;
using clienttest::ClientSession;
using clienttest::CountItems;

TEST(MainFrameText, VersionTexts) {
    struct Case {
        int version;
        const wchar_t* text;
    };
    const Case cases[] = {
        {0x0102, L"Server: 10.0.0.1 Ver:1.02"},  {0x020A, L"Server: 10.0.0.1 Ver:2.10"},
        {0x0203, L"Server: 10.0.0.1 Ver:2.03"},  {0x0000, L"Server: 10.0.0.1 Ver:0.00"},
        {0x0A63, L"Server: 10.0.0.1 Ver:10.99"}, {0x02010, L"Server: 10.0.0.1 Ver:32.16"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CMainFrame::VersionText(L"10.0.0.1", c.version), c.text) << c.version;
}

// The message boxes the frame showed. The shell of the process while it lives (so a test that
// stops early leaves none behind).
class RecordingShell : public plat::IShellUi {
public:
    RecordingShell() : m_previous(plat::SetShellUi(this)) {}
    ~RecordingShell() override { plat::SetShellUi(m_previous); }
    int MessageBox(HWND, const std::wstring& text, const std::wstring&, UINT type) override {
        boxes.push_back(text);
        return (type & MB_TYPEMASK) == MB_YESNO ? yesNo : IDOK;
    }
    bool ChooseFolder(HWND, const std::wstring&, const std::wstring&, bool,
                      std::wstring*) override {
        return false;
    }
    bool ChooseSaveFile(const plat::SaveFileRequest&, std::wstring*, int*) override {
        return false;
    }
    bool OpenWithDesktop(const std::wstring&, bool) override { return false; }
    void SetWaitCursor(bool) override {}
    std::vector<std::wstring> boxes;
    int yesNo = IDNO; // the answer to a question

private:
    plat::IShellUi* m_previous;
};

std::wstring TableText(UINT id) {
    return std::wstring(CLanguageMgr::LoadResString(id).GetString());
}

UINT g_menuChoice = 0;
std::vector<UINT> g_menuShown;
UINT ChooseFromMenu(HMENU menu, POINT, HWND) {
    g_menuShown.clear();
    for (const plat::MenuItemView& item : plat::MenuItems(menu))
        g_menuShown.push_back(item.id);
    return g_menuChoice;
}

class MainFrameTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { qttest::EnsureDisplay(); }

    void SetUp() override {
        ASSERT_TRUE(session.server.Running());
        // Chinese records, as the server's operators type them.
        ASSERT_TRUE(session.server.Ok(
            R"({"cmd":"put","table":"departs","record":{"ID":40,"ParentID":1,"Name":"北京分公司"}})"));
        ASSERT_TRUE(session.server.Ok(
            R"({"cmd":"put","table":"devices","record":{"ID":40,"DepID":40,"DevID":"B0040","Name":"京A12345","TCam":2,"Online":0}})"));
        ASSERT_TRUE(session.server.Ok(
            R"({"cmd":"put","table":"cameras","record":{"CamID":401,"DevRecID":40,"Number":1,"Name":"前门"}})"));
        ASSERT_TRUE(session.server.Ok(
            R"({"cmd":"put","table":"cameras","record":{"CamID":402,"DevRecID":40,"Number":2,"Name":"车厢"}})"));
        ASSERT_EQ(session.Login(), 0);
        ASSERT_TRUE(session.StartFramework());
        frame = std::make_unique<CMainFrame>();
        ASSERT_TRUE(frame->Create());
        SetWindowPos(frame->m_hWnd, nullptr, 0, 0, 1280, 800, SWP_NOZORDER | SWP_NOACTIVATE);
        ShowWindow(frame->m_hWnd, SW_SHOWNORMAL);
        qttest::PumpPending();
        devices = frame->GetDeviceTree();
        users = frame->GetUserTree();
        ASSERT_TRUE(devices && users && frame->GetPages() && frame->GetMainTab());
    }

    void TearDown() override {
        plat::SetMenuTracker(nullptr);
        if (frame && frame->m_hWnd)
            DestroyWindow(frame->m_hWnd);
        qttest::PumpPending();
        DrainQuit();
        frame.reset();
    }

    // The WM_QUIT that the frame's destruction posted, if any: its code, else -1.
    static int DrainQuit() {
        MSG msg;
        int code = -1;
        while (PeekMessageW(&msg, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE))
            code = static_cast<int>(msg.wParam);
        return code;
    }

    int DeviceImage(const char* number) {
        int image = -1, selected = -1;
        devices->GetItemImage(devices->FindDevice(number), image, selected);
        return image;
    }

    CDxWindow* Control(UINT id) { return frame->FindChildById(id); }
    CDxTabCtrl* Tab(UINT id) { return dynamic_cast<CDxTabCtrl*>(Control(id)); }

    void ClickAt(CDxWindow* window) {
        RECT rc;
        window->GetWindowRect(&rc);
        QWindow* qt = plat::QtWindowOf(frame->m_hWnd);
        QPoint at((rc.left + rc.right) / 2, (rc.top + rc.bottom) / 2);
        QTest::mousePress(qt, Qt::LeftButton, Qt::NoModifier, at);
        qttest::PumpPending();
        QTest::mouseRelease(qt, Qt::LeftButton, Qt::NoModifier, at);
        qttest::PumpPending();
    }

    // A click on a tree's row (scrolled into view first).
    void ClickRow(CDxTreeCtrl* tree, HTREEITEM item, Qt::MouseButton button = Qt::LeftButton) {
        tree->EnsureVisible(item);
        qttest::PumpPending();
        ASSERT_GE(tree->GetVisibleIndex(item), 0);
        const POINT p = RowPoint(tree, item);
        QWindow* qt = plat::QtWindowOf(frame->m_hWnd);
        QTest::mousePress(qt, button, Qt::NoModifier, QPoint(p.x, p.y));
        qttest::PumpPending();
        QTest::mouseRelease(qt, button, Qt::NoModifier, QPoint(p.x, p.y));
        qttest::PumpPending();
    }

    // A right-click on a tree's row and `command` chosen from its menu.
    void ChooseFromRow(CDxTreeCtrl* tree, HTREEITEM item, UINT command) {
        plat::SetMenuTracker(&ChooseFromMenu);
        g_menuChoice = command;
        ClickRow(tree, item, Qt::RightButton);
    }

    // A click into a page's field and `text` (ASCII) typed there.
    void TypeInto(UINT id, const char* text) {
        ClickAt(Control(id));
        QWindow* qt = plat::QtWindowOf(frame->m_hWnd);
        for (const char* c = text; *c; ++c) {
            QTest::keyClick(qt, *c);
            qttest::PumpPending();
        }
    }

    // Host coordinates of a visible tree row.
    POINT RowPoint(CDxTreeCtrl* tree, HTREEITEM item) {
        RECT rc;
        tree->GetWindowRect(&rc);
        int row = tree->GetVisibleIndex(item);
        return POINT{rc.left + 40, rc.top + row * tree->GetItemHeight() + 5};
    }

    ClientSession session;
    std::unique_ptr<CMainFrame> frame;
    CDevCamTree* devices = nullptr;
    CUserMgrTree* users = nullptr;
};

TEST_F(MainFrameTest, TreesFillFromTheLogin) {
    CUserInfo* info = CUserInfo::GetInstance();
    const int departs = static_cast<int>(info->GetDepartList().size());
    const int devcams = static_cast<int>(info->GetDevCamList().size());
    ASSERT_GT(departs, 3);
    ASSERT_GT(devcams, 6);
    // Every department is known, so every device and channel is shown.
    EXPECT_EQ(CountItems(*devices), 1 + departs + devcams);
    int roles = 0, shownUsers = 0;
    for (const RoleItem& role : info->GetRoleList())
        roles += role.DepID != 0 && devices->FindDepart(role.DepID) ? 1 : 0;
    for (const UserItem& user : info->GetUserList())
        shownUsers += user.DepID != 0 && users->FindRole(user.RoleID) ? 1 : 0;
    EXPECT_GT(roles, 0);
    EXPECT_GT(shownUsers, 0);
    EXPECT_EQ(CountItems(*users), 1 + departs + roles + shownUsers);

    CStringW text;
    users->GetItemText(users->GetRootItem(), text);
    EXPECT_EQ(text, L"所有用户");
    devices->GetItemText(devices->GetRootItem(), text);
    EXPECT_EQ(text, L"所有设备");
    devices->GetItemText(devices->FindDepart(40), text);
    EXPECT_EQ(text, L"北京分公司");
    devices->GetItemText(devices->FindDevice("B0040"), text);
    EXPECT_EQ(text, L"京A12345");
    devices->GetItemText(devices->FindChannel("B0040", 2), text);
    EXPECT_EQ(text, L"车厢");
    EXPECT_EQ(DeviceImage("T001"), kIconDeviceOnline);
    EXPECT_EQ(DeviceImage("T0002"), kIconDeviceOffline);

    // The status line and the title.
    // The stand-in answers ServerVer 0x20100: major 0x201, minor 0.
    EXPECT_EQ(info->GetServerVersion(), 0x20100);
    EXPECT_EQ(Control(CMainFrame::kIdServerStatus)->GetText(), L"Server: 127.0.0.1 Ver:513.00");
    EXPECT_EQ(Control(CMainFrame::kIdAccountStatus)->GetText(), L"admin");
    EXPECT_EQ(Control(CMainFrame::kIdTitle)->GetText(), L"ZOR管理客户端");
    EXPECT_EQ(Control(CMainFrame::kIdDeviceTabButton)->GetText(), L"设备管理");
}

TEST_F(MainFrameTest, DeviceStateNoticeChangesTheRightIcon) {
    ASSERT_EQ(DeviceImage("T0002"), kIconDeviceOffline);
    const int before = DeviceImage("T001");
    HTREEITEM channel = devices->FindChannel("T0002", 1);
    int channelImage = -1, selected = -1;
    devices->GetItemImage(channel, channelImage, selected);
    ASSERT_TRUE(session.server.Ok(R"({"notice":"devstate","dev":"T0002","state":1})"));
    EXPECT_TRUE(qttest::PumpUntil([&] { return DeviceImage("T0002") == kIconDeviceOnline; }));
    EXPECT_EQ(DeviceImage("T001"), before);
    int after = -1;
    devices->GetItemImage(channel, after, selected);
    EXPECT_EQ(after, channelImage);
    ASSERT_TRUE(session.server.Ok(R"({"notice":"devstate","dev":"T0002","state":0})"));
    EXPECT_TRUE(qttest::PumpUntil([&] { return DeviceImage("T0002") == kIconDeviceOffline; }));
    // A number the tree does not have changes nothing.
    ASSERT_TRUE(session.server.Ok(R"({"notice":"devstate","dev":"NOPE","state":1})"));
    qttest::PumpUntil([] { return false; }, 200);
    EXPECT_EQ(DeviceImage("T0002"), kIconDeviceOffline);
}

TEST_F(MainFrameTest, DeviceStateArrivesDuringANestedSdkWait) {
    // The department query's answer waits 800 ms; the notice goes out after 100 ms.
    ASSERT_TRUE(session.server.Ok(R"({"delay":"0x2031","ms":800,"count":1})"));
    ASSERT_TRUE(
        session.server.Ok(R"({"notice":"devstate","dev":"B0040","state":1,"delay_ms":100})"));
    ASSERT_EQ(DeviceImage("B0040"), kIconDeviceOffline);
    DepartRecord record{};
    ASSERT_EQ(CUserInfo::GetInstance()->QueryDepart(40, &record), 0);
    // Nothing was pumped since the call returned: the icon changed inside its wait.
    EXPECT_EQ(DeviceImage("B0040"), kIconDeviceOnline);
}

TEST_F(MainFrameTest, MinimumTrackingSize) {
    MINMAXINFO info{};
    SendMessageW(frame->m_hWnd, WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&info));
    EXPECT_EQ(info.ptMinTrackSize.x, 1024);
    EXPECT_EQ(info.ptMinTrackSize.y, 768);
}

TEST_F(MainFrameTest, CaptionButtonsFollowMaximiseAndRestore) {
    CDxWindow* maximize = Control(CMainFrame::kIdMaximize);
    CDxWindow* restore = Control(CMainFrame::kIdRestore);
    ASSERT_TRUE(maximize && restore);
    EXPECT_TRUE(maximize->IsVisible());
    EXPECT_FALSE(restore->IsVisible());
    // While minimised the buttons keep what they showed; otherwise they follow the state. A
    // frame minimised from maximised comes back maximised; a second restore makes it normal.
    struct Step {
        UINT command;
        bool shownAsZoomed;
    };
    const Step steps[] = {{SC_MAXIMIZE, true}, {SC_RESTORE, false}, {SC_MAXIMIZE, true},
                          {SC_MINIMIZE, true}, {SC_RESTORE, true},  {SC_RESTORE, false}};
    for (const Step& s : steps) {
        SendMessageW(frame->m_hWnd, WM_SYSCOMMAND, s.command, 0);
        qttest::PumpPending();
        if (!IsIconic(frame->m_hWnd))
            EXPECT_EQ(IsZoomed(frame->m_hWnd) != FALSE, s.shownAsZoomed) << s.command;
        EXPECT_EQ(restore->IsVisible() != FALSE, s.shownAsZoomed) << s.command;
        EXPECT_EQ(maximize->IsVisible() != FALSE, !s.shownAsZoomed) << s.command;
    }
    // The buttons themselves, clicked.
    ClickAt(maximize);
    EXPECT_TRUE(IsZoomed(frame->m_hWnd));
    EXPECT_TRUE(restore->IsVisible());
    ClickAt(restore);
    EXPECT_FALSE(IsZoomed(frame->m_hWnd));
    EXPECT_TRUE(maximize->IsVisible());
}

TEST_F(MainFrameTest, TabSelectorsSwitchTheMainTab) {
    CDxWindow* deviceButton = Control(CMainFrame::kIdDeviceTabButton);
    CDxWindow* userButton = Control(CMainFrame::kIdUserTabButton);
    EXPECT_EQ(frame->GetMainTab()->GetCurSel(), 0);
    EXPECT_TRUE(deviceButton->IsChecked());
    EXPECT_FALSE(userButton->IsChecked());
    ClickAt(userButton);
    EXPECT_EQ(frame->GetMainTab()->GetCurSel(), 1);
    EXPECT_FALSE(deviceButton->IsChecked());
    EXPECT_TRUE(userButton->IsChecked());
    ClickAt(deviceButton);
    EXPECT_EQ(frame->GetMainTab()->GetCurSel(), 0);
    EXPECT_TRUE(deviceButton->IsChecked());
}

TEST_F(MainFrameTest, SelectionsShowTheirPages) {
    QWindow* qt = plat::QtWindowOf(frame->m_hWnd);
    auto click = [&](CDxTreeCtrl* tree, HTREEITEM item) {
        ASSERT_GE(tree->GetVisibleIndex(item), 0);
        POINT p = RowPoint(tree, item);
        QTest::mouseClick(qt, Qt::LeftButton, Qt::NoModifier, QPoint(p.x, p.y));
        qttest::PumpPending();
    };
    CDxTabCtrl* side = Tab(CMainFrame::kIdDeviceSide);
    ASSERT_EQ(side->GetPageCount(), 4);
    HTREEITEM depart = devices->FindDepart(1);
    click(devices, depart);
    EXPECT_EQ(devices->GetSelectedItem(), depart);
    EXPECT_EQ(side->GetCurSel(), 1);
    devices->Expand(depart, TVE_EXPAND);
    HTREEITEM north = devices->FindDepart(2);
    devices->Expand(north, TVE_EXPAND);
    click(devices, devices->FindDevice("T001"));
    EXPECT_EQ(side->GetCurSel(), 2);
    devices->Expand(devices->FindDevice("T001"), TVE_EXPAND);
    click(devices, devices->FindChannel("T001", 1));
    EXPECT_EQ(side->GetCurSel(), 3);
    click(devices, devices->GetRootItem());
    EXPECT_EQ(side->GetCurSel(), 0);

    // The user side, after its selector.
    ClickAt(Control(CMainFrame::kIdUserTabButton));
    CDxTabCtrl* userSide = Tab(CMainFrame::kIdUserSide);
    ASSERT_EQ(userSide->GetPageCount(), 3);
    HTREEITEM role = users->FindRole(1);
    ASSERT_TRUE(role);
    click(users, role);
    EXPECT_EQ(userSide->GetCurSel(), 1);
    HTREEITEM user = users->FindUser(1);
    ASSERT_TRUE(user);
    click(users, user);
    EXPECT_EQ(userSide->GetCurSel(), 2);
    click(users, users->FindDepart(1));
    EXPECT_EQ(userSide->GetCurSel(), 0);
}

TEST_F(MainFrameTest, MenuCommandsReachThePages) {
    plat::SetMenuTracker(&ChooseFromMenu);
    QWindow* qt = plat::QtWindowOf(frame->m_hWnd);
    CDxTabCtrl* side = Tab(CMainFrame::kIdDeviceSide);
    // Right-click the root: the department menu without "add device"; choose "add department".
    g_menuChoice = ID_DEPART_ADD;
    POINT p = RowPoint(devices, devices->GetRootItem());
    QTest::mousePress(qt, Qt::RightButton, Qt::NoModifier, QPoint(p.x, p.y));
    QTest::mouseRelease(qt, Qt::RightButton, Qt::NoModifier, QPoint(p.x, p.y));
    qttest::PumpPending();
    EXPECT_EQ(g_menuShown, (std::vector<UINT>{ID_DEPART_ADD, ID_DEPART_DELETE}));
    EXPECT_EQ(side->GetCurSel(), 1);
    // "Add device" on a department opens the device page.
    g_menuChoice = ID_DEVICE_ADD;
    p = RowPoint(devices, devices->FindDepart(1));
    QTest::mousePress(qt, Qt::RightButton, Qt::NoModifier, QPoint(p.x, p.y));
    QTest::mouseRelease(qt, Qt::RightButton, Qt::NoModifier, QPoint(p.x, p.y));
    qttest::PumpPending();
    EXPECT_EQ(g_menuShown, (std::vector<UINT>{ID_DEPART_ADD, ID_DEPART_DELETE, ID_DEVICE_ADD}));
    EXPECT_EQ(side->GetCurSel(), 2);
}

TEST_F(MainFrameTest, RefreshDeviceListsTheServersDevicesAgain) {
    RecordingShell shell;
    // Added on the server after the login: a department with a device of two channels.
    ASSERT_TRUE(session.server.Ok(
        R"({"cmd":"put","table":"departs","record":{"ID":41,"ParentID":40,"Name":"朝阳车队"}})"));
    ASSERT_TRUE(session.server.Ok(
        R"({"cmd":"put","table":"devices","record":{"ID":41,"DepID":41,"DevID":"B0041","Name":"京B678","TCam":2,"Online":1}})"));
    ASSERT_TRUE(session.server.Ok(
        R"({"cmd":"put","table":"cameras","record":{"CamID":411,"DevRecID":41,"Number":1,"Name":"前"}})"));
    ASSERT_FALSE(devices->FindDevice("B0041"));
    const int before = CountItems(*devices);

    // Right-click a device and choose "refresh device" from its menu.
    plat::SetMenuTracker(&ChooseFromMenu);
    g_menuChoice = ID_DEVICE_REFRESH;
    devices->EnsureVisible(devices->FindDevice("B0040"));
    qttest::PumpPending();
    QWindow* qt = plat::QtWindowOf(frame->m_hWnd);
    POINT p = RowPoint(devices, devices->FindDevice("B0040"));
    QTest::mousePress(qt, Qt::RightButton, Qt::NoModifier, QPoint(p.x, p.y));
    QTest::mouseRelease(qt, Qt::RightButton, Qt::NoModifier, QPoint(p.x, p.y));
    qttest::PumpPending();
    EXPECT_EQ(g_menuShown, (std::vector<UINT>{ID_DEVICE_DELETE, ID_DEVICE_REFRESH}));

    HTREEITEM added = devices->FindDevice("B0041");
    ASSERT_TRUE(added) << "the refresh did not bring the new device";
    EXPECT_EQ(devices->GetParentItem(added), devices->FindDepart(41));
    int image = -1, selected = -1;
    devices->GetItemImage(added, image, selected);
    EXPECT_EQ(image, 1); // on line, as listed
    EXPECT_EQ(CountItems(*devices), before + 3);
    // The device the menu came from stays selected and its page shows it.
    EXPECT_EQ(devices->GetSelectedItem(), devices->FindDevice("B0040"));
    EXPECT_EQ(Tab(CMainFrame::kIdDeviceSide)->GetCurSel(), kDevicePage);
    EXPECT_EQ(std::wstring(frame->GetPages()->Device().Text(kDeviceNumber).GetString()), L"B0040");
    EXPECT_TRUE(shell.boxes.empty());

    // A server that refuses the list: a message, and the tree as it was.
    ASSERT_TRUE(session.server.Ok(R"({"errcode":"0x2021","value":-1})"));
    SendMessageW(frame->m_hWnd, WM_COMMAND, ID_DEVICE_REFRESH, 0);
    EXPECT_EQ(shell.boxes, std::vector<std::wstring>{TableText(CMainFrame::kTextRefreshFailed)});
    EXPECT_TRUE(devices->FindDevice("B0041"));
}

TEST_F(MainFrameTest, RefreshKeepsTheExpandedItemsAndTheSelection) {
    RecordingShell shell;
    plat::SetMenuTracker(&ChooseFromMenu);
    g_menuChoice = ID_DEVICE_REFRESH;
    QWindow* qt = plat::QtWindowOf(frame->m_hWnd);
    auto doubleClick = [&](HTREEITEM item) {
        ASSERT_GE(devices->GetVisibleIndex(item), 0);
        const POINT p = RowPoint(devices, item);
        QTest::mouseDClick(qt, Qt::LeftButton, Qt::NoModifier, QPoint(p.x, p.y));
        qttest::PumpPending();
    };
    auto refreshFrom = [&](const char* device) {
        const POINT p = RowPoint(devices, devices->FindDevice(device));
        QTest::mousePress(qt, Qt::RightButton, Qt::NoModifier, QPoint(p.x, p.y));
        QTest::mouseRelease(qt, Qt::RightButton, Qt::NoModifier, QPoint(p.x, p.y));
        qttest::PumpPending();
    };
    // Opened by double clicks: the head office, the north fleet, its device T001, and the
    // Beijing branch; the south fleet stays closed.
    doubleClick(devices->FindDepart(1));
    doubleClick(devices->FindDepart(2));
    doubleClick(devices->FindDevice("T001"));
    doubleClick(devices->FindDepart(40));
    const struct {
        HTREEITEM (*find)(CDevCamTree&);
        bool expanded;
    } branches[] = {
        {[](CDevCamTree& t) { return t.GetRootItem(); }, true},
        {[](CDevCamTree& t) { return t.FindDepart(1); }, true},
        {[](CDevCamTree& t) { return t.FindDepart(2); }, true},
        {[](CDevCamTree& t) { return t.FindDevice("T001"); }, true},
        {[](CDevCamTree& t) { return t.FindDepart(40); }, true},
        {[](CDevCamTree& t) { return t.FindDepart(3); }, false},
        {[](CDevCamTree& t) { return t.FindDevice("B0040"); }, false},
    };
    auto expectBranches = [&](const char* when) {
        for (const auto& branch : branches) {
            HTREEITEM item = branch.find(*devices);
            ASSERT_TRUE(item) << when;
            EXPECT_EQ(branch.expanded, devices->IsExpanded(item) != FALSE)
                << when << ": " << devices->GetVisibleIndex(item);
        }
    };
    expectBranches("opened");
    ASSERT_EQ(devices->GetSelectedItem(), devices->FindDepart(40));

    // "Refresh" from the menu of a device: the branches stay open, the device stays selected
    // and the page shows it, read again: a name changed on the server meanwhile shows.
    ASSERT_TRUE(session.server.Ok(
        R"({"cmd":"put","table":"devices","record":{"ID":2,"DepID":2,"DevID":"T0002","Name":"Bus 202 renamed","TCam":2,"Online":0}})"));
    refreshFrom("T0002");
    ASSERT_EQ(g_menuShown, (std::vector<UINT>{ID_DEVICE_DELETE, ID_DEVICE_REFRESH}));
    expectBranches("refreshed");
    EXPECT_EQ(devices->GetSelectedItem(), devices->FindDevice("T0002"));
    CRecordPages* pages = frame->GetPages();
    EXPECT_EQ(Tab(CMainFrame::kIdDeviceSide)->GetCurSel(), kDevicePage);
    EXPECT_EQ(std::wstring(pages->Device().Text(kDeviceNumber).GetString()), L"T0002");
    EXPECT_EQ(std::wstring(pages->Device().Text(kDeviceName).GetString()), L"Bus 202 renamed");
    EXPECT_EQ(pages->Device().GetMode(), CRecordPage::Mode::Existing);
    devices->Invalidate();
    qttest::PumpPending();
    EXPECT_TRUE(hosttest::SaveShown(frame->m_hWnd, "client-refreshed-tree.png"));

    // A channel selected by a click stays selected and shown.
    doubleClick(devices->FindDevice("T0002"));
    HTREEITEM channel = devices->FindChannel("T0002", 1);
    ClickRow(devices, channel);
    ASSERT_EQ(Tab(CMainFrame::kIdDeviceSide)->GetCurSel(), kChannelPage);
    SendMessageW(frame->m_hWnd, WM_COMMAND, ID_DEVICE_REFRESH, 0);
    EXPECT_EQ(devices->GetSelectedItem(), devices->FindChannel("T0002", 1));
    EXPECT_EQ(Tab(CMainFrame::kIdDeviceSide)->GetCurSel(), kChannelPage);

    // The selected device deleted on the server meanwhile: the tree selects its root, as a new
    // tree does, and keeps the rest.
    ASSERT_TRUE(session.server.Ok(R"({"cmd":"delete","table":"devices","id":40})"));
    refreshFrom("B0040");
    EXPECT_FALSE(devices->FindDevice("B0040"));
    EXPECT_EQ(devices->GetSelectedItem(), devices->GetRootItem());
    EXPECT_EQ(Tab(CMainFrame::kIdDeviceSide)->GetCurSel(), kNoPage);
    EXPECT_TRUE(devices->IsExpanded(devices->FindDepart(2)));
    EXPECT_TRUE(devices->IsExpanded(devices->FindDevice("T001")));
    EXPECT_TRUE(shell.boxes.empty());
}

TEST_F(MainFrameTest, AListCutAtItsBufferIsToldInTheWindowOnce) {
    RecordingShell shell;
    // 2,100 devices with 4 channels each: 10,500 entries for a buffer of 8,192.
    ASSERT_TRUE(session.server.Ok(R"({"cmd":"generate","devices":2100,"cams_per_device":4})"));
    DestroyWindow(frame->m_hWnd);
    qttest::PumpPending();
    DrainQuit();
    CUserInfo::GetInstance()->Logout();
    ASSERT_EQ(session.Login(), 0);
    ASSERT_TRUE(CUserInfo::GetInstance()->IsListFull(CUserInfo::kDevCams));

    frame = std::make_unique<CMainFrame>();
    ASSERT_TRUE(frame->Create());
    ShowWindow(frame->m_hWnd, SW_SHOWNORMAL);
    ASSERT_TRUE(qttest::PumpUntil([&] { return !shell.boxes.empty(); }, 5000));
    qttest::PumpUntil([] { return false; }, 200);
    EXPECT_EQ(shell.boxes, std::vector<std::wstring>{TableText(CMainFrame::kTextDevicesFull)});

    // A refresh that is cut again says so again.
    SendMessageW(frame->m_hWnd, WM_COMMAND, ID_DEVICE_REFRESH, 0);
    EXPECT_EQ(shell.boxes.size(), 2u);
    EXPECT_EQ(shell.boxes.back(), TableText(CMainFrame::kTextDevicesFull));
}

TEST_F(MainFrameTest, DestroyQuitsWithOneAndLeavesNoCallback) {
    DrainQuit();
    DestroyWindow(frame->m_hWnd);
    EXPECT_EQ(DrainQuit(), 1);
    frame.reset();
    // A notice for a frame that is gone reaches nothing.
    ASSERT_TRUE(session.server.Ok(R"({"notice":"devstate","dev":"T0002","state":1})"));
    qttest::PumpUntil([] { return false; }, 300);
    SUCCEED();
}

TEST_F(MainFrameTest, SkinsOfTheLayoutHaveTheirImages) {
    struct Case {
        const char* name;
        int states;
        SIZE cell;
    };
    const Case cases[] = {
        {"mf_btn_close", 4, {44, 28}},    {"mf_tab_button", 4, {148, 36}},
        {"mf_device_icons", 5, {16, 16}}, {"mf_user_icons", 4, {16, 16}},
        {"mf_toggle", 6, {12, 12}},
    };
    for (const Case& c : cases) {
        CDxSkinBase* skin = DxGetSkin(c.name);
        ASSERT_TRUE(skin) << c.name;
        EXPECT_EQ(skin->GetStateCount(), c.states) << c.name;
        EXPECT_EQ(skin->GetSize().cx, c.cell.cx) << c.name;
        EXPECT_EQ(skin->GetSize().cy, c.cell.cy) << c.name;
    }
}

// A record deleted from its tree's menu leaves the page that showed it: the page a click filled,
// and the page that added it, which stays in add mode after the add. Its Save, clicked again,
// adds nothing.
TEST_F(MainFrameTest, ARecordDeletedFromTheTreeLeavesItsPage) {
    RecordingShell shell;
    shell.yesNo = IDYES;
    auto text = [](UINT id) { return TableText(id); };
    struct Case {
        const char* what;
        std::function<HTREEITEM()> show; // shows the page; the item it shows
        CIndexTree* tree;
        UINT deleteCommand;
        UINT side;
        UINT saveButton;
        const char* screenshot; // of the window after the delete; null: none
    };
    const Case cases[] = {
        {"a device added on its page",
         [&] {
             ChooseFromRow(devices, devices->FindDepart(40), ID_DEVICE_ADD);
             TypeInto(kDeviceNumber, "80099");
             TypeInto(kDeviceName, "bus 99");
             ClickAt(Control(kDeviceSaveButton));
             EXPECT_EQ(shell.boxes.back(), text(kMsgDeviceAdded));
             return devices->FindDevice("80099");
         },
         devices, ID_DEVICE_DELETE, CMainFrame::kIdDeviceSide, kDeviceSaveButton,
         "client-deleted-device.png"},
        {"a device shown by a click",
         [&] {
             ClickRow(devices, devices->FindDevice("B0040"));
             return devices->FindDevice("B0040");
         },
         devices, ID_DEVICE_DELETE, CMainFrame::kIdDeviceSide, kDeviceSaveButton, nullptr},
        {"a department added on its page",
         [&] {
             ChooseFromRow(devices, devices->FindDepart(40), ID_DEPART_ADD);
             TypeInto(kDepartName, "night shift");
             ClickAt(Control(kDepartSaveButton));
             EXPECT_EQ(shell.boxes.back(), text(kMsgDepartAdded));
             return devices->GetSelectedItem();
         },
         devices, ID_DEPART_DELETE, CMainFrame::kIdDeviceSide, kDepartSaveButton,
         "client-deleted-department.png"},
        {"a role added on its page",
         [&] {
             ClickAt(Control(CMainFrame::kIdUserTabButton));
             ChooseFromRow(users, users->FindDepart(40), ID_ROLE_ADD_VIDEO);
             TypeInto(kRoleName, "night viewers");
             ClickAt(Control(kRoleSaveButton));
             EXPECT_EQ(shell.boxes.back(), text(kMsgRoleAdded));
             return users->GetSelectedItem();
         },
         users, ID_ROLE_DELETE, CMainFrame::kIdUserSide, kRoleSaveButton,
         "client-deleted-role.png"},
    };
    for (const Case& c : cases) {
        HTREEITEM item = c.show();
        ASSERT_TRUE(item) << c.what;
        CStringW name;
        c.tree->GetItemText(item, name);
        ASSERT_NE(Tab(c.side)->GetCurSel(), kNoPage) << c.what;
        const int items = CountItems(*c.tree);
        const int gone = 1 + CountItems(*c.tree, item); // a device goes with its channels

        ChooseFromRow(c.tree, item, c.deleteCommand);
        ASSERT_EQ(CountItems(*c.tree), items - gone) << c.what << ": not deleted";
        EXPECT_EQ(Tab(c.side)->GetCurSel(), kNoPage) << c.what;
        if (c.screenshot) {
            c.tree->Invalidate();
            qttest::PumpPending();
            EXPECT_TRUE(hosttest::SaveShown(frame->m_hWnd, c.screenshot));
        }

        // Where Save was, nothing brings the record back.
        const size_t boxes = shell.boxes.size();
        ClickAt(Control(c.saveButton));
        EXPECT_EQ(shell.boxes.size(), boxes) << c.what;
        EXPECT_EQ(CountItems(*c.tree), items - gone) << c.what << ": " << name.GetString();
    }
}

// The menu keys on the item a click selected open the tree's menu, whose commands act as from a
// right-click: "add device" on a department, "add user" on a role.
TEST_F(MainFrameTest, MenuKeysOpenTheTreesMenus) {
    plat::SetMenuTracker(&ChooseFromMenu);
    QWindow* qt = plat::QtWindowOf(frame->m_hWnd);
    ClickRow(devices, devices->FindDepart(1));
    ASSERT_EQ(Tab(CMainFrame::kIdDeviceSide)->GetCurSel(), kDepartPage);
    g_menuShown.clear();
    g_menuChoice = ID_DEVICE_ADD;
    QTest::keyClick(qt, Qt::Key_F10, Qt::ShiftModifier);
    qttest::PumpPending();
    EXPECT_EQ(g_menuShown, (std::vector<UINT>{ID_DEPART_ADD, ID_DEPART_DELETE, ID_DEVICE_ADD}));
    EXPECT_EQ(Tab(CMainFrame::kIdDeviceSide)->GetCurSel(), kDevicePage);

    ClickAt(Control(CMainFrame::kIdUserTabButton));
    ClickRow(users, users->FindRole(1));
    ASSERT_EQ(Tab(CMainFrame::kIdUserSide)->GetCurSel(), kRolePage);
    g_menuShown.clear();
    g_menuChoice = ID_USER_ADD;
    QTest::keyClick(qt, Qt::Key_Menu);
    qttest::PumpPending();
    EXPECT_EQ(g_menuShown, (std::vector<UINT>{ID_USER_ADD, ID_ROLE_DELETE}));
    EXPECT_EQ(Tab(CMainFrame::kIdUserSide)->GetCurSel(), kUserPage);
}

// Names with an '&' show as they are in both trees (no shortcut underline): as wide as typed,
// beside a name without it.
TEST_F(MainFrameTest, AnAmpersandInANameShowsInTheTrees) {
    const char* records[] = {
        R"({"cmd":"put","table":"devices","record":{"ID":42,"DepID":40,"DevID":"B0042","Name":"R&D","TCam":1,"Online":1}})",
        R"({"cmd":"put","table":"devices","record":{"ID":43,"DepID":40,"DevID":"B0043","Name":"RD","TCam":1,"Online":1}})",
        R"({"cmd":"put","table":"roles","record":{"ID":42,"DepID":40,"Name":"R&D","AdminRights":0}})",
        R"({"cmd":"put","table":"roles","record":{"ID":43,"DepID":40,"Name":"RD","AdminRights":0}})",
    };
    for (const char* record : records)
        ASSERT_TRUE(session.server.Ok(record)) << record;
    // A new session lists them.
    DestroyWindow(frame->m_hWnd);
    qttest::PumpPending();
    DrainQuit();
    CUserInfo::GetInstance()->Logout();
    ASSERT_EQ(session.Login(), 0);
    frame = std::make_unique<CMainFrame>();
    ASSERT_TRUE(frame->Create());
    SetWindowPos(frame->m_hWnd, nullptr, 0, 0, 1280, 800, SWP_NOZORDER | SWP_NOACTIVATE);
    ShowWindow(frame->m_hWnd, SW_SHOWNORMAL);
    qttest::PumpPending();
    devices = frame->GetDeviceTree();
    users = frame->GetUserTree();

    struct Case {
        const char* tree;
        CIndexTree* shown;
        HTREEITEM ampersand;
        HTREEITEM plain;
        const char* screenshot;
    };
    const Case cases[] = {
        {"devices", devices, devices->FindDevice("B0042"), devices->FindDevice("B0043"),
         "client-ampersand-devices.png"},
        {"users", users, users->FindRole(42), users->FindRole(43), "client-ampersand-roles.png"},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(c.ampersand && c.plain) << c.tree;
        if (c.shown == users)
            ClickAt(Control(CMainFrame::kIdUserTabButton));
        ClickRow(c.shown, c.ampersand);
        CStringW text;
        c.shown->GetItemText(c.ampersand, text);
        EXPECT_EQ(std::wstring(text.GetString()), L"R&D") << c.tree;
        EXPECT_GE(c.shown->GetItemWidth(c.ampersand), c.shown->GetItemWidth(c.plain) + 4) << c.tree;
        c.shown->Invalidate();
        qttest::PumpPending();
        EXPECT_TRUE(hosttest::SaveShown(frame->m_hWnd, c.screenshot));
    }
}

} // namespace
