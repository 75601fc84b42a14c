// MultiByteToWideChar / WideCharToMultiByte: exact UTF-8 and the legacy code page through iconv.
#include <platform/text.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <iconv.h>
#include <string>

namespace {

// Relaxed access is enough: the number stands alone and publishes no other data to the threads
// that read it.
std::atomic<UINT> g_legacyCodePage{936};

constexpr wchar_t kReplacement = 0xFFFD;

// Builds the name iconv_open expects, for example "CP936" for 936.
std::string IconvName(UINT codePage) {
    if (codePage == CP_UTF8)
        return "UTF-8";
    return "CP" + std::to_string(codePage);
}

// ---- UTF-8 ---------------------------------------------------------------------------------

// Decodes one UTF-8 sequence at s[i] (well-formed as in Unicode's table 3-7: no overlongs, no
// surrogates, nothing beyond U+10FFFF). Returns its length, or 0 for an ill-formed sequence; then
// `skip` is the length of its maximal valid prefix (at least 1), which becomes one U+FFFD.
size_t DecodeOne(const unsigned char* s, size_t n, size_t i, char32_t& cp, size_t& skip) {
    skip = 1;
    const unsigned char b0 = s[i];
    if (b0 < 0x80) {
        cp = b0;
        return 1;
    }
    size_t len;
    unsigned char lo = 0x80, hi = 0xBF; // range of the second byte
    // C0 and C1 could only begin overlong forms and F5 upwards would pass U+10FFFF, so they reach
    // the final branch with `skip` still 1, as do stray continuation bytes.
    if (b0 >= 0xC2 && b0 <= 0xDF) {
        len = 2;
    } else if (b0 >= 0xE0 && b0 <= 0xEF) {
        len = 3;
        // Only the second byte needs a narrower range: after E0 it shuts out overlongs, after ED
        // surrogates, after F0 overlongs again, and after F4 values beyond U+10FFFF.
        if (b0 == 0xE0)
            lo = 0xA0;
        else if (b0 == 0xED)
            hi = 0x9F;
    } else if (b0 >= 0xF0 && b0 <= 0xF4) {
        len = 4;
        if (b0 == 0xF0)
            lo = 0x90;
        else if (b0 == 0xF4)
            hi = 0x8F;
    } else {
        return 0;
    }
    // The shift leaves just the payload bits of the lead byte: 0x1F for two bytes, 0x0F for three,
    // 0x07 for four.
    cp = b0 & (0x7F >> len);
    for (size_t k = 1; k < len; ++k) {
        // The input ends inside a sequence. E2 82 at the end returns 0 with `skip` at 2, so both
        // bytes together become one U+FFFD.
        if (i + k >= n)
            return 0;
        const unsigned char b = s[i + k];
        if (k == 1 ? (b < lo || b > hi) : (b & 0xC0) != 0x80)
            return 0;
        cp = (cp << 6) | (b & 0x3F);
        skip = k + 1;
    }
    return len;
}

// A strict failure returns with `out` holding the text decoded so far, so callers that must keep
// their old value decode into a local string first.
bool DecodeUtf8(std::string_view in, bool strict, std::wstring& out) {
    const auto* s = reinterpret_cast<const unsigned char*>(in.data());
    out.clear();
    out.reserve(in.size());
    for (size_t i = 0; i < in.size();) {
        char32_t cp = 0;
        size_t skip = 1;
        const size_t len = DecodeOne(s, in.size(), i, cp, skip);
        if (len == 0) {
            if (strict)
                return false;
            out.push_back(kReplacement);
            i += skip;
            continue;
        }
        // One wchar_t takes a whole code point and no surrogate pair is made, so this relies on a
        // 32-bit wchar_t.
        out.push_back(static_cast<wchar_t>(cp));
        i += len;
    }
    return true;
}

bool EncodeUtf8(std::wstring_view in, bool strict, std::string& out) {
    out.clear();
    out.reserve(in.size());
    for (wchar_t wc : in) {
        auto cp = static_cast<char32_t>(wc);
        // Surrogates are not joined here: a UTF-16 style pair is two bad characters and becomes
        // two U+FFFD, or fails when strict.
        if (cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
            if (strict)
                return false;
            cp = kReplacement;
        }
        plat::AppendUtf8(out, cp);
    }
    return true;
}

} // namespace

// Does no validation, so the caller must pass a code point that may be encoded; EncodeUtf8 filters
// before calling. Example: U+20AC takes the three-byte branch and gives E2 82 AC.
void plat::AppendUtf8(std::string& out, char32_t c) {
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

namespace {

// ---- Legacy code page ----------------------------------------------------------------------

// iconv descriptors are not shareable between threads; each thread keeps its own pair for the
// code page in force.
class IconvPair {
public:
    ~IconvPair() { Close(); }
    // Reuses the open descriptors while the code page stays the same and reopens both when it
    // changes. After a failure the pair is closed and m_codePage is 0, so the next call tries
    // again.
    bool Ensure(UINT codePage) {
        if (m_codePage == codePage && m_toWide != kNone)
            return true;
        Close();
        const std::string name = IconvName(codePage);
        m_toWide = iconv_open("WCHAR_T", name.c_str());
        m_fromWide = iconv_open(name.c_str(), "WCHAR_T");
        // Both directions must open. Closing a half-open pair here keeps the other descriptor from
        // leaking.
        if (m_toWide == kNone || m_fromWide == kNone) {
            Close();
            return false;
        }
        m_codePage = codePage;
        return true;
    }
    // The pair keeps ownership; the descriptor is good until Ensure switches page or the thread
    // ends.
    iconv_t ToWide() const { return m_toWide; }
    iconv_t FromWide() const { return m_fromWide; }

private:
    static inline const iconv_t kNone = reinterpret_cast<iconv_t>(-1);
    void Close() {
        if (m_toWide != kNone)
            iconv_close(m_toWide);
        if (m_fromWide != kNone)
            iconv_close(m_fromWide);
        m_toWide = m_fromWide = kNone;
        m_codePage = 0;
    }
    UINT m_codePage = 0;
    iconv_t m_toWide = kNone;
    iconv_t m_fromWide = kNone;
};

// The pointer refers to the calling thread's own pair and must not be handed to another thread.
// Null means iconv has no converter for the page.
IconvPair* Converters(UINT codePage) {
    thread_local IconvPair pair;
    return pair.Ensure(codePage) ? &pair : nullptr;
}

bool LegacyToWide(UINT codePage, std::string_view in, bool strict, std::wstring& out) {
    IconvPair* conv = Converters(codePage);
    if (!conv)
        return false;
    iconv_t cd = conv->ToWide();
    // The descriptor is reused between calls and an earlier one may have stopped at an error, so
    // its shift state is reset first.
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    // One slot per input byte plus a spare. Empty input skips the loop and the final resize brings
    // the string back to length 0.
    out.assign(in.size() + 1, L'\0');
    char* src = const_cast<char*>(in.data());
    size_t srcLeft = in.size();
    char* dst = reinterpret_cast<char*>(out.data());
    size_t dstLeft = out.size() * sizeof(wchar_t);
    while (srcLeft > 0) {
        // iconv moves the pointers and counts past what it converted even when it fails, so the
        // loop resumes at the offending byte.
        if (iconv(cd, &src, &srcLeft, &dst, &dstLeft) != static_cast<size_t>(-1))
            break;
        if (errno == E2BIG) // cannot happen: one byte never makes more than one character
            return false;
        // EILSEQ or EINVAL: an invalid or truncated sequence at `src`.
        if (strict)
            return false;
        if (dstLeft < sizeof(wchar_t))
            return false;
        // The legacy path substitutes '?', not U+FFFD. Just one byte is skipped, so the byte after
        // a bad lead byte is examined again in its own right.
        const wchar_t q = L'?';
        memcpy(dst, &q, sizeof q);
        dst += sizeof q;
        dstLeft -= sizeof q;
        ++src;
        --srcLeft;
        iconv(cd, nullptr, nullptr, nullptr, nullptr);
    }
    // Turns the unused bytes back into characters: "ab" starts with 3 slots, and with a 4-byte
    // wchar_t 4 bytes stay unused, so 3 - 1 = 2 remain.
    out.resize(out.size() - dstLeft / sizeof(wchar_t));
    return true;
}

// `defaultChar` replaces what the code page lacks (unless strict); `usedDefault` reports it.
bool WideToLegacy(UINT codePage, std::wstring_view in, bool strict, char defaultChar,
                  bool& usedDefault, std::string& out) {
    usedDefault = false;
    IconvPair* conv = Converters(codePage);
    if (!conv)
        return false;
    iconv_t cd = conv->FromWide();
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    out.assign(in.size() * 4 + 8, '\0'); // up to 4 bytes per character (GB18030-like pages)
    // iconv counts bytes in both directions, so the wide input is passed as bytes with its length
    // scaled to match.
    char* src = reinterpret_cast<char*>(const_cast<wchar_t*>(in.data()));
    size_t srcLeft = in.size() * sizeof(wchar_t);
    char* dst = out.data();
    size_t dstLeft = out.size();
    while (srcLeft > 0) {
        if (iconv(cd, &src, &srcLeft, &dst, &dstLeft) != static_cast<size_t>(-1))
            break;
        // Only an unconvertible character may be replaced. Other errors, such as E2BIG, would come
        // back unchanged on a retry, so they end the conversion.
        if (errno != EILSEQ && errno != EINVAL)
            return false;
        if (strict)
            return false;
        usedDefault = true;
        if (dstLeft < 1)
            return false;
        *dst++ = defaultChar;
        --dstLeft;
        // Steps over one whole wide character; a single byte would leave the rest of the input
        // misaligned.
        src += sizeof(wchar_t);
        srcLeft -= sizeof(wchar_t);
    }
    // Return to the initial shift state (stateful encodings only).
    iconv(cd, nullptr, nullptr, &dst, &dstLeft);
    // Trimmed only after the reset above, which may itself write bytes and lower dstLeft.
    out.resize(out.size() - dstLeft);
    return true;
}

// Maps the three alias values to the legacy page in force. Other numbers pass through unchanged
// and are left for IsSupported to judge.
UINT Resolve(UINT codePage) {
    if (codePage == CP_ACP || codePage == CP_OEMCP || codePage == CP_THREAD_ACP)
        return g_legacyCodePage.load(std::memory_order_relaxed);
    return codePage;
}

// Only UTF-8 and the current legacy page are served, even where iconv knows others.
bool IsSupported(UINT resolved) {
    return resolved == CP_UTF8 || resolved == g_legacyCodePage.load(std::memory_order_relaxed);
}

// An explicit length is taken as it is and may span NULs. With -1 the terminator is included: "hi"
// gives 3.
template <typename Char> size_t Length(const Char* s, int n) {
    if (n >= 0)
        return static_cast<size_t>(n);
    size_t len = 0;
    while (s[len])
        ++len;
    return len + 1; // the NUL is converted and counted
}

// Shared last step of both conversions. A dstLength of 0 asks for the size alone; a buffer that is
// too small is left untouched and fails. No terminator is added: the result has one only if the
// source length covered it.
template <typename Out>
int Deliver(const Out& result, typename Out::value_type* dst, int dstLength) {
    if (result.size() > static_cast<size_t>(INT32_MAX)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    const int needed = static_cast<int>(result.size());
    if (dstLength == 0)
        return needed;
    if (needed > dstLength) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return 0;
    }
    std::copy(result.begin(), result.end(), dst);
    return needed;
}

} // namespace

int MultiByteToWideChar(UINT codePage, DWORD flags, LPCSTR src, int srcLength, LPWSTR dst,
                        int dstLength) {
    const UINT cp = Resolve(codePage);
    if (!src || srcLength == 0 || srcLength < -1 || dstLength < 0 || (dstLength > 0 && !dst) ||
        !IsSupported(cp)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    const std::string_view in(src, Length(src, srcLength));
    const bool strict = (flags & MB_ERR_INVALID_CHARS) != 0;
    std::wstring out;
    // A converter that can't be opened also returns false, so it is reported as
    // ERROR_NO_UNICODE_TRANSLATION too.
    const bool ok = cp == CP_UTF8 ? DecodeUtf8(in, strict, out) : LegacyToWide(cp, in, strict, out);
    if (!ok) {
        SetLastError(ERROR_NO_UNICODE_TRANSLATION);
        return 0;
    }
    return Deliver(out, dst, dstLength);
}

int WideCharToMultiByte(UINT codePage, DWORD flags, LPCWSTR src, int srcLength, LPSTR dst,
                        int dstLength, LPCSTR defaultChar, BOOL* usedDefaultChar) {
    const UINT cp = Resolve(codePage);
    // For UTF-8 the default-character arguments are refused, because EncodeUtf8 substitutes U+FFFD
    // and has no default character to report.
    if (!src || srcLength == 0 || srcLength < -1 || dstLength < 0 || (dstLength > 0 && !dst) ||
        !IsSupported(cp) || (cp == CP_UTF8 && (defaultChar || usedDefaultChar))) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    const std::wstring_view in(src, Length(src, srcLength));
    const bool strict = (flags & WC_ERR_INVALID_CHARS) != 0;
    std::string out;
    bool usedDefault = false;
    const bool ok = cp == CP_UTF8 ? EncodeUtf8(in, strict, out)
                                  : WideToLegacy(cp, in, strict, defaultChar ? *defaultChar : '?',
                                                 usedDefault, out);
    if (!ok) {
        SetLastError(ERROR_NO_UNICODE_TRANSLATION);
        return 0;
    }
    // Set before Deliver, so a size query, or a call whose buffer proves too small, reports it as
    // well.
    if (usedDefaultChar)
        *usedDefaultChar = usedDefault ? TRUE : FALSE;
    return Deliver(out, dst, dstLength);
}

namespace plat {

// The aliases are refused because Resolve replaces them with the stored value; storing one would
// make Resolve hand back an alias.
bool SetLegacyCodePage(UINT codePage) {
    if (codePage == CP_ACP || codePage == CP_OEMCP || codePage == CP_THREAD_ACP)
        return false;
    const std::string name = IconvName(codePage);
    iconv_t probe = iconv_open("WCHAR_T", name.c_str());
    if (probe == reinterpret_cast<iconv_t>(-1))
        return false;
    // The descriptor served only to test the name. Each thread opens its own pair when it next
    // converts.
    iconv_close(probe);
    g_legacyCodePage.store(codePage, std::memory_order_relaxed);
    return true;
}

UINT GetLegacyCodePage() {
    return g_legacyCodePage.load(std::memory_order_relaxed);
}

// Without strict, DecodeUtf8 has no failure path, so its result can be ignored.
std::wstring Utf8ToWide(std::string_view text) {
    std::wstring out;
    DecodeUtf8(text, false, out);
    return out;
}

std::string WideToUtf8(std::wstring_view text) {
    std::string out;
    EncodeUtf8(text, false, out);
    return out;
}

// On failure the buffer may hold padding or partial text, so it is cleared. The caller can't tell
// this from empty input.
std::wstring AnsiToWide(std::string_view text) {
    std::wstring out;
    if (!LegacyToWide(GetLegacyCodePage(), text, false, out))
        out.clear();
    return out;
}

std::string WideToAnsi(std::wstring_view text) {
    std::string out;
    bool usedDefault = false;
    if (!WideToLegacy(GetLegacyCodePage(), text, false, '?', usedDefault, out))
        out.clear();
    return out;
}

// Decodes into a local string and moves it over only on success, so `out` keeps its old value on
// failure. The other strict variants do the same.
bool Utf8ToWideStrict(std::string_view text, std::wstring& out) {
    std::wstring result;
    if (!DecodeUtf8(text, true, result))
        return false;
    out = std::move(result);
    return true;
}

bool WideToUtf8Strict(std::wstring_view text, std::string& out) {
    std::string result;
    if (!EncodeUtf8(text, true, result))
        return false;
    out = std::move(result);
    return true;
}

bool AnsiToWideStrict(std::string_view text, std::wstring& out) {
    std::wstring result;
    if (!LegacyToWide(GetLegacyCodePage(), text, true, result))
        return false;
    out = std::move(result);
    return true;
}

bool WideToAnsiStrict(std::wstring_view text, std::string& out) {
    std::string result;
    bool usedDefault = false;
    // The '?' is not used here: strict returns before any substitution.
    if (!WideToLegacy(GetLegacyCodePage(), text, true, '?', usedDefault, result))
        return false;
    out = std::move(result);
    return true;
}

} // namespace plat
