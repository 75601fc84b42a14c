// ATL-shaped strings: CStringW (CString) over std::wstring and CStringA over std::string.
//
// Narrow text converts to and from wide text through the ANSI code page (CP_ACP). Format follows
// the Windows run-time's printf rules (see platform/format.h): in CStringW::Format, %s is a wide
// string and %S a narrow one. A CString cannot be passed through "..." itself: pass GetString()
// or cast to the pointer type, as the compiler insists.
//
// Positions and lengths count characters (code points in CStringW, bytes in CStringA).
#pragma once

#include <platform/types.h>

#include <cstdarg>
#include <string>
#include <string_view>
#include <type_traits>

namespace plat {

// The string table: LoadString asks this function for the text of an id. Installed by the
// resource layer; without one LoadString finds nothing.
using StringLoader = bool (*)(UINT id, std::wstring& text);
void SetStringLoader(StringLoader loader);

template <typename Char> class CStringT {
public:
    using XCHAR = Char;
    using PXSTR = Char*;
    using PCXSTR = const Char*;
    using YCHAR = std::conditional_t<sizeof(Char) == 1, wchar_t, char>;
    using PCYSTR = const YCHAR*;
    using StdString = std::basic_string<Char>;

    CStringT() = default;
    CStringT(const CStringT&) = default;
    CStringT(CStringT&&) noexcept = default;
    // A pointer value below 0x10000 is a string id (MAKEINTRESOURCE), loaded from the string table.
    CStringT(PCXSTR text);
    CStringT(PCYSTR text);
    CStringT(PCXSTR text, int length);
    explicit CStringT(Char ch, int repeat = 1);
    CStringT(const StdString& text) : m_str(text) {}
    CStringT(StdString&& text) : m_str(std::move(text)) {}
    explicit CStringT(std::basic_string_view<Char> text) : m_str(text) {}
    CStringT(const CStringT<YCHAR>& other);

    CStringT& operator=(const CStringT&) = default;
    CStringT& operator=(CStringT&&) noexcept = default;
    CStringT& operator=(PCXSTR text);
    CStringT& operator=(PCYSTR text);
    CStringT& operator=(Char ch);
    CStringT& operator=(const CStringT<YCHAR>& other);

    // ---- Length and access
    int GetLength() const { return static_cast<int>(m_str.size()); }
    bool IsEmpty() const { return m_str.empty(); }
    void Empty() { m_str.clear(); }
    Char GetAt(int index) const { return m_str.at(static_cast<size_t>(index)); }
    void SetAt(int index, Char ch) { m_str.at(static_cast<size_t>(index)) = ch; }
    // Any integer index (a template, so that size_t indices do not compete with the pointer
    // conversion).
    template <typename Index>
    requires std::is_integral_v<Index> Char operator[](Index index) const {
        return GetAt(static_cast<int>(index));
    }
    PCXSTR GetString() const { return m_str.c_str(); }
    operator PCXSTR() const { return m_str.c_str(); }
    // The text as a standard string (not in ATL; for code of this port).
    const StdString& Str() const { return m_str; }

    // ---- Buffers
    // The writable buffer, at least `minLength` characters plus a terminator. Call
    // ReleaseBuffer when done writing.
    PXSTR GetBuffer() { return m_str.data(); }
    PXSTR GetBuffer(int minLength);
    PXSTR GetBufferSetLength(int length);
    // -1: the text ends at the first NUL in the buffer; otherwise it has `newLength` characters.
    void ReleaseBuffer(int newLength = -1);
    void ReleaseBufferSetLength(int newLength) { ReleaseBuffer(newLength); }
    void Truncate(int newLength);

    // ---- Formatting
    void Format(PCXSTR format, ...);
    void FormatV(PCXSTR format, va_list args);
    void AppendFormat(PCXSTR format, ...);
    void AppendFormatV(PCXSTR format, va_list args);

    // ---- Pieces
    CStringT Mid(int first) const { return Mid(first, GetLength()); }
    CStringT Mid(int first, int count) const;
    CStringT Left(int count) const;
    CStringT Right(int count) const;
    CStringT SpanIncluding(PCXSTR charSet) const;
    CStringT SpanExcluding(PCXSTR charSet) const;
    // The next token after `start` (separators skipped first); start becomes -1 at the end.
    CStringT Tokenize(PCXSTR tokens, int& start) const;

    // ---- Searching
    int Find(Char ch, int start = 0) const;
    int Find(PCXSTR sub, int start = 0) const;
    int FindOneOf(PCXSTR charSet) const;
    int ReverseFind(Char ch) const;

    // ---- Editing (ATL results: counts or the new length)
    int Replace(Char oldChar, Char newChar);
    int Replace(PCXSTR oldText, PCXSTR newText);
    int Remove(Char ch);
    int Insert(int index, Char ch);
    int Insert(int index, PCXSTR text);
    int Delete(int index, int count = 1);
    void Append(PCXSTR text);
    void Append(PCXSTR text, int length);
    void AppendChar(Char ch) { m_str.push_back(ch); }

    // White space: the C run-time's (and, in wide strings, Unicode's spaces such as U+3000).
    CStringT& Trim();
    CStringT& Trim(Char target);
    CStringT& Trim(PCXSTR targets);
    CStringT& TrimLeft();
    CStringT& TrimLeft(Char target);
    CStringT& TrimLeft(PCXSTR targets);
    CStringT& TrimRight();
    CStringT& TrimRight(Char target);
    CStringT& TrimRight(PCXSTR targets);

    // Case changes of the "C" locale: A-Z and a-z only.
    CStringT& MakeUpper();
    CStringT& MakeLower();
    CStringT& MakeReverse();

    // ---- Comparing: <0, 0, >0 by character value; CompareNoCase folds A-Z.
    int Compare(PCXSTR other) const;
    int CompareNoCase(PCXSTR other) const;

    // ---- Resources
    BOOL LoadString(UINT id);

    // ---- Concatenation
    CStringT& operator+=(const CStringT& other) {
        m_str += other.m_str;
        return *this;
    }
    CStringT& operator+=(PCXSTR text) {
        Append(text);
        return *this;
    }
    CStringT& operator+=(PCYSTR text) { return *this += CStringT(text); }
    CStringT& operator+=(Char ch) {
        m_str.push_back(ch);
        return *this;
    }

private:
    StdString m_str;
};

// ---- Operators -----------------------------------------------------------------------------

template <typename Char>
CStringT<Char> operator+(const CStringT<Char>& a, const CStringT<Char>& b) {
    return CStringT<Char>(a.Str() + b.Str());
}
template <typename Char> CStringT<Char> operator+(const CStringT<Char>& a, const Char* b) {
    CStringT<Char> r(a);
    r += b;
    return r;
}
template <typename Char> CStringT<Char> operator+(const Char* a, const CStringT<Char>& b) {
    CStringT<Char> r(a);
    r += b;
    return r;
}
template <typename Char> CStringT<Char> operator+(const CStringT<Char>& a, Char b) {
    CStringT<Char> r(a);
    r += b;
    return r;
}
template <typename Char> CStringT<Char> operator+(Char a, const CStringT<Char>& b) {
    CStringT<Char> r(a);
    r += b;
    return r;
}

template <typename Char> bool operator==(const CStringT<Char>& a, const CStringT<Char>& b) {
    return a.Str() == b.Str();
}
template <typename Char> bool operator==(const CStringT<Char>& a, const Char* b) {
    return a.Compare(b) == 0;
}
template <typename Char> bool operator==(const Char* a, const CStringT<Char>& b) {
    return b.Compare(a) == 0;
}
template <typename Char> bool operator!=(const CStringT<Char>& a, const CStringT<Char>& b) {
    return !(a == b);
}
template <typename Char> bool operator!=(const CStringT<Char>& a, const Char* b) {
    return !(a == b);
}
template <typename Char> bool operator!=(const Char* a, const CStringT<Char>& b) {
    return !(a == b);
}
template <typename Char> bool operator<(const CStringT<Char>& a, const CStringT<Char>& b) {
    return a.Compare(b.GetString()) < 0;
}
template <typename Char> bool operator<(const CStringT<Char>& a, const Char* b) {
    return a.Compare(b) < 0;
}
template <typename Char> bool operator>(const CStringT<Char>& a, const CStringT<Char>& b) {
    return a.Compare(b.GetString()) > 0;
}
template <typename Char> bool operator<=(const CStringT<Char>& a, const CStringT<Char>& b) {
    return a.Compare(b.GetString()) <= 0;
}
template <typename Char> bool operator>=(const CStringT<Char>& a, const CStringT<Char>& b) {
    return a.Compare(b.GetString()) >= 0;
}

extern template class CStringT<wchar_t>;
extern template class CStringT<char>;

} // namespace plat

using CStringW = plat::CStringT<wchar_t>;
using CStringA = plat::CStringT<char>;
using CString = CStringW;
