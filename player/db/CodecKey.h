// The keying entry points of the page codec, for connections opened through the codec VFS
// (CodecVfs.h). The stock library has no such functions; these stand in for them.
#pragma once

#include <sqlite3.h>

extern "C" {

// Keys the main database (an empty key: the file is read and written plain). SQLITE_OK;
// SQLITE_NOMEM when memory runs out; SQLITE_MISUSE when the database is not opened through the
// codec VFS, where a key would be ignored and pages written plain. A wrong key is not noticed
// here but by the first statement, which fails with SQLITE_NOTADB.
int sqlite3_key(sqlite3* db, const void* key, int length);
int sqlite3_key_v2(sqlite3* db, const char* schema, const void* key, int length);

// Rewrites every page of the main database under a new key (NULL or length 0: plain). Page
// numbers and row ids stay as they are. A database in WAL mode is re-keyed in rollback mode and
// returned to WAL. On failure the old key stays in force and the file stays readable with it,
// also after a crash in the middle (the hot journal holds the old pages under the old key).
int sqlite3_rekey(sqlite3* db, const void* key, int length);
int sqlite3_rekey_v2(sqlite3* db, const char* schema, const void* key, int length);
}
