// One connection to an SQLite database, always through the page-codec VFS (CodecVfs.h), with a
// wide-text interface and exceptions (CSqlException) instead of result codes.
//
// Text crosses the interface as wchar_t and is handed to SQLite as UTF-8 (wchar_t is 32-bit
// here, so SQLite's UTF-16 entry points do not fit). Paths are passed to SQLite as "file:" URIs
// built here, so no character of a path is read as a URI parameter.
#pragma once

#include "player/db/SqlException.h"
#include "player/db/SqlQuery.h"
#include "player/db/SqlStatement.h"

#include <sqlite3.h>

#include <string>

class CSqlDB {
public:
    CSqlDB() = default;
    CSqlDB(const CSqlDB&) = delete;
    CSqlDB& operator=(const CSqlDB&) = delete;
    virtual ~CSqlDB();

    // `flags` are sqlite3_open_v2's; read-only opening never creates a file.
    void Open(const wchar_t* path, int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
    // Opens a database that nothing writes while it is open (a file shipped with the program):
    // read-only and immutable, so the file is never written or locked, and a rollback journal,
    // WAL or shared-memory file beside it is neither read nor made.
    void OpenImmutable(const wchar_t* path);
    void Close();
    bool IsOpen() const { return m_db != nullptr; }

    // Keys the main database through the codec. Throws when the connection cannot take a key
    // (it would read and write plain pages). A wrong key shows at the first statement (code 26).
    void SetKey(const char* key);
    // Rewrites the main database under a new key ("" makes it plain); SQLite's result code.
    int ResetKey(const char* key);
    // Attaches a database under `schema`; without a key it gets the main database's key.
    void Attach(const wchar_t* path, const wchar_t* schema, const char* key = nullptr);

    void SetBusyTimeout(int milliseconds);
    CSqlQuery ExecuteQuery(const wchar_t* sql);
    // Runs one statement to its first row or its end: 0 (SQLITE_OK) when it ran, not a count of
    // rows (CSqlStatement::ExecuteUpdate counts them). A failure throws.
    int ExecuteUpdate(const wchar_t* sql);
    int ExecuteScalarInt(const wchar_t* sql);
    std::wstring ExecuteScalarText(const wchar_t* sql);
    bool HasTable(const wchar_t* name);
    CSqlStatement PrepareStatement(const wchar_t* sql);
    sqlite3_int64 GetLastRowId();

    sqlite3* Handle() const { return m_db; }

private:
    void OpenUri(const std::string& uri, int flags);
    void CheckOpen() const;
    sqlite3_stmt* Compile(const wchar_t* sql);
    [[noreturn]] void Fail(int code) const;
    void ForgetKey() noexcept;

    sqlite3* m_db = nullptr;
    int m_busyTimeout = 60000;
    std::string m_key; // for attachments without a key of their own; wiped on close
};
