// The one exception type of the database wrapper: an SQLite result code (or 1000 for the
// wrapper's own checks) and the message "<code name>[<code>]: <cause>".
#pragma once

#include <string>

inline constexpr int SQLWRAP_ERROR = 1000;

class CSqlException {
public:
    CSqlException(int code, const std::wstring& cause);
    virtual ~CSqlException() = default;

    int GetErrorCode() const { return m_code; }
    const wchar_t* GetErrorMessage() const { return m_message.c_str(); }

    // "SQLITE_OK" ... "SQLITE_RANGE" for 0-25, "SQLITE_ROW", "SQLITE_DONE", "SQLWRAP_ERROR";
    // "UNKNOWN_ERROR" for every other code.
    static const wchar_t* GetErrorCodeName(int code);

private:
    int m_code;
    std::wstring m_message;
};
