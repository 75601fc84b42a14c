// Inside the page codec: the keys of one database file and the files of the shim. Shared by the
// VFS, the recovery check and the keying entry points; not for other users.
#pragma once

#include "player/db/Aes128.h"
#include "player/db/PageCipher.h"

#include <sqlite3.h>

#include <cstdint>
#include <memory>
#include <vector>

// The keys of one open database file. Its journal and WAL share it.
struct CodecState {
    bool hasReadKey = false;  // pages read are deciphered (and journal pages enciphered)
    bool hasWriteKey = false; // pages written to the database file are enciphered
    DbKey readKey{};
    DbKey writeKey{};
    uint32_t pageSize = 0;         // learned from the first whole-page transfer or from the header
    bool rekeying = false;         // a re-key transaction is writing pages with the write key
    sqlite3* connection = nullptr; // the connection whose main database this is, when known
    std::vector<uint8_t> buffer = std::vector<uint8_t>(65536);

    bool Active() const { return hasReadKey || hasWriteKey; }
    void SetKey(const DbKey* key) {
        hasReadKey = hasWriteKey = key != nullptr;
        readKey = writeKey = key ? *key : DbKey{};
    }
    // Keeps the old key in force: what a failed re-key leaves.
    void RevertWriteKey() {
        hasWriteKey = hasReadKey;
        writeKey = readKey;
    }
};

enum class CodecFileKind { Main, Journal, Wal, Temp, Plain };

struct CodecFile {
    sqlite3_file base; // must come first: SQLite sees this
    sqlite3_file* real = nullptr;
    CodecFileKind kind = CodecFileKind::Plain;
    const char* name = nullptr;
    std::shared_ptr<CodecState> codec;
    // Journal and WAL: the page number of the record or frame most recently written.
    int64_t lastNumberOffset = -1;
    uint32_t lastNumber = 0;
    uint32_t walPageSize = 0; // from the WAL header
    // Temporary files: a random key per file for a counter-mode stream.
    std::unique_ptr<CAes128> tempCipher;
    uint8_t tempNonce[8] = {};
};

// Reads and writes through the shim's transformation for the file's kind (CodecPages.cpp).
int CodecRead(CodecFile& file, void* buf, int amt, sqlite3_int64 off);
int CodecWrite(CodecFile& file, const void* buf, int amt, sqlite3_int64 off);
// A hot journal is played back before any page is read: takes the page size from its header
// (or from the database's deciphered header) when it is not known yet.
void LearnPageSize(CodecFile& database, CodecFile& journal);

// The shim's file of a connection's database (schema "main", "temp" or an attached name), or
// null when that database is not opened through the shim.
CodecFile* FindCodecFile(sqlite3* db, const char* schema);

// Whether `codec`'s read key (or plain text, when it has none) reads page 1 as crash recovery
// will see it: the page-1 image of a hot journal or WAL when `log` holds one, else page 1 of the
// database file. An empty database passes.
bool KeyFitsRecovery(const CodecState& codec, sqlite3_file* database, sqlite3_file* log,
                     CodecFileKind logKind);

// The answer to the key pragmas ("key", "hexkey", "rekey", "hexrekey"): SQLITE_NOTFOUND for any
// other pragma. `answer` receives a text from sqlite3_mprintf (or stays null).
int HandleKeyPragma(CodecFile& file, const char* name, const char* value, char** answer);
