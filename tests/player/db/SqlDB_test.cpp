// The database wrapper: its error model, cursors, statements and keying.
#include "player/db/SqlDB.h"

#include "CodecSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>

#include <platform/files.h>

namespace {

std::wstring Wide(const std::string& s) {
    return plat::WidePathFromUtf8(s);
}

// Turns a thrown CSqlException into its text, so that a table of calls can be compared with
// messages. A call that does not throw gives a text no case expects; exceptions of other types
// pass through and fail the test.
template <typename Fn> std::wstring MessageOf(Fn fn) {
    try {
        fn();
    } catch (const CSqlException& e) {
        return e.GetErrorMessage();
    }
    return L"(no exception)";
}

TEST(SqlExceptionTest, NamesCodesAsTheTableSays) {
    struct Case {
        int code;
        const wchar_t* name;
    };
    // The table of names stops at 25 and takes up again at 100, so 26 has no name here although
    // SQLite uses it for a file that is not a database. 1000 is the wrapper's own code.
    const Case cases[] = {{0, L"SQLITE_OK"},     {1, L"SQLITE_ERROR"},   {14, L"SQLITE_CANTOPEN"},
                          {25, L"SQLITE_RANGE"}, {26, L"UNKNOWN_ERROR"}, {27, L"UNKNOWN_ERROR"},
                          {100, L"SQLITE_ROW"},  {101, L"SQLITE_DONE"},  {1000, L"SQLWRAP_ERROR"},
                          {-1, L"UNKNOWN_ERROR"}};
    for (const auto& c : cases) {
        EXPECT_STREQ(CSqlException::GetErrorCodeName(c.code), c.name) << c.code;
    }
    EXPECT_STREQ(CSqlException(5, L"busy").GetErrorMessage(), L"SQLITE_BUSY[5]: busy");
    // The colon and the blank stay even when there is no text after them.
    EXPECT_STREQ(CSqlException(5, L"").GetErrorMessage(), L"SQLITE_BUSY[5]: ");
}

class SqlDBTest : public ::testing::Test {
protected:
    // Each test starts from these two rows and counts on them. Only the first has a NULL, in
    // OFFSET_LAT.
    void SetUp() override {
        m_path = codec_test::Folder("db") + "/w.db";
        m_db.Open(Wide(m_path).c_str());
        m_db.ExecuteUpdate(L"create table MapData(LNG, LAT, OFFSET_LNG, OFFSET_LAT)");
        m_db.ExecuteUpdate(L"insert into MapData values(113.3, 22.5, 0.1, NULL)");
        m_db.ExecuteUpdate(L"insert into MapData values(113.4, 22.5, 0.2, 0.3)");
    }
    std::string m_path;
    CSqlDB m_db;
};

TEST_F(SqlDBTest, ErrorPathsThrowTheWrappersMessages) {
    // Never opened, for the calls that need an open database.
    CSqlDB closed;
    struct Case {
        std::function<void()> call;
        const wchar_t* message;
    };
    // The column is called LNG, so asking for "lng" shows that names are matched by case, and
    // index 1 is one past the only column. "select 1 where 0" is valid but gives no row. The last
    // message comes from SQLite, with its own code in place of 1000.
    const Case cases[] = {
        {[&] { closed.ExecuteQuery(L"select 1"); }, L"SQLWRAP_ERROR[1000]: Database not open"},
        {[&] { closed.SetKey("k"); }, L"SQLWRAP_ERROR[1000]: Database not open"},
        {[&] { m_db.ExecuteQuery(L"select LNG from MapData").GetFloatField(L"lng"); },
         L"SQLWRAP_ERROR[1000]: Invalid field name requested"},
        {[&] { m_db.ExecuteQuery(L"select LNG from MapData").GetFloatField(1); },
         L"SQLWRAP_ERROR[1000]: Invalid field index requested"},
        {[&] { CSqlQuery().NextRow(); }, L"SQLWRAP_ERROR[1000]: Null Virtual Machine pointer"},
        {[&] { m_db.ExecuteScalarInt(L"select 1 where 0"); },
         L"SQLWRAP_ERROR[1000]: Invalid scalar query"},
        {[&] { m_db.ExecuteQuery(L"select * from Missing"); },
         L"SQLITE_ERROR[1]: no such table: Missing"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(MessageOf(c.call), c.message);
    }
}

TEST_F(SqlDBTest, CursorsReadRowsAndNulls) {
    // Sorted by LNG, so the row with the NULL comes first.
    CSqlQuery q = m_db.ExecuteQuery(L"select OFFSET_LNG, OFFSET_LAT from MapData order by LNG");
    ASSERT_FALSE(q.IsEof());
    EXPECT_EQ(q.GetFieldCount(), 2);
    EXPECT_DOUBLE_EQ(q.GetFloatField(L"OFFSET_LNG", 0.0), 0.1);
    EXPECT_DOUBLE_EQ(q.GetFloatField(L"OFFSET_LAT", -7.5), -7.5); // NULL: the caller's value
    EXPECT_TRUE(q.IsFieldNull(L"OFFSET_LAT"));
    q.NextRow();
    EXPECT_DOUBLE_EQ(q.GetFloatField(L"OFFSET_LAT", -7.5), 0.3);
    // Stepping past the second row is no error; it puts the cursor at its end.
    q.NextRow();
    EXPECT_TRUE(q.IsEof());
    EXPECT_TRUE(m_db.ExecuteQuery(L"select 1 from MapData where LNG=0.0").IsEof());
}

TEST_F(SqlDBTest, MovingACursorTakesItsStatement) {
    CSqlQuery a = m_db.ExecuteQuery(L"select LNG from MapData");
    CSqlQuery b = std::move(a);
    // The source of the move has lost its statement and throws like a cursor that never had one.
    EXPECT_EQ(MessageOf([&] { a.GetFieldValue(0); }),
              L"SQLWRAP_ERROR[1000]: Null Virtual Machine pointer");
    // The new owner still stands on the first row, without a further step.
    EXPECT_EQ(b.GetFieldValue(0), L"113.3");
}

TEST_F(SqlDBTest, UpdatesAnswerZeroAndStatementsCountRows) {
    // The connection's updates answer 0 when they ran, whatever rows they touched.
    struct Case {
        const wchar_t* sql;
        const wchar_t* check; // a scalar query and what it gives afterwards
        int expected;
    };
    // The cases run in order on one database: the insert makes three rows, and the delete matches
    // none and leaves three.
    const Case cases[] = {
        {L"update MapData set LAT=22.6", L"select count(*) from MapData where LAT=22.6", 2},
        {L"insert into MapData values(1, 2, 3, 4)", L"select count(*) from MapData", 3},
        {L"delete from MapData where LNG=0", L"select count(*) from MapData", 3},
        {L"create table Other(x)", L"select count(*) from sqlite_master where name='Other'", 1},
        {L"pragma user_version=5", L"pragma user_version", 5},
        {L"pragma journal_mode", L"select count(*) from MapData", 3}, // answers with a row
    };
    for (const auto& c : cases) {
        EXPECT_EQ(m_db.ExecuteUpdate(c.sql), 0) << c.sql;
        EXPECT_EQ(m_db.ExecuteScalarInt(c.check), c.expected) << c.sql;
    }
    // Can be created because the three rows have different LNG values; the one inserted above
    // holds 1, which the next insert repeats.
    m_db.ExecuteUpdate(L"create unique index One on MapData(LNG)");
    EXPECT_EQ(MessageOf([&] { m_db.ExecuteUpdate(L"insert into MapData values(1, 0, 0, 0)"); }),
              L"SQLITE_CONSTRAINT[19]: UNIQUE constraint failed: MapData.LNG");
    EXPECT_EQ(MessageOf([&] { m_db.ExecuteUpdate(L"update Missing set x=1"); }),
              L"SQLITE_ERROR[1]: no such table: Missing");

    CSqlStatement insert = m_db.PrepareStatement(L"insert into MapData values(?, ?, ?, ?)");
    // Parameters are numbered from 1.
    insert.Bind(1, 100.0);
    insert.Bind(2, 7);
    insert.Bind(3, L"text ' with quote");
    insert.BindNull(4);
    // Unlike the connection's ExecuteUpdate, a statement answers with the number of rows it
    // changed.
    EXPECT_EQ(insert.ExecuteUpdate(), 1);
    // Three rows were there before, and the insert refused by the index left none behind.
    EXPECT_EQ(m_db.GetLastRowId(), 4);
    EXPECT_EQ(m_db.ExecuteScalarText(L"select OFFSET_LNG from MapData where LAT=7"),
              L"text ' with quote");
    EXPECT_EQ(m_db.ExecuteScalarInt(L"select count(*) from MapData"), 4);
}

TEST_F(SqlDBTest, HasTableTakesTheNameAsAValue) {
    EXPECT_TRUE(m_db.HasTable(L"MapData"));
    // Pasted into the SQL, this text would close the quotes and make the condition true for any
    // row; as a bound value it is just a name that no table has.
    EXPECT_FALSE(m_db.HasTable(L"x' or '1'='1"));
    EXPECT_FALSE(m_db.HasTable(std::wstring(500, L'a').c_str()));
}

TEST_F(SqlDBTest, KeysRekeysAndLendsTheKeyToAttachments) {
    // The database was plain until now, so this enciphers it. It is closed before other
    // connections open the file.
    EXPECT_EQ(m_db.ResetKey("first"), SQLITE_OK);
    m_db.Close();

    CSqlDB wrong;
    wrong.Open(Wide(m_path).c_str(), SQLITE_OPEN_READONLY);
    // SetKey takes the wrong key without complaint; the first query that reads the file reports
    // it.
    wrong.SetKey("second");
    try {
        wrong.ExecuteQuery(L"select count(*) from MapData");
        FAIL() << "a wrong key was accepted";
    } catch (const CSqlException& e) {
        EXPECT_EQ(e.GetErrorCode(), 26);
        // Finding the prefix at position 0 means the message starts with it; SQLite's own words
        // after it are left open.
        EXPECT_EQ(std::wstring(e.GetErrorMessage()).rfind(L"UNKNOWN_ERROR[26]: ", 0), 0u);
    }

    CSqlDB other;
    const std::string otherPath = m_path + ".other";
    other.Open(Wide(otherPath).c_str());
    // The same key as the main database's, because Attach below is given none and lends its
    // connection's key to the attached file.
    other.SetKey("first");
    other.ExecuteUpdate(L"create table Extra(x)");
    other.ExecuteUpdate(L"insert into Extra values(42)");
    other.Close();

    CSqlDB db;
    db.Open(Wide(m_path).c_str());
    db.SetKey("first");
    EXPECT_EQ(db.ExecuteScalarInt(L"select count(*) from MapData"), 2);
    db.Attach(Wide(otherPath).c_str(), L"other");
    EXPECT_EQ(db.ExecuteScalarInt(L"select x from other.Extra"), 42);
}

TEST(SqlDBOpenTest, ReadOnlyOpeningNeverCreatesAFile) {
    const std::string path = codec_test::Folder("db") + "/missing.db";
    CSqlDB db;
    EXPECT_THROW(db.Open(Wide(path).c_str(), SQLITE_OPEN_READONLY), CSqlException);
    EXPECT_FALSE(std::filesystem::exists(path));
}

TEST(SqlDBOpenTest, PathsAreNeverReadAsUriParameters) {
    const std::string dir = codec_test::Folder("db");
    // Read as a URI, the name would end at the '?', the rest would pass for a key, and %41 would
    // turn into 'A'. A file under exactly this name that is also plain shows that none of this
    // happened.
    const std::string path = dir + "/odd?key=x#%41 name.db";
    CSqlDB db;
    db.Open(Wide(path).c_str());
    db.ExecuteUpdate(L"create table t(x)");
    db.Close();
    EXPECT_TRUE(std::filesystem::exists(path));
    EXPECT_TRUE(codec_test::StartsPlain(path));
}

} // namespace
