// The picture a window shows the moment it comes on an X screen. Until the expose of a newly
// mapped window reaches the program and it flushes its backing store, the X server shows what the
// window's background says, and a Qt window has none: the screen keeps whatever was there. So a
// window about to be mapped gives the server its backing store as its background: the server
// draws it with the map itself, however long the program takes to answer the expose. Once the
// window has shown its own picture, the background goes back to none (a later resize must not
// tile an old picture).
#pragma once

#include <platform/types.h>

class QWindow;

namespace plat::qt {

// True when the display is an X server.
bool OnXServer();
// Makes `hwnd`'s backing store the X background of `window` (its peer). False when the display is
// no X server or the window's picture cannot be given (layered windows keep their own).
bool SetMapPicture(QWindow& window, HWND hwnd);
// Takes the background away again.
void ClearMapPicture(QWindow& window);

} // namespace plat::qt
