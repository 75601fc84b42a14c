// A forward-only cursor over the rows of one statement. Move-only: the statement goes with it.
#pragma once

#include <sqlite3.h>

#include <string>

class CSqlQuery {
public:
    CSqlQuery() = default;
    CSqlQuery(sqlite3* db, sqlite3_stmt* stmt, bool eof, bool ownsStatement = true);
    CSqlQuery(CSqlQuery&& other) noexcept;
    CSqlQuery& operator=(CSqlQuery&& other) noexcept;
    CSqlQuery(const CSqlQuery&) = delete;
    CSqlQuery& operator=(const CSqlQuery&) = delete;
    virtual ~CSqlQuery();

    bool IsEof() const { return m_eof; }
    // Throws on failure and leaves the query without a statement.
    void NextRow();
    int GetFieldCount() const { return m_columns; }
    // The first column with exactly this name (case counts).
    int GetFieldIndex(const wchar_t* name) const;
    std::wstring GetFieldName(int index) const;
    std::wstring GetFieldDeclType(int index) const;
    // SQLite's type code for the current value, not the column's declared type. Read it before
    // fetching the value as text, since a conversion can make it meaningless.
    int GetFieldDataType(int index) const;
    std::wstring GetFieldValue(int index) const;
    std::wstring GetFieldValue(const wchar_t* name) const;
    // nullValue is returned for an SQL NULL only; a bad index or name throws.
    int GetIntField(int index, int nullValue = 0) const;
    int GetIntField(const wchar_t* name, int nullValue = 0) const;
    double GetFloatField(int index, double nullValue = 0.0) const;
    double GetFloatField(const wchar_t* name, double nullValue = 0.0) const;
    std::wstring GetStringField(int index, const wchar_t* nullValue = L"") const;
    std::wstring GetStringField(const wchar_t* name, const wchar_t* nullValue = L"") const;
    // The bytes belong to SQLite and last until the next row, a conversion of the column or the
    // end of the statement, so copy them to keep them.
    const unsigned char* GetBlobField(int index, int* length) const;
    const unsigned char* GetBlobField(const wchar_t* name, int* length) const;
    bool IsFieldNull(int index) const;
    bool IsFieldNull(const wchar_t* name) const;
    void Finalize();

private:
    void CheckStatement() const;
    void CheckIndex(int index) const;
    void Release() noexcept;

    // Not owned; used to fetch error messages, so the connection must outlive the query.
    sqlite3* m_db = nullptr;
    sqlite3_stmt* m_stmt = nullptr;
    // True by default, so a loop over an empty query object ends at once.
    bool m_eof = true;
    int m_columns = 0;
    bool m_ownsStatement = false;
};
