#include "player/db/CodecKey.h"

#include "player/db/CodecState.h"
#include "player/db/CodecVfs.h"

#include <cstring>
#include <new>
#include <string>

namespace {

const char* SchemaOf(const char* schema) {
    return schema ? schema : "main";
}

// Runs one statement and takes the first column of its first row as text.
int QueryText(sqlite3* db, const std::string& sql, std::string* out) {
    sqlite3_stmt* stmt = nullptr;
    int rc = sqlite3_prepare_v2(db, sql.c_str(), -1, &stmt, nullptr);
    if (rc != SQLITE_OK) {
        return rc;
    }
    rc = sqlite3_step(stmt);
    if (rc == SQLITE_ROW && out) {
        const auto* text = sqlite3_column_text(stmt, 0);
        *out = text ? reinterpret_cast<const char*>(text) : "";
    }
    // Finalizing also follows a failed step, so the statement is released; the step's own error is
    // the one returned. A statement without rows counts as success and leaves out untouched.
    const int finish = sqlite3_finalize(stmt);
    return (rc == SQLITE_ROW || rc == SQLITE_DONE) ? finish : rc;
}

// Makes an SQL identifier by doubling embedded quotes: a"b becomes "a""b".
std::string Quoted(const char* schema) {
    std::string out = "\"";
    for (const char* p = schema; *p; ++p) {
        out += *p;
        if (*p == '"') {
            out += '"';
        }
    }
    return out + "\"";
}

int CopyDatabase(sqlite3* to, const char* toSchema, sqlite3* from, const char* fromSchema) {
    sqlite3_backup* backup = sqlite3_backup_init(to, toSchema, from, fromSchema);
    if (!backup) {
        // A failed backup start leaves its error in the destination connection.
        return sqlite3_errcode(to);
    }
    const int step = sqlite3_backup_step(backup, -1);
    const int finish = sqlite3_backup_finish(backup);
    // All pages are asked for in one step, so SQLITE_OK, meaning that pages remain, is turned into
    // an error.
    return step == SQLITE_DONE ? finish : (step == SQLITE_OK ? SQLITE_ERROR : step);
}

// The re-key proper: every page goes to memory and back, so the database file is rewritten in
// one transaction with the write key while the journal keeps the old pages under the read key.
int Rewrite(sqlite3* db, const char* schema, CodecState& codec, const DbKey* newKey) {
    sqlite3* memory = nullptr;
    int rc =
        sqlite3_open_v2(":memory:", &memory, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    if (rc == SQLITE_OK) {
        rc = CopyDatabase(memory, "main", db, schema);
    }
    if (rc == SQLITE_OK) {
        // The write key changes only once the memory copy is complete; until then the file is just
        // read, under the old key.
        codec.hasWriteKey = newKey != nullptr;
        codec.writeKey = newKey ? *newKey : DbKey{};
        // While this is set, a failed page write makes MainWrite put the old write key back, since
        // SQLite's rollback goes through the same write path.
        codec.rekeying = true;
        rc = CopyDatabase(db, schema, memory, "main");
        codec.rekeying = false;
        if (rc == SQLITE_OK) {
            // The read key follows after the commit, because journal images are enciphered with it
            // during the copy.
            codec.hasReadKey = codec.hasWriteKey;
            codec.readKey = codec.writeKey;
        } else {
            codec.RevertWriteKey();
            // Play the hot journal back now, under the old key.
            QueryText(db, "SELECT count(*) FROM " + Quoted(schema) + ".sqlite_master", nullptr);
        }
    }
    sqlite3_close(memory);
    return rc;
}

int Rekey(sqlite3* db, const char* schema, const void* key, int length) {
    CodecFile* file = db ? FindCodecFile(db, schema) : nullptr;
    if (!file) {
        return SQLITE_MISUSE;
    }
    CodecState& codec = *file->codec;
    // Removing a key where none is active needs no rewrite.
    if ((!key || length <= 0) && !codec.Active()) {
        return SQLITE_OK;
    }
    DbKey newKey;
    const bool keyed = key && length > 0;
    if (keyed) {
        newKey = DeriveDatabaseKey(key, size_t(length));
    }
    const std::string prefix = "PRAGMA " + Quoted(schema) + ".";
    std::string mode;
    int rc = QueryText(db, prefix + "journal_mode", &mode);
    if (rc != SQLITE_OK) {
        return rc;
    }
    const bool wal = sqlite3_stricmp(mode.c_str(), "wal") == 0;
    if (wal) {
        std::string now;
        rc = QueryText(db, prefix + "journal_mode=DELETE", &now);
        if (rc == SQLITE_OK && sqlite3_stricmp(now.c_str(), "delete") != 0) {
            rc = SQLITE_BUSY; // another connection still reads the WAL
        }
        if (rc != SQLITE_OK) {
            return rc;
        }
    }
    rc = Rewrite(db, schema, codec, keyed ? &newKey : nullptr);
    if (wal) {
        const int back = QueryText(db, prefix + "journal_mode=WAL", nullptr);
        rc = rc == SQLITE_OK ? back : rc;
    }
    return rc;
}

int HexDigit(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    // Setting bit 0x20 folds upper case to lower, so 'A' (0x41) becomes 'a' and gives 10.
    c = char(c | 0x20);
    return (c >= 'a' && c <= 'f') ? c - 'a' + 10 : -1;
}

// "4aF0" gives the two bytes 0x4a and 0xf0. An odd length or a bad digit fails; an empty string
// succeeds with no bytes.
bool FromHex(const char* hex, std::string& out) {
    out.clear();
    const size_t n = std::strlen(hex);
    if (n % 2) {
        return false;
    }
    for (size_t i = 0; i < n; i += 2) {
        const int hi = HexDigit(hex[i]), lo = HexDigit(hex[i + 1]);
        if (hi < 0 || lo < 0) {
            return false;
        }
        out += char(hi * 16 + lo);
    }
    return true;
}

} // namespace

int HandleKeyPragma(CodecFile& file, const char* name, const char* value, char** answer) {
    const bool key = sqlite3_stricmp(name, "key") == 0;
    const bool hexkey = sqlite3_stricmp(name, "hexkey") == 0;
    const bool rekey = sqlite3_stricmp(name, "rekey") == 0;
    const bool hexrekey = sqlite3_stricmp(name, "hexrekey") == 0;
    if (!key && !hexkey && !rekey && !hexrekey) {
        return SQLITE_NOTFOUND;
    }
    try {
        std::string bytes = value ? value : "";
        if ((hexkey || hexrekey) && !FromHex(value ? value : "", bytes)) {
            *answer = sqlite3_mprintf("the key is not hexadecimal");
            return SQLITE_ERROR;
        }
        int rc = SQLITE_OK;
        if (key || hexkey) {
            if (bytes.empty()) {
                file.codec->SetKey(nullptr);
            } else {
                const DbKey dbKey = DeriveDatabaseKey(bytes.data(), bytes.size());
                file.codec->SetKey(&dbKey);
            }
        } else if (!file.codec->connection) {
            *answer = sqlite3_mprintf("rekey is offered for the main database only");
            return SQLITE_ERROR;
        } else {
            // An empty value arrives with length 0, which Rekey takes as a request to write the
            // database plain.
            rc = Rekey(file.codec->connection, "main", bytes.data(), int(bytes.size()));
        }
        if (rc != SQLITE_OK) {
            *answer = sqlite3_mprintf("%s", sqlite3_errstr(rc));
            return rc;
        }
        *answer = sqlite3_mprintf("ok");
        return *answer ? SQLITE_OK : SQLITE_NOMEM;
    } catch (const std::bad_alloc&) {
        return SQLITE_NOMEM;
    }
}

extern "C" int sqlite3_key_v2(sqlite3* db, const char* schema, const void* key, int length) {
    CodecFile* file = db ? FindCodecFile(db, SchemaOf(schema)) : nullptr;
    if (!file) {
        return SQLITE_MISUSE;
    }
    if (!key || length <= 0) {
        file->codec->SetKey(nullptr);
        return SQLITE_OK;
    }
    const DbKey dbKey = DeriveDatabaseKey(key, size_t(length));
    file->codec->SetKey(&dbKey);
    return SQLITE_OK;
}

extern "C" int sqlite3_key(sqlite3* db, const void* key, int length) {
    return sqlite3_key_v2(db, "main", key, length);
}

extern "C" int sqlite3_rekey_v2(sqlite3* db, const char* schema, const void* key, int length) {
    // Rekey builds strings and may throw; the exception is turned into a result code because
    // callers of this C function cannot handle it.
    try {
        return Rekey(db, SchemaOf(schema), key, length);
    } catch (const std::bad_alloc&) {
        return SQLITE_NOMEM;
    }
}

extern "C" int sqlite3_rekey(sqlite3* db, const void* key, int length) {
    return sqlite3_rekey_v2(db, "main", key, length);
}
