// Qt's drag events over a peer, handed to the drop target registered for its window.
#pragma once

#include <platform/user.h>

class QEvent;

namespace plat::qt {

// True when `e` was a drag event (enter, move, leave or drop); it is then accepted or ignored as
// the window's target decided.
bool HandleDragEvent(HWND hwnd, QEvent* e);

} // namespace plat::qt
