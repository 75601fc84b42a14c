// Code pages and locale-independent numbers.
//
// 8-bit text is either UTF-8 (CP_UTF8, exact and strict on request) or the one legacy code page
// that stands for both CP_ACP and CP_OEMCP (default 936), converted through iconv. The process
// locale is never consulted: the GUI sets it, and it must not change what a file or a peer sees.
//
// WCHAR is 32-bit here, so a wide string holds one code point per element and lengths count code
// points.
#pragma once

#include <platform/types.h>

#include <string>
#include <string_view>

#define CP_ACP 0u
#define CP_OEMCP 1u
#define CP_THREAD_ACP 3u // the thread's ANSI code page: the same legacy code page
#define CP_UTF8 65001u

#define MB_PRECOMPOSED 0x00000001u
#define MB_ERR_INVALID_CHARS 0x00000008u
#define WC_NO_BEST_FIT_CHARS 0x00000400u
#define WC_ERR_INVALID_CHARS 0x00000080u

// Win32 semantics: srcLength -1 converts up to and including the terminating NUL (which is then
// counted); a destination size of 0 returns the size needed; 0 is returned on failure with
// ERROR_INSUFFICIENT_BUFFER, ERROR_NO_UNICODE_TRANSLATION or ERROR_INVALID_PARAMETER. Invalid
// input is replaced (U+FFFD for UTF-8, '?' for the legacy code page) unless MB_ERR_INVALID_CHARS
// is given. codePage is CP_ACP, CP_OEMCP, CP_THREAD_ACP, CP_UTF8 or the number of the legacy code
// page.
int MultiByteToWideChar(UINT codePage, DWORD flags, LPCSTR src, int srcLength, LPWSTR dst,
                        int dstLength);
// Characters the legacy code page lacks become defaultChar (a single byte, '?' when NULL) and
// set *usedDefaultChar. For CP_UTF8 both must be NULL, as on Windows; unpaired surrogates and
// values beyond U+10FFFF become U+FFFD unless WC_ERR_INVALID_CHARS is given.
int WideCharToMultiByte(UINT codePage, DWORD flags, LPCWSTR src, int srcLength, LPSTR dst,
                        int dstLength, LPCSTR defaultChar, BOOL* usedDefaultChar);

namespace plat {

// The code page behind CP_ACP and CP_OEMCP. False (and nothing changes) when iconv does not know
// it. Meant to be set at start-up, before other threads convert.
bool SetLegacyCodePage(UINT codePage);
UINT GetLegacyCodePage();

// Whole-string conversions with the default replacements; they never fail.
std::wstring Utf8ToWide(std::string_view text);
std::string WideToUtf8(std::wstring_view text);
std::wstring AnsiToWide(std::string_view text);
std::string WideToAnsi(std::wstring_view text);

// Strict forms: false (and `out` untouched) when the text is not valid in the code page or, for
// the narrow direction, a character cannot be represented.
bool Utf8ToWideStrict(std::string_view text, std::wstring& out);
bool WideToUtf8Strict(std::wstring_view text, std::string& out);
bool AnsiToWideStrict(std::string_view text, std::wstring& out);
bool WideToAnsiStrict(std::wstring_view text, std::string& out);

// Appends the UTF-8 bytes of one code point (at most U+10FFFF; the caller has replaced surrogates
// and what lies beyond).
void AppendUtf8(std::string& out, char32_t c);

} // namespace plat

// ---- Case ----------------------------------------------------------------------------------

namespace plat {

// Case folding of the "C" locale: only A-Z and a-z change, as the C run-time's *icmp, toupper and
// tolower do without a locale.
constexpr wchar_t ToUpperAscii(wchar_t c) {
    return (c >= L'a' && c <= L'z') ? c - 32 : c;
}
constexpr wchar_t ToLowerAscii(wchar_t c) {
    return (c >= L'A' && c <= L'Z') ? c + 32 : c;
}
constexpr char ToUpperAscii(char c) {
    return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c;
}
constexpr char ToLowerAscii(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c;
}

// <0, 0, >0 like wcsicmp: characters compared after folding to lower case.
int CompareNoCase(std::wstring_view a, std::wstring_view b);
int CompareNoCase(std::string_view a, std::string_view b);

} // namespace plat

int _wcsicmp(const wchar_t* a, const wchar_t* b);
inline int wcsicmp(const wchar_t* a, const wchar_t* b) {
    return _wcsicmp(a, b);
}
int _stricmp(const char* a, const char* b);

#include <platform/numbers.h>
