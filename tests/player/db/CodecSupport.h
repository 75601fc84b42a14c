// Small helpers for the page-codec tests: connections through the codec VFS, statements, files
// and the outside programs (sqlite3, the independent Python cipher).
#pragma once

#include "player/db/CodecKey.h"
#include "player/db/CodecVfs.h"
#include "support/ProcessTempDir.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

namespace codec_test {

struct CloseDb {
    void operator()(sqlite3* db) const { sqlite3_close_v2(db); }
};
using Db = std::unique_ptr<sqlite3, CloseDb>;

// A connection through the codec VFS; `uri` may carry "?key=..." / "?hexkey=...".
inline Db Open(const std::string& uri, int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE) {
    EXPECT_EQ(RegisterCodecVfs(), SQLITE_OK);
    sqlite3* db = nullptr;
    const int rc = sqlite3_open_v2(uri.c_str(), &db, flags | SQLITE_OPEN_URI, kCodecVfsName);
    EXPECT_EQ(rc, SQLITE_OK) << uri;
    return Db(db);
}

inline Db OpenKeyed(const std::string& path, const std::string& key) {
    Db db = Open("file:" + path);
    EXPECT_EQ(sqlite3_key(db.get(), key.data(), int(key.size())), SQLITE_OK);
    return db;
}

inline int Exec(sqlite3* db, const std::string& sql) {
    return sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr);
}

// The first column of the first row as text, or "error <code>".
inline std::string Scalar(sqlite3* db, const std::string& sql) {
    sqlite3_stmt* stmt = nullptr;
    int rc = sqlite3_prepare_v2(db, sql.c_str(), -1, &stmt, nullptr);
    if (rc != SQLITE_OK) {
        return "error " + std::to_string(rc);
    }
    rc = sqlite3_step(stmt);
    std::string out;
    if (rc == SQLITE_ROW) {
        const auto* text = sqlite3_column_text(stmt, 0);
        out = text ? reinterpret_cast<const char*>(text) : "NULL";
    } else if (rc == SQLITE_DONE) {
        out = "no row";
    } else {
        out = "error " + std::to_string(rc);
    }
    sqlite3_finalize(stmt);
    return out;
}

// A table of `rows` rows without an INTEGER PRIMARY KEY, so row ids would change if the file
// were rebuilt by VACUUM.
inline void Fill(sqlite3* db, int rows, const std::string& table = "t") {
    ASSERT_EQ(Exec(db, "CREATE TABLE IF NOT EXISTS " + table + "(a, b TEXT)"), SQLITE_OK);
    ASSERT_EQ(Exec(db, "BEGIN"), SQLITE_OK);
    for (int i = 0; i < rows; ++i) {
        ASSERT_EQ(Exec(db, "INSERT INTO " + table + " VALUES(" + std::to_string(i) +
                               ", printf('%0300d', " + std::to_string(i) + "))"),
                  SQLITE_OK);
    }
    ASSERT_EQ(Exec(db, "COMMIT"), SQLITE_OK);
}

inline std::string Folder(const std::string& name) {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    const std::string dir = testsupport::ProcessTempDir() + "/codec_" + info->test_suite_name() +
                            "_" + info->name() + "_" + name;
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    return dir;
}

inline std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

inline bool StartsPlain(const std::string& path) {
    return ReadFile(path).rfind(std::string("SQLite format 3\0", 16), 0) == 0;
}

// Runs a shell command and returns its standard output (trailing newline removed).
inline std::string Shell(const std::string& command, int* status = nullptr) {
    std::string out;
    FILE* p = popen(command.c_str(), "r");
    if (!p) {
        return out;
    }
    char buf[4096];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) {
        out.append(buf, n);
    }
    const int rc = pclose(p);
    if (status) {
        *status = rc;
    }
    while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) {
        out.pop_back();
    }
    return out;
}

inline std::string PythonCipher() {
    return std::string("python3 ") + QEL_SOURCE_DIR + "/tools/mapdata/page_cipher.py";
}

} // namespace codec_test
