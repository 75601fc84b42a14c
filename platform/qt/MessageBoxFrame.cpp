// The message box's frame. Its window flags ask for a title and a close button only; window
// managers that honour the Motif hints Qt derives from them show just that. Openbox decides the
// frame's buttons by the window type alone and gives every dialog minimise and maximise buttons,
// so under openbox the box names the toolbar type first (the one openbox frames with a title and a
// close button only) and the dialog type after it. Win32 makes a box wide enough for its caption;
// here the caption's text width, in the bold face title bars use, plus room for the frame's icon
// and close button, is the least width of the box's button row.

#include "MessageBoxFrame.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QFontMetrics>
#include <QLayout>
#include <QMessageBox>
#include <QScreen>
#include <QWindow>

#include <xcb/xcb.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace plat::qt {
namespace {

xcb_atom_t Atom(xcb_connection_t* connection, const char* name) {
    xcb_intern_atom_cookie_t cookie =
        xcb_intern_atom(connection, 0, static_cast<uint16_t>(std::strlen(name)), name);
    xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(connection, cookie, nullptr);
    const xcb_atom_t atom = reply ? reply->atom : XCB_ATOM_NONE;
    free(reply);
    return atom;
}

// One property's value, empty when the window has none of that type.
std::vector<uint8_t> Property(xcb_connection_t* connection, xcb_window_t window, xcb_atom_t name,
                              xcb_atom_t type) {
    xcb_get_property_cookie_t cookie = xcb_get_property(connection, 0, window, name, type, 0, 256);
    xcb_get_property_reply_t* reply = xcb_get_property_reply(connection, cookie, nullptr);
    std::vector<uint8_t> value;
    if (reply && reply->type == type) {
        const auto* bytes = static_cast<const uint8_t*>(xcb_get_property_value(reply));
        value.assign(bytes, bytes + xcb_get_property_value_length(reply));
    }
    free(reply);
    return value;
}

// The name the running window manager gives itself (EWMH), empty without one.
std::string WindowManagerName(xcb_connection_t* connection, xcb_window_t root) {
    const std::vector<uint8_t> check =
        Property(connection, root, Atom(connection, "_NET_SUPPORTING_WM_CHECK"), XCB_ATOM_WINDOW);
    if (check.size() != sizeof(xcb_window_t))
        return {};
    xcb_window_t manager;
    std::memcpy(&manager, check.data(), sizeof manager);
    const std::vector<uint8_t> name = Property(
        connection, manager, Atom(connection, "_NET_WM_NAME"), Atom(connection, "UTF8_STRING"));
    return std::string(name.begin(), name.end());
}

// Room beside the caption's text in a title bar: the frame's icon and close button, each about
// as wide as the bar is high, and the space around them.
int CaptionWidth(const QString& caption) {
    QFont font = QApplication::font("QMdiSubWindowTitleBar");
    font.setBold(true);
    const QFontMetrics metrics(font);
    return metrics.horizontalAdvance(caption) + 4 * metrics.height();
}

} // namespace

void PrepareMessageBoxFrame(QMessageBox& box) {
    box.setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                       Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
    auto* buttons = box.findChild<QDialogButtonBox*>();
    QLayout* layout = box.layout();
    if (!buttons || !layout)
        return;
    int width = CaptionWidth(box.windowTitle());
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        width = std::min(width, screen->availableGeometry().width());
    const QMargins margins = layout->contentsMargins();
    buttons->setMinimumWidth(std::max(0, width - margins.left() - margins.right()));
}

void MarkMessageBoxFrame(QMessageBox& box) {
    // Only on an X server (the offscreen platform offers the same interface without one).
    auto* x11 = qApp->nativeInterface<QNativeInterface::QX11Application>();
    QWindow* window = box.windowHandle();
    if (QGuiApplication::platformName() != QLatin1String("xcb") || !x11 || !window)
        return;
    xcb_connection_t* connection = x11->connection();
    if (!connection)
        return;
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(connection)).data;
    if (!screen || WindowManagerName(connection, screen->root) != "Openbox")
        return;
    const xcb_atom_t types[] = {Atom(connection, "_NET_WM_WINDOW_TYPE_TOOLBAR"),
                                Atom(connection, "_NET_WM_WINDOW_TYPE_DIALOG")};
    xcb_change_property(connection, XCB_PROP_MODE_REPLACE,
                        static_cast<xcb_window_t>(window->winId()),
                        Atom(connection, "_NET_WM_WINDOW_TYPE"), XCB_ATOM_ATOM, 32, 2, types);
    xcb_flush(connection);
}

} // namespace plat::qt
