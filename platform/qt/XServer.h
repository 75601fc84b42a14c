// The X server under Qt's xcb platform, for what Qt does not say: properties the window manager
// reads and writes, and where it has put the keyboard focus.
#pragma once

#include <xcb/xcb.h>

#include <cstdint>
#include <vector>

class QWindow;

namespace plat::qt {

// Qt's connection to the X server, null on any other platform (offscreen, Wayland).
xcb_connection_t* XConnection();
xcb_atom_t Atom(xcb_connection_t* connection, const char* name);
// One property's value, empty when the window has none of that type.
std::vector<uint8_t> Property(xcb_connection_t* connection, xcb_window_t window, xcb_atom_t name,
                              xcb_atom_t type);
// True when the window manager has already handled a window it has just mapped: given it the
// keyboard focus, or iconified it (a rule, or the user, as it mapped). Asking for its activation
// then would at best do nothing and at worst bring an iconified window back. False off X.
bool FocusedOrIconifiedByManager(QWindow& window);

} // namespace plat::qt
