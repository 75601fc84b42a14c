// A window's icons (WM_SETICON) as the QIcon of its top-level QWindow.
#pragma once

#include <platform/types.h>

#include <QIcon>
#include <QImage>

namespace plat::qt {

// The picture of an icon (premultiplied ARGB); null for a handle that names no icon.
QImage IconImage(HICON icon);
// The window's big and small icons (WM_GETICON) in one QIcon; null when it has neither.
QIcon WindowIconOf(HWND hwnd);

} // namespace plat::qt
