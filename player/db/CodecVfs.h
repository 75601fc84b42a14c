// The page codec as a VFS shim over the system's stock SQLite. Files opened through the VFS
// named kCodecVfsName have their pages enciphered on write and deciphered on read:
//   - the database file: every page, page 1 included, with the database's key;
//   - rollback journal and WAL: the page images with the database's cipher for that page, the
//     headers and frame headers plain;
//   - temporary files: a random key per file;
//   - memory mapping is never used (the shim's files offer no xFetch).
// A key reaches a database as the URI parameter "key" or "hexkey" at open (ATTACH too), through
// the pragmas key/hexkey/rekey/hexrekey, or through sqlite3_key / sqlite3_rekey (CodecKey.h).
//
// A journal or WAL is opened only after the key in force has been checked against page 1 as
// recovery will see it (SQLITE_CANTOPEN otherwise): SQLite checksums their plain text, so playing
// them back under a wrong key would end the log early and delete it.
//
// Obfuscation, not protection: see PageCipher.h.
#pragma once

#include <sqlite3.h>

#include <functional>

inline constexpr char kCodecVfsName[] = "qel-codec";

// Registers the shim over the default VFS (not as the default). Safe to call again and from any
// thread; SQLITE_OK when the VFS is there.
int RegisterCodecVfs();

// Tests only: called before every write to a database file through the shim with the page
// number; a non-zero answer is returned as the write's result and nothing is written.
void SetCodecWriteHookForTesting(std::function<int(unsigned page)> hook);
