/*
 * Reads the rows of a statement that was already stepped once before it arrived here. The caller
 * reads fields of the current row, calls NextRow and stops when IsEof turns true. Access by name
 * resolves to an index first, and access by index passes CheckIndex, so a finalized statement or a
 * bad column throws before SQLite is asked.
 */
#include "player/db/SqlQuery.h"

#include "player/db/SqlException.h"
#include "player/db/SqlText.h"

#include <utility>

CSqlQuery::CSqlQuery(sqlite3* db, sqlite3_stmt* stmt, bool eof, bool ownsStatement)
    : m_db(db), m_stmt(stmt), m_eof(eof), m_columns(sqlite3_column_count(stmt)),
      m_ownsStatement(ownsStatement) {}

// The members' default initializers leave m_stmt null, so the Release inside the assignment finds
// nothing to finalize.
CSqlQuery::CSqlQuery(CSqlQuery&& other) noexcept {
    *this = std::move(other);
}

CSqlQuery& CSqlQuery::operator=(CSqlQuery&& other) noexcept {
    if (this != &other) {
        Release();
        m_db = other.m_db;
        // The source gives up its pointer, otherwise both destructors would finalize the same
        // statement.
        m_stmt = std::exchange(other.m_stmt, nullptr);
        m_eof = other.m_eof;
        m_columns = other.m_columns;
        m_ownsStatement = other.m_ownsStatement;
    }
    return *this;
}

CSqlQuery::~CSqlQuery() {
    Release();
}

// Finalizing can report the error of an earlier step again; it is swallowed because destructors
// and noexcept moves must not throw.
void CSqlQuery::Release() noexcept {
    try {
        Finalize();
    } catch (...) {
    }
}

void CSqlQuery::CheckStatement() const {
    if (!m_stmt) {
        throw CSqlException(SQLWRAP_ERROR, L"Null Virtual Machine pointer");
    }
}

void CSqlQuery::CheckIndex(int index) const {
    CheckStatement();
    if (index < 0 || index >= m_columns) {
        throw CSqlException(SQLWRAP_ERROR, L"Invalid field index requested");
    }
}

// Check IsEof() before each call: after SQLITE_DONE another step would run the statement from its
// start again.
void CSqlQuery::NextRow() {
    CheckStatement();
    const int rc = sqlite3_step(m_stmt);
    if (rc == SQLITE_DONE) {
        m_eof = true;
    } else if (rc != SQLITE_ROW) {
        // Finalizing returns the failed step's code. With the pointer null, later reads throw in
        // CheckStatement and the destructor has nothing left to finalize.
        const int code = sqlite3_finalize(m_stmt);
        m_stmt = nullptr;
        throw CSqlException(code, SqlErrorText(m_db));
    }
}

int CSqlQuery::GetFieldIndex(const wchar_t* name) const {
    CheckStatement();
    if (name) {
        const std::string wanted = SqlNarrow(name);
        for (int i = 0; i < m_columns; ++i) {
            const char* column = sqlite3_column_name(m_stmt, i);
            if (column && wanted == column) {
                return i;
            }
        }
    }
    throw CSqlException(SQLWRAP_ERROR, L"Invalid field name requested");
}

std::wstring CSqlQuery::GetFieldName(int index) const {
    CheckIndex(index);
    return SqlWide(sqlite3_column_name(m_stmt, index));
}

// Empty for a column that is an expression, such as count(*), because SQLite has no declared type
// for it.
std::wstring CSqlQuery::GetFieldDeclType(int index) const {
    CheckIndex(index);
    return SqlWide(sqlite3_column_decltype(m_stmt, index));
}

int CSqlQuery::GetFieldDataType(int index) const {
    CheckIndex(index);
    return sqlite3_column_type(m_stmt, index);
}

std::wstring CSqlQuery::GetFieldValue(int index) const {
    CheckIndex(index);
    return SqlWide(sqlite3_column_text(m_stmt, index));
}

std::wstring CSqlQuery::GetFieldValue(const wchar_t* name) const {
    return GetFieldValue(GetFieldIndex(name));
}

int CSqlQuery::GetIntField(int index, int nullValue) const {
    // IsFieldNull also validates the index. Without it a NULL would read as 0 and nullValue could
    // not take effect.
    return IsFieldNull(index) ? nullValue : sqlite3_column_int(m_stmt, index);
}

int CSqlQuery::GetIntField(const wchar_t* name, int nullValue) const {
    return GetIntField(GetFieldIndex(name), nullValue);
}

double CSqlQuery::GetFloatField(int index, double nullValue) const {
    return IsFieldNull(index) ? nullValue : sqlite3_column_double(m_stmt, index);
}

double CSqlQuery::GetFloatField(const wchar_t* name, double nullValue) const {
    return GetFloatField(GetFieldIndex(name), nullValue);
}

std::wstring CSqlQuery::GetStringField(int index, const wchar_t* nullValue) const {
    return IsFieldNull(index) ? std::wstring(nullValue ? nullValue : L"")
                              : SqlWide(sqlite3_column_text(m_stmt, index));
}

std::wstring CSqlQuery::GetStringField(const wchar_t* name, const wchar_t* nullValue) const {
    return GetStringField(GetFieldIndex(name), nullValue);
}

const unsigned char* CSqlQuery::GetBlobField(int index, int* length) const {
    CheckIndex(index);
    // The blob is fetched before its size, so the size belongs to the form returned. An empty blob
    // gives a null pointer and length 0.
    const auto* blob = static_cast<const unsigned char*>(sqlite3_column_blob(m_stmt, index));
    if (length) {
        *length = sqlite3_column_bytes(m_stmt, index);
    }
    return blob;
}

const unsigned char* CSqlQuery::GetBlobField(const wchar_t* name, int* length) const {
    return GetBlobField(GetFieldIndex(name), length);
}

bool CSqlQuery::IsFieldNull(int index) const {
    CheckIndex(index);
    return sqlite3_column_type(m_stmt, index) == SQLITE_NULL;
}

bool CSqlQuery::IsFieldNull(const wchar_t* name) const {
    return IsFieldNull(GetFieldIndex(name));
}

void CSqlQuery::Finalize() {
    if (m_stmt && m_ownsStatement) {
        const int rc = sqlite3_finalize(m_stmt);
        // Cleared before the throw, so a second Finalize does nothing.
        m_stmt = nullptr;
        if (rc != SQLITE_OK) {
            throw CSqlException(rc, SqlErrorText(m_db));
        }
    }
}
