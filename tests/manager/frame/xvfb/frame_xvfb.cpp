// The main window as a user sees it: under Xvfb with openbox, logged in to the fleet-server
// stand-in, shown maximised as the program shows it, and driven with xdotool. Screenshots of each
// step go to SHOT_DIR (the test's build folder): the device tab, a device's page, a device that
// came on line, the user tab with a user's page, the restored window; then the close button ends
// the loop with 1.

#include "../client_session.h"
#include "frame_points.h"

#include "platform/qt/qt_test_support.h"
#include "platform/qt/xvfb_session.h"

#include "manager/frame/CMainFrame.h"

#include <ui/controls/DxTabCtrl.h>

#include <platform/qt_display.h>

#include <QWindow>

#include <string>

namespace {

using namespace ZeDiruvu;
using clienttest::ClientSession;
using frametest::Centre;
using frametest::Row;
using qttest::XvfbDisplay;

void Settle(DWORD ms = 400) {
    qttest::PumpUntil([] { return false; }, ms);
}

bool Shot(const std::string& name) {
    std::string path = std::string(SHOT_DIR) + "/mainframe-" + name + ".png";
    return XvfbDisplay::Run("import -window root " + path);
}

// A click at a point of the frame's client area, through the X server.
bool ClickClient(HWND hwnd, POINT at, int button = 1) {
    ClientToScreen(hwnd, &at);
    return XvfbDisplay::Run("xdotool mousemove " + std::to_string(at.x) + " " +
                            std::to_string(at.y) + " click " + std::to_string(button));
}

TEST(MainFrameXvfb, LoggedInWindowStepByStep) {
    ASSERT_TRUE(qttest::XvfbQtSession::Started()) << "Xvfb and openbox did not start";
    ClientSession session;
    ASSERT_TRUE(session.server.Running());
    const char* records[] = {
        R"({"cmd":"put","table":"departs","record":{"ID":40,"ParentID":1,"Name":"北京分公司"}})",
        R"({"cmd":"put","table":"departs","record":{"ID":41,"ParentID":40,"Name":"朝阳车队"}})",
        R"({"cmd":"put","table":"devices","record":{"ID":40,"DepID":41,"DevID":"B0040","Name":"京A12345","TCam":2,"Online":1}})",
        R"({"cmd":"put","table":"cameras","record":{"CamID":401,"DevRecID":40,"Number":1,"Name":"前门"}})",
        R"({"cmd":"put","table":"cameras","record":{"CamID":402,"DevRecID":40,"Number":2,"Name":"车厢"}})",
        R"({"cmd":"put","table":"roles","record":{"ID":40,"DepID":40,"Name":"调度员","AdminRights":0,"LocalRights":255}})",
        R"({"cmd":"put","table":"users","record":{"ID":40,"DepID":40,"RoleID":40,"Code":"zhang","Name":"张伟","Pwd":"x"}})",
    };
    for (const char* record : records)
        ASSERT_TRUE(session.server.Ok(record)) << record;
    ASSERT_EQ(session.Login(), 0);
    ASSERT_TRUE(session.StartFramework());

    CMainFrame frame;
    ASSERT_TRUE(frame.Create());
    ShowWindow(frame.m_hWnd, SW_MAXIMIZE);
    Settle(800);
    HWND hwnd = frame.m_hWnd;
    EXPECT_TRUE(IsZoomed(hwnd));
    CDevCamTree* devices = frame.GetDeviceTree();
    CUserMgrTree* users = frame.GetUserTree();
    ASSERT_TRUE(devices && users);
    EXPECT_TRUE(frame.FindChildById(CMainFrame::kIdRestore)->IsVisible());
    EXPECT_FALSE(frame.FindChildById(CMainFrame::kIdMaximize)->IsVisible());
    for (int id : {1, 2, 40, 41})
        devices->Expand(devices->FindDepart(id), TVE_EXPAND);
    devices->Expand(devices->FindDevice("B0040"), TVE_EXPAND);
    Settle();
    EXPECT_TRUE(Shot("1-devices"));

    // A click on a device shows its page.
    HTREEITEM t001 = devices->FindDevice("T001");
    ASSERT_TRUE(ClickClient(hwnd, Row(devices, t001)));
    Settle();
    EXPECT_EQ(devices->GetSelectedItem(), t001);
    auto* side = dynamic_cast<CDxTabCtrl*>(frame.FindChildById(CMainFrame::kIdDeviceSide));
    ASSERT_TRUE(side);
    EXPECT_EQ(side->GetCurSel(), 2);
    EXPECT_TRUE(Shot("2-device-page"));

    // A right click on a department opens its menu (a real pop-up, which runs its own loop):
    // a shot of it from outside, then Esc closes it and nothing is chosen.
    HTREEITEM north = devices->FindDepart(2);
    ASSERT_TRUE(XvfbDisplay::Run("(sleep 1.5; import -window root " + std::string(SHOT_DIR) +
                                 "/mainframe-2b-menu.png; xdotool key Escape) &"));
    ASSERT_TRUE(ClickClient(hwnd, Row(devices, north), 3));
    Settle(2500);
    EXPECT_EQ(devices->GetSelectedItem(), north);
    EXPECT_EQ(side->GetCurSel(), 2); // the page shown stays

    // The off-line device comes on line in the stand-in: its icon changes within a second.
    int image = -1, selected = -1;
    devices->GetItemImage(devices->FindDevice("T0002"), image, selected);
    EXPECT_EQ(image, kIconDeviceOffline);
    ASSERT_TRUE(session.server.Ok(R"({"notice":"devstate","dev":"T0002","state":1})"));
    EXPECT_TRUE(qttest::PumpUntil(
        [&] {
            devices->GetItemImage(devices->FindDevice("T0002"), image, selected);
            return image == kIconDeviceOnline;
        },
        1000));
    Settle(200);
    EXPECT_TRUE(Shot("3-online"));

    // The user tab, and a user's page.
    ASSERT_TRUE(ClickClient(hwnd, Centre(frame.FindChildById(CMainFrame::kIdUserTabButton))));
    Settle();
    EXPECT_EQ(frame.GetMainTab()->GetCurSel(), 1);
    HTREEITEM user = users->FindUser(40);
    ASSERT_TRUE(user);
    ASSERT_TRUE(ClickClient(hwnd, Row(users, user)));
    Settle();
    auto* userSide = dynamic_cast<CDxTabCtrl*>(frame.FindChildById(CMainFrame::kIdUserSide));
    ASSERT_TRUE(userSide);
    EXPECT_EQ(userSide->GetCurSel(), 2);
    EXPECT_TRUE(Shot("4-user-page"));

    // Restore: the maximise button comes back.
    ASSERT_TRUE(ClickClient(hwnd, Centre(frame.FindChildById(CMainFrame::kIdRestore))));
    Settle(800);
    EXPECT_FALSE(IsZoomed(hwnd));
    EXPECT_TRUE(frame.FindChildById(CMainFrame::kIdMaximize)->IsVisible());
    EXPECT_FALSE(frame.FindChildById(CMainFrame::kIdRestore)->IsVisible());
    EXPECT_TRUE(Shot("5-restored"));

    // Close: the loop ends with 1.
    ASSERT_TRUE(ClickClient(hwnd, Centre(frame.FindChildById(CMainFrame::kIdClose))));
    // The program's loop: runs until WM_QUIT and answers its code.
    int code = -1;
    const ULONGLONG end = GetTickCount64() + 3000;
    while (code == -1 && GetTickCount64() < end) {
        MSG msg;
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
            if (msg.message == WM_QUIT) {
                code = static_cast<int>(msg.wParam);
                break;
            }
            TranslateMessage(&msg);
            DispatchMessageW(&msg);
        }
        plat::WaitMessageTimeout(10);
    }
    EXPECT_EQ(code, 1);
    EXPECT_FALSE(IsWindow(hwnd));
}

} // namespace
