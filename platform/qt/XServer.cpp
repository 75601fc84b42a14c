/*
 * Blocking queries to the X server over Qt's own connection. XConnection yields that connection or
 * null, and Atom and Property each send one request and wait for its reply, so a call costs a
 * round trip. FocusedOrIconifiedByManager combines them to answer for one window.
 */
#include "XServer.h"

#include <QGuiApplication>
#include <QWindow>

#include <cstdlib>
#include <cstring>

namespace plat::qt {

xcb_connection_t* XConnection() {
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        return nullptr;
    auto* x11 = qApp->nativeInterface<QNativeInterface::QX11Application>();
    return x11 ? x11->connection() : nullptr;
}

xcb_atom_t Atom(xcb_connection_t* connection, const char* name) {
    xcb_intern_atom_cookie_t cookie =
        xcb_intern_atom(connection, 0, static_cast<uint16_t>(std::strlen(name)), name);
    xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(connection, cookie, nullptr);
    // XCB_ATOM_NONE means that the request failed: a name not yet known is created, because
    // only_if_exists is 0.
    const xcb_atom_t atom = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
    std::free(reply);
    return atom;
}

std::vector<uint8_t> Property(xcb_connection_t* connection, xcb_window_t window, xcb_atom_t name,
                              xcb_atom_t type) {
    // The length counts 32-bit units, so at most 1024 bytes come back and a longer value is cut
    // there.
    xcb_get_property_cookie_t cookie = xcb_get_property(connection, 0, window, name, type, 0, 256);
    xcb_get_property_reply_t* reply = xcb_get_property_reply(connection, cookie, nullptr);
    std::vector<uint8_t> value;
    if (reply && reply->type == type) {
        const auto* bytes = static_cast<const uint8_t*>(xcb_get_property_value(reply));
        value.assign(bytes, bytes + xcb_get_property_value_length(reply));
    }
    std::free(reply);
    return value;
}

bool FocusedOrIconifiedByManager(QWindow& window) {
    xcb_connection_t* connection = XConnection();
    // The handle is tested first because winId() would create the native window.
    if (!connection || !window.handle())
        return false;
    const auto id = static_cast<xcb_window_t>(window.winId());
    xcb_get_input_focus_reply_t* focus =
        xcb_get_input_focus_reply(connection, xcb_get_input_focus(connection), nullptr);
    const bool focused = focus && focus->focus == id;
    std::free(focus);
    if (focused)
        return true;
    // ICCCM WM_STATE: its first field is the state, 3 IconicState.
    const xcb_atom_t wmState = Atom(connection, "WM_STATE");
    const std::vector<uint8_t> state = Property(connection, id, wmState, wmState);
    uint32_t value = 0;
    // A missing or short property leaves 0, which is not iconic.
    if (state.size() >= sizeof value)
        std::memcpy(&value, state.data(), sizeof value);
    return value == 3;
}

} // namespace plat::qt
