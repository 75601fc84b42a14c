// Message boxes captioned with the program's name. The player's form takes the active window as
// owner; the management client's form names the owner first. The caption is the program's name
// ("TOSKPlayer", "ZORClient"), set once at start-up.
#pragma once

#include <platform/cstring.h>
#include <platform/shell.h>

void SetMessageBoxCaption(const CString& programName);
const CString& MessageBoxCaption();

// MessageBoxW(GetActiveWindow(), text, caption, type): the button that closed the box (IDOK ..),
// 0 when no box could be shown.
int ShowMessage(LPCWSTR text, UINT type = MB_OK);
int ShowMessage(HWND owner, LPCWSTR text, UINT type = MB_OK);
// The same with the text of a string-table entry.
int ShowMessageById(UINT stringId, UINT type = MB_OK);
int ShowMessageById(HWND owner, UINT stringId, UINT type = MB_OK);
