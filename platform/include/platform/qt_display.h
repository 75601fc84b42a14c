// The Qt 6 display backend. A GUI program calls StartQtDisplay first thing in main: it makes the
// QApplication (unless the program made one), installs the Qt pump on the calling thread, which
// becomes the GUI thread, and installs the display backend for the process. From then on
// GetMessage/WaitMessage on that thread wait in Qt's event dispatcher, top-level, popup and
// child windows get Qt peers that show their backing stores, and Qt input arrives as WM_*
// messages. Other threads keep the epoll pump.
//
// Headless runs: QT_QPA_PLATFORM=offscreen (set it before the call; tests do).
#pragma once

#include <platform/user.h>

#include <functional>
#include <string>

class QWindow;

namespace plat {

// `argc`/`argv` must outlive the display (Qt keeps references to them). False when Qt could not
// start (no platform plugin) or another thread already runs the display.
bool StartQtDisplay(int& argc, char** argv);
// Removes the backend and the peers, and gives the calling thread back an epoll pump. The
// QApplication made by StartQtDisplay goes too.
void StopQtDisplay();
bool QtDisplayRunning();

// The Qt window that shows `hwnd` (null while it has none): for widgets hosted in a window, and
// for tests that inject input or grab what the window shows.
QWindow* QtWindowOf(HWND hwnd);

// Qt's own texts (standard buttons of message boxes, file dialogs) in the language of `locale`
// ("zh_CN"; empty or English: Qt's English texts), from Qt's translations. False when there is no
// application or no translation for it (the texts stay English).
bool SetToolkitLanguage(const std::wstring& locale);

} // namespace plat
