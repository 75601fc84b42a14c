/*
 * Converts between the client's wide texts and numbers, dates, times, sizes, addresses and fixed
 * 8-bit record fields, and shows the folder dialog. The parsers share ReadInt, and those for dates
 * and times reach it through ScanInts, which leaves unread parts at 0. Copies into record fields
 * go through AnsiCharBoundary, which depends on the process's legacy code page. A static object
 * sets the message box caption as the program loads.
 */
#include "manager/core/ClientUtility.h"

#include <platform/format.h>
#include <platform/shell.h>
#include <platform/text.h>

#include <ctime>
#include <cwctype>
#include <vector>

namespace {

struct CaptionSetter {
    CaptionSetter() { UseClientMessageCaption(); }
} g_captionSetter;

// One "%0Nd" conversion of a scanf: blanks, an optional sign, then at most `width` characters
// (the sign counts). False when no digit was read.
bool ReadInt(const wchar_t*& p, int width, int& value) {
    while (*p && std::iswspace(static_cast<wint_t>(*p)))
        ++p;
    const wchar_t* q = p;
    int used = 0;
    bool negative = false;
    // A width of 0 or less means no limit. The sign uses up one place: with width 2, "-123" reads
    // as -1.
    if ((*q == L'-' || *q == L'+') && (width <= 0 || used < width)) {
        negative = *q == L'-';
        ++q;
        ++used;
    }
    long long v = 0;
    int digits = 0;
    while (*q >= L'0' && *q <= L'9' && (width <= 0 || used < width)) {
        // Keeps v below 10^12, so the long long cannot overflow; further digits are still consumed
        // but no longer added.
        if (v < 100000000000LL)
            v = v * 10 + (*q - L'0');
        ++q;
        ++used;
        ++digits;
    }
    if (digits == 0)
        return false;
    // p passes the sign only once a digit has followed it; after a failure it stands at the sign,
    // with the blanks already skipped.
    p = q;
    value = static_cast<int>(negative ? -v : v);
    return true;
}

// Reads the integers of a pattern such as "%04d-%02d-%02d": widths in `widths`, one separator
// character between them. Parts from the first that does not read on stay 0.
void ScanInts(const CString& text, wchar_t separator, const int* widths, int count, int* out) {
    const wchar_t* p = text.GetString();
    // Cleared up front because the loop below may return early: "2024-05" gives 2024, 5 and 0.
    for (int i = 0; i < count; ++i)
        out[i] = 0;
    for (int i = 0; i < count; ++i) {
        if (i > 0) {
            if (*p != separator)
                return;
            ++p;
        }
        if (!ReadInt(p, widths[i], out[i]))
            return;
    }
}

bool IsUtf8CodePage() {
    return plat::GetLegacyCodePage() == CP_UTF8;
}

bool IsDoubleByteCodePage() {
    switch (plat::GetLegacyCodePage()) {
    case 936:
    case 949:
    case 950:
    case 54936:
        return true;
    default:
        return false;
    }
}

} // namespace

void UseClientMessageCaption() {
    SetMessageBoxCaption(kClientCaption);
}

BOOL BrowseFolder(HWND owner, CString& path) {
    // The buffer serves twice: it carries the start path as text through pidlRoot, and it is the
    // room for the display name. Copying at most 10,239 characters keeps a NUL at its end.
    std::vector<wchar_t> display(10240, L'\0');
    const int n = path.GetLength() < 10239 ? path.GetLength() : 10239;
    for (int i = 0; i < n; ++i)
        display[static_cast<size_t>(i)] = path.GetString()[i];
    BROWSEINFOW info = {};
    info.hwndOwner = owner;
    info.pidlRoot = n > 0 ? reinterpret_cast<LPCITEMIDLIST>(display.data()) : nullptr;
    info.pszDisplayName = display.data();
    info.lpszTitle = L"";
    info.ulFlags = BIF_RETURNONLYFSDIRS | BIF_STATUSTEXT;
    LPITEMIDLIST chosen = SHBrowseForFolderW(&info);
    if (!chosen)
        return FALSE;
    std::vector<wchar_t> folder(MAX_PATH + 1, L'\0');
    const BOOL ok = SHGetPathFromIDListW(chosen, folder.data());
    // Freed before the result is tested, so that both outcomes release the list.
    CoTaskMemFree(chosen);
    if (!ok)
        return FALSE;
    path = folder.data();
    return TRUE;
}

CString IntToText(int value) {
    return CString(plat::FormatW(L"%d", value));
}

int TextToInt(const CString& text) {
    const wchar_t* p = text.GetString();
    int value = 0;
    // Width 0 reads the whole run of digits and what follows is ignored: "12abc" gives 12.
    return ReadInt(p, 0, value) ? value : 0;
}

CString TodayText() {
    const std::time_t now = std::time(nullptr);
    std::tm local = {};
    localtime_r(&now, &local);
    return CString(
        plat::FormatW(L"%04d-%02d-%02d", local.tm_year + 1900, local.tm_mon + 1, local.tm_mday));
}

// Takes the number apart by its decimal places: 20240315 / 10000 is 2024, the remainder 315 / 100
// is 3, and 20240315 % 100 is 15, giving "2024-03-15".
CString DateIntToText(int value) {
    return CString(
        plat::FormatW(L"%04d-%02d-%02d", value / 10000, (value % 10000) / 100, value % 100));
}

// The widths are upper limits, so missing leading zeros do no harm: "2024-3-5" gives 20240305.
int DateTextToInt(const CString& text) {
    static const int widths[3] = {4, 2, 2};
    int parts[3];
    ScanInts(text, L'-', widths, 3, parts);
    return parts[0] * 10000 + parts[1] * 100 + parts[2];
}

CString SplitDateText(const CString& text) {
    return text.Left(4) + L"-" + text.Mid(4, 2) + L"-" + text.Mid(6, 2);
}

CString SplitTimeText(const CString& text) {
    return text.Left(2) + L":" + text.Mid(2, 2) + L":" + text.Mid(4, 2);
}

// 3725 seconds give "62:05" in the short form and "1:02:05" in the long one.
CString SecondsToText(unsigned seconds, BOOL shortForm) {
    if (shortForm)
        return CString(plat::FormatW(L"%d:%02d", static_cast<int>(seconds / 60),
                                     static_cast<int>(seconds % 60)));
    return CString(plat::FormatW(L"%d:%02d:%02d", static_cast<int>(seconds / 3600),
                                 static_cast<int>(seconds % 3600 / 60),
                                 static_cast<int>(seconds % 60)));
}

// The first part has no width limit, since minutes or hours may run to more than two digits: the
// short "62:05" gives 62 * 60 + 5 = 3725.
unsigned TextToSeconds(const CString& text, BOOL shortForm) {
    int parts[3];
    if (shortForm) {
        static const int widths[2] = {0, 2};
        ScanInts(text, L':', widths, 2, parts);
        return static_cast<unsigned>(parts[0] * 60 + parts[1]);
    }
    static const int widths[3] = {0, 2, 2};
    ScanInts(text, L':', widths, 3, parts);
    return static_cast<unsigned>(parts[0] * 3600 + parts[1] * 60 + parts[2]);
}

CString FormatIPv4(const uint8_t address[4]) {
    return CString(plat::FormatW(L"%u.%u.%u.%u", address[0], address[1], address[2], address[3]));
}

CString FormatIPv4Port(const uint8_t address[4], uint16_t port) {
    return CString(plat::FormatW(L"%u.%u.%u.%u:%u", address[0], address[1], address[2], address[3],
                                 static_cast<unsigned>(port)));
}

CString FormatHostPort(const CString& host, uint16_t port) {
    return CString(plat::FormatW(L"%s:%u", host.GetString(), static_cast<unsigned>(port)));
}

CStringA FormatIPv4A(const uint8_t address[4]) {
    return CStringA(plat::FormatA("%u.%u.%u.%u", address[0], address[1], address[2], address[3]));
}

int FormatIPv4Buffer(char* buffer, size_t size, const uint8_t address[4]) {
    const std::string text =
        plat::FormatA("%u.%u.%u.%u", address[0], address[1], address[2], address[3]);
    if (buffer && size > 0) {
        const size_t n = text.size() < size - 1 ? text.size() : size - 1;
        text.copy(buffer, n);
        buffer[n] = '\0';
    }
    return static_cast<int>(text.size());
}

CString FormatSize(double value, BOOL megabytes, int decimals) {
    // Written as a negation so that NaN, which fails every comparison, also ends here.
    if (!(value > 0))
        return CString(L"0");
    // The cap keeps the product finite; a value that large is past the last unit anyway and gives
    // the empty text.
    if (megabytes)
        value = value > 1.7e300 ? 1.7e300 : value * 1000000.0;
    if (value < 1000.0)
        return CString(plat::FormatW(L"%.0f B", value));
    struct Unit {
        double limit;
        double divisor;
        const wchar_t* format;
    };
    static const Unit units[] = {{1e6, 1e3, L"%.*fKB"},
                                 {1e9, 1e6, L"%.*fMB"},
                                 {1e12, 1e9, L"%.*fGB"},
                                 {1e15, 1e12, L"%.*fTB"}};
    // The first row whose limit lies above the value wins: 1500000 is not below 1e6 but is below
    // 1e9, so it is divided by 1e6 and prints as "1.5MB" with one decimal.
    for (const Unit& unit : units) {
        if (value < unit.limit)
            return CString(plat::FormatW(unit.format, decimals, value / unit.divisor));
    }
    return CString();
}

CString FormatSize(uint32_t bytes, int decimals) {
    return FormatSize(static_cast<double>(bytes), FALSE, decimals);
}

// Walks from the start, because in a double-byte code page a trail byte can look like a lead byte,
// so stepping back from the limit could not tell where a character begins.
size_t AnsiCharBoundary(const char* text, size_t length, size_t limit) {
    if (limit > length)
        limit = length;
    const auto* bytes = reinterpret_cast<const unsigned char*>(text);
    size_t at = 0;
    while (at < limit) {
        size_t width = 1;
        const unsigned char lead = bytes[at];
        if (IsUtf8CodePage()) {
            if (lead >= 0xF0)
                width = 4;
            else if (lead >= 0xE0)
                width = 3;
            else if (lead >= 0xC0)
                width = 2;
        } else if (IsDoubleByteCodePage() && lead >= 0x81 && lead <= 0xFE) {
            width = 2;
        }
        // A character that would cross the limit is left out whole: with two 3-byte UTF-8
        // characters and a limit of 4, the walk stops at 3.
        if (at + width > limit)
            break;
        at += width;
    }
    return at;
}

void CopyTextToField(char* field, size_t size, const CString& text) {
    if (!field || size == 0)
        return;
    const std::string bytes = plat::WideToAnsi(text.Str());
    const size_t n = AnsiCharBoundary(bytes.data(), bytes.size(), size - 1);
    bytes.copy(field, n);
    // Clears the whole rest of the field, not just one byte, so nothing of an earlier text stays
    // behind the new one.
    for (size_t i = n; i < size; ++i)
        field[i] = '\0';
}

CString FieldToText(const char* field, size_t size) {
    size_t n = 0;
    // The size is tested first because a field filled to its last byte has no NUL to stop at.
    while (n < size && field[n] != '\0')
        ++n;
    return CString(plat::AnsiToWide(std::string_view(field, n)));
}
