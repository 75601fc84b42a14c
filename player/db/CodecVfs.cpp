/*
 * Wraps SQLite's default VFS so that page data passes through CodecRead and CodecWrite, while
 * locking, shared memory and path work go to the real one. Register has to find that VFS before
 * xOpen can run. xOpen sorts files by their flags, gives a named main database its CodecState and
 * lets the journal and WAL share that state through g_mains. Each CodecFile sits in memory that
 * SQLite allocates, with the real file right behind it, and xClose takes down both.
 * RememberConnection records the owning connection once its database is open.
 */
#include "player/db/CodecVfs.h"

#include "player/db/Aes128.h"
#include "player/db/CodecState.h"

#include <algorithm>
#include <cstring>
#include <mutex>
#include <new>
#include <random>
#include <unordered_map>

namespace {

sqlite3_vfs g_vfs;
sqlite3_vfs* g_real = nullptr;
// Guards the g_mains table, which connections on different threads may change at once. It does not
// cover the CodecState reached through an entry.
std::mutex g_mutex;
// Main database files by the name pointer SQLite passed to xOpen; journal and WAL names lead
// back to that same pointer through sqlite3_filename_database.
std::unordered_map<const char*, CodecFile*> g_mains;

// Valid only for files that xOpen built here: base is the first member, so both pointers hold the
// same address.
CodecFile* Self(sqlite3_file* file) {
    return reinterpret_cast<CodecFile*>(file);
}

// ---- io methods
// -----------------------------------------------------------------------------------

int xClose(sqlite3_file* file) {
    CodecFile* f = Self(file);
    if (f->kind == CodecFileKind::Main) {
        std::lock_guard lock(g_mutex);
        // The entry goes before the file does, so MainFileOf cannot hand out a pointer to a
        // destroyed CodecFile.
        g_mains.erase(f->name);
    }
    const int rc = f->real->pMethods ? f->real->pMethods->xClose(f->real) : SQLITE_OK;
    // xOpen used placement new in SQLite's memory, so only the destructor runs here and SQLite
    // frees the bytes itself.
    f->~CodecFile();
    return rc;
}

int xRead(sqlite3_file* file, void* buf, int amt, sqlite3_int64 off) {
    return CodecRead(*Self(file), buf, amt, off);
}

int xWrite(sqlite3_file* file, const void* buf, int amt, sqlite3_int64 off) {
    return CodecWrite(*Self(file), buf, amt, off);
}

int xTruncate(sqlite3_file* file, sqlite3_int64 size) {
    CodecFile& f = *Self(file);
    const int rc = f.real->pMethods->xTruncate(f.real, size);
    // A truncate that fails during a re-key puts the old key back for writing, so that writes and
    // reads agree again.
    if (rc != SQLITE_OK && f.kind == CodecFileKind::Main && f.codec->rekeying) {
        f.codec->RevertWriteKey();
    }
    return rc;
}

int xSync(sqlite3_file* file, int flags) {
    CodecFile& f = *Self(file);
    const int rc = f.real->pMethods->xSync(f.real, flags);
    // Temporary and plain files have no codec. A journal or WAL shares the database's, so a failed
    // sync of the log ends the use of the new key just as one of the database file does.
    if (rc != SQLITE_OK && f.codec && f.codec->rekeying) {
        f.codec->RevertWriteKey();
    }
    return rc;
}

int xFileSize(sqlite3_file* file, sqlite3_int64* size) {
    return Self(file)->real->pMethods->xFileSize(Self(file)->real, size);
}
int xLock(sqlite3_file* file, int level) {
    return Self(file)->real->pMethods->xLock(Self(file)->real, level);
}
int xUnlock(sqlite3_file* file, int level) {
    return Self(file)->real->pMethods->xUnlock(Self(file)->real, level);
}
int xCheckReservedLock(sqlite3_file* file, int* out) {
    return Self(file)->real->pMethods->xCheckReservedLock(Self(file)->real, out);
}

int xFileControl(sqlite3_file* file, int op, void* arg) {
    CodecFile& f = *Self(file);
    if (op == SQLITE_FCNTL_PRAGMA && f.kind == CodecFileKind::Main) {
        auto** args = static_cast<char**>(arg);
        const int rc = HandleKeyPragma(f, args[1], args[2], &args[0]);
        if (rc != SQLITE_NOTFOUND) {
            return rc;
        }
    }
    if (op == SQLITE_FCNTL_MMAP_SIZE) {
        *static_cast<sqlite3_int64*>(arg) = 0; // pages must pass through xRead
        return SQLITE_OK;
    }
    return f.real->pMethods->xFileControl(f.real, op, arg);
}

int xSectorSize(sqlite3_file* file) {
    return Self(file)->real->pMethods->xSectorSize(Self(file)->real);
}

int xDeviceCharacteristics(sqlite3_file* file) {
    // Batch-atomic writes would bypass the rollback journal.
    return Self(file)->real->pMethods->xDeviceCharacteristics(Self(file)->real) &
           ~SQLITE_IOCAP_BATCH_ATOMIC;
}

int xShmMap(sqlite3_file* file, int region, int size, int extend, void volatile** out) {
    return Self(file)->real->pMethods->xShmMap(Self(file)->real, region, size, extend, out);
}
int xShmLock(sqlite3_file* file, int offset, int n, int flags) {
    return Self(file)->real->pMethods->xShmLock(Self(file)->real, offset, n, flags);
}
void xShmBarrier(sqlite3_file* file) {
    Self(file)->real->pMethods->xShmBarrier(Self(file)->real);
}
int xShmUnmap(sqlite3_file* file, int deleteFlag) {
    return Self(file)->real->pMethods->xShmUnmap(Self(file)->real, deleteFlag);
}

// Version 2: shared memory for WAL, but no xFetch, so SQLite never maps the file.
const sqlite3_io_methods g_methods = {2,
                                      xClose,
                                      xRead,
                                      xWrite,
                                      xTruncate,
                                      xSync,
                                      xFileSize,
                                      xLock,
                                      xUnlock,
                                      xCheckReservedLock,
                                      xFileControl,
                                      xSectorSize,
                                      xDeviceCharacteristics,
                                      xShmMap,
                                      xShmLock,
                                      xShmBarrier,
                                      xShmUnmap,
                                      nullptr,
                                      nullptr};

// Maps the type bit of the xOpen flags to a kind. A super-journal matches none of the tests and
// becomes Plain; it lists journal names and holds no pages.
CodecFileKind KindOf(int flags) {
    if (flags & SQLITE_OPEN_MAIN_DB) {
        return CodecFileKind::Main;
    }
    if (flags & SQLITE_OPEN_MAIN_JOURNAL) {
        return CodecFileKind::Journal;
    }
    if (flags & SQLITE_OPEN_WAL) {
        return CodecFileKind::Wal;
    }
    if (flags & (SQLITE_OPEN_TEMP_DB | SQLITE_OPEN_TEMP_JOURNAL | SQLITE_OPEN_TRANSIENT_DB |
                 SQLITE_OPEN_SUBJOURNAL)) {
        return CodecFileKind::Temp;
    }
    return CodecFileKind::Plain;
}

// Gives 0 to 15, or -1 for a character that is no hexadecimal digit, which UriKey takes as a
// malformed key.
int HexValue(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    return -1;
}

// Draws a new key and nonce for each file and stores neither on disk, so the content cannot be
// read back once the file is closed. Each call to random() yields one byte; the higher bits are
// dropped.
void MakeTempCipher(CodecFile& f) {
    std::random_device random;
    uint8_t tempKey[16];
    for (auto& b : tempKey) {
        b = uint8_t(random());
    }
    for (auto& b : f.tempNonce) {
        b = uint8_t(random());
    }
    f.tempCipher = std::make_unique<CAes128>(tempKey);
}

// The key of a URI parameter "key" (the text) or "hexkey" (its bytes in hexadecimal). False for
// malformed hexadecimal.
bool UriKey(const char* name, std::string& key) {
    key.clear();
    // "hexkey" wins when both parameters are given. Unlike "key", which ends at its first zero
    // byte, it can carry any byte value.
    if (const char* hex = sqlite3_uri_parameter(name, "hexkey")) {
        const size_t n = std::strlen(hex);
        if (n % 2) {
            return false;
        }
        for (size_t i = 0; i < n; i += 2) {
            const int hi = HexValue(hex[i]), lo = HexValue(hex[i + 1]);
            if (hi < 0 || lo < 0) {
                return false;
            }
            // The first digit is the high half: "4a" gives 4 * 16 + 10 = 74.
            key.push_back(char(hi * 16 + lo));
        }
        return true;
    }
    if (const char* text = sqlite3_uri_parameter(name, "key")) {
        key = text;
    }
    return true;
}

// The database file whose journal or WAL this is.
CodecFile* MainFileOf(const char* logName) {
    if (!logName) {
        return nullptr;
    }
    // Works only on a name SQLite itself passed to xOpen. The result is compared by address, so
    // two connections to the same path keep separate entries and separate keys.
    const char* database = sqlite3_filename_database(logName);
    std::lock_guard lock(g_mutex);
    const auto it = g_mains.find(database);
    return it == g_mains.end() ? nullptr : it->second;
}

int xOpen(sqlite3_vfs*, sqlite3_filename name, sqlite3_file* file, int flags, int* outFlags) {
    file->pMethods = nullptr; // SQLite calls xClose only when this is set
    auto* f = new (file) CodecFile{};
    // The real VFS gets the bytes after the CodecFile, which Register reserved through szOsFile.
    f->real = reinterpret_cast<sqlite3_file*>(reinterpret_cast<char*>(file) + sizeof(CodecFile));
    f->real->pMethods = nullptr;
    f->kind = KindOf(flags);
    f->name = name;
    std::string key;
    try {
        switch (f->kind) {
        case CodecFileKind::Main:
            if (!name) {
                f->kind = CodecFileKind::Temp; // an unnamed database lives only as long as the file
                MakeTempCipher(*f);
                break;
            }
            if (!UriKey(name, key)) {
                f->~CodecFile();
                return SQLITE_CANTOPEN;
            }
            f->codec = std::make_shared<CodecState>();
            // With an empty key both key flags stay false, until a key is set through the codec
            // later.
            if (!key.empty()) {
                const DbKey dbKey = DeriveDatabaseKey(key.data(), key.size());
                f->codec->SetKey(&dbKey);
            }
            break;
        case CodecFileKind::Journal:
        case CodecFileKind::Wal:
            if (CodecFile* main = MainFileOf(name)) {
                // The state is shared, not copied, so a key set on the database later also holds
                // for its open log.
                f->codec = main->codec;
            } else {
                f->kind = CodecFileKind::Plain;
            }
            break;
        case CodecFileKind::Temp:
            MakeTempCipher(*f);
            break;
        default:
            break;
        }
    } catch (const std::bad_alloc&) {
        // The real file is not open yet, so destroying the shim's object is all the cleanup
        // needed.
        f->~CodecFile();
        return SQLITE_NOMEM;
    }
    int rc = g_real->xOpen(g_real, name, f->real, flags, outFlags);
    if (rc != SQLITE_OK) {
        // A VFS may set pMethods even when its open fails, and then expects xClose. SQLite sees
        // only the outer file, so the shim has to make that call.
        if (f->real->pMethods) {
            f->real->pMethods->xClose(f->real);
        }
        f->~CodecFile();
        file->pMethods = nullptr;
        return rc;
    }
    if (f->kind == CodecFileKind::Journal || f->kind == CodecFileKind::Wal) {
        CodecFile* main = MainFileOf(name);
        // The check needs the log open, and it reads both real files directly to get the stored
        // bytes. On a mismatch the log is closed unchanged, with pMethods null so that SQLite does
        // not close it again.
        if (!main || !KeyFitsRecovery(*f->codec, main->real, f->real, f->kind)) {
            f->real->pMethods->xClose(f->real);
            f->~CodecFile();
            file->pMethods = nullptr;
            return SQLITE_CANTOPEN;
        }
        // Comes after the key check, because the page size may have to be taken from the
        // deciphered database header.
        if (f->kind == CodecFileKind::Journal) {
            LearnPageSize(*main, *f);
        }
    }
    if (f->kind == CodecFileKind::Main) {
        std::lock_guard lock(g_mutex);
        // Listed only after the real open has succeeded, so the failure paths above have no entry
        // to remove.
        g_mains[name] = f;
    }
    file->pMethods = &g_methods;
    return SQLITE_OK;
}

int xDelete(sqlite3_vfs*, const char* name, int syncDir) {
    return g_real->xDelete(g_real, name, syncDir);
}
int xAccess(sqlite3_vfs*, const char* name, int flags, int* out) {
    return g_real->xAccess(g_real, name, flags, out);
}
int xFullPathname(sqlite3_vfs*, const char* name, int n, char* out) {
    return g_real->xFullPathname(g_real, name, n, out);
}
void* xDlOpen(sqlite3_vfs*, const char* name) {
    return g_real->xDlOpen(g_real, name);
}
void xDlError(sqlite3_vfs*, int n, char* out) {
    g_real->xDlError(g_real, n, out);
}
void (*xDlSym(sqlite3_vfs*, void* h, const char* sym))(void) {
    return g_real->xDlSym(g_real, h, sym);
}
void xDlClose(sqlite3_vfs*, void* h) {
    g_real->xDlClose(g_real, h);
}
int xRandomness(sqlite3_vfs*, int n, char* out) {
    return g_real->xRandomness(g_real, n, out);
}
int xSleep(sqlite3_vfs*, int us) {
    return g_real->xSleep(g_real, us);
}
int xCurrentTime(sqlite3_vfs*, double* out) {
    return g_real->xCurrentTime(g_real, out);
}
int xGetLastError(sqlite3_vfs*, int n, char* out) {
    return g_real->xGetLastError ? g_real->xGetLastError(g_real, n, out) : 0;
}
int xCurrentTimeInt64(sqlite3_vfs*, sqlite3_int64* out) {
    return g_real->xCurrentTimeInt64(g_real, out);
}

// Tells the shim which connection owns a main database, so that the rekey pragmas can run.
int RememberConnection(sqlite3* db, char**, const sqlite3_api_routines*) {
    // Connections whose main database is not a shim file are left alone, and the answer is
    // SQLITE_OK either way, since an error here would make opening them fail.
    if (CodecFile* f = FindCodecFile(db, "main")) {
        f->codec->connection = db;
    }
    return SQLITE_OK;
}

int Register() {
    // The default VFS is only there to be found after SQLite has been initialized.
    sqlite3_initialize();
    g_real = sqlite3_vfs_find(nullptr);
    if (!g_real) {
        return SQLITE_ERROR;
    }
    g_vfs = sqlite3_vfs{};
    g_vfs.iVersion = 2;
    // SQLite allocates this many bytes per file: the shim's object plus whatever the real VFS asks
    // for.
    g_vfs.szOsFile = int(sizeof(CodecFile)) + g_real->szOsFile;
    g_vfs.mxPathname = g_real->mxPathname;
    g_vfs.zName = kCodecVfsName;
    g_vfs.xOpen = xOpen;
    g_vfs.xDelete = xDelete;
    g_vfs.xAccess = xAccess;
    g_vfs.xFullPathname = xFullPathname;
    g_vfs.xDlOpen = xDlOpen;
    g_vfs.xDlError = xDlError;
    g_vfs.xDlSym = xDlSym;
    g_vfs.xDlClose = xDlClose;
    g_vfs.xRandomness = xRandomness;
    g_vfs.xSleep = xSleep;
    g_vfs.xCurrentTime = xCurrentTime;
    g_vfs.xGetLastError = xGetLastError;
    g_vfs.xCurrentTimeInt64 = xCurrentTimeInt64;
    int rc = sqlite3_vfs_register(&g_vfs, 0);
    if (rc == SQLITE_OK) {
        // SQLite runs this for each connection opened from now on, after its main database file
        // has been opened.
        rc = sqlite3_auto_extension(reinterpret_cast<void (*)()>(RememberConnection));
    }
    return rc;
}

} // namespace

CodecFile* FindCodecFile(sqlite3* db, const char* schema) {
    sqlite3_file* file = nullptr;
    // The method table tells whether the file is the shim's. This must be settled before Self, as
    // another VFS's file is no CodecFile.
    if (sqlite3_file_control(db, schema, SQLITE_FCNTL_FILE_POINTER, &file) != SQLITE_OK || !file ||
        file->pMethods != &g_methods) {
        return nullptr;
    }
    CodecFile* f = Self(file);
    return f->kind == CodecFileKind::Main ? f : nullptr;
}

int RegisterCodecVfs() {
    // The static runs Register once, even with several threads calling; later calls return that
    // first result, including an error.
    static const int rc = Register();
    return rc;
}
