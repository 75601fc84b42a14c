// "realwnd" nodes in a host: the child window created through the host with the node's class,
// name, styles and id, placed at the node's client rectangle and kept there on resize, shown and
// hidden with the node, created late for a hidden node, destroyed with the tree together with
// the attached object; the hexadecimal style rule.

#include "ui/host/host_support.h"

#include <ui/host/DxRealWnd.h>

namespace {

using namespace ZeDiruvu;
using hosttest::RecordingHost;

LRESULT CALLBACK ChildProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    return DefWindowProcW(hwnd, message, wParam, lParam);
}

void RegisterChildClass() {
    static bool done = [] {
        WNDCLASSW wc{};
        wc.lpfnWndProc = &ChildProc;
        wc.lpszClassName = L"TestPane";
        return RegisterClassW(&wc) != 0;
    }();
    (void)done;
}

// The child's rectangle in the host's client coordinates.
RECT ChildRect(HWND host, HWND child) {
    RECT r;
    GetWindowRect(child, &r);
    MapWindowPoints(nullptr, host, reinterpret_cast<POINT*>(&r), 2);
    return r;
}

// A host that counts the real-window notifications and attaches an object to each child.
class CountingHost : public RecordingHost {
public:
    struct Object : CDxRealWndObject {
        explicit Object(int& deleted) : deleted(deleted) {}
        ~Object() override { ++deleted; }
        int& deleted;
    };
    HWND CreateRealWnd(CDxRealWnd* node) override {
        ++creates;
        HWND hwnd = CDxHostWindow::CreateRealWnd(node);
        if (hwnd && attach)
            node->SetUserObject(new Object(deleted));
        return hwnd;
    }
    int MoveRealWnd(CDxRealWnd* node) override {
        ++moves;
        return CDxHostWindow::MoveRealWnd(node);
    }
    int creates = 0;
    int moves = 0;
    int deleted = 0;
    bool attach = false;
};

class RealWndTest : public ::testing::Test {
protected:
    void SetUp() override {
        RegisterChildClass();
        DxRegisterHostWindowClasses();
    }
    static void Open(RecordingHost& host, const char* layout) {
        host.layout = layout;
        ASSERT_TRUE(host.Create(nullptr, L"realwnd", WS_POPUP, 0, 0, 0, 0, 0, nullptr));
        ShowWindow(host.m_hWnd, SW_SHOWNORMAL);
        qttest::PumpPending();
    }
    static HWND Child(RecordingHost& host, UINT id) {
        auto* node = static_cast<CDxRealWnd*>(host.FindChildById(id));
        return node ? node->GetHwnd(FALSE) : nullptr;
    }

    hosttest::Framework m_framework;
};

TEST_F(RealWndTest, ChildPlacedAtTheNodeAndKeptThereOnResize) {
    RecordingHost host;
    Open(host, R"(<window width="400" height="300"><body>
        <realwnd id="31" wndclass="TestPane" wndname="pane" style="10000000"
                 pos="20,30,-20,-40" margin="4"/>
      </body></window>)");
    HWND child = Child(host, 31);
    ASSERT_TRUE(IsWindow(child));
    EXPECT_EQ(GetParent(child), host.m_hWnd);
    EXPECT_EQ(GetWindowLongPtrW(child, GWLP_ID), 31);
    EXPECT_TRUE(GetWindowLongPtrW(child, GWL_STYLE) & WS_CHILD);
    EXPECT_TRUE(IsWindowVisible(child));
    RECT client;
    host.FindChildById(31)->GetClientRect(&client);
    EXPECT_EQ(ChildRect(host.m_hWnd, child), client);
    EXPECT_EQ(client, (RECT{24, 34, 376, 256}));

    SetWindowPos(host.m_hWnd, nullptr, 0, 0, 500, 350, SWP_NOMOVE | SWP_NOZORDER);
    EXPECT_EQ(ChildRect(host.m_hWnd, child), (RECT{24, 34, 476, 306}));
}

TEST_F(RealWndTest, HiddenNodeCreatesWhenShownAndFollowsVisibility) {
    CountingHost host;
    Open(host, R"(<window width="200" height="200"><body>
        <realwnd id="32" wndclass="TestPane" show="0" pos="0,0,50,50"/>
      </body></window>)");
    EXPECT_EQ(host.creates, 0);
    EXPECT_EQ(Child(host, 32), nullptr);
    CDxWindow* node = host.FindChildById(32);
    node->ShowWindow(TRUE);
    EXPECT_EQ(host.creates, 1);
    HWND child = Child(host, 32);
    ASSERT_TRUE(IsWindow(child));
    EXPECT_TRUE(IsWindowVisible(child));
    node->ShowWindow(FALSE);
    EXPECT_FALSE(IsWindowVisible(child));
    node->ShowWindow(TRUE);
    EXPECT_EQ(host.creates, 1);
    EXPECT_TRUE(IsWindowVisible(child));
}

TEST_F(RealWndTest, UnchangedRectangleSendsNoMove) {
    CountingHost host;
    Open(host, R"(<window width="200" height="200"><body>
        <realwnd id="33" wndclass="TestPane" pos="10,10,60,60"/>
      </body></window>)");
    int moves = host.moves;
    // A resize of the host does not move a node fixed at the top left.
    SetWindowPos(host.m_hWnd, nullptr, 0, 0, 260, 260, SWP_NOMOVE | SWP_NOZORDER);
    EXPECT_EQ(host.moves, moves);
}

TEST_F(RealWndTest, TreeTeardownDestroysChildAndObject) {
    CountingHost host;
    host.attach = true;
    Open(host, R"(<window width="200" height="200"><body>
        <realwnd id="34" wndclass="TestPane" init="1" pos="0,0,50,50"/>
      </body></window>)");
    HWND child = Child(host, 34);
    ASSERT_TRUE(IsWindow(child));
    DestroyWindow(host.m_hWnd);
    EXPECT_FALSE(IsWindow(child));
    EXPECT_EQ(host.deleted, 1);
}

TEST_F(RealWndTest, FailedCreationLeavesNoHandleAndRetries) {
    CountingHost host;
    Open(host, R"(<window width="200" height="200"><body>
        <realwnd id="35" wndclass="NoSuchClass" pos="0,0,50,50"/>
      </body></window>)");
    auto* node = static_cast<CDxRealWnd*>(host.FindChildById(35));
    EXPECT_EQ(node->GetHwnd(FALSE), nullptr);
    int creates = host.creates;
    EXPECT_EQ(node->GetHwnd(TRUE), nullptr);
    EXPECT_EQ(host.creates, creates + 1);
}

TEST(RealWndStyle, HexadecimalWithoutPrefix) {
    struct Case {
        const char* text;
        DWORD value;
    };
    const Case cases[] = {{"10000000", 0x10000000}, {"0x10000000", 0},   {"", 0}, {"ff", 0xFF},
                          {"4000000g", 0},          {"C00000", 0xC00000}};
    for (const Case& c : cases)
        EXPECT_EQ(DxParseHexStyle(c.text), c.value) << c.text;
}

} // namespace
