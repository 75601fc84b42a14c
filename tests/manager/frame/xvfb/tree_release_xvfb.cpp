// The client's main window under Xvfb with openbox, with the real pointer through xdotool: in the
// device tree and in the user tree, an item pressed and let go off it (beside the tree at another
// item's height, below the items, below the tree) stays selected; a press on a button or on a
// text of the window let go on another item leaves the selection as it was; a click on an item
// selects it. A screenshot: mainframe-tree-release.png.

#include "../client_session.h"
#include "frame_points.h"

#include "platform/qt/qt_test_support.h"
#include "platform/qt/xvfb_session.h"

#include "manager/frame/CMainFrame.h"

#include <ui/controls/DxTabCtrl.h>

#include <platform/qt_display.h>

#include <string>
#include <vector>

namespace {

using namespace ZeDiruvu;
using clienttest::ClientSession;
using frametest::BelowTheItems;
using frametest::Centre;
using frametest::ReleaseHandled;
using frametest::Row;
using frametest::Settle;
using frametest::ShownItems;
using frametest::Xy;
using qttest::XvfbDisplay;

TEST(MainFrameXvfb, AReleaseOffATreeKeepsThePressedItemSelected) {
    ASSERT_TRUE(qttest::XvfbQtSession::Started()) << "Xvfb and openbox did not start";
    ClientSession session;
    ASSERT_TRUE(session.server.Running());
    ASSERT_EQ(session.Login(), 0);
    ASSERT_TRUE(session.StartFramework());

    CMainFrame frame;
    ASSERT_TRUE(frame.Create());
    ShowWindow(frame.m_hWnd, SW_MAXIMIZE);
    Settle(800);
    const HWND hwnd = frame.m_hWnd;
    ASSERT_TRUE(IsZoomed(hwnd));
    CDxTabCtrl* mainTab = frame.GetMainTab();
    CDxWindow* status = frame.FindChildById(CMainFrame::kIdServerStatus);
    ASSERT_TRUE(mainTab && status);

    struct Tree {
        const char* name;
        int page;
        CDxTreeCtrl* tree;
        UINT selector; // the selector of the tree's tab
    };
    const Tree trees[] = {
        {"device tree", 0, frame.GetDeviceTree(), CMainFrame::kIdDeviceTabButton},
        {"user tree", 1, frame.GetUserTree(), CMainFrame::kIdUserTabButton},
    };
    for (const Tree& t : trees) {
        SCOPED_TRACE(t.name);
        ASSERT_TRUE(t.tree);
        XvfbDisplay::Run("xdotool mousemove " + Xy(hwnd, Centre(frame.FindChildById(t.selector))) +
                         " click 1");
        ASSERT_TRUE(qttest::PumpUntil([&] { return mainTab->GetCurSel() == t.page; }, 5000));
        ReleaseHandled();
        // Every item in sight of the first two levels opened.
        for (int level = 0; level < 2; ++level)
            for (HTREEITEM item : ShownItems(t.tree))
                if (t.tree->ItemHasChildren(item))
                    t.tree->Expand(item, TVE_EXPAND);
        Settle();
        const std::vector<HTREEITEM> shown = ShownItems(t.tree);
        ASSERT_GE(shown.size(), 3u);
        // Item a is pressed, item b is where presses elsewhere are let go.
        const HTREEITEM a = shown[1], b = shown[2];
        RECT rc;
        t.tree->GetWindowRect(&rc);
        struct Case {
            const char* name;
            POINT press, release;
            HTREEITEM selected; // after the release
        };
        const Case cases[] = {
            {"a, released beside the tree at b's height",
             Row(t.tree, a),
             {rc.right + 40, Row(t.tree, b).y},
             a},
            {"a, released below the items", Row(t.tree, a), BelowTheItems(t.tree), a},
            {"a, released below the tree", Row(t.tree, a), {rc.left + 60, rc.bottom + 12}, a},
            {"the tab's selector, released on b", Centre(frame.FindChildById(t.selector)),
             Row(t.tree, b), a},
            {"the server status, released on b", Centre(status), Row(t.tree, b), a},
            {"a click on b", Row(t.tree, b), Row(t.tree, b), b},
        };
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name);
            std::string input = "xdotool mousemove " + Xy(hwnd, c.press) + " mousedown 1 sleep 0.1";
            if (c.release.x != c.press.x || c.release.y != c.press.y)
                input += " mousemove_relative 20 10 sleep 0.2 mousemove " + Xy(hwnd, c.release) +
                         " sleep 0.2";
            XvfbDisplay::Run(input + " mouseup 1");
            ReleaseHandled();
            EXPECT_EQ(t.tree->GetSelectedItem(), c.selected);
            EXPECT_EQ(mainTab->GetCurSel(), t.page);
            EXPECT_TRUE(IsZoomed(hwnd));
        }
        if (t.page == 1) {
            EXPECT_TRUE(XvfbDisplay::Run("import -window root " + std::string(SHOT_DIR) +
                                         "/mainframe-tree-release.png"));
        }
    }
    DestroyWindow(hwnd);
    Settle(200);
}

} // namespace
