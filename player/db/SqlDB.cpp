/*
 * Opens an SQLite connection, keys it and runs SQL on it. Open and OpenImmutable build a URI and
 * meet in OpenUri, which closes the previous connection, registers the codec VFS and applies the
 * stored busy timeout. SQL text goes through Compile; the statement is then finished here or
 * handed to a CSqlQuery or CSqlStatement that owns it. SetKey needs an open connection, and the
 * key it keeps in m_key serves later Attach calls until Close wipes it.
 */
#include "player/db/SqlDB.h"

#include "player/db/CodecKey.h"
#include "player/db/CodecVfs.h"
#include "player/db/SqlText.h"

#include <platform/files.h>

#include <cstring>

namespace {

// "file:" and the path with every byte outside the unreserved set and '/' percent-encoded.
std::string FileUri(const wchar_t* path) {
    static const char hex[] = "0123456789ABCDEF";
    std::string uri = "file:";
    for (unsigned char c : plat::Utf8Path(path)) {
        if (std::isalnum(c) || std::strchr("-._~/", c)) {
            uri += char(c);
        } else {
            // A '?' (0x3F) becomes "%3F" and stays part of the path instead of starting the URI's
            // parameters.
            uri += '%';
            uri += hex[c >> 4];
            uri += hex[c & 15];
        }
    }
    return uri;
}

std::string Hex(const std::string& bytes) {
    static const char hex[] = "0123456789abcdef";
    std::string out;
    for (unsigned char c : bytes) {
        out += hex[c >> 4];
        out += hex[c & 15];
    }
    return out;
}

} // namespace

CSqlDB::~CSqlDB() {
    try {
        Close();
    } catch (...) {
    }
    // Close wipes the key only after a successful close, so this covers the case where it threw.
    ForgetKey();
}

void CSqlDB::Fail(int code) const {
    throw CSqlException(code, SqlErrorText(m_db));
}

void CSqlDB::CheckOpen() const {
    if (!m_db) {
        throw CSqlException(SQLWRAP_ERROR, L"Database not open");
    }
}

void CSqlDB::ForgetKey() noexcept {
    // Writing through a volatile pointer keeps the compiler from dropping the zeroing as dead
    // stores; clear() alone would leave the characters in the buffer.
    volatile char* p = m_key.data();
    for (size_t i = 0; i < m_key.size(); ++i) {
        p[i] = 0;
    }
    m_key.clear();
}

void CSqlDB::Open(const wchar_t* path, int flags) {
    OpenUri(FileUri(path), flags);
}

void CSqlDB::OpenImmutable(const wchar_t* path) {
    OpenUri(FileUri(path) + "?immutable=1", SQLITE_OPEN_READONLY);
}

void CSqlDB::OpenUri(const std::string& uri, int flags) {
    Close();
    int rc = RegisterCodecVfs();
    if (rc != SQLITE_OK) {
        throw CSqlException(rc, L"The page codec is not available");
    }
    sqlite3* db = nullptr;
    rc = sqlite3_open_v2(uri.c_str(), &db, flags | SQLITE_OPEN_URI, kCodecVfsName);
    if (rc != SQLITE_OK) {
        // A failed open usually still yields a handle. It holds the message, so the text is read
        // before the handle is closed; a null handle means SQLite could not allocate one.
        const std::wstring cause = db ? SqlErrorText(db) : L"out of memory";
        sqlite3_close(db);
        throw CSqlException(rc, cause);
    }
    m_db = db;
    SetBusyTimeout(m_busyTimeout);
}

void CSqlDB::Close() {
    if (m_db) {
        // SQLite refuses with SQLITE_BUSY while statements are unfinalized. m_db and the key then
        // stay, so Close can be called again later.
        const int rc = sqlite3_close(m_db);
        if (rc != SQLITE_OK) {
            Fail(rc);
        }
        m_db = nullptr;
        ForgetKey();
    }
}

void CSqlDB::SetKey(const char* key) {
    CheckOpen();
    const int length = key ? int(std::strlen(key)) : 0;
    const int rc = sqlite3_key(m_db, key, length);
    if (rc != SQLITE_OK) {
        throw CSqlException(rc, L"The database cannot take a key");
    }
    ForgetKey();
    m_key.assign(key ? key : "", size_t(length));
}

int CSqlDB::ResetKey(const char* key) {
    CheckOpen();
    const int length = key ? int(std::strlen(key)) : 0;
    const int rc = sqlite3_rekey(m_db, key, length);
    // The stored key follows the file: after a failed rekey the old one stays for later
    // attachments.
    if (rc == SQLITE_OK) {
        ForgetKey();
        m_key.assign(key ? key : "", size_t(length));
    }
    return rc;
}

void CSqlDB::Attach(const wchar_t* path, const wchar_t* schema, const char* key) {
    CheckOpen();
    std::string uri = FileUri(path);
    // A null key falls back to the main database's key, while "" adds no parameter. Hex keeps
    // characters of the key from being read as URI syntax: "a&" becomes "6126".
    const std::string bytes = key ? std::string(key) : m_key;
    if (!bytes.empty()) {
        uri += "?hexkey=" + Hex(bytes);
    }
    CSqlStatement attach = PrepareStatement(L"ATTACH ? AS ?");
    const std::wstring wideUri = SqlWide(uri.c_str());
    attach.Bind(1, wideUri.c_str());
    attach.Bind(2, schema);
    attach.ExecuteUpdate();
}

void CSqlDB::SetBusyTimeout(int milliseconds) {
    // Kept even while closed, because OpenUri applies it to the next connection.
    m_busyTimeout = milliseconds;
    if (m_db) {
        sqlite3_busy_timeout(m_db, milliseconds);
    }
}

sqlite3_stmt* CSqlDB::Compile(const wchar_t* sql) {
    CheckOpen();
    sqlite3_stmt* stmt = nullptr;
    const std::string text = SqlNarrow(sql);
    const int rc = sqlite3_prepare_v2(m_db, text.c_str(), -1, &stmt, nullptr);
    if (rc != SQLITE_OK) {
        Fail(rc);
    }
    return stmt;
}

CSqlQuery CSqlDB::ExecuteQuery(const wchar_t* sql) {
    sqlite3_stmt* stmt = Compile(sql);
    // The first step happens here so that the returned query already stands on a row or knows it
    // is at the end.
    const int rc = sqlite3_step(stmt);
    if (rc == SQLITE_ROW || rc == SQLITE_DONE) {
        return CSqlQuery(m_db, stmt, rc == SQLITE_DONE);
    }
    const int code = sqlite3_finalize(stmt);
    Fail(code);
}

int CSqlDB::ExecuteUpdate(const wchar_t* sql) {
    // A schema changed under the statement: it is compiled again, a few times at most.
    constexpr int kSchemaRetries = 8;
    for (int attempt = 0;; ++attempt) {
        sqlite3_stmt* stmt = Compile(sql);
        const int rc = sqlite3_step(stmt);
        const int finish = sqlite3_finalize(stmt);
        // Attempts 0 to 7 may retry, so the statement runs nine times at most.
        if (finish == SQLITE_SCHEMA && attempt < kSchemaRetries) {
            continue;
        }
        if (rc != SQLITE_DONE && rc != SQLITE_ROW) {
            // Empty SQL compiles to a null statement: the step gives SQLITE_MISUSE (21) but
            // finalizing gives 0, so the step's code is thrown.
            Fail(finish != SQLITE_OK ? finish : rc);
        }
        return finish;
    }
}

int CSqlDB::ExecuteScalarInt(const wchar_t* sql) {
    CSqlQuery query = ExecuteQuery(sql);
    if (query.IsEof() || query.GetFieldCount() < 1) {
        throw CSqlException(SQLWRAP_ERROR, L"Invalid scalar query");
    }
    return query.GetIntField(0, 0);
}

std::wstring CSqlDB::ExecuteScalarText(const wchar_t* sql) {
    CSqlQuery query = ExecuteQuery(sql);
    if (query.IsEof() || query.GetFieldCount() < 1) {
        throw CSqlException(SQLWRAP_ERROR, L"Invalid scalar query");
    }
    return query.GetStringField(0, L"");
}

bool CSqlDB::HasTable(const wchar_t* name) {
    CSqlStatement statement =
        PrepareStatement(L"select count(*) from sqlite_master where type='table' and name=?");
    statement.Bind(1, name);
    sqlite3_stmt* stmt = statement.Handle();
    // Stepped directly because the count arrives as a row, and count(*) yields one even when
    // nothing matches. The name comparison is case-sensitive.
    const int rc = sqlite3_step(stmt);
    if (rc != SQLITE_ROW) {
        Fail(sqlite3_reset(stmt));
    }
    return sqlite3_column_int(stmt, 0) > 0;
}

CSqlStatement CSqlDB::PrepareStatement(const wchar_t* sql) {
    return CSqlStatement(m_db, Compile(sql));
}

sqlite3_int64 CSqlDB::GetLastRowId() {
    CheckOpen();
    return sqlite3_last_insert_rowid(m_db);
}
