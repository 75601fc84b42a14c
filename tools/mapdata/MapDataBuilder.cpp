#include "MapDataBuilder.h"

#include "DatumOffset.h"
#include "player/db/CodecKey.h"
#include "player/db/CodecVfs.h"

#include <platform/numbers.h>

#include <sqlite3.h>

#include <cstdio>
#include <memory>

namespace {

struct CloseDb {
    void operator()(sqlite3* db) const { sqlite3_close(db); }
};
struct Finalize {
    void operator()(sqlite3_stmt* s) const { sqlite3_finalize(s); }
};

std::string ErrorOf(sqlite3* db, const char* what) {
    return std::string(what) + ": " + (db ? sqlite3_errmsg(db) : "out of memory");
}

} // namespace

std::string BuildMapData(const std::string& path, const MapDataOptions& options) {
    if (RegisterCodecVfs() != SQLITE_OK) {
        return "the page codec is not available";
    }
    const std::string temp = path + ".tmp";
    std::remove(temp.c_str());
    std::remove((temp + "-journal").c_str());
    sqlite3* raw = nullptr;
    const int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE;
    if (sqlite3_open_v2(temp.c_str(), &raw, flags, kCodecVfsName) != SQLITE_OK) {
        const std::string error = ErrorOf(raw, "open");
        sqlite3_close(raw);
        return error;
    }
    std::unique_ptr<sqlite3, CloseDb> db(raw);
    // The cells are the primary key: the lookups the player makes find their row directly.
    const char* schema = "PRAGMA journal_mode=OFF; PRAGMA synchronous=OFF;"
                         "CREATE TABLE MapData(LNG REAL NOT NULL, LAT REAL NOT NULL,"
                         " OFFSET_LNG REAL, OFFSET_LAT REAL, PRIMARY KEY(LNG, LAT))"
                         " WITHOUT ROWID; BEGIN;";
    if (sqlite3_exec(db.get(), schema, nullptr, nullptr, nullptr) != SQLITE_OK) {
        return ErrorOf(db.get(), "create");
    }
    sqlite3_stmt* rawStmt = nullptr;
    if (sqlite3_prepare_v2(db.get(), "INSERT INTO MapData VALUES(?, ?, ?, ?)", -1, &rawStmt,
                           nullptr) != SQLITE_OK) {
        return ErrorOf(db.get(), "prepare");
    }
    std::unique_ptr<sqlite3_stmt, Finalize> insert(rawStmt);
    for (int i = options.lngFrom; i <= options.lngTo; ++i) {
        for (int j = options.latFrom; j <= options.latTo; ++j) {
            // The cell's coordinates as the player's query writes them ("%.1f"), so the stored
            // numbers are exactly the ones its literals parse to.
            const std::string lngText = plat::FormatDouble(i / 10.0, 1);
            const std::string latText = plat::FormatDouble(j / 10.0, 1);
            double lng = 0, lat = 0;
            plat::ParseDouble(lngText, lng);
            plat::ParseDouble(latText, lat);
            if (!InOffsetRegion(lng, lat)) {
                continue;
            }
            const DatumOffset offset = ComputeDatumOffset(lng, lat);
            sqlite3_bind_text(insert.get(), 1, lngText.c_str(), -1, SQLITE_TRANSIENT);
            sqlite3_bind_text(insert.get(), 2, latText.c_str(), -1, SQLITE_TRANSIENT);
            sqlite3_bind_double(insert.get(), 3, offset.lng);
            sqlite3_bind_double(insert.get(), 4, offset.lat);
            if (sqlite3_step(insert.get()) != SQLITE_DONE) {
                return ErrorOf(db.get(), "insert");
            }
            sqlite3_reset(insert.get());
        }
    }
    insert.reset();
    if (sqlite3_exec(db.get(), "COMMIT; PRAGMA journal_mode=DELETE;", nullptr, nullptr, nullptr) !=
        SQLITE_OK) {
        return ErrorOf(db.get(), "commit");
    }
    if (sqlite3_rekey(db.get(), options.key.data(), int(options.key.size())) != SQLITE_OK) {
        return ErrorOf(db.get(), "encipher");
    }
    db.reset();
    if (std::rename(temp.c_str(), path.c_str()) != 0) {
        return "cannot rename " + temp + " to " + path;
    }
    return {};
}
