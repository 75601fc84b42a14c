/*
 * Binds values to a compiled statement, runs it and resets it for the next run. Each bind checks
 * for a live statement and turns a refusal, such as an index out of range, into a CSqlException.
 * Release wraps Finalize for the destructor and the move assignment, where errors are dropped.
 */
#include "player/db/SqlStatement.h"

#include "player/db/SqlException.h"
#include "player/db/SqlText.h"

#include <utility>

CSqlStatement::CSqlStatement(CSqlStatement&& other) noexcept {
    *this = std::move(other);
}

CSqlStatement& CSqlStatement::operator=(CSqlStatement&& other) noexcept {
    if (this != &other) {
        Release();
        m_db = other.m_db;
        // Emptying the source leaves a single owner to finalize the statement.
        m_stmt = std::exchange(other.m_stmt, nullptr);
    }
    return *this;
}

CSqlStatement::~CSqlStatement() {
    Release();
}

void CSqlStatement::Release() noexcept {
    try {
        Finalize();
    } catch (...) {
    }
}

void CSqlStatement::CheckStatement() const {
    if (!m_stmt) {
        throw CSqlException(SQLWRAP_ERROR, L"Null Virtual Machine pointer");
    }
}

namespace {

void Check(int rc, const wchar_t* what) {
    if (rc != SQLITE_OK) {
        throw CSqlException(rc, what);
    }
}

} // namespace

void CSqlStatement::Bind(int index, const wchar_t* value) {
    CheckStatement();
    // A null pointer binds an empty string, not SQL NULL; BindNull does that.
    const std::string text = SqlNarrow(value);
    // SQLITE_TRANSIENT makes SQLite copy the bytes, which is needed because text ends with this
    // call.
    Check(sqlite3_bind_text(m_stmt, index, text.c_str(), int(text.size()), SQLITE_TRANSIENT),
          L"Error binding string param");
}

void CSqlStatement::Bind(int index, int value) {
    CheckStatement();
    Check(sqlite3_bind_int(m_stmt, index, value), L"Error binding int param");
}

void CSqlStatement::Bind(int index, double value) {
    CheckStatement();
    Check(sqlite3_bind_double(m_stmt, index, value), L"Error binding double param");
}

void CSqlStatement::Bind(int index, const unsigned char* value, int length) {
    CheckStatement();
    Check(sqlite3_bind_blob(m_stmt, index, value, length, SQLITE_TRANSIENT),
          L"Error binding blob param");
}

void CSqlStatement::BindNull(int index) {
    CheckStatement();
    Check(sqlite3_bind_null(m_stmt, index), L"Error binding NULL param");
}

int CSqlStatement::ExecuteUpdate() {
    if (!m_db) {
        throw CSqlException(SQLWRAP_ERROR, L"Database not open");
    }
    CheckStatement();
    if (sqlite3_step(m_stmt) == SQLITE_DONE) {
        // Read right after the step, before other work on the connection can change the count.
        const int changes = sqlite3_changes(m_db);
        Reset();
        return changes;
    }
    // Resetting returns the failed step's code and lets the statement run again.
    const int rc = sqlite3_reset(m_stmt);
    throw CSqlException(rc, SqlErrorText(m_db));
}

void CSqlStatement::Reset() {
    if (m_stmt) {
        // Bound values survive a reset, so only parameters that differ need binding again.
        const int rc = sqlite3_reset(m_stmt);
        if (rc != SQLITE_OK) {
            throw CSqlException(rc, SqlErrorText(m_db));
        }
    }
}

void CSqlStatement::Finalize() {
    if (m_stmt) {
        const int rc = sqlite3_finalize(m_stmt);
        m_stmt = nullptr;
        if (rc != SQLITE_OK) {
            throw CSqlException(rc, SqlErrorText(m_db));
        }
    }
}
