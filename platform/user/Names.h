// Class names and window titles between the A and W forms. The names this system gives its
// classes and windows are ASCII; other bytes pass as Latin-1 and other wide characters become '?'.
#pragma once

#include <platform/types.h>

#include <string>

namespace plat::user {

inline std::wstring WidenName(LPCSTR text) {
    std::wstring out;
    if (text)
        for (const char* p = text; *p; ++p)
            out.push_back(static_cast<wchar_t>(static_cast<unsigned char>(*p)));
    return out;
}

inline std::string NarrowName(const std::wstring& text) {
    std::string out;
    out.reserve(text.size());
    for (wchar_t c : text)
        out.push_back(c >= 0 && c < 0x100 ? static_cast<char>(c) : '?');
    return out;
}

// Class names compare without regard to ASCII case.
inline std::wstring FoldName(std::wstring name) {
    for (wchar_t& c : name)
        if (c >= L'A' && c <= L'Z')
            c = static_cast<wchar_t>(c - L'A' + L'a');
    return name;
}

// A class name may be an atom in the low word of the pointer (MAKEINTATOM).
template <typename Char> bool IsAtomName(const Char* name) {
    return reinterpret_cast<uintptr_t>(name) < 0x10000;
}

} // namespace plat::user
