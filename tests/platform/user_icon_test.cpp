// Window icons: WM_SETICON keeps a big and a small icon and returns the previous one of that
// kind, WM_GETICON reads them back (ICON_SMALL2: the small one, else the big one), and the
// display backend hears of a top-level window's changes only.

#include "platform/user_test_support.h"

#include <platform/display_backend.h>
#include <platform/user_display.h>

#include <gtest/gtest.h>

#include <optional>
#include <vector>

using usertest::TestWindow;

namespace {

// Icons are the caller's: the window only keeps the handles, so any values do here.
HICON Icon(uintptr_t n) {
    return reinterpret_cast<HICON>(n);
}

// The message result is the icon that was replaced, or null if there was none of that kind.
HICON SetIcon(HWND hwnd, WPARAM kind, HICON icon) {
    return reinterpret_cast<HICON>(
        SendMessageW(hwnd, WM_SETICON, kind, reinterpret_cast<LPARAM>(icon)));
}

HICON GetIcon(HWND hwnd, WPARAM kind) {
    return reinterpret_cast<HICON>(SendMessageW(hwnd, WM_GETICON, kind, 0));
}

// A backend that records which windows' icons it was told of.
class IconBackend final : public plat::IDisplayBackend {
public:
    void WindowChanged(HWND, bool) override {}
    void WindowDestroyed(HWND) override {}
    void WindowDrawn(HWND, const RECT&) override {}
    void WindowLayered(HWND, BYTE, bool) override {}
    // Appends without removing repeats, so a test can check both the number of reports and their
    // order.
    void WindowIconChanged(HWND hwnd) override { changed.push_back(hwnd); }
    void WindowTitleChanged(HWND) override {}
    void CaptureChanged(HWND) override {}
    void FocusChanged(HWND) override {}
    void CursorChanged(HCURSOR) override {}
    bool StartSystemMoveOrResize(HWND, int) override { return false; }
    std::vector<plat::DisplayScreen> Screens() override { return {}; }
    bool CursorPos(POINT*) override { return false; }
    void Beep() override {}

    std::vector<HWND> changed;
};

// Installs its backend for the length of a scope. The destructor's body runs before the member is
// destroyed, so the global pointer is cleared while the backend still exists.
class BackendScope {
public:
    BackendScope() { plat::SetDisplayBackend(&backend); }
    ~BackendScope() { plat::SetDisplayBackend(nullptr); }
    IconBackend backend;
};

TEST(UserIcon, ANewWindowHasNoIcons) {
    TestWindow w;
    for (WPARAM kind : {ICON_SMALL, ICON_BIG, ICON_SMALL2})
        EXPECT_EQ(GetIcon(w.hwnd(), kind), nullptr) << kind;
}

TEST(UserIcon, SetReturnsThePreviousIconOfItsKind) {
    TestWindow w;
    EXPECT_EQ(SetIcon(w.hwnd(), ICON_BIG, Icon(0x101)), nullptr);
    EXPECT_EQ(SetIcon(w.hwnd(), ICON_SMALL, Icon(0x201)), nullptr);
    // The second big icon returns the first big one, 0x101, not 0x201, which was set last: each
    // kind has its own slot.
    EXPECT_EQ(SetIcon(w.hwnd(), ICON_BIG, Icon(0x102)), Icon(0x101));
    EXPECT_EQ(GetIcon(w.hwnd(), ICON_BIG), Icon(0x102));
    EXPECT_EQ(GetIcon(w.hwnd(), ICON_SMALL), Icon(0x201));
    // Null takes the icon away.
    EXPECT_EQ(SetIcon(w.hwnd(), ICON_SMALL, nullptr), Icon(0x201));
    EXPECT_EQ(GetIcon(w.hwnd(), ICON_SMALL), nullptr);
    EXPECT_EQ(GetIcon(w.hwnd(), ICON_BIG), Icon(0x102));
}

TEST(UserIcon, SmallTwoIsTheSmallIconElseTheBigOne) {
    struct Case {
        HICON big;
        HICON small;
        HICON small2;
    };
    const Case cases[] = {
        {nullptr, nullptr, nullptr},
        {Icon(0x101), nullptr, Icon(0x101)},
        {nullptr, Icon(0x201), Icon(0x201)},
        {Icon(0x101), Icon(0x201), Icon(0x201)},
    };
    for (const Case& c : cases) {
        // A new window for each row, so an icon from the row before can't pass for a result.
        TestWindow w;
        SetIcon(w.hwnd(), ICON_BIG, c.big);
        SetIcon(w.hwnd(), ICON_SMALL, c.small);
        EXPECT_EQ(GetIcon(w.hwnd(), ICON_SMALL2), c.small2);
        // Reading ICON_SMALL2 must not store its fallback: with only 0x101 set as big, ICON_SMALL
        // still reads null.
        EXPECT_EQ(GetIcon(w.hwnd(), ICON_SMALL), c.small);
        EXPECT_EQ(GetIcon(w.hwnd(), ICON_BIG), c.big);
    }
}

TEST(UserIcon, OtherKindsSetNothingAndReadNull) {
    TestWindow w;
    SetIcon(w.hwnd(), ICON_BIG, Icon(0x101));
    // ICON_SMALL2 is for reading only.
    EXPECT_EQ(SetIcon(w.hwnd(), ICON_SMALL2, Icon(0x301)), nullptr);
    // 7 is none of the icon kinds. The two reads at the end show that 0x301 ended up in neither
    // slot.
    EXPECT_EQ(SetIcon(w.hwnd(), 7, Icon(0x301)), nullptr);
    EXPECT_EQ(GetIcon(w.hwnd(), 7), nullptr);
    EXPECT_EQ(GetIcon(w.hwnd(), ICON_SMALL), nullptr);
    EXPECT_EQ(GetIcon(w.hwnd(), ICON_BIG), Icon(0x101));
}

TEST(UserIcon, AProcedureCanAnswerForItsIcon) {
    TestWindow w([](HWND, UINT message, WPARAM, LPARAM) -> std::optional<LRESULT> {
        if (message == WM_GETICON)
            return reinterpret_cast<LRESULT>(Icon(0x401));
        return std::nullopt;
    });
    // No icon was ever set on this window, so 0x401 can come only from its procedure: WM_GETICON
    // is sent to the window, not read straight from its stored state.
    EXPECT_EQ(GetIcon(w.hwnd(), ICON_BIG), Icon(0x401));
}

TEST(UserIcon, TheBackendHearsOfTopLevelChangesOnly) {
    // Declared before the windows, so it goes last and the backend stays installed while they are
    // destroyed.
    BackendScope scope;
    TestWindow top;
    TestWindow child({}, top.hwnd(), WS_CHILD);
    ASSERT_TRUE(IsWindow(child.hwnd()));
    SetIcon(top.hwnd(), ICON_BIG, Icon(0x101));
    SetIcon(top.hwnd(), ICON_BIG, Icon(0x101)); // the same: nothing changed
    SetIcon(top.hwnd(), ICON_SMALL, Icon(0x201));
    SetIcon(top.hwnd(), ICON_SMALL, nullptr);
    SetIcon(child.hwnd(), ICON_BIG, Icon(0x102));
    // The child keeps its icon like any other window; only the report to the backend is left out.
    EXPECT_EQ(GetIcon(child.hwnd(), ICON_BIG), Icon(0x102));
    // Three reports out of five calls: the first big icon, the small one, and its removal. Taking
    // an icon away counts as a change, while the repeated 0x101 and the child's icon do not.
    EXPECT_EQ(scope.backend.changed, (std::vector<HWND>{top.hwnd(), top.hwnd(), top.hwnd()}));
}

TEST(UserIcon, AWindowThatIsGoneAnswersNothing) {
    // Holds only the handle, so it outlasts the window, which ends with the inner scope.
    HWND gone;
    {
        TestWindow w;
        SetIcon(w.hwnd(), ICON_BIG, Icon(0x101));
        gone = w.hwnd();
    }
    EXPECT_EQ(GetIcon(gone, ICON_BIG), nullptr);
    // Calls the default procedure directly as well, since a message sent to a dead handle might
    // never reach it; both routes must give nothing.
    EXPECT_EQ(DefWindowProcW(gone, WM_GETICON, ICON_BIG, 0), 0);
}

} // namespace
