// Menus from a resource table: LoadMenu, GetSubMenu, DeleteMenu, and TrackPopupMenu as a QMenu
// that stays inside the work area and returns the chosen command id.

#include "platform/qt/qt_test_support.h"

#include <platform/menus.h>

#include <QAction>
#include <QApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QScreen>
#include <QTimer>

namespace {

constexpr UINT kMenuId = 300;

// Runs `answer` on the popup menu once it is open.
void WhenPopup(std::function<void(QMenu*)> answer) {
    auto* timer = new QTimer;
    QObject::connect(timer, &QTimer::timeout, [timer, answer] {
        if (auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget())) {
            timer->stop();
            timer->deleteLater();
            answer(menu);
        }
    });
    timer->start(5);
}

// Chooses an item as the keyboard does: make it current, press Enter.
void Choose(QMenu* menu, QAction* action) {
    menu->setActiveAction(action);
    QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    QApplication::sendEvent(menu, &enter);
}

void RegisterTestMenu() {
    plat::RegisterMenuResource(kMenuId, {{MF_STRING,
                                          0,
                                          L"&File",
                                          {{MF_STRING, 101, L"&Open", {}},
                                           {MF_SEPARATOR, 0, L"", {}},
                                           {MF_GRAYED, 102, L"&Export", {}},
                                           {MF_STRING, 103, L"E&xit", {}}}}});
}

TEST(QtMenu, ResourceMenuIsLoadedEditedAndTracked) {
    qttest::EnsureDisplay();
    RegisterTestMenu();
    EXPECT_EQ(LoadMenuW(nullptr, reinterpret_cast<LPCWSTR>(uintptr_t(999))), nullptr);
    HMENU bar = LoadMenuW(nullptr, reinterpret_cast<LPCWSTR>(uintptr_t(kMenuId)));
    ASSERT_TRUE(bar);
    HMENU file = GetSubMenu(bar, 0);
    ASSERT_TRUE(file);
    EXPECT_EQ(GetMenuItemCount(file), 4);
    EXPECT_TRUE(DeleteMenu(bar, 103, MF_BYCOMMAND)); // found in the submenu
    EXPECT_EQ(GetMenuItemCount(file), 3);
    EXPECT_FALSE(DeleteMenu(bar, 103, MF_BYCOMMAND));
    EXPECT_EQ(GetMenuItemID(file, 0), 101u);

    // Near the bottom right corner the menu is moved inside the work area.
    QRect work = QGuiApplication::primaryScreen()->availableGeometry();
    QRect shownAt;
    QStringList texts;
    bool exportEnabled = true;
    WhenPopup([&](QMenu* menu) {
        shownAt = menu->geometry();
        for (QAction* a : menu->actions()) {
            texts << a->text();
            if (a->data().toUInt() == 102)
                exportEnabled = a->isEnabled();
        }
        Choose(menu, menu->actions().first());
    });
    UINT chosen =
        static_cast<UINT>(TrackPopupMenu(file, TPM_RETURNCMD | TPM_RIGHTBUTTON, work.right() - 2,
                                         work.bottom() - 2, 0, nullptr, nullptr));
    EXPECT_EQ(chosen, 101u);
    EXPECT_TRUE(work.contains(shownAt)) << shownAt.x() << "," << shownAt.y();
    EXPECT_EQ(texts.size(), 3);
    EXPECT_FALSE(exportEnabled);

    // Dismissed: 0.
    WhenPopup([](QMenu* menu) { menu->close(); });
    EXPECT_EQ(TrackPopupMenu(file, TPM_RETURNCMD, 10, 10, 0, nullptr, nullptr), 0);
    EXPECT_TRUE(DestroyMenu(bar));
    EXPECT_EQ(GetMenuItemCount(file), -1); // went with its menu
}

TEST(QtMenu, WithoutReturnCmdTheChoiceIsPostedAsWmCommand) {
    qttest::EnsureDisplay();
    qttest::GuiWindow owner(WS_POPUP | WS_VISIBLE, 0, RECT{0, 0, 50, 50}, qttest::kNoPaint);
    HMENU menu = CreatePopupMenu();
    AppendMenuW(menu, MF_STRING, 42, L"Answer");
    WhenPopup([](QMenu* m) { Choose(m, m->actions().first()); });
    EXPECT_EQ(TrackPopupMenu(menu, 0, 5, 5, 0, owner.hwnd(), nullptr), TRUE);
    qttest::PumpPending();
    auto commands = owner.Only(WM_COMMAND, WM_COMMAND);
    ASSERT_EQ(commands.size(), 1u);
    EXPECT_EQ(commands[0].wParam, 42u);
    DestroyMenu(menu);
}

} // namespace
