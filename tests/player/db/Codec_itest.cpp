// The page codec through SQLite: keyed files, the key pragmas, re-keying, WAL, temporary files,
// attachments, and files made or read by the sqlite3 program and the independent Python cipher.
#include "CodecSupport.h"

#include <filesystem>

using namespace codec_test;

namespace {

// At 38 characters this is longer than the 32 bytes that count towards the cipher key, so its last
// six make no difference. It is put between single quotes in shell commands below and so must not
// hold one itself.
const std::string kKey = "{5A7D0F31-94B6-4E0A-9D17-6B0E8A4F1D93}";

TEST(CodecTest, KeyedFileIsEncipheredAndReadsBackOnlyWithItsKey) {
    const std::string path = Folder("db") + "/a.db";
    {
        // The block ends the connection, so the finished file is what gets looked at afterwards.
        Db db = Open("file:" + path + "?key=" + "secret");
        Fill(db.get(), 200);
    }
    EXPECT_FALSE(StartsPlain(path));
    struct Case {
        std::string uri;
        // Scalar gives a result as text and a failure as "error N", so one string covers both
        // outcomes; 26 is SQLITE_NOTADB.
        std::string count;
    };
    const Case cases[] = {
        {"file:" + path + "?key=secret", "200"},
        {"file:" + path + "?hexkey=736563726574", "200"}, // "secret"
        {"file:" + path + "?key=Secret", "error 26"},
        {"file:" + path, "error 26"},
    };
    for (const auto& c : cases) {
        // Opening works even with a wrong key, because SQLite does not read the file until the
        // first query. That is why the error is expected from the SELECT.
        Db db = Open(c.uri);
        EXPECT_EQ(Scalar(db.get(), "SELECT count(*) FROM t"), c.count) << c.uri;
    }
}

TEST(CodecTest, KeyPragmasAnswerAndKeyTheConnection) {
    const std::string path = Folder("db") + "/a.db";
    {
        Db db = Open("file:" + path);
        // The key has to be given before Fill writes the first page, or the file would begin
        // plain.
        EXPECT_EQ(Scalar(db.get(), "PRAGMA key='pass'"), "ok");
        Fill(db.get(), 10);
    }
    struct Case {
        const char* pragma;
        const char* answer;
        const char* count;
    };
    const Case cases[] = {
        {"PRAGMA key='pass'", "ok", "10"},
        {"PRAGMA hexkey='70617373'", "ok", "10"},
        {"PRAGMA key='wrong'", "ok", "error 26"},
        {"PRAGMA hexkey='7g'", "error 1", "error 26"},
    };
    for (const auto& c : cases) {
        Db db = Open("file:" + path);
        EXPECT_EQ(Scalar(db.get(), c.pragma), c.answer) << c.pragma;
        EXPECT_EQ(Scalar(db.get(), "SELECT count(*) FROM t"), c.count) << c.pragma;
    }
}

TEST(CodecTest, EmptyKeyLeavesTheFilePlain) {
    const std::string path = Folder("db") + "/a.db";
    {
        Db db = OpenKeyed(path, "");
        Fill(db.get(), 5);
    }
    EXPECT_TRUE(StartsPlain(path));
    // The stock sqlite3 program knows no key, so its reading the rows proves the file is an
    // ordinary database.
    EXPECT_EQ(Shell("sqlite3 " + path + " 'SELECT count(*) FROM t'"), "5");
}

TEST(CodecTest, KeyingAConnectionOutsideTheShimFails) {
    sqlite3* raw = nullptr;
    ASSERT_EQ(sqlite3_open(":memory:", &raw), SQLITE_OK);
    // From here the Db owns the raw handle and closes it when the test ends.
    Db db(raw);
    EXPECT_EQ(sqlite3_key(db.get(), "k", 1), SQLITE_MISUSE);
    EXPECT_EQ(sqlite3_rekey(db.get(), "k", 1), SQLITE_MISUSE);
}

TEST(CodecTest, RekeyMovesBetweenPlainAndKeysKeepingRowIds) {
    const std::string path = Folder("db") + "/a.db";
    Db db = Open("file:" + path);
    Fill(db.get(), 300);
    // Fill numbers its rows from 0, so this removes 100 of the 300 and leaves gaps in the row ids.
    // A re-key that copied the rows and numbered them afresh would give another list than
    // `before`.
    ASSERT_EQ(Exec(db.get(), "DELETE FROM t WHERE a % 3 = 0"), SQLITE_OK);
    const std::string rowids = "SELECT group_concat(rowid) FROM t";
    const std::string before = Scalar(db.get(), rowids);

    ASSERT_EQ(sqlite3_rekey(db.get(), "one", 3), SQLITE_OK);
    EXPECT_FALSE(StartsPlain(path));
    // A second connection reads what is on disk while the first stays open, so the new key must
    // have reached the file and not just the connection's cache.
    EXPECT_EQ(Scalar(OpenKeyed(path, "one").get(), rowids), before);
    EXPECT_EQ(Scalar(OpenKeyed(path, "").get(), rowids), "error 26");

    ASSERT_EQ(sqlite3_rekey(db.get(), "two", 3), SQLITE_OK);
    EXPECT_EQ(Scalar(OpenKeyed(path, "one").get(), rowids), "error 26");
    EXPECT_EQ(Scalar(OpenKeyed(path, "two").get(), rowids), before);
    // The connection that did the re-key goes on with the new key without being keyed again.
    EXPECT_EQ(Scalar(db.get(), rowids), before);

    // A null key of length 0 deciphers the file, after which the stock program can check it.
    ASSERT_EQ(sqlite3_rekey(db.get(), nullptr, 0), SQLITE_OK);
    EXPECT_TRUE(StartsPlain(path));
    EXPECT_EQ(Shell("sqlite3 " + path + " 'PRAGMA integrity_check'"), "ok");
    EXPECT_EQ(Shell("sqlite3 " + path + " '" + rowids + "'"), before);
}

TEST(CodecTest, RekeyPragmaRewritesTheDatabase) {
    const std::string path = Folder("db") + "/a.db";
    {
        Db db = OpenKeyed(path, "old");
        Fill(db.get(), 50);
        EXPECT_EQ(Scalar(db.get(), "PRAGMA rekey='new'"), "ok");
        EXPECT_EQ(Scalar(db.get(), "SELECT count(*) FROM t"), "50");
    }
    EXPECT_EQ(Scalar(OpenKeyed(path, "old").get(), "SELECT count(*) FROM t"), "error 26");
    EXPECT_EQ(Scalar(OpenKeyed(path, "new").get(), "SELECT count(*) FROM t"), "50");
}

TEST(CodecTest, FailedRekeyKeepsTheOldKeyInForce) {
    const std::string path = Folder("db") + "/a.db";
    Db db = OpenKeyed(path, "old");
    Fill(db.get(), 400);
    // Each round starts from the old key, since the round before must have failed. The 20 needs a
    // re-key of at least 20 writes: with fewer the hook would not fire and the re-key would
    // succeed, hence the 400 rows.
    for (int failAt : {1, 3, 20}) {
        int writes = 0;
        // Just one write fails: with failAt 3 the first two pass, the third gives
        // SQLITE_IOERR_WRITE and later ones pass again, so the rollback is not hindered.
        SetCodecWriteHookForTesting(
            [&](unsigned) { return ++writes == failAt ? SQLITE_IOERR_WRITE : 0; });
        EXPECT_NE(sqlite3_rekey(db.get(), "new", 3), SQLITE_OK) << failAt;
        // The hook refers to this round's `writes`, so it must be gone before the round ends.
        SetCodecWriteHookForTesting(nullptr);
        EXPECT_EQ(Scalar(db.get(), "PRAGMA integrity_check"), "ok") << failAt;
        EXPECT_EQ(Scalar(db.get(), "SELECT count(*) FROM t"), "400") << failAt;
        // The live connection could answer from its cache; a new one shows that the file itself
        // was put back under the old key.
        Db again = OpenKeyed(path, "old");
        EXPECT_EQ(Scalar(again.get(), "PRAGMA integrity_check"), "ok") << failAt;
        EXPECT_EQ(Scalar(again.get(), "SELECT count(*) FROM t"), "400") << failAt;
    }
    EXPECT_FALSE(std::filesystem::exists(path + "-journal"));
}

TEST(CodecTest, WalModeKeepsFramesEnciphered) {
    const std::string path = Folder("db") + "/a.db";
    {
        Db db = OpenKeyed(path, "w");
        ASSERT_EQ(Scalar(db.get(), "PRAGMA journal_mode=WAL"), "wal");
        // Without automatic checkpoints the rows stay in the WAL, where the checks below look for
        // them.
        ASSERT_EQ(Exec(db.get(), "PRAGMA wal_autocheckpoint=0"), SQLITE_OK);
        Fill(db.get(), 100);
        const std::string wal = ReadFile(path + "-wal");
        // A WAL starts with a header of 32 bytes, so a larger file holds frames too.
        EXPECT_GT(wal.size(), 32u);
        EXPECT_EQ(wal.find(std::string(300, '0').substr(0, 250)), std::string::npos);
        Db reader = OpenKeyed(path, "w");
        EXPECT_EQ(Scalar(reader.get(), "SELECT count(*) FROM t"), "100");
        EXPECT_EQ(sqlite3_rekey(db.get(), "w2", 2), SQLITE_BUSY); // the reader holds the WAL
    }
    // Both connections are closed by now. The last one to close checkpoints the WAL, and with no
    // other reader left the re-key can go through.
    Db db = OpenKeyed(path, "w");
    EXPECT_EQ(Scalar(db.get(), "PRAGMA integrity_check"), "ok");
    EXPECT_EQ(sqlite3_rekey(db.get(), "w2", 2), SQLITE_OK);
    // The re-key must not drop the database back to a rollback journal.
    EXPECT_EQ(Scalar(db.get(), "PRAGMA journal_mode"), "wal");
    db.reset();
    EXPECT_EQ(Scalar(OpenKeyed(path, "w2").get(), "SELECT count(*) FROM t"), "100");
}

TEST(CodecTest, TemporaryFilesWork) {
    const std::string path = Folder("db") + "/a.db";
    Db db = OpenKeyed(path, "t");
    // A cache of 10 pages is far too small for the 2000 rows, so sorting and the temporary table
    // spill into temporary files, which go through the same codec layer.
    ASSERT_EQ(Exec(db.get(), "PRAGMA temp_store=FILE; PRAGMA cache_size=10"), SQLITE_OK);
    Fill(db.get(), 2000);
    // The rows hold 0 to 1999, and 1999 * 2000 / 2 = 1999000.
    EXPECT_EQ(Scalar(db.get(), "SELECT sum(x) FROM (SELECT a AS x FROM t ORDER BY b DESC)"),
              "1999000");
    ASSERT_EQ(Exec(db.get(), "CREATE TEMP TABLE tt AS SELECT * FROM t"), SQLITE_OK);
    EXPECT_EQ(Scalar(db.get(), "SELECT count(*) FROM tt"), "2000");
}

TEST(CodecTest, AttachTakesItsKeyFromTheUri) {
    const std::string dir = Folder("db");
    {
        Db other = OpenKeyed(dir + "/b.db", "bkey");
        Fill(other.get(), 7);
    }
    Db db = OpenKeyed(dir + "/a.db", "akey");
    // The attached file has a key of its own, other than the main database's, so it opens only if
    // the key in the URI is used.
    EXPECT_EQ(Exec(db.get(), "ATTACH 'file:" + dir + "/b.db?key=bkey' AS b"), SQLITE_OK);
    EXPECT_EQ(Scalar(db.get(), "SELECT count(*) FROM b.t"), "7");
}

TEST(CodecTest, ReadsAFileEncipheredByTheIndependentScript) {
    const std::string dir = Folder("db");
    // The SQL prints nothing, so "made" is the whole output and appears only if sqlite3 succeeded.
    // The page size must be set before the first table is created.
    ASSERT_EQ(
        Shell("sqlite3 " + dir +
              "/plain.db 'PRAGMA page_size=1024; "
              "CREATE TABLE MapData(LNG, LAT, OFFSET_LNG, OFFSET_LAT); "
              "WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i+1 FROM n WHERE i<999) "
              "INSERT INTO MapData SELECT 100+i/10.0, 30.5, i*1e-5, -i*1e-5 FROM n;' && echo made"),
        "made");
    // Starts as a failure, so a status that is never filled in cannot pass for success.
    int status = -1;
    Shell(PythonCipher() + " encipher '" + kKey + "' " + dir + "/plain.db " + dir + "/ciphered.db",
          &status);
    ASSERT_EQ(status, 0);
    EXPECT_FALSE(StartsPlain(dir + "/ciphered.db"));
    Db db = OpenKeyed(dir + "/ciphered.db", kKey);
    EXPECT_EQ(Scalar(db.get(), "PRAGMA integrity_check"), "ok");
    // LNG 150.0 is the row with i = 500, as 100 + 500/10.0 = 150, and its offset is 500 * 1e-5 =
    // 0.005.
    EXPECT_EQ(Scalar(db.get(), "SELECT OFFSET_LNG FROM MapData WHERE LNG=150.0 AND LAT=30.5"),
              "0.005");
    EXPECT_EQ(Scalar(OpenKeyed(dir + "/ciphered.db", "other").get(), "SELECT 1 FROM MapData"),
              "error 26");
}

TEST(CodecTest, TheIndependentScriptDeciphersOurFiles) {
    const std::string dir = Folder("db");
    // 512 and 65536 are the smallest and largest page sizes SQLite allows.
    for (int pageSize : {512, 4096, 65536}) {
        const std::string path = dir + "/ours" + std::to_string(pageSize) + ".db";
        {
            Db db = OpenKeyed(path, kKey);
            // The page size takes effect only while the database is still empty, so it comes
            // before Fill.
            ASSERT_EQ(Exec(db.get(), "PRAGMA page_size=" + std::to_string(pageSize)), SQLITE_OK);
            Fill(db.get(), 500);
            ASSERT_EQ(Exec(db.get(), "CREATE INDEX ta ON t(b)"), SQLITE_OK);
        }
        int status = -1;
        Shell(PythonCipher() + " decipher '" + kKey + "' " + path + " " + path + ".plain", &status);
        ASSERT_EQ(status, 0) << pageSize;
        EXPECT_EQ(Shell("sqlite3 " + path + ".plain 'PRAGMA integrity_check'"), "ok") << pageSize;
        EXPECT_EQ(Shell("sqlite3 " + path + ".plain 'PRAGMA page_size; SELECT count(*) FROM t'"),
                  std::to_string(pageSize) + "\n500");
    }
}

} // namespace
