// The shell service over Qt: QMessageBox, QFileDialog (directory and save modes, Qt's own
// dialogs so that they look and behave the same everywhere), the folder tree dialog
// (FolderBrowser.h) and QDesktopServices.
#pragma once

#include <platform/shell.h>

#include <memory>

namespace plat::qt {

std::unique_ptr<IShellUi> CreateQtShellUi();

} // namespace plat::qt
