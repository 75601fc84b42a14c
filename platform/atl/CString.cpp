// CStringT for wide and narrow characters.
#include <platform/cstring.h>
#include <platform/format.h>
#include <platform/text.h>

#include <algorithm>
#include <atomic>
#include <cstdint>

namespace plat {
namespace {

// Null until SetStringLoader runs; LoadString then returns FALSE. Atomic, so one thread may set it
// while others load.
std::atomic<StringLoader> g_loader{nullptr};

template <typename Char> size_t Length(const Char* s) {
    return s ? std::char_traits<Char>::length(s) : 0;
}

// Follows the MAKEINTRESOURCE convention: a pointer value below 0x10000 is a string id, not an
// address, and must not be dereferenced. Null is excluded, so it means no text rather than id 0.
template <typename Char> bool IsResourceId(const Char* s) {
    return s && reinterpret_cast<uintptr_t>(s) < 0x10000;
}

// Converts text of the other character width through the ANSI code page.
std::wstring Convert(std::string_view s, wchar_t) {
    return AnsiToWide(s);
}
// The unnamed second argument only selects the overload by target width, as a return type alone
// cannot.
std::string Convert(std::wstring_view s, char) {
    return WideToAnsi(s);
}

// Tests ASCII spaces only: a byte from 0x80 up may be half of a character in a multi-byte code
// page.
bool IsSpace(char c) {
    return c == ' ' || (c >= '\t' && c <= '\r');
}

bool IsSpace(wchar_t c) {
    if (c == L' ' || (c >= L'\t' && c <= L'\r'))
        return true;
    return c == 0x85 || c == 0xA0 || c == 0x1680 || (c >= 0x2000 && c <= 0x200A) || c == 0x2028 ||
           c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

// A null set matches nothing, and neither does a zero character, because the set's own terminator
// ends the scan.
template <typename Char> bool InSet(Char c, const Char* set) {
    for (; set && *set; ++set)
        if (*set == c)
            return true;
    return false;
}

// The general template has no body; only the two specializations below can be used.
template <typename Char> std::basic_string<Char> VFormat(const Char* format, va_list args);
template <> std::wstring VFormat(const wchar_t* format, va_list args) {
    return VFormatW(format, args);
}
template <> std::string VFormat(const char* format, va_list args) {
    return VFormatA(format, args);
}

} // namespace

void SetStringLoader(StringLoader loader) {
    g_loader.store(loader);
}

// Accepts a string id in place of a pointer. Null, or an id that fails to load, leaves the string
// empty.
template <typename Char> CStringT<Char>::CStringT(PCXSTR text) {
    if (IsResourceId(text))
        LoadString(static_cast<UINT>(reinterpret_cast<uintptr_t>(text)));
    else if (text)
        m_str = text;
}

template <typename Char> CStringT<Char>::CStringT(PCYSTR text) {
    if (IsResourceId(text))
        LoadString(static_cast<UINT>(reinterpret_cast<uintptr_t>(text)));
    else if (text)
        m_str = Convert(std::basic_string_view<YCHAR>(text), Char());
}

// Copies exactly `length` characters, zeros included, so the caller must have that many readable.
// A string id is not recognised here.
template <typename Char> CStringT<Char>::CStringT(PCXSTR text, int length) {
    if (text && length > 0)
        m_str.assign(text, static_cast<size_t>(length));
}

template <typename Char> CStringT<Char>::CStringT(Char ch, int repeat) {
    if (repeat > 0)
        m_str.assign(static_cast<size_t>(repeat), ch);
}

template <typename Char> CStringT<Char>::CStringT(const CStringT<YCHAR>& other) {
    m_str = Convert(std::basic_string_view<YCHAR>(other.Str()), Char());
}

// Null or an id that fails to load empties the string, unlike a direct LoadString, which keeps the
// old text on failure.
template <typename Char> CStringT<Char>& CStringT<Char>::operator=(PCXSTR text) {
    *this = CStringT(text); // a copy first: `text` may point into this string
    return *this;
}

template <typename Char> CStringT<Char>& CStringT<Char>::operator=(PCYSTR text) {
    *this = CStringT(text);
    return *this;
}

template <typename Char> CStringT<Char>& CStringT<Char>::operator=(Char ch) {
    m_str.assign(1, ch);
    return *this;
}

template <typename Char> CStringT<Char>& CStringT<Char>::operator=(const CStringT<YCHAR>& other) {
    *this = CStringT(other);
    return *this;
}

// ---- Buffers

template <typename Char> Char* CStringT<Char>::GetBuffer(int minLength) {
    // Only grows. "abc" with a minimum of 10 becomes 10 characters, the last seven zeros, and
    // stays that long until ReleaseBuffer trims it. The pointer holds only until the string is
    // next changed.
    if (minLength > GetLength())
        m_str.resize(static_cast<size_t>(minLength));
    return m_str.data();
}

template <typename Char> Char* CStringT<Char>::GetBufferSetLength(int length) {
    m_str.resize(static_cast<size_t>(std::max(length, 0)));
    return m_str.data();
}

// Ends a GetBuffer edit. A negative length cuts at the first zero, or keeps everything when there
// is none; other lengths are capped at the current size, so this never grows the string.
template <typename Char> void CStringT<Char>::ReleaseBuffer(int newLength) {
    size_t length;
    if (newLength < 0) {
        length = m_str.find(Char(0));
        if (length == StdString::npos)
            length = m_str.size();
    } else {
        length = std::min(static_cast<size_t>(newLength), m_str.size());
    }
    m_str.resize(length);
}

template <typename Char> void CStringT<Char>::Truncate(int newLength) {
    if (newLength >= 0 && newLength < GetLength())
        m_str.resize(static_cast<size_t>(newLength));
}

// ---- Formatting

template <typename Char> void CStringT<Char>::Format(PCXSTR format, ...) {
    va_list args;
    va_start(args, format);
    FormatV(format, args);
    va_end(args);
}

template <typename Char> void CStringT<Char>::FormatV(PCXSTR format, va_list args) {
    // The result is complete before the assignment, so the format or an argument may point into
    // this string.
    m_str = VFormat<Char>(format, args);
}

template <typename Char> void CStringT<Char>::AppendFormat(PCXSTR format, ...) {
    va_list args;
    va_start(args, format);
    AppendFormatV(format, args);
    va_end(args);
}

template <typename Char> void CStringT<Char>::AppendFormatV(PCXSTR format, va_list args) {
    m_str += VFormat<Char>(format, args);
}

// ---- Pieces

template <typename Char> CStringT<Char> CStringT<Char>::Mid(int first, int count) const {
    // A negative start counts as 0 without shortening the count: Mid(-2, 3) gives the first three
    // characters.
    first = std::max(first, 0);
    count = std::max(count, 0);
    const int length = GetLength();
    if (first >= length)
        return CStringT();
    // Compared with what remains, since first + count could overflow. For "abcdef", Mid(4, 5)
    // takes min(5, 6 - 4) = 2 characters, "ef".
    count = std::min(count, length - first);
    return CStringT(m_str.substr(static_cast<size_t>(first), static_cast<size_t>(count)));
}

template <typename Char> CStringT<Char> CStringT<Char>::Left(int count) const {
    count = std::clamp(count, 0, GetLength());
    return CStringT(m_str.substr(0, static_cast<size_t>(count)));
}

template <typename Char> CStringT<Char> CStringT<Char>::Right(int count) const {
    count = std::clamp(count, 0, GetLength());
    return CStringT(m_str.substr(m_str.size() - static_cast<size_t>(count)));
}

// With a null set the result is empty; SpanExcluding then gives the whole string.
template <typename Char> CStringT<Char> CStringT<Char>::SpanIncluding(PCXSTR charSet) const {
    size_t n = 0;
    while (n < m_str.size() && InSet(m_str[n], charSet))
        ++n;
    return Left(static_cast<int>(n));
}

template <typename Char> CStringT<Char> CStringT<Char>::SpanExcluding(PCXSTR charSet) const {
    size_t n = 0;
    while (n < m_str.size() && !InSet(m_str[n], charSet))
        ++n;
    return Left(static_cast<int>(n));
}

// Call repeatedly with the same `start`, first 0, until it becomes -1. An empty result alone does
// not say why it ended. Runs of separators count as one: "a,,b" split at "," gives "a" with start
// 2, then "b" with start 5, then an empty string with start -1.
template <typename Char> CStringT<Char> CStringT<Char>::Tokenize(PCXSTR tokens, int& start) const {
    const int length = GetLength();
    if (start < 0) {
        start = -1;
        return CStringT();
    }
    if (!tokens || !*tokens) {
        // As in ATL: the rest of the text, and `start` unchanged.
        if (start < length)
            return Mid(start);
    } else if (start < length) {
        int from = start;
        while (from < length && InSet(m_str[static_cast<size_t>(from)], tokens))
            ++from;
        if (from < length) {
            int until = from;
            while (until < length && !InSet(m_str[static_cast<size_t>(until)], tokens))
                ++until;
            // Steps over the separator that ended the token; after the last token this lies past
            // the end, and the next call finishes.
            start = until + 1;
            return Mid(from, until - from);
        }
    }
    start = -1;
    return CStringT();
}

// ---- Searching

template <typename Char> int CStringT<Char>::Find(Char ch, int start) const {
    // Searching from the very end finds nothing here, while the substring search below accepts
    // start == length, where an empty substring is found.
    if (start < 0 || start >= GetLength())
        return -1;
    const size_t pos = m_str.find(ch, static_cast<size_t>(start));
    return pos == StdString::npos ? -1 : static_cast<int>(pos);
}

template <typename Char> int CStringT<Char>::Find(PCXSTR sub, int start) const {
    if (!sub || start < 0 || start > GetLength())
        return -1;
    const size_t pos = m_str.find(sub, static_cast<size_t>(start));
    return pos == StdString::npos ? -1 : static_cast<int>(pos);
}

template <typename Char> int CStringT<Char>::FindOneOf(PCXSTR charSet) const {
    if (!charSet || !*charSet)
        return -1;
    const size_t pos = m_str.find_first_of(charSet);
    return pos == StdString::npos ? -1 : static_cast<int>(pos);
}

template <typename Char> int CStringT<Char>::ReverseFind(Char ch) const {
    const size_t pos = m_str.rfind(ch);
    return pos == StdString::npos ? -1 : static_cast<int>(pos);
}

// ---- Editing

template <typename Char> int CStringT<Char>::Replace(Char oldChar, Char newChar) {
    int count = 0;
    // Equal characters count as no replacement, even when the character occurs.
    if (oldChar == newChar)
        return 0;
    for (Char& c : m_str) {
        if (c == oldChar) {
            c = newChar;
            ++count;
        }
    }
    return count;
}

// Builds the result in one pass over the unchanged text, so inserted text is never searched again.
// Replacing "aa" by "a" in "aaa" hits at 0, goes on from 2, and gives "aa" with a count of 1.
template <typename Char> int CStringT<Char>::Replace(PCXSTR oldText, PCXSTR newText) {
    const size_t oldLength = Length(oldText);
    // An empty search text would match at every position without advancing.
    if (oldLength == 0)
        return 0;
    const StdString replacement = newText ? StdString(newText) : StdString();
    const StdString needle(oldText, oldLength);
    StdString result;
    int count = 0;
    size_t pos = 0;
    for (;;) {
        const size_t hit = m_str.find(needle, pos);
        if (hit == StdString::npos)
            break;
        result.append(m_str, pos, hit - pos);
        result += replacement;
        pos = hit + oldLength;
        ++count;
    }
    // Without a hit the string is left untouched.
    if (count > 0) {
        result.append(m_str, pos, StdString::npos);
        m_str = std::move(result);
    }
    return count;
}

template <typename Char> int CStringT<Char>::Remove(Char ch) {
    const size_t before = m_str.size();
    std::erase(m_str, ch);
    return static_cast<int>(before - m_str.size());
}

// An index outside the text is moved to the nearer end, so a large one appends. Returns the new
// length.
template <typename Char> int CStringT<Char>::Insert(int index, Char ch) {
    index = std::clamp(index, 0, GetLength());
    m_str.insert(static_cast<size_t>(index), 1, ch);
    return GetLength();
}

template <typename Char> int CStringT<Char>::Insert(int index, PCXSTR text) {
    index = std::clamp(index, 0, GetLength());
    // The temporary copy lets `text` point into this string, whose buffer the insertion may move.
    if (text)
        m_str.insert(static_cast<size_t>(index), StdString(text));
    return GetLength();
}

template <typename Char> int CStringT<Char>::Delete(int index, int count) {
    index = std::max(index, 0);
    count = std::max(count, 0);
    const int length = GetLength();
    // For "abcdef", Delete(4, 10) erases min(10, 6 - 4) = 2 characters and returns 4.
    if (index < length && count > 0)
        m_str.erase(static_cast<size_t>(index),
                    static_cast<size_t>(std::min(count, length - index)));
    return GetLength();
}

template <typename Char> void CStringT<Char>::Append(PCXSTR text) {
    if (text)
        m_str += StdString(text); // a copy: `text` may point into this string
}

template <typename Char> void CStringT<Char>::Append(PCXSTR text, int length) {
    if (text && length > 0)
        m_str += StdString(text, static_cast<size_t>(length));
}

// ---- Trimming

template <typename Char> CStringT<Char>& CStringT<Char>::TrimLeft() {
    // Counts first and erases once, so the remaining text is shifted a single time.
    size_t n = 0;
    while (n < m_str.size() && IsSpace(m_str[n]))
        ++n;
    m_str.erase(0, n);
    return *this;
}

template <typename Char> CStringT<Char>& CStringT<Char>::TrimRight() {
    size_t n = m_str.size();
    while (n > 0 && IsSpace(m_str[n - 1]))
        --n;
    m_str.resize(n);
    return *this;
}

template <typename Char> CStringT<Char>& CStringT<Char>::TrimLeft(Char target) {
    // The character becomes a one-element set; a zero target makes the set empty and trims
    // nothing.
    const Char set[2] = {target, 0};
    return TrimLeft(set);
}

template <typename Char> CStringT<Char>& CStringT<Char>::TrimRight(Char target) {
    const Char set[2] = {target, 0};
    return TrimRight(set);
}

template <typename Char> CStringT<Char>& CStringT<Char>::TrimLeft(PCXSTR targets) {
    size_t n = 0;
    while (n < m_str.size() && InSet(m_str[n], targets))
        ++n;
    m_str.erase(0, n);
    return *this;
}

template <typename Char> CStringT<Char>& CStringT<Char>::TrimRight(PCXSTR targets) {
    size_t n = m_str.size();
    while (n > 0 && InSet(m_str[n - 1], targets))
        --n;
    m_str.resize(n);
    return *this;
}

template <typename Char> CStringT<Char>& CStringT<Char>::Trim() {
    // The right end goes first, leaving less text to shift when the left is erased.
    return TrimRight().TrimLeft();
}

template <typename Char> CStringT<Char>& CStringT<Char>::Trim(Char target) {
    return TrimRight(target).TrimLeft(target);
}

template <typename Char> CStringT<Char>& CStringT<Char>::Trim(PCXSTR targets) {
    return TrimRight(targets).TrimLeft(targets);
}

// ---- Case

template <typename Char> CStringT<Char>& CStringT<Char>::MakeUpper() {
    for (Char& c : m_str)
        c = ToUpperAscii(c);
    return *this;
}

template <typename Char> CStringT<Char>& CStringT<Char>::MakeLower() {
    for (Char& c : m_str)
        c = ToLowerAscii(c);
    return *this;
}

template <typename Char> CStringT<Char>& CStringT<Char>::MakeReverse() {
    std::reverse(m_str.begin(), m_str.end());
    return *this;
}

// ---- Comparing

template <typename Char> int CStringT<Char>::Compare(PCXSTR other) const {
    const std::basic_string_view<Char> a(m_str.c_str()); // up to the first NUL, as wcscmp
    // A null `other` compares as an empty string, by pointing at this string's terminator.
    const std::basic_string_view<Char> b(other ? other : m_str.c_str() + m_str.size());
    const size_t n = std::min(a.size(), b.size());
    for (size_t i = 0; i < n; ++i) {
        using U = std::make_unsigned_t<Char>;
        // Compared unsigned, so the byte 0xE9 sorts after 'z' even where char is signed.
        const auto ca = static_cast<U>(a[i]);
        const auto cb = static_cast<U>(b[i]);
        if (ca != cb)
            return ca < cb ? -1 : 1;
    }
    // With the common part equal the shorter text sorts first: "ab" against "abc" gives -1.
    if (a.size() == b.size())
        return 0;
    return a.size() < b.size() ? -1 : 1;
}

template <typename Char> int CStringT<Char>::CompareNoCase(PCXSTR other) const {
    // Qualified, because the member of the same name hides the free function.
    return plat::CompareNoCase(
        std::basic_string_view<Char>(m_str.c_str()),
        std::basic_string_view<Char>(other ? other : m_str.c_str() + m_str.size()));
}

// ---- Resources

template <typename Char> BOOL CStringT<Char>::LoadString(UINT id) {
    // Read once, so the null test and the call use the same loader even if another thread replaces
    // it.
    const StringLoader loader = g_loader.load();
    std::wstring text;
    // The text arrives in a local, so a failed load keeps the string's old content.
    if (!loader || !loader(id, text))
        return FALSE;
    // Resolved at compile time: each branch assigns a type that only one of the two widths
    // accepts.
    if constexpr (sizeof(Char) == 1)
        m_str = WideToAnsi(text);
    else
        m_str = std::move(text);
    return TRUE;
}

// The member bodies are in this source file, so other files link against these two instantiations;
// another character type would need its own line here.
template class CStringT<wchar_t>;
template class CStringT<char>;

} // namespace plat
