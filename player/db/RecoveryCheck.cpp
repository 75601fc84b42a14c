// Whether a key reads page 1 as crash recovery will see it. A rollback journal's and a WAL's
// checksums cover the plain text, so SQLite, reading them through the shim under a wrong key,
// would take them for torn logs, stop early and delete them. The shim opens them only after this
// check has passed.
#include "player/db/CodecState.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

constexpr uint8_t kJournalMagic[8] = {0xd9, 0xd5, 0x05, 0xf9, 0x20, 0xa1, 0x63, 0xd7};
constexpr char kHeaderText[] = "SQLite format 3"; // with its terminator: 16 bytes

uint32_t Be32(const uint8_t* p) {
    return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
}

bool IsPowerOfTwo(uint32_t n, uint32_t min, uint32_t max) {
    return n >= min && n <= max && (n & (n - 1)) == 0;
}

int64_t SizeOf(sqlite3_file* f) {
    sqlite3_int64 size = 0;
    return f->pMethods->xFileSize(f, &size) == SQLITE_OK ? size : -1;
}

bool Read(sqlite3_file* f, void* buf, int amt, int64_t off) {
    return f->pMethods->xRead(f, buf, amt, off) == SQLITE_OK;
}

// The first 32 bytes of page 1 under the codec's read key: the header text and a valid page size.
bool HeaderFits(const CodecState& codec, uint8_t* first32) {
    if (codec.hasReadKey) {
        DecipherBlocks(codec.readKey, 1, 0, nullptr, first32, 32);
    }
    const uint32_t pageSize = uint32_t(first32[16]) << 8 | uint32_t(first32[17]) << 16;
    return std::memcmp(first32, kHeaderText, 16) == 0 && IsPowerOfTwo(pageSize, 512, 65536);
}

bool DatabasePageOneFits(const CodecState& codec, sqlite3_file* database) {
    const int64_t size = SizeOf(database);
    if (size == 0) {
        return true; // nothing there to lose
    }
    uint8_t head[32];
    return size >= 32 && Read(database, head, sizeof head, 0) && HeaderFits(codec, head);
}

// Walks the journal's segments as playback will; true with `image` filled when one of its records
// holds page 1.
bool JournalPageOne(sqlite3_file* journal, std::vector<uint8_t>& image) {
    const int64_t size = SizeOf(journal);
    int64_t header = 0;
    while (header + 28 <= size) {
        uint8_t h[28];
        if (!Read(journal, h, sizeof h, header) || std::memcmp(h, kJournalMagic, 8) != 0) {
            return false;
        }
        uint32_t records = Be32(h + 8);
        const uint32_t sector = Be32(h + 20), pageSize = Be32(h + 24);
        if (!IsPowerOfTwo(sector, 32, 65536) || !IsPowerOfTwo(pageSize, 512, 65536)) {
            return false;
        }
        const int64_t recordSize = int64_t(pageSize) + 8;
        int64_t off = header + sector;
        if (records == 0xffffffffu) {
            records = uint32_t(std::max<int64_t>(0, (size - off) / recordSize));
        }
        for (uint32_t i = 0; i < records && off + recordSize <= size; ++i, off += recordSize) {
            uint8_t number[4];
            if (!Read(journal, number, 4, off)) {
                return false;
            }
            if (Be32(number) == 1) {
                image.resize(pageSize);
                return Read(journal, image.data(), int(pageSize), off + 4);
            }
        }
        if (records == 0) {
            return false; // playback stops at an empty segment
        }
        header = ((off - 1) / sector + 1) * sector;
    }
    return false;
}

// The last page-1 frame of the WAL whose salts match its header (what readers would see first).
bool WalPageOne(sqlite3_file* wal, std::vector<uint8_t>& image) {
    const int64_t size = SizeOf(wal);
    uint8_t h[32];
    if (size < 32 || !Read(wal, h, sizeof h, 0)) {
        return false;
    }
    uint32_t pageSize = Be32(h + 8);
    pageSize = pageSize == 1 ? 65536 : pageSize;
    if (!IsPowerOfTwo(pageSize, 512, 65536)) {
        return false;
    }
    const int64_t frameSize = int64_t(pageSize) + 24;
    bool found = false;
    for (int64_t off = 32; off + frameSize <= size; off += frameSize) {
        uint8_t fh[24];
        if (!Read(wal, fh, sizeof fh, off) || std::memcmp(fh + 8, h + 16, 8) != 0) {
            break;
        }
        if (Be32(fh) == 1) {
            image.resize(pageSize);
            found = Read(wal, image.data(), int(pageSize), off + 24);
        }
    }
    return found;
}

} // namespace

bool KeyFitsRecovery(const CodecState& codec, sqlite3_file* database, sqlite3_file* log,
                     CodecFileKind logKind) {
    std::vector<uint8_t> image;
    const bool fromLog =
        logKind == CodecFileKind::Journal ? JournalPageOne(log, image) : WalPageOne(log, image);
    if (!fromLog) {
        return DatabasePageOneFits(codec, database);
    }
    if (codec.hasReadKey) {
        DecipherPage(codec.readKey, 1, image.data(), image.size());
    }
    const uint32_t pageSize = uint32_t(image[16]) << 8 | uint32_t(image[17]) << 16;
    return std::memcmp(image.data(), kHeaderText, 16) == 0 &&
           (pageSize == image.size() || (pageSize == 1 << 16 && image.size() == 65536));
}
