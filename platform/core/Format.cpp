// The printf engine behind CString::Format and the narrow formatting helpers.
#include <platform/format.h>
#include <platform/text.h>

#include <cstdint>
#include <cstdio>
#include <locale.h>

namespace plat {
namespace {

// Created on first use and kept for the life of the process. It fixes the decimal point as '.',
// whatever locale the program runs in.
locale_t CLocale() {
    static locale_t c = newlocale(LC_ALL_MASK, "C", nullptr);
    return c;
}

// Runs snprintf with the "C" locale in force on this thread only.
template <typename... Args> std::string CFormat(const std::string& spec, Args... args) {
    const locale_t previous = uselocale(CLocale());
    std::string out;
    // The first call only measures, the second writes. snprintf needs room for its terminator,
    // hence the extra character that the last resize removes. A negative or zero count gives an
    // empty string.
    const int n = std::snprintf(nullptr, 0, spec.c_str(), args...);
    if (n > 0) {
        out.resize(static_cast<size_t>(n) + 1);
        std::snprintf(out.data(), out.size(), spec.c_str(), args...);
        out.resize(static_cast<size_t>(n));
    }
    uselocale(previous);
    return out;
}

// Argument sizes by Win32 rules: Long32 exists because a Win32 long has 32 bits, and Pointer
// covers sizes that follow the pointer width.
enum class Size { Default, Char, Short, Long32, Long64, Pointer, LongDouble };

// One parsed conversion. -1 in width or precision means not given, which differs from a precision
// of 0.
template <typename Char> struct Spec {
    std::string flags;
    int width = -1;
    int precision = -1;
    Size size = Size::Default;
    Char conversion = 0;
};

// Copies character by character, which suits the ASCII that CFormat yields and the "(null)"
// literal, not general text.
template <typename Char> std::basic_string<Char> Widen(const std::string& s) {
    return std::basic_string<Char>(s.begin(), s.end());
}

// Pads a string argument to the field width.
template <typename Char>
void AppendPadded(std::basic_string<Char>& out, std::basic_string_view<Char> text,
                  const Spec<Char>& spec) {
    // Precision cuts before width pads: "%5.2s" with "abc" gives three spaces and "ab".
    if (spec.precision >= 0 && text.size() > static_cast<size_t>(spec.precision))
        text = text.substr(0, static_cast<size_t>(spec.precision));
    const size_t width = spec.width > 0 ? static_cast<size_t>(spec.width) : 0;
    const size_t pad = width > text.size() ? width - text.size() : 0;
    const bool left = spec.flags.find('-') != std::string::npos;
    if (!left)
        out.append(pad, Char(' '));
    out.append(text);
    if (left)
        out.append(pad, Char(' '));
}

// Texts of the other width: wide into narrow goes through the ANSI code page, and back.
std::wstring ToChar(std::wstring_view s, wchar_t) {
    // The unnamed second parameter is a tag: its type picks the overload, and so the output width.
    return std::wstring(s);
}
std::wstring ToChar(std::string_view s, wchar_t) {
    return AnsiToWide(s);
}
std::string ToChar(std::string_view s, char) {
    return std::string(s);
}
std::string ToChar(std::wstring_view s, char) {
    return WideToAnsi(s);
}

// Rebuilds the specification for snprintf with the length the caller names, because MSVC's
// modifiers mean nothing there: "%-08I64x" becomes "%-08llx".
template <typename Char> std::string BuildSpec(const Spec<Char>& s, const char* length) {
    std::string spec = "%" + s.flags;
    if (s.width >= 0)
        spec += std::to_string(s.width);
    if (s.precision >= 0)
        spec += "." + std::to_string(s.precision);
    spec += length;
    spec += static_cast<char>(s.conversion);
    return spec;
}

// Walks the format once and takes arguments strictly in order. Each va_arg must read the type the
// caller passed, since one wrong size would shift the arguments after it. Numbers go through
// CFormat, texts and characters through ToChar and AppendPadded.
template <typename Char> std::basic_string<Char> Format(const Char* format, va_list args) {
    std::basic_string<Char> out;
    if (!format)
        return out;
    constexpr bool kWide = sizeof(Char) != 1;
    for (const Char* p = format; *p;) {
        if (*p != Char('%')) {
            out.push_back(*p++);
            continue;
        }
        // Kept so that a truncated or unknown specification can be copied out unchanged.
        const Char* specStart = p++;
        if (*p == Char('%')) {
            out.push_back(Char('%'));
            ++p;
            continue;
        }
        Spec<Char> spec;
        while (*p == Char('-') || *p == Char('+') || *p == Char(' ') || *p == Char('#') ||
               *p == Char('0'))
            spec.flags.push_back(static_cast<char>(*p++));
        if (*p == Char('*')) {
            // A negative '*' width means left-justified with the absolute value, as in C.
            spec.width = va_arg(args, int);
            if (spec.width < 0) {
                spec.flags.push_back('-');
                spec.width = -spec.width;
            }
            ++p;
        } else {
            // The limit stops the number from overflowing: at most six digits are taken, so 999999
            // is the largest width.
            while (*p >= Char('0') && *p <= Char('9') && spec.width < 100000)
                spec.width = (spec.width < 0 ? 0 : spec.width * 10) + (*p++ - Char('0'));
        }
        if (*p == Char('.')) {
            ++p;
            spec.precision = 0;
            if (*p == Char('*')) {
                // A negative value is left as it is, and both BuildSpec and AppendPadded then
                // treat the precision as absent.
                spec.precision = va_arg(args, int);
                ++p;
            } else {
                while (*p >= Char('0') && *p <= Char('9') && spec.precision < 100000)
                    spec.precision = spec.precision * 10 + (*p++ - Char('0'));
            }
        }
        // Length modifiers, MSVC's included.
        if (*p == Char('h')) {
            ++p;
            spec.size = Size::Short;
            if (*p == Char('h')) {
                ++p;
                spec.size = Size::Char;
            }
        } else if (*p == Char('l')) {
            ++p;
            // A lone l keeps the Win32 meaning: the integer cases below read such an argument as
            // 32 bits. For c and s it selects wide text.
            spec.size = Size::Long32;
            if (*p == Char('l')) {
                ++p;
                spec.size = Size::Long64;
            }
        } else if (*p == Char('L')) {
            ++p;
            spec.size = Size::LongDouble;
        } else if (*p == Char('I')) {
            ++p;
            // If the text ends after I, the first comparison fails and p[1] is not read.
            if (p[0] == Char('6') && p[1] == Char('4')) {
                p += 2;
                spec.size = Size::Long64;
            } else if (p[0] == Char('3') && p[1] == Char('2')) {
                p += 2;
                spec.size = Size::Long32;
            } else {
                spec.size = Size::Pointer;
            }
        } else if (*p == Char('z') || *p == Char('t') || *p == Char('j')) {
            ++p;
            spec.size = Size::Pointer;
        }
        spec.conversion = *p;
        if (!*p) { // a truncated specification is printed as it stands
            out.append(specStart, p);
            break;
        }
        ++p;
        switch (static_cast<char>(spec.conversion)) {
        case 'd':
        case 'i': {
            long long v;
            switch (spec.size) {
            case Size::Long64:
                v = va_arg(args, long long);
                break;
            case Size::Pointer:
                v = va_arg(args, intptr_t);
                break;
            case Size::Short:
                // Short arguments arrive promoted to int; the cast cuts them back, so "%hd" with
                // 40000 prints -25536.
                v = static_cast<short>(va_arg(args, int));
                break;
            case Size::Char:
                v = static_cast<signed char>(va_arg(args, int));
                break;
            default:
                v = va_arg(args, int);
                break;
            }
            // v is a long long by now whatever size came in, so "ll" fits.
            out += Widen<Char>(CFormat(BuildSpec(spec, "ll"), v));
            break;
        }
        case 'u':
        case 'x':
        case 'X':
        case 'o': {
            unsigned long long v;
            switch (spec.size) {
            case Size::Long64:
                v = va_arg(args, unsigned long long);
                break;
            case Size::Pointer:
                v = va_arg(args, uintptr_t);
                break;
            case Size::Short:
                v = static_cast<unsigned short>(va_arg(args, unsigned));
                break;
            case Size::Char:
                v = static_cast<unsigned char>(va_arg(args, unsigned));
                break;
            default:
                v = va_arg(args, unsigned);
                break;
            }
            out += Widen<Char>(CFormat(BuildSpec(spec, "ll"), v));
            break;
        }
        case 'f':
        case 'F':
        case 'e':
        case 'E':
        case 'g':
        case 'G':
        case 'a':
        case 'A':
            if (spec.size == Size::LongDouble)
                out += Widen<Char>(CFormat(BuildSpec(spec, "L"), va_arg(args, long double)));
            else
                out += Widen<Char>(CFormat(BuildSpec(spec, ""), va_arg(args, double)));
            break;
        case 'p':
            out += Widen<Char>(CFormat(BuildSpec(spec, ""), va_arg(args, void*)));
            break;
        case 'c':
        case 'C': {
            // The "own" width: %c in a wide format, %c in a narrow one; h forces narrow, l wide.
            const bool big = spec.conversion == Char('C');
            // In a wide format %c is wide and %C narrow; in a narrow format it is the reverse.
            bool wide = kWide != big;
            if (spec.size == Size::Short)
                wide = false;
            else if (spec.size == Size::Long32)
                wide = true;
            const int raw = va_arg(args, int);
            std::basic_string<Char> text;
            if (wide) {
                const wchar_t wc = static_cast<wchar_t>(raw);
                text = ToChar(std::wstring_view(&wc, 1), Char());
            } else {
                const char c = static_cast<char>(raw);
                text = ToChar(std::string_view(&c, 1), Char());
            }
            // %c ignores precision; without this "%.0c" would lose its character.
            Spec<Char> noPrecision = spec;
            noPrecision.precision = -1;
            AppendPadded<Char>(out, text, noPrecision);
            break;
        }
        case 's':
        case 'S': {
            const bool big = spec.conversion == Char('S');
            // Same choice as for %c: "%s" in a wide format expects a wchar_t string, "%hs" a
            // narrow one.
            bool wide = kWide != big;
            if (spec.size == Size::Short)
                wide = false;
            else if (spec.size == Size::Long32)
                wide = true;
            std::basic_string<Char> text;
            if (wide) {
                const wchar_t* s = va_arg(args, const wchar_t*);
                text = s ? ToChar(std::wstring_view(s), Char()) : Widen<Char>("(null)");
            } else {
                const char* s = va_arg(args, const char*);
                text = s ? ToChar(std::string_view(s), Char()) : Widen<Char>("(null)");
            }
            // "(null)" passes here as well, so "%.3s" with a null pointer prints "(nu".
            AppendPadded<Char>(out, text, spec);
            break;
        }
        // The argument is consumed to keep later ones in step, but nothing is stored through it.
        case 'n':
            (void)va_arg(args, void*);
            break;
        default: // unknown conversion: printed as it stands
            // No argument is taken, so the following conversions read on from the same place.
            out.append(specStart, p);
            break;
        }
    }
    return out;
}

} // namespace

std::wstring VFormatW(const wchar_t* format, va_list args) {
    va_list copy;
    // Format consumes the copy, so the caller's list can still be used afterwards and remains the
    // caller's to end.
    va_copy(copy, args);
    std::wstring out = Format<wchar_t>(format, copy);
    va_end(copy);
    return out;
}

std::string VFormatA(const char* format, va_list args) {
    va_list copy;
    va_copy(copy, args);
    std::string out = Format<char>(format, copy);
    va_end(copy);
    return out;
}

std::wstring FormatW(const wchar_t* format, ...) {
    va_list args;
    va_start(args, format);
    // The list is local to this call, so Format may use it up directly.
    std::wstring out = Format<wchar_t>(format, args);
    va_end(args);
    return out;
}

std::string FormatA(const char* format, ...) {
    va_list args;
    va_start(args, format);
    std::string out = Format<char>(format, args);
    va_end(args);
    return out;
}

} // namespace plat
