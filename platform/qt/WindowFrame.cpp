#include "WindowFrame.h"
#include "XServer.h"

#include <QEvent>
#include <QGuiApplication>
#include <QWindow>

#include <xcb/xcb.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace plat::qt {
namespace {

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

// The window's frame as the header says; its native window exists and is not mapped yet.
void MarkWindowFrame(QWindow& window) {
    if (!window.isTopLevel() || window.type() != Qt::Dialog || !window.handle() ||
        (window.flags() & Qt::WindowMinimizeButtonHint))
        return;
    // Only on an X server (the offscreen platform offers the same interface without one).
    xcb_connection_t* connection = XConnection();
    if (!connection)
        return;
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(connection)).data;
    if (!screen || WindowManagerName(connection, screen->root) != "Openbox")
        return;
    const auto id = static_cast<xcb_window_t>(window.winId());
    const xcb_atom_t typeName = Atom(connection, "_NET_WM_WINDOW_TYPE");
    const xcb_atom_t toolbar = Atom(connection, "_NET_WM_WINDOW_TYPE_TOOLBAR");
    // The types Qt wrote, after the toolbar type.
    const std::vector<uint8_t> bytes = Property(connection, id, typeName, XCB_ATOM_ATOM);
    std::vector<xcb_atom_t> types(bytes.size() / sizeof(xcb_atom_t));
    std::memcpy(types.data(), bytes.data(), types.size() * sizeof(xcb_atom_t));
    if (!types.empty() && types.front() == toolbar)
        return;
    types.erase(std::remove(types.begin(), types.end(), toolbar), types.end());
    types.insert(types.begin(), toolbar);
    xcb_change_property(connection, XCB_PROP_MODE_REPLACE, id, typeName, XCB_ATOM_ATOM, 32,
                        static_cast<uint32_t>(types.size()), types.data());
    xcb_flush(connection);
}

} // namespace

WindowFrames::WindowFrames() {
    qApp->installEventFilter(this);
}

WindowFrames::~WindowFrames() {
    if (qApp)
        qApp->removeEventFilter(this);
}

bool WindowFrames::eventFilter(QObject* watched, QEvent* event) {
    // A window's show event comes before its native window is mapped.
    if (event->type() == QEvent::Show && watched->isWindowType())
        MarkWindowFrame(*static_cast<QWindow*>(watched));
    return false;
}

} // namespace plat::qt
