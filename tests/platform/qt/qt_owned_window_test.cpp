// Owned top-level windows on the Qt display: the window system learns that a window belongs to
// its owner (a dialog transient for the owner's window), a press on an owner that a modal dialog
// disabled brings the dialog back to the front instead of reaching the owner, and a widget hosted
// in a window (a control, the browser) taking the focus activates that window.

#include "platform/qt/ControlAdapter.h"
#include "platform/qt/qt_test_support.h"

#include <QGuiApplication>
#include <QTest>

namespace {

using qttest::GuiWindow;

constexpr DWORD kDialogStyle = WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_VISIBLE;

class QtOwnedWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        qttest::EnsureDisplay();
        m_owner = std::make_unique<GuiWindow>(WS_POPUP | WS_VISIBLE, 0, RECT{50, 50, 650, 450},
                                              RGB(40, 40, 40));
        ASSERT_TRUE(m_owner->qt());
        m_owner->qt()->requestActivate();
        ASSERT_TRUE(QTest::qWaitForWindowActive(m_owner->qt()));
        qttest::PumpPending();
    }
    void TearDown() override {
        m_owner.reset();
        qttest::PumpPending();
    }

    std::unique_ptr<GuiWindow> m_owner;
};

TEST_F(QtOwnedWindowTest, OwnedWindowsAreMarkedAsBelongingToTheirOwner) {
    struct Case {
        const char* name;
        DWORD style;
        DWORD exStyle;
        bool owned;
        Qt::WindowType type;
    };
    const Case cases[] = {
        {"owned dialog", kDialogStyle, WS_EX_DLGMODALFRAME, true, Qt::Dialog},
        {"owned frameless popup (a modal host)", WS_POPUP | WS_VISIBLE, 0, true, Qt::Dialog},
        {"owned tool window", WS_POPUP | WS_VISIBLE, WS_EX_TOOLWINDOW, true, Qt::Tool},
        {"window without an owner", kDialogStyle, 0, false, Qt::Window},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GuiWindow window(c.style, c.exStyle, RECT{100, 100, 300, 200}, RGB(200, 200, 0),
                         c.owned ? m_owner->hwnd() : nullptr);
        ASSERT_TRUE(window.qt());
        EXPECT_EQ(window.qt()->type(), c.type);
        EXPECT_EQ(window.qt()->transientParent(), c.owned ? m_owner->qt() : nullptr);
    }
}

TEST_F(QtOwnedWindowTest, APressOnTheDisabledOwnerBringsItsDialogBack) {
    GuiWindow dialog(kDialogStyle, WS_EX_DLGMODALFRAME, RECT{200, 150, 400, 300}, RGB(0, 120, 0),
                     m_owner->hwnd());
    ASSERT_TRUE(dialog.qt());
    EnableWindow(m_owner->hwnd(), FALSE); // as a modal run does
    ASSERT_TRUE(qttest::PumpUntil([&] { return GetActiveWindow() == dialog.hwnd(); }));

    // The window system activates the owner (a click on it): the dialog is activated instead.
    m_owner->qt()->requestActivate();
    ASSERT_TRUE(qttest::PumpUntil([&] {
        return QGuiApplication::focusWindow() == dialog.qt() && GetActiveWindow() == dialog.hwnd();
    }));

    // A press on the owner while its dialog is active: no input reaches the owner, the dialog is
    // asked to the front again.
    m_owner->ClearLog();
    dialog.ClearLog();
    QTest::mouseClick(m_owner->qt(), Qt::LeftButton, Qt::NoModifier, QPoint(20, 20));
    qttest::PumpPending();
    EXPECT_TRUE(m_owner->Only(WM_LBUTTONDOWN, WM_LBUTTONUP).empty());
    EXPECT_EQ(GetActiveWindow(), dialog.hwnd());
    EXPECT_TRUE(qttest::PumpUntil([&] { return QGuiApplication::focusWindow() == dialog.qt(); }));

    // A dialog over the dialog: the owner's press goes to the innermost one.
    EnableWindow(dialog.hwnd(), FALSE);
    GuiWindow inner(kDialogStyle, WS_EX_DLGMODALFRAME, RECT{250, 200, 350, 260}, RGB(0, 0, 160),
                    dialog.hwnd());
    ASSERT_TRUE(inner.qt());
    m_owner->qt()->requestActivate();
    EXPECT_TRUE(qttest::PumpUntil([&] {
        return QGuiApplication::focusWindow() == inner.qt() && GetActiveWindow() == inner.hwnd();
    }));

    // Enabled again (the modal run ended): the owner takes activation as before.
    EnableWindow(dialog.hwnd(), TRUE);
    EnableWindow(m_owner->hwnd(), TRUE);
    ShowWindow(inner.hwnd(), SW_HIDE);
    ShowWindow(dialog.hwnd(), SW_HIDE);
    m_owner->qt()->requestActivate();
    EXPECT_TRUE(qttest::PumpUntil([&] { return GetActiveWindow() == m_owner->hwnd(); }));
}

TEST_F(QtOwnedWindowTest, AFocusedHostedWidgetActivatesItsWindow) {
    HWND edit = CreateWindowExW(0, L"EDIT", L"", WS_CHILD | WS_VISIBLE, 10, 10, 120, 24,
                                m_owner->hwnd(), reinterpret_cast<HMENU>(5), nullptr, nullptr);
    ASSERT_TRUE(edit);
    qttest::PumpPending();
    plat::qt::ControlAdapter* adapter = plat::qt::AdapterOf(edit);
    ASSERT_TRUE(adapter && adapter->Widget() && adapter->Widget()->windowHandle());
    GuiWindow other(WS_POPUP | WS_VISIBLE, 0, RECT{700, 50, 800, 150}, RGB(0, 0, 0));
    ASSERT_TRUE(qttest::PumpUntil([&] { return GetActiveWindow() == other.hwnd(); }));
    // The window system gives the widget's own window the focus: the owner is the active window
    // (a dialog opened now is owned by it).
    adapter->Widget()->windowHandle()->requestActivate();
    EXPECT_TRUE(qttest::PumpUntil([&] { return GetActiveWindow() == m_owner->hwnd(); }));
    DestroyWindow(edit);
}

} // namespace
