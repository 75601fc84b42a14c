/*
 * Copies a menu handle's items into a QMenu tree, runs it in a nested loop within the work area of
 * the screen at the given point, and returns the id kept in the chosen action.
 */
#include "QtMenus.h"

#include "InputMessages.h"
#include "QtPump.h"

#include <QGuiApplication>
#include <QMenu>
#include <QScreen>

#include <algorithm>

namespace plat::qt {
namespace {

void Fill(QMenu& menu, HMENU source) {
    for (const auto& item : MenuItems(source)) {
        if (item.flags & MF_SEPARATOR) {
            menu.addSeparator();
            continue;
        }
        // '&' marks the mnemonic in both.
        QString text = FromWide(item.text);
        if (item.submenu) {
            QMenu* sub = menu.addMenu(text);
            Fill(*sub, item.submenu);
            sub->setEnabled(!(item.flags & (MF_GRAYED | MF_DISABLED)));
            continue;
        }
        QAction* action = menu.addAction(text);
        // The id travels in the action's data, where TrackMenuWithQt reads it back after the menu
        // closes.
        action->setData(item.id);
        action->setEnabled(!(item.flags & (MF_GRAYED | MF_DISABLED)));
        if (item.flags & MF_CHECKED) {
            action->setCheckable(true);
            action->setChecked(true);
        }
    }
}

} // namespace

UINT TrackMenuWithQt(HMENU source, POINT at, HWND) {
    QMenu menu;
    Fill(menu, source);
    QPoint pos(at.x, at.y);
    QScreen* screen = QGuiApplication::screenAt(pos);
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    QRect work = screen->availableGeometry();
    QSize size = menu.sizeHint();
    // QRect::right() is inclusive, hence the + 1: with a work area of 0 to 1919 and a menu 200
    // wide, x = 1900 becomes 1720. The inner max keeps std::clamp's bounds ordered when the menu
    // is wider than the work area.
    pos.setX(
        std::clamp(pos.x(), work.left(), std::max(work.left(), work.right() + 1 - size.width())));
    pos.setY(
        std::clamp(pos.y(), work.top(), std::max(work.top(), work.bottom() + 1 - size.height())));
    ProcedureScope scope; // our queue goes on inside the menu's loop
    QAction* chosen = menu.exec(pos);
    // A menu dismissed without a choice gives null, so an item whose own id is 0 looks the same to
    // the caller.
    return chosen ? chosen->data().toUInt() : 0;
}

} // namespace plat::qt
