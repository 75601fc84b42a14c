/*
 * Builds the exception's message from a result code and a cause, so code 5 with "database is
 * locked" reads "SQLITE_BUSY[5]: database is locked".
 */
#include "player/db/SqlException.h"

#include <iterator>

namespace {

// The position is the code, so entries must stay in SQLite's numeric order without gaps.
constexpr const wchar_t* kNames[] = {
    L"SQLITE_OK",       L"SQLITE_ERROR",     L"SQLITE_INTERNAL", L"SQLITE_PERM",
    L"SQLITE_ABORT",    L"SQLITE_BUSY",      L"SQLITE_LOCKED",   L"SQLITE_NOMEM",
    L"SQLITE_READONLY", L"SQLITE_INTERRUPT", L"SQLITE_IOERR",    L"SQLITE_CORRUPT",
    L"SQLITE_NOTFOUND", L"SQLITE_FULL",      L"SQLITE_CANTOPEN", L"SQLITE_PROTOCOL",
    L"SQLITE_EMPTY",    L"SQLITE_SCHEMA",    L"SQLITE_TOOBIG",   L"SQLITE_CONSTRAINT",
    L"SQLITE_MISMATCH", L"SQLITE_MISUSE",    L"SQLITE_NOLFS",    L"SQLITE_AUTH",
    L"SQLITE_FORMAT",   L"SQLITE_RANGE"};

} // namespace

CSqlException::CSqlException(int code, const std::wstring& cause)
    : m_code(code), m_message(std::wstring(GetErrorCodeName(code)) + L"[" + std::to_wstring(code) +
                              L"]: " + cause) {}

const wchar_t* CSqlException::GetErrorCodeName(int code) {
    if (code >= 0 && code < int(std::size(kNames))) {
        return kNames[code];
    }
    // These codes lie far beyond the table's last index, 25. Code 26 is in neither place and gives
    // "UNKNOWN_ERROR".
    switch (code) {
    case 100:
        return L"SQLITE_ROW";
    case 101:
        return L"SQLITE_DONE";
    case SQLWRAP_ERROR:
        return L"SQLWRAP_ERROR";
    default:
        return L"UNKNOWN_ERROR";
    }
}
