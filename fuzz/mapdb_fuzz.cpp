// Arbitrary bytes opened as an enciphered map database through the page codec, alone or with a
// hot rollback journal or a WAL beside it (the first byte chooses; the rest is split in two).
// Whatever the bytes, SQLite must answer with a result code, never crash or read out of bounds.
#include "player/db/CodecKey.h"
#include "player/db/CodecVfs.h"

#include <sqlite3.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <unistd.h>

namespace {

void WriteFile(const std::string& path, const uint8_t* data, size_t size) {
    std::remove(path.c_str());
    if (FILE* f = std::fopen(path.c_str(), "wb")) {
        std::fwrite(data, 1, size, f);
        std::fclose(f);
    }
}

void Query(sqlite3* db, const char* sql) {
    sqlite3_stmt* stmt = nullptr;
    if (sqlite3_prepare_v2(db, sql, -1, &stmt, nullptr) == SQLITE_OK) {
        for (int i = 0; i < 1000 && sqlite3_step(stmt) == SQLITE_ROW; ++i) {
        }
    }
    sqlite3_finalize(stmt);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) {
        return 0;
    }
    RegisterCodecVfs();
    static const std::string base = "/tmp/mapdb_fuzz_" + std::to_string(getpid()) + ".db";
    const int mode = data[0] % 3;
    ++data, --size;
    const size_t dbSize = mode ? size / 2 : size;
    WriteFile(base, data, dbSize);
    std::remove((base + "-journal").c_str());
    std::remove((base + "-wal").c_str());
    std::remove((base + "-shm").c_str());
    if (mode == 1) {
        WriteFile(base + "-journal", data + dbSize, size - dbSize);
    } else if (mode == 2) {
        WriteFile(base + "-wal", data + dbSize, size - dbSize);
    }
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(base.c_str(), &db, SQLITE_OPEN_READWRITE, kCodecVfsName) == SQLITE_OK) {
        static const char key[] = "{5A7D0F31-94B6-4E0A-9D17-6B0E8A4F1D93}";
        sqlite3_key(db, key, sizeof key - 1);
        sqlite3_limit(db, SQLITE_LIMIT_LENGTH, 1 << 20);
        Query(db, "PRAGMA integrity_check");
        Query(db, "select OFFSET_LNG, OFFSET_LAT from MapData where LNG=113.3 and LAT=22.5");
    }
    sqlite3_close(db);
    for (const char* suffix : {"", "-journal", "-wal", "-shm"}) {
        std::remove((base + suffix).c_str());
    }
    return 0;
}
