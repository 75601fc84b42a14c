// The folder dialogs: the plain one (title from string 30100, the folder passed in not
// preselected) and the extended one (initial folder as a path or a special-folder number, an
// optional edit box, no new-folder button). Both return true only for a chosen folder that
// exists as a real folder: a symbolic link (the shortcut of this system) is not accepted.
#pragma once

#include <platform/cstring.h>
#include <platform/shell.h>

// The title's string id.
constexpr UINT kFolderDialogTitleId = 30100;

// On success the chosen folder replaces `folder`; otherwise `folder` is unchanged.
bool BrowseForFolder(HWND owner, CString& folder);

// `initialFolder`: a special-folder number (CSIDL) when its high 16 bits are 0, else a pointer to
// a wide path; `rootCsidl` -1 for none. `out` must hold at least MAX_PATH characters, else false
// at once with no dialog; on success it gets the path (at most outSize - 1 characters).
bool BrowseForFolderEx(HWND owner, UINT_PTR initialFolder, int rootCsidl, LPCWSTR title, LPWSTR out,
                       int outSize, UINT editBox);

// The path of a special folder (CSIDL_DESKTOP 0, CSIDL_PERSONAL 5, CSIDL_DRIVES 17,
// CSIDL_PROFILE 40) under the user's home; empty for others.
CString SpecialFolderPath(int csidl);
