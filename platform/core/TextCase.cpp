// Case-insensitive comparison in the "C" locale's sense.
#include <platform/text.h>

namespace {
// The first differing unit after folding decides, giving -1 or 1: "abc" against "ABD" is -1
// because 'c' is below 'd'.
template <typename View> int Compare(View a, View b) {
    const size_t n = std::min(a.size(), b.size());
    for (size_t i = 0; i < n; ++i) {
        // Compared as unsigned code units, like the C run-time.
        const auto ca = static_cast<uint32_t>(
            static_cast<std::make_unsigned_t<typename View::value_type>>(plat::ToLowerAscii(a[i])));
        const auto cb = static_cast<uint32_t>(
            static_cast<std::make_unsigned_t<typename View::value_type>>(plat::ToLowerAscii(b[i])));
        if (ca != cb)
            return ca < cb ? -1 : 1;
    }
    if (a.size() == b.size())
        return 0;
    // With an equal common prefix the shorter text sorts first, so "ab" comes before "abc".
    return a.size() < b.size() ? -1 : 1;
}
} // namespace

namespace plat {
int CompareNoCase(std::wstring_view a, std::wstring_view b) {
    return Compare(a, b);
}
int CompareNoCase(std::string_view a, std::string_view b) {
    return Compare(a, b);
}
} // namespace plat

// The views are built by scanning for the NUL, so both pointers must be non-null and terminated.
int _wcsicmp(const wchar_t* a, const wchar_t* b) {
    return plat::CompareNoCase(std::wstring_view(a), std::wstring_view(b));
}

int _stricmp(const char* a, const char* b) {
    return plat::CompareNoCase(std::string_view(a), std::string_view(b));
}
