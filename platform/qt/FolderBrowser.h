// The folder tree dialog of SHBrowseForFolderW with a callback (see platform/shell.h): a dialog
// window of ours with the folder tree, the edit box with BIF_EDITBOX, OK and Cancel, run on our
// modal loop, which the callback reaches through its window.
#pragma once

#include <platform/shell.h>

#include <string>

namespace plat::qt {

// True with the chosen folder; false when cancelled or when the dialog could not be made.
bool RunFolderBrowser(const BROWSEINFOW& info, std::wstring* folder);

} // namespace plat::qt
