// Show states without a display: maximising, minimising and restoring with ShowWindow and the
// system commands, the rectangles and WM_SIZE kinds they give, and the window placement. A
// window minimised from maximised is restored maximised (WPF_RESTORETOMAXIMIZED); restoring a
// maximised window makes it normal. The process's one screen is 1024x768 (no backend).

#include "platform/user_test_support.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using usertest::TestWindow;

namespace {

// Takes windows through series of show commands and checks the state in which they end. Each table
// row runs its steps on a fresh window that starts at kNormal in the normal state, through
// ShowWindow or, for system commands, through DefWindowProc. The end state is then read in several
// ways that must agree: the window rectangle, the kind of the last WM_SIZE, IsZoomed, IsIconic and
// the window placement. The normal rectangle in the placement must survive all steps unchanged. A
// second test covers the calls that GetWindowPlacement refuses.
constexpr RECT kNormal{100, 80, 500, 380};
// Must equal the process's screen, since a maximised window is expected to fill it exactly.
constexpr RECT kScreen{0, 0, 1024, 768};

bool SameRect(const RECT& a, const RECT& b) {
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

// Writes the edges for failure messages; kNormal gives "100,80,500,380".
std::string Text(const RECT& r) {
    return std::to_string(r.left) + "," + std::to_string(r.top) + "," + std::to_string(r.right) +
           "," + std::to_string(r.bottom);
}

// One step: a ShowWindow command, or a WM_SYSCOMMAND through DefWindowProc when `sys` is set.
struct Step {
    // Used only when `sys` is 0. SW_HIDE is 0 as well, so this field could not mark which kind of
    // step it is.
    int show;
    UINT sys;
};
Step Show(int cmd) {
    return {cmd, 0};
}
// The system commands used here are not 0, so a non-zero `sys` is enough to choose the
// DefWindowProc path.
Step Sys(UINT command) {
    return {0, command};
}

struct Case {
    const char* what;
    std::vector<Step> steps;
    // Also decides what IsZoomed and IsIconic must say.
    int showCmd;     // GetWindowPlacement's
    UINT flags;      // WPF_ after the steps
    RECT rect;       // GetWindowRect after the steps
    WPARAM lastSize; // kind of the last WM_SIZE
};

class ShowState : public ::testing::Test {
protected:
    void SetUp() override { usertest::DrainQueue(); }
    void TearDown() override { usertest::DrainQueue(); }
};

TEST_F(ShowState, RestoreReturnsTheStateBeforeMinimising) {
    // A minimised window shrinks to an empty rectangle at the top left corner it had before: 0,0
    // when it was maximised and 100,80 when it was at kNormal.
    const RECT minimisedAtScreen{0, 0, 0, 0};
    const RECT minimisedAtNormal{kNormal.left, kNormal.top, kNormal.left, kNormal.top};
    // The flag is expected only while a window minimised from maximised stays minimised; once
    // restored, the flags read 0. In the first two rows, maximise, minimise and restore gives a
    // maximised window, and one more restore brings back kNormal. The last row shows that
    // maximising a minimised window counts as being maximised: after the next minimise it again
    // takes two restores to reach kNormal.
    const Case cases[] = {
        {"maximise, minimise, restore",
         {Show(SW_MAXIMIZE), Show(SW_MINIMIZE), Show(SW_RESTORE)},
         SW_SHOWMAXIMIZED,
         0,
         kScreen,
         SIZE_MAXIMIZED},
        {"... and restore again",
         {Show(SW_MAXIMIZE), Show(SW_MINIMIZE), Show(SW_RESTORE), Show(SW_RESTORE)},
         SW_SHOWNORMAL,
         0,
         kNormal,
         SIZE_RESTORED},
        {"minimised from maximised",
         {Show(SW_SHOWMAXIMIZED), Show(SW_SHOWMINIMIZED)},
         SW_SHOWMINIMIZED,
         WPF_RESTORETOMAXIMIZED,
         minimisedAtScreen,
         SIZE_MINIMIZED},
        {"minimised twice keeps the flag",
         {Show(SW_SHOWMAXIMIZED), Show(SW_MINIMIZE), Show(SW_SHOWMINNOACTIVE), Show(SW_RESTORE)},
         SW_SHOWMAXIMIZED,
         0,
         kScreen,
         SIZE_MAXIMIZED},
        {"system commands",
         {Sys(SC_MAXIMIZE), Sys(SC_MINIMIZE), Sys(SC_RESTORE)},
         SW_SHOWMAXIMIZED,
         0,
         kScreen,
         SIZE_MAXIMIZED},
        {"show normal of a minimised maximised window",
         {Show(SW_MAXIMIZE), Show(SW_MINIMIZE), Show(SW_SHOWNORMAL)},
         SW_SHOWMAXIMIZED,
         0,
         kScreen,
         SIZE_MAXIMIZED},
        {"minimised from normal",
         {Show(SW_MINIMIZE)},
         SW_SHOWMINIMIZED,
         0,
         minimisedAtNormal,
         SIZE_MINIMIZED},
        {"minimise, restore",
         {Show(SW_MINIMIZE), Show(SW_RESTORE)},
         SW_SHOWNORMAL,
         0,
         kNormal,
         SIZE_RESTORED},
        {"maximised, restored, then minimised and restored",
         {Show(SW_MAXIMIZE), Show(SW_RESTORE), Show(SW_MINIMIZE), Show(SW_RESTORE)},
         SW_SHOWNORMAL,
         0,
         kNormal,
         SIZE_RESTORED},
        {"maximised from minimised, then restored",
         {Show(SW_MINIMIZE), Show(SW_MAXIMIZE), Show(SW_MINIMIZE), Show(SW_RESTORE),
          Show(SW_RESTORE)},
         SW_SHOWNORMAL,
         0,
         kNormal,
         SIZE_RESTORED},
    };
    for (const Case& c : cases) {
        // Declared before the window, whose handler writes to it, so that it outlives the window.
        // The start value matches no SIZE_ kind.
        WPARAM lastSize = ~WPARAM{0};
        TestWindow w([&](HWND, UINT m, WPARAM wp, LPARAM) -> std::optional<LRESULT> {
            if (m == WM_SIZE)
                lastSize = wp;
            return std::nullopt;
        });
        ASSERT_TRUE(w.hwnd()) << c.what;
        // SetWindowPos takes a size and not the far edges: 500 - 100 = 400 wide and 380 - 80 = 300
        // high.
        SetWindowPos(w.hwnd(), nullptr, kNormal.left, kNormal.top, kNormal.right - kNormal.left,
                     kNormal.bottom - kNormal.top, SWP_NOZORDER | SWP_NOACTIVATE);
        ShowWindow(w.hwnd(), SW_SHOWNORMAL);
        for (const Step& s : c.steps) {
            // DefWindowProc is called directly, so the command is carried out at once and the
            // handler never sees the WM_SYSCOMMAND itself.
            if (s.sys)
                DefWindowProcW(w.hwnd(), WM_SYSCOMMAND, s.sys, 0);
            else
                ShowWindow(w.hwnd(), s.show);
        }
        RECT r{};
        GetWindowRect(w.hwnd(), &r);
        EXPECT_TRUE(SameRect(r, c.rect)) << c.what << ": " << Text(r);
        EXPECT_EQ(lastSize, c.lastSize) << c.what;
        // Comparing with FALSE turns the BOOL into a bool. A row that ends normal expects both
        // this and the next check to be false.
        EXPECT_EQ(IsZoomed(w.hwnd()) != FALSE, c.showCmd == SW_SHOWMAXIMIZED) << c.what;
        EXPECT_EQ(IsIconic(w.hwnd()) != FALSE, c.showCmd == SW_SHOWMINIMIZED) << c.what;
        WINDOWPLACEMENT p{};
        // The call fails unless the length is set first, as the next test shows.
        p.length = sizeof p;
        ASSERT_TRUE(GetWindowPlacement(w.hwnd(), &p)) << c.what;
        EXPECT_EQ(p.showCmd, static_cast<UINT>(c.showCmd)) << c.what;
        EXPECT_EQ(p.flags, c.flags) << c.what;
        // The work area is the whole screen here, so workspace and screen coordinates agree.
        EXPECT_TRUE(SameRect(p.rcNormalPosition, kNormal))
            << c.what << ": " << Text(p.rcNormalPosition);
    }
}

TEST_F(ShowState, PlacementNeedsItsLengthAndALiveWindow) {
    TestWindow w;
    WINDOWPLACEMENT p{};
    // Clears any older error, so that the code checked below must come from this call. The length
    // is still 0 here.
    SetLastError(0);
    EXPECT_FALSE(GetWindowPlacement(w.hwnd(), &p));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
    EXPECT_FALSE(GetWindowPlacement(w.hwnd(), nullptr));
    p.length = sizeof p;
    // The handle is kept for the calls after the destruction. TestWindow's destructor asks
    // IsWindow first, so destroying the window by hand is allowed.
    HWND gone = w.hwnd();
    DestroyWindow(gone);
    // The length is right by now, so only the dead window can be the reason for the failure.
    EXPECT_FALSE(GetWindowPlacement(gone, &p));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_WINDOW_HANDLE));
}

} // namespace
