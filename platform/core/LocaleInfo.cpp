#include <platform/locale_info.h>

#include <platform/text.h>

#include <langinfo.h>
#include <locale.h>

#include <string>

#ifndef ERROR_INVALID_FLAGS
#define ERROR_INVALID_FLAGS 1004L
#endif

namespace {

// The C library's item for a locale type; -1 when we do not answer it.
nl_item ItemOf(LCTYPE type) {
    if (type >= LOCALE_SMONTHNAME1 && type <= LOCALE_SMONTHNAME12)
        return static_cast<nl_item>(MON_1 + (type - LOCALE_SMONTHNAME1));
    if (type >= LOCALE_SABBREVDAYNAME1 && type <= LOCALE_SABBREVDAYNAME7) {
        // Ours start on Monday, the C library's on Sunday.
        int monday = static_cast<int>(type - LOCALE_SABBREVDAYNAME1);
        return static_cast<nl_item>(ABDAY_1 + (monday + 1) % 7);
    }
    return static_cast<nl_item>(-1);
}

std::wstring LocaleText(nl_item item) {
    // The user's LC_TIME in UTF-8; the "C" names when the environment names no installed locale.
    locale_t user = newlocale(LC_TIME_MASK | LC_CTYPE_MASK, "", static_cast<locale_t>(0));
    if (!user)
        user = newlocale(LC_TIME_MASK | LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(0));
    if (!user)
        return {};
    std::string text = nl_langinfo_l(item, user);
    freelocale(user);
    // The names are taken as UTF-8; a locale with a legacy code set gives replacement characters.
    const UINT codePage = CP_UTF8;
    int length =
        MultiByteToWideChar(codePage, 0, text.c_str(), static_cast<int>(text.size()), nullptr, 0);
    std::wstring wide(static_cast<size_t>(length > 0 ? length : 0), L'\0');
    if (length > 0)
        MultiByteToWideChar(codePage, 0, text.c_str(), static_cast<int>(text.size()), wide.data(),
                            length);
    return wide;
}

} // namespace

int GetLocaleInfoW(LCID, LCTYPE type, LPWSTR data, int size) {
    nl_item item = ItemOf(type);
    if (item == static_cast<nl_item>(-1) || size < 0 || (size > 0 && !data)) {
        SetLastError(ERROR_INVALID_FLAGS);
        return 0;
    }
    std::wstring text = LocaleText(item);
    const int needed = static_cast<int>(text.size()) + 1;
    if (size == 0)
        return needed;
    if (size < needed) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return 0;
    }
    text.copy(data, text.size());
    data[text.size()] = L'\0';
    return needed;
}
