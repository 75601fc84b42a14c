// The folder dialogs: the plain one (title from string 30100, the folder passed in not
// preselected) and the extended one: the folder tree dialog under a root, with the initial folder
// selected, the caption set, an optional edit box above the tree, no new-folder button, and OK
// disabled while the chosen item has no path, names nothing or is a symbolic link (the shortcut
// of this system). Both return true only for a chosen folder that exists as a real folder.
#pragma once

#include <platform/cstring.h>
#include <platform/shell.h>

// The title's string id.
constexpr UINT kFolderDialogTitleId = 30100;

// On success the chosen folder replaces `folder`; otherwise `folder` is unchanged.
bool BrowseForFolder(HWND owner, CString& folder);

// `initialFolder`: a special-folder number (CSIDL) when its high 16 bits are 0, else a pointer to
// a wide path (empty with no root: the current folder); `rootCsidl`: the special folder the tree
// cannot leave, -1 for none (the whole file system). `title`: the caption, the dialog's own when
// empty. `out` must hold at least MAX_PATH characters, else false at once with no dialog; on
// success it gets the path (at most outSize - 1 characters).
bool BrowseForFolderEx(HWND owner, UINT_PTR initialFolder, int rootCsidl, LPCWSTR title, LPWSTR out,
                       int outSize, UINT editBox);

// The path of a special folder (CSIDL_DESKTOP 0, CSIDL_PERSONAL 5, CSIDL_DRIVES 17,
// CSIDL_PROFILE 40) under the user's home; empty for others.
CString SpecialFolderPath(int csidl);
