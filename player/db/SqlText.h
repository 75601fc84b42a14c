// Text between the wrapper's wide interface and SQLite's UTF-8 one.
#pragma once

#include <platform/text.h>

#include <sqlite3.h>

#include <string>

inline std::string SqlNarrow(const wchar_t* text) {
    return plat::WideToUtf8(text ? text : L"");
}

inline std::wstring SqlWide(const unsigned char* text) {
    return text ? plat::Utf8ToWide(reinterpret_cast<const char*>(text)) : std::wstring();
}

inline std::wstring SqlWide(const char* text) {
    return text ? plat::Utf8ToWide(text) : std::wstring();
}

// The connection's message for its last failure.
inline std::wstring SqlErrorText(sqlite3* db) {
    return SqlWide(sqlite3_errmsg(db));
}
