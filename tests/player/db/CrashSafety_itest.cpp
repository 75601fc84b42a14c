// A writer process killed in the middle of a transaction or a re-key leaves a hot journal or a
// WAL. Opening the database with a wrong key first must not destroy it: afterwards the right key
// recovers every committed row.
#include "CodecSupport.h"

#include <csignal>
#include <filesystem>
#include <sys/wait.h>
#include <unistd.h>

using namespace codec_test;

namespace {

constexpr int kRows = 300;

// Runs `work` in a child process that is killed at the `killAt`-th write to a database file
// (0: the work kills itself); true when the child died of SIGKILL.
template <typename Work> bool KilledWriter(int killAt, Work work) {
    const pid_t pid = fork();
    if (pid == 0) {
        int writes = 0;
        SetCodecWriteHookForTesting([&](unsigned) {
            if (killAt && ++writes == killAt) {
                raise(SIGKILL);
            }
            return 0;
        });
        work();
        _exit(0);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
}

void MakeDatabase(const std::string& path, const std::string& key) {
    Db db = OpenKeyed(path, key);
    Fill(db.get(), kRows);
}

// A wrong key must fail without touching the log; the right key then finds everything.
void ExpectWrongKeyHarmless(const std::string& path, const std::string& log,
                            const std::string& wrongKey) {
    ASSERT_TRUE(std::filesystem::exists(log));
    const std::string before = ReadFile(log);
    ASSERT_FALSE(before.empty());
    {
        Db db = OpenKeyed(path, wrongKey);
        EXPECT_NE(Scalar(db.get(), "SELECT count(*) FROM t"), std::to_string(kRows));
    }
    EXPECT_EQ(ReadFile(log), before) << "a wrong key changed " << log;
}

struct KillCase {
    int killAt;
};

class CrashTest : public ::testing::TestWithParam<int> {};

TEST_P(CrashTest, TransactionKilledWhileWritingTheDatabase) {
    const std::string path = Folder("db") + "/a.db";
    MakeDatabase(path, "right");
    ASSERT_TRUE(KilledWriter(GetParam(), [&] {
        Db db = OpenKeyed(path, "right");
        Exec(db.get(), "BEGIN");
        Exec(db.get(), "UPDATE t SET b = upper(b) || 'x'");
        Exec(db.get(), "INSERT INTO t SELECT a + 1000, b FROM t");
        Exec(db.get(), "COMMIT");
    }));
    ExpectWrongKeyHarmless(path, path + "-journal", "wrong");
    ExpectWrongKeyHarmless(path, path + "-journal", "");
    Db db = OpenKeyed(path, "right");
    EXPECT_EQ(Scalar(db.get(), "PRAGMA integrity_check"), "ok");
    EXPECT_EQ(Scalar(db.get(), "SELECT count(*) FROM t WHERE b NOT LIKE '%x'"),
              std::to_string(kRows));
    EXPECT_FALSE(std::filesystem::exists(path + "-journal"));
}

TEST_P(CrashTest, RekeyKilledWhileWritingTheDatabase) {
    const std::string path = Folder("db") + "/a.db";
    MakeDatabase(path, "old");
    ASSERT_TRUE(KilledWriter(GetParam(), [&] {
        Db db = OpenKeyed(path, "old");
        sqlite3_rekey(db.get(), "new", 3);
    }));
    ExpectWrongKeyHarmless(path, path + "-journal", "new");
    ExpectWrongKeyHarmless(path, path + "-journal", "other");
    Db db = OpenKeyed(path, "old");
    EXPECT_EQ(Scalar(db.get(), "PRAGMA integrity_check"), "ok");
    EXPECT_EQ(Scalar(db.get(), "SELECT count(*) FROM t"), std::to_string(kRows));
}

INSTANTIATE_TEST_SUITE_P(KillPoints, CrashTest, ::testing::Values(1, 2, 10, 20));

TEST(CrashWalTest, WriterKilledInTheMiddleOfATransaction) {
    const std::string path = Folder("db") + "/a.db";
    MakeDatabase(path, "right");
    ASSERT_TRUE(KilledWriter(0, [&] {
        Db db = OpenKeyed(path, "right");
        Exec(db.get(), "PRAGMA journal_mode=WAL");
        Exec(db.get(), "PRAGMA wal_autocheckpoint=0");
        Exec(db.get(), "PRAGMA cache_size=5");
        Exec(db.get(), "INSERT INTO t SELECT a + 1000, b FROM t"); // committed, only in the WAL
        Exec(db.get(), "BEGIN");
        Exec(db.get(), "INSERT INTO t SELECT a + 5000, b FROM t"); // spills frames, never commits
        raise(SIGKILL);
    }));
    ExpectWrongKeyHarmless(path, path + "-wal", "wrong");
    ExpectWrongKeyHarmless(path, path + "-wal", "");
    Db db = OpenKeyed(path, "right");
    EXPECT_EQ(Scalar(db.get(), "PRAGMA integrity_check"), "ok");
    EXPECT_EQ(Scalar(db.get(), "SELECT count(*) FROM t"), std::to_string(2 * kRows));
}

} // namespace
