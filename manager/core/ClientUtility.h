// The management client's utility functions: message boxes captioned "ZORClient", the program's
// folder, a folder browser, and the formatting and parsing of dates, times, sizes and addresses.
// Free functions without state; every text is wide unless its name ends in A.
//
// The message boxes and the program folder are the shared foundations' functions:
//   ShowMessage(owner, text, type), ShowMessageById(owner, stringId, type)  (MessageBoxes.h)
//   GetExeDirectory()                                                       (AppPaths.h)
//   DegMinToDegrees(text, out, 6)  gives the client's "%f" form               (TextParse.h)
// Their caption is the client's name once UseClientMessageCaption() has run (the program calls
// it at start-up; linking this file in does it too).
#pragma once

#include "foundations/AppPaths.h"
#include "foundations/MessageBoxes.h"
#include "foundations/TextParse.h"

#include <platform/cstring.h>
#include <platform/types.h>

#include <cstddef>
#include <cstdint>

// The caption of the client's message boxes.
inline constexpr wchar_t kClientCaption[] = L"ZORClient";
void UseClientMessageCaption();

// The folder dialog (directories only), opened at `path`; on a choice `path` becomes the chosen
// folder and the result is TRUE; otherwise FALSE with `path` unchanged. At most 10,239
// characters of `path` are passed as the start.
BOOL BrowseFolder(HWND owner, CString& path);

// ---- Numbers, dates and times
CString IntToText(int value);
// The decimal value of the leading digits (after blanks and a sign); 0 when there are none.
int TextToInt(const CString& text);
// Today's local date, "yyyy-mm-dd".
CString TodayText();
// yyyymmdd -> "yyyy-mm-dd".
CString DateIntToText(int value);
// "yyyy-mm-dd" -> yyyymmdd; parts that do not read count as 0.
int DateTextToInt(const CString& text);
// "yyyymmdd" -> "yyyy-mm-dd" and "hhmmss" -> "hh:mm:ss", by character positions.
CString SplitDateText(const CString& text);
CString SplitTimeText(const CString& text);
// short: "m:ss" (minutes may pass 59); else "h:mm:ss".
CString SecondsToText(unsigned seconds, BOOL shortForm);
// The reverse of SecondsToText; parts that do not read count as 0.
unsigned TextToSeconds(const CString& text, BOOL shortForm);

// ---- Addresses and sizes (the address as 4 bytes in memory order)
CString FormatIPv4(const uint8_t address[4]);
CString FormatIPv4Port(const uint8_t address[4], uint16_t port);
CString FormatHostPort(const CString& host, uint16_t port);
CStringA FormatIPv4A(const uint8_t address[4]);
// Writes at most size - 1 characters and a NUL; returns what the bounded print returns (the
// length of the whole text).
int FormatIPv4Buffer(char* buffer, size_t size, const uint8_t address[4]);
// "0" for 0 or less; "N B" below 1000, then KB, MB, GB, TB with `decimals` digits; empty from
// 1e15 on. With `megabytes` the value counts megabytes.
CString FormatSize(double value, BOOL megabytes, int decimals);
CString FormatSize(uint32_t bytes, int decimals);

// ---- 8-bit fields of the SDK's records (the legacy code page)
// Converts `text` and copies whole characters into the field: at most size - 1 bytes, then NUL
// fill. A character that does not fit is left out with everything after it, never cut.
void CopyTextToField(char* field, size_t size, const CString& text);
// The text of a field, read up to its first NUL but never past `size` bytes.
CString FieldToText(const char* field, size_t size);
// The length of the longest prefix of `text` (at most `limit` bytes) that ends on a character
// boundary of the legacy code page (double-byte lead bytes 0x81-0xFE; UTF-8 when that is the
// code page).
size_t AnsiCharBoundary(const char* text, size_t length, size_t limit);
