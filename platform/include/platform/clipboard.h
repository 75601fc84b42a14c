// The clipboard (platform_gdiqt, over the desktop's CLIPBOARD selection). Only text is kept:
// CF_UNICODETEXT as a movable global block of wchar_t ending in a 0.
#pragma once

#include "platform/stream.h"
#include "platform/types.h"

#define CF_TEXT 1
#define CF_UNICODETEXT 13

// One opener at a time, as on Windows: FALSE while another opener holds it.
BOOL OpenClipboard(HWND owner);
BOOL CloseClipboard();
// Clears the clipboard; the caller must have it open.
BOOL EmptyClipboard();
// Puts the text of `data` (CF_UNICODETEXT) on the clipboard; the clipboard then owns the block
// and frees it. Returns the block, or null when the clipboard is not open or the format is not
// text (the block then stays the caller's).
HANDLE SetClipboardData(UINT format, HANDLE data);
// A block owned by the clipboard holding the current text, valid until the clipboard closes.
// Null when it is not open, the format is not CF_UNICODETEXT or there is no text.
HANDLE GetClipboardData(UINT format);
BOOL IsClipboardFormatAvailable(UINT format);
