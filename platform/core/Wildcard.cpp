// Windows file-name wildcards. The pattern is first turned into the file system's matching
// language, where a '*' before a '.' stops at the name's last dot, a '?' before a '.' or at the end
// of the name may match nothing, and a '.' before a wildcard or at the end of the pattern may also
// match the end of a name without an extension. "*.*" alone matches every name.
#include "PathText.h"

#include <platform/files.h>

#include <clocale>
#include <cwctype>
#include <locale.h>
#include <vector>

namespace plat {
namespace {

enum class Tok { Literal, Star, DosStar, DosQm, DosDot };

struct Token {
    Tok kind;
    wchar_t ch;
};

locale_t FoldLocale() {
    static locale_t loc = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(nullptr));
    return loc;
}

} // namespace

wchar_t detail::FoldCase(wchar_t c) {
    if (c < 0x80)
        return (c >= L'a' && c <= L'z') ? static_cast<wchar_t>(c - 32) : c;
    locale_t loc = FoldLocale();
    return loc ? static_cast<wchar_t>(towupper_l(static_cast<wint_t>(c), loc)) : c;
}

namespace {

std::vector<Token> Translate(const wchar_t* pattern) {
    std::vector<Token> out;
    if (pattern[0] == L'*' && pattern[1] == L'.' && pattern[2] == L'*' && pattern[3] == 0) {
        out.push_back({Tok::Star, 0});
        return out;
    }
    auto prevIsLiteralDot = [&] {
        return !out.empty() && out.back().kind == Tok::Literal && out.back().ch == L'.';
    };
    for (const wchar_t* p = pattern; *p; ++p) {
        switch (*p) {
        case L'?':
            if (prevIsLiteralDot())
                out.back().kind = Tok::DosDot;
            out.push_back({Tok::DosQm, 0});
            break;
        case L'*':
            if (prevIsLiteralDot())
                out.back().kind = Tok::DosDot;
            out.push_back({Tok::Star, 0});
            break;
        case L'.':
            if (!out.empty() && out.back().kind == Tok::Star)
                out.back().kind = Tok::DosStar;
            out.push_back({p[1] == 0 ? Tok::DosDot : Tok::Literal, L'.'});
            break;
        default:
            out.push_back({Tok::Literal, *p});
            break;
        }
    }
    return out;
}

} // namespace

bool WildcardMatch(const wchar_t* pattern, const wchar_t* name) {
    if (!pattern || !name)
        return false;
    const std::vector<Token> tokens = Translate(pattern);
    const std::wstring text(name);
    const size_t P = tokens.size();
    const size_t N = text.size();
    const size_t lastDot = text.rfind(L'.');

    // ok[p][n]: tokens from p match the name from n. Filled from the ends backwards.
    std::vector<char> ok((P + 1) * (N + 1), 0);
    auto at = [&](size_t p, size_t n) -> char& { return ok[p * (N + 1) + n]; };
    at(P, N) = 1;
    for (size_t p = P; p-- > 0;) {
        const Token& t = tokens[p];
        for (size_t n = N + 1; n-- > 0;) {
            const bool more = n < N;
            bool m = false;
            switch (t.kind) {
            case Tok::Literal:
                m = more && detail::FoldCase(text[n]) == detail::FoldCase(t.ch) && at(p + 1, n + 1);
                break;
            case Tok::Star:
                m = at(p + 1, n) || (more && at(p, n + 1));
                break;
            case Tok::DosStar:
                m = at(p + 1, n) ||
                    (more && (lastDot == std::wstring::npos || n < lastDot) && at(p, n + 1));
                break;
            case Tok::DosQm:
                m = (!more || text[n] == L'.') ? at(p + 1, n) : at(p + 1, n + 1);
                break;
            case Tok::DosDot:
                m = more ? (text[n] == L'.' && at(p + 1, n + 1)) : at(p + 1, n);
                break;
            }
            at(p, n) = m;
        }
    }
    return at(0, 0) != 0;
}

} // namespace plat
