// A prepared statement with parameters. Move-only: the statement handle goes with it.
#pragma once

#include <sqlite3.h>

class CSqlStatement {
public:
    CSqlStatement() = default;
    CSqlStatement(sqlite3* db, sqlite3_stmt* stmt) : m_db(db), m_stmt(stmt) {}
    CSqlStatement(CSqlStatement&& other) noexcept;
    CSqlStatement& operator=(CSqlStatement&& other) noexcept;
    CSqlStatement(const CSqlStatement&) = delete;
    CSqlStatement& operator=(const CSqlStatement&) = delete;
    virtual ~CSqlStatement();

    // Parameters count from 1. Text and bytes are copied by SQLite.
    void Bind(int index, const wchar_t* value);
    void Bind(int index, int value);
    void Bind(int index, double value);
    void Bind(int index, const unsigned char* value, int length);
    void BindNull(int index);
    // Steps once and returns the number of rows changed; the statement is reset for another run.
    int ExecuteUpdate();
    void Reset();
    void Finalize();

    sqlite3_stmt* Handle() const { return m_stmt; }

private:
    void CheckStatement() const;
    void Release() noexcept;

    sqlite3* m_db = nullptr;
    sqlite3_stmt* m_stmt = nullptr;
};
