// The display backend over Qt: owns the peers of the windows (GUI thread only).
#pragma once

#include <platform/display_backend.h>

#include <QPoint>

namespace plat::qt {

class WindowPeer;

// The peer of a window, null when it has none.
WindowPeer* PeerOf(HWND hwnd);
// The peer of a window, made (with its parents' peers) when missing. Null for windows that
// are not shown on the display.
WindowPeer* EnsurePeer(HWND hwnd);
// Where the mouse was last seen, and over which peer (for GetCursorPos and SetCursor).
void NoteMouse(WindowPeer* peer, const QPoint& global);
// A move or size loop of the window manager, started while the left button is held, owns that
// button up to its release, as the system's modal loop does. True once, for the left button's
// release that ends such a loop (it reaches no window); a left press forgets a loop whose release
// never came.
bool TakeLoopRelease(Qt::MouseButton button);
// The top-level ancestor of a window (itself for top-level windows).
HWND TopLevelOf(HWND hwnd);

} // namespace plat::qt
