// The client's main window under Xvfb with openbox, with the real pointer through xdotool: a press
// in the device tree or the user tree (on an item, below the items), moved onto a button of the
// window and released there, clicks nothing; a plain click on the same button clicks once. The
// clicks are counted where the buttons report them (their click event), after the platform has
// seen the button go up and handled what it posted. A screenshot: mainframe-press-release.png.

#include "../client_session.h"
#include "frame_points.h"

#include "platform/qt/qt_test_support.h"
#include "platform/qt/xvfb_session.h"

#include "manager/frame/CMainFrame.h"

#include <ui/controls/DxTabCtrl.h>

#include <platform/qt_display.h>

#include <map>
#include <string>

namespace {

using namespace ZeDiruvu;
using clienttest::ClientSession;
using frametest::BelowTheItems;
using frametest::Centre;
using frametest::ReleaseHandled;
using frametest::Row;
using frametest::Settle;
using frametest::Xy;
using qttest::XvfbDisplay;

// Counts the clicks a button reports, and lets each go on to the window.
class ClickCounter {
public:
    bool OnClick(CDxWindow* sender, DXNMHDR*) {
        ++counts[sender ? sender->GetID() : 0];
        return false;
    }
    std::map<UINT, int> counts;
};

TEST(MainFrameXvfb, APressInATreeReleasedOnAButtonClicksNothing) {
    ASSERT_TRUE(qttest::XvfbQtSession::Started()) << "Xvfb and openbox did not start";
    ClientSession session;
    ASSERT_TRUE(session.server.Running());
    ASSERT_EQ(session.Login(), 0);
    ASSERT_TRUE(session.StartFramework());

    ClickCounter counter;
    CMainFrame frame;
    ASSERT_TRUE(frame.Create());
    ShowWindow(frame.m_hWnd, SW_MAXIMIZE);
    Settle(800);
    const HWND hwnd = frame.m_hWnd;
    ASSERT_TRUE(IsZoomed(hwnd));
    CDevCamTree* devices = frame.GetDeviceTree();
    CUserMgrTree* users = frame.GetUserTree();
    ASSERT_TRUE(devices && users);
    const UINT targets[] = {CMainFrame::kIdDeviceTabButton, CMainFrame::kIdUserTabButton,
                            CMainFrame::kIdRestore};
    for (UINT id : targets) {
        CDxWindow* button = frame.FindChildById(id);
        ASSERT_TRUE(button) << id;
        button->Subscribe(DXN_CLICK, MakeMemberFunctionSlot(&ClickCounter::OnClick, &counter));
    }
    CDxTabCtrl* mainTab = frame.GetMainTab();
    // Shows the tab of `page` (0 devices, 1 users) with a click on its selector.
    const auto showTab = [&](int page) {
        if (mainTab->GetCurSel() == page)
            return;
        CDxWindow* selector = frame.FindChildById(page ? CMainFrame::kIdUserTabButton
                                                       : CMainFrame::kIdDeviceTabButton);
        XvfbDisplay::Run("xdotool mousemove " + Xy(hwnd, Centre(selector)) + " click 1");
        qttest::PumpUntil([&] { return mainTab->GetCurSel() == page; }, 5000);
        ReleaseHandled();
    };

    struct Press {
        const char* name;
        int page;
        std::function<POINT()> at;
    };
    const Press presses[] = {
        {"device tree, an item", 0, [&] { return Row(devices, devices->GetRootItem()); }},
        {"device tree, below the items", 0, [&] { return BelowTheItems(devices); }},
        {"user tree, an item", 1, [&] { return Row(users, users->GetRootItem()); }},
        {"user tree, below the items", 1, [&] { return BelowTheItems(users); }},
    };
    struct Target {
        const char* name;
        UINT id;
    };
    const Target releases[] = {
        {"the other tab's selector", 0}, // the selector of the tab not shown
        {"restore", CMainFrame::kIdRestore},
    };
    int drags = 0;
    for (const Target& release : releases) {
        for (const Press& press : presses) {
            SCOPED_TRACE(std::string(press.name) + " -> " + release.name);
            showTab(press.page);
            ASSERT_EQ(mainTab->GetCurSel(), press.page);
            const UINT id = release.id ? release.id
                                       : (press.page ? CMainFrame::kIdDeviceTabButton
                                                     : CMainFrame::kIdUserTabButton);
            counter.counts.clear();
            XvfbDisplay::Run("xdotool mousemove " + Xy(hwnd, press.at()) + " mousedown 1 " +
                             "mousemove_relative 30 -40 sleep 0.2 mousemove " +
                             Xy(hwnd, Centre(frame.FindChildById(id))) + " sleep 0.2 mouseup 1");
            ++drags;
            ReleaseHandled();
            EXPECT_EQ(counter.counts[id], 0);
            EXPECT_EQ(mainTab->GetCurSel(), press.page);
            EXPECT_TRUE(IsZoomed(hwnd));
        }
    }
    EXPECT_TRUE(XvfbDisplay::Run("import -window root " + std::string(SHOT_DIR) +
                                 "/mainframe-press-release.png"));
    // A plain click on each button clicks once: the selectors switch the tab, restore restores.
    for (UINT id : targets) {
        SCOPED_TRACE(id);
        counter.counts.clear();
        XvfbDisplay::Run("xdotool mousemove " + Xy(hwnd, Centre(frame.FindChildById(id))) +
                         " click 1");
        ReleaseHandled();
        EXPECT_EQ(counter.counts[id], 1);
    }
    EXPECT_EQ(mainTab->GetCurSel(), 1);
    EXPECT_TRUE(qttest::PumpUntil([&] { return !IsZoomed(hwnd); }, 5000));
    std::printf("[ figures  ] drags from a tree released on a button: %d\n", drags);
    DestroyWindow(hwnd);
    Settle(200);
}

} // namespace
