// Popup menus as QMenu.
#pragma once

#include <platform/menus.h>

namespace plat::qt {

// The menu tracker the display installs: shows `menu` at `at` (moved inside the work area of
// the monitor there) and returns the chosen command id, 0 for none.
UINT TrackMenuWithQt(HMENU menu, POINT at, HWND owner);

} // namespace plat::qt
