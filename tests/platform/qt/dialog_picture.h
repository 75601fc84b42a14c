// A picture of a dialog as it shows: its own window with each control's widget drawn where the
// control is (offscreen, the widgets' windows are not inside the dialog's), saved for people to
// look at.
#pragma once

#include "platform/qt/ControlAdapter.h"

#include <platform/qt_display.h>

#include <QCoreApplication>
#include <QImage>
#include <QPainter>
#include <QScreen>
#include <QWindow>

#include <initializer_list>
#include <string>

namespace qttest {

inline QImage DialogPicture(HWND dialog, std::initializer_list<int> controls) {
    UpdateWindow(dialog);
    QCoreApplication::processEvents();
    QWindow* window = plat::QtWindowOf(dialog);
    if (!window)
        return QImage();
    QImage image = window->screen()->grabWindow(window->winId()).toImage();
    QPainter painter(&image);
    for (int id : controls) {
        HWND item = GetDlgItem(dialog, id);
        auto* adapter = plat::qt::AdapterOf(item);
        if (!adapter || !IsWindowVisible(item))
            continue;
        RECT r;
        GetWindowRect(item, &r);
        POINT p{r.left, r.top};
        ScreenToClient(dialog, &p);
        painter.drawPixmap(p.x, p.y, adapter->Widget()->grab());
    }
    return image;
}

inline bool SaveDialogPicture(HWND dialog, std::initializer_list<int> controls,
                              const std::string& path) {
    const QImage image = DialogPicture(dialog, controls);
    return !image.isNull() && image.save(QString::fromStdString(path));
}

} // namespace qttest
