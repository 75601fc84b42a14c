// Locale-independent number parsing and printing over from_chars / to_chars.
#include <platform/numbers.h>

#include <cctype>
#include <charconv>
#include <climits>
#include <cmath>
#include <limits>
#include <locale.h>
#include <stdlib.h>
#include <system_error>

namespace plat {
namespace {

constexpr bool IsSpace(unsigned c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// The longest prefix of a wide text that could belong to a number, as plain ASCII.
std::string NarrowPrefix(const wchar_t* text, size_t limit = 1024) {
    std::string out;
    for (size_t i = 0; text[i] && i < limit; ++i) {
        const wchar_t c = text[i];
        // wchar_t may be signed, so the lower bound also keeps negative values out of the cast.
        if (c <= 0 || c > 0x7F)
            break;
        // One wide character gives exactly one byte, so an offset into the narrow copy is also an
        // offset into the wide text. WcsToD and WcsToL rely on this for their end pointers.
        out.push_back(static_cast<char>(c));
    }
    return out;
}

std::string_view Trim(std::string_view s) {
    while (!s.empty() && IsSpace(static_cast<unsigned char>(s.front())))
        s.remove_prefix(1);
    while (!s.empty() && IsSpace(static_cast<unsigned char>(s.back())))
        s.remove_suffix(1);
    return s;
}

// Narrows a wide text that must be ASCII throughout; false otherwise.
bool NarrowAll(std::wstring_view text, std::string& out) {
    out.clear();
    for (wchar_t c : text) {
        if (c <= 0 || c > 0x7F)
            return false;
        out.push_back(static_cast<char>(c));
    }
    return true;
}

// Accepts a text only if the number fills it once the blanks around it are gone: " +42 " gives 42,
// while "42x" stops at the x and fails. A value too large for Int fails as well. `value` is
// written only on success, so a caller's default survives a bad text.
template <typename Int> bool ParseWhole(std::string_view text, Int& value) {
    text = Trim(text);
    // from_chars takes a '-' but no '+', so the plus is dropped here; the check after it keeps
    // "+-5" from passing as -5.
    if (!text.empty() && text.front() == '+') {
        text.remove_prefix(1);
        if (!text.empty() && text.front() == '-')
            return false;
    }
    Int v{};
    const auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), v, 10);
    if (ec != std::errc() || ptr != text.data() + text.size() || text.empty())
        return false;
    value = v;
    return true;
}

locale_t CLocale() {
    // Created once, on first use, and kept for the life of the process. It holds strtod_l to '.'
    // as the decimal point, whatever the process locale says.
    static locale_t c = newlocale(LC_ALL_MASK, "C", nullptr);
    return c;
}

// strtod's grammar over from_chars, which has no leading '+' and no range results.
double ParseDoublePrefix(const char* text, const char** end) {
    const char* p = text;
    while (IsSpace(static_cast<unsigned char>(*p)))
        ++p;
    // Remembered before the sign is consumed, because the strtod_l fallback reads the sign itself;
    // that is why its result is not negated again below.
    const char* start = p;
    bool negative = false;
    if (*p == '+' || *p == '-') {
        negative = *p == '-';
        ++p;
    }
    // from_chars stops at the first character that does not fit; it never reads past a NUL.
    const char* limit = p;
    while (*limit)
        ++limit;
    double v = 0;
    auto [ptr, ec] = std::from_chars(p, limit, v, std::chars_format::general);
    if (ptr == p || *p == '+' || *p == '-') { // no number (from_chars would take a second sign)
        // Reports nothing consumed by pointing at the very start, before any blanks or sign, as
        // strtod does.
        if (end)
            *end = text;
        return 0;
    }
    // Out of range, from_chars leaves v untouched, so the text is parsed again: "-1e999" becomes
    // -HUGE_VAL.
    if (ec == std::errc::result_out_of_range)
        v = strtod_l(start, nullptr, CLocale()); // +-HUGE_VAL or a denormal / 0, as strtod
    else if (negative)
        v = -v;
    if (end)
        *end = ptr;
    return v;
}

// Integer counterpart of ParseDoublePrefix, in the manner of strtol. The digits are read as an
// unsigned magnitude and the sign is applied last, so a value outside Result is clamped to its
// nearest limit. As from_chars takes no sign for an unsigned type, "+-5" counts as no number.
template <typename Result> Result ClampedPrefix(const char* text, const char** end, int base) {
    const char* p = text;
    while (IsSpace(static_cast<unsigned char>(*p)))
        ++p;
    bool negative = false;
    if (*p == '+' || *p == '-') {
        negative = *p == '-';
        ++p;
    }
    // The prefix is skipped only when a hex digit follows. "0x1F" gives 31, but "0xg" gives 0 with
    // the end pointer at the x.
    if (base == 16 && p[0] == '0' && (p[1] == 'x' || p[1] == 'X') &&
        std::isxdigit(static_cast<unsigned char>(p[2])))
        p += 2;
    const char* limit = p;
    while (*limit)
        ++limit;
    unsigned long long magnitude = 0;
    auto [ptr, ec] = std::from_chars(p, limit, magnitude, base);
    if (ptr == p) {
        if (end)
            *end = text;
        return 0;
    }
    // On overflow ptr still stands behind the last digit, so the end pointer is right for clamped
    // values too.
    if (end)
        *end = ptr;
    using Limits = std::numeric_limits<Result>;
    // The negative side reaches one further. For int, 2147483648 is clamped to 2147483647, but
    // with a minus sign it is accepted as it stands. After an overflow magnitude is still 0, so ec
    // has to be tested as well.
    const unsigned long long maxPositive = static_cast<unsigned long long>(Limits::max());
    if (ec == std::errc::result_out_of_range || magnitude > maxPositive + (negative ? 1 : 0))
        return negative ? Limits::min() : Limits::max();
    if (negative)
        return static_cast<Result>(-static_cast<long long>(magnitude));
    return static_cast<Result>(magnitude);
}

template <typename Char> std::basic_string<Char> FixedText(double value, int decimals) {
    // A negative count means the six decimals that printf uses by default.
    if (decimals < 0)
        decimals = 6;
    // The largest double has 309 digits before the point, so 340 leaves room for the sign and the
    // point besides the decimals.
    std::string buf(340 + static_cast<size_t>(decimals), '\0');
    auto [ptr, ec] = std::to_chars(buf.data(), buf.data() + buf.size(), value,
                                   std::chars_format::fixed, decimals);
    if (ec != std::errc())
        return {};
    // The output is plain ASCII, so copying it character by character also makes a correct wide
    // string.
    return std::basic_string<Char>(buf.data(), ptr);
}

} // namespace

bool ParseInt(std::string_view text, int& value) {
    return ParseWhole(text, value);
}
bool ParseInt64(std::string_view text, long long& value) {
    return ParseWhole(text, value);
}

bool ParseInt(std::wstring_view text, int& value) {
    std::string narrow;
    return NarrowAll(text, narrow) && ParseWhole(std::string_view(narrow), value);
}

bool ParseInt64(std::wstring_view text, long long& value) {
    std::string narrow;
    return NarrowAll(text, narrow) && ParseWhole(std::string_view(narrow), value);
}

bool ParseDouble(std::string_view text, double& value) {
    // The copy supplies the terminating NUL that ParseDoublePrefix scans for; a string_view need
    // not have one.
    const std::string copy(Trim(text));
    if (copy.empty())
        return false;
    const char* end = nullptr;
    const double v = ParseDoublePrefix(copy.c_str(), &end);
    // Anything left over fails the whole text, so "1.5x" is refused where AtoF would return 1.5.
    if (end != copy.c_str() + copy.size())
        return false;
    value = v;
    return true;
}

bool ParseDouble(std::wstring_view text, double& value) {
    std::string narrow;
    return NarrowAll(text, narrow) && ParseDouble(std::string_view(narrow), value);
}

int AtoI(const char* text) {
    return text ? ClampedPrefix<int>(text, nullptr, 10) : 0;
}

int WtoI(const wchar_t* text) {
    if (!text)
        return 0;
    // Blanks are skipped before narrowing so that they do not use up NarrowPrefix's limit of 1024
    // characters.
    size_t skip = 0;
    while (text[skip] > 0 && text[skip] < 0x80 && IsSpace(static_cast<unsigned>(text[skip])))
        ++skip;
    return AtoI(NarrowPrefix(text + skip).c_str());
}

double AtoF(const char* text) {
    return text ? ParseDoublePrefix(text, nullptr) : 0.0;
}

double WtoF(const wchar_t* text) {
    return text ? WcsToD(text, nullptr) : 0.0;
}

double StrToD(const char* text, const char** end) {
    if (!text) {
        if (end)
            *end = text;
        return 0;
    }
    return ParseDoublePrefix(text, end);
}

double WcsToD(const wchar_t* text, const wchar_t** end) {
    if (!text) {
        if (end)
            *end = text;
        return 0;
    }
    const std::string narrow = NarrowPrefix(text);
    const char* narrowEnd = nullptr;
    const double v = ParseDoublePrefix(narrow.c_str(), &narrowEnd);
    if (end)
        *end = text + (narrowEnd - narrow.c_str());
    return v;
}

LONG StrToL(const char* text, const char** end, int base) {
    // from_chars requires a base from 2 to 36. Base 0, with which strtol detects the base,
    // therefore yields 0 here with nothing consumed.
    if (!text || base < 2 || base > 36) {
        if (end)
            *end = text;
        return 0;
    }
    return ClampedPrefix<LONG>(text, end, base);
}

LONG WcsToL(const wchar_t* text, const wchar_t** end, int base) {
    if (!text || base < 2 || base > 36) {
        if (end)
            *end = text;
        return 0;
    }
    const std::string narrow = NarrowPrefix(text);
    const char* narrowEnd = nullptr;
    const LONG v = ClampedPrefix<LONG>(narrow.c_str(), &narrowEnd, base);
    if (end)
        *end = text + (narrowEnd - narrow.c_str());
    return v;
}

std::string FormatDouble(double value, int decimals) {
    return FixedText<char>(value, decimals);
}

std::wstring FormatDoubleW(double value, int decimals) {
    return FixedText<wchar_t>(value, decimals);
}

} // namespace plat
