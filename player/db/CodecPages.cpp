// How the shim transforms what moves between SQLite and the disk, by kind of file: whole
// database pages, parts of page 1, journal page images, WAL frame data and temporary files.
#include "player/db/CodecState.h"
#include "player/db/CodecVfs.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <vector>

namespace {

std::function<int(unsigned)> g_writeHook;

constexpr int kJournalNumberSize = 4;
constexpr int kWalHeaderSize = 32;
constexpr int kWalFrameHeaderSize = 24;

bool IsPageSize(int64_t n) {
    return n >= 512 && n <= 65536 && (n & (n - 1)) == 0;
}

uint32_t Be32(const uint8_t* p) {
    return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
}

int RealRead(sqlite3_file* f, void* buf, int amt, sqlite3_int64 off) {
    return f->pMethods->xRead(f, buf, amt, off);
}

// Counter-mode stream of a temporary file: byte i of the file is XORed with byte i of the
// stream, so reads and writes of any size and offset work.
void TempCrypt(CodecFile& f, uint8_t* data, int amt, sqlite3_int64 off) {
    uint8_t block[16], stream[16];
    int64_t index = -1;
    for (int i = 0; i < amt; ++i) {
        const int64_t pos = off + i;
        if (pos / 16 != index) {
            index = pos / 16;
            std::memcpy(block, f.tempNonce, 8);
            for (int b = 0; b < 8; ++b) {
                block[8 + b] = uint8_t(uint64_t(index) >> (8 * b));
            }
            f.tempCipher->EncryptBlock(block, stream);
        }
        data[i] ^= stream[pos % 16];
    }
}

// ---- database file ----------------------------------------------------------------------------

// Page size for a partial read: known, or read from the deciphered header.
uint32_t MainPageSize(CodecFile& f) {
    CodecState& c = *f.codec;
    if (c.pageSize) {
        return c.pageSize;
    }
    uint8_t head[32];
    if (RealRead(f.real, head, sizeof head, 0) != SQLITE_OK) {
        return 0;
    }
    DecipherBlocks(c.readKey, 1, 0, nullptr, head, sizeof head);
    const uint32_t size = uint32_t(head[16]) << 8 | uint32_t(head[17]) << 16;
    return IsPageSize(size) ? size : 0;
}

int MainRead(CodecFile& f, uint8_t* buf, int amt, sqlite3_int64 off) {
    CodecState& c = *f.codec;
    if (!c.hasReadKey) {
        return RealRead(f.real, buf, amt, off);
    }
    if (IsPageSize(amt) && off % amt == 0) {
        const int rc = RealRead(f.real, buf, amt, off);
        if (rc != SQLITE_OK) {
            if (rc == SQLITE_IOERR_SHORT_READ) {
                std::memset(buf, 0, amt); // past the end: SQLite expects zeros
            }
            return rc;
        }
        c.pageSize = amt; // follows a page size change (VACUUM)
        DecipherPage(c.readKey, uint32_t(off / amt + 1), buf, amt);
        return SQLITE_OK;
    }
    // A part of one page (the header at open, the change counter on every shared lock):
    // decipher the covering blocks, chained on the block before them.
    uint32_t pageSize = MainPageSize(f);
    if (!pageSize) {
        pageSize = 512; // an unreadable header: any part of the first 512 bytes is page 1's
    }
    const uint32_t page = uint32_t(off / pageSize + 1);
    const int64_t inPage = off % pageSize;
    if (inPage + amt > pageSize) {
        return SQLITE_IOERR_READ;
    }
    const int64_t first = inPage / 16, last = (inPage + amt - 1) / 16;
    const int64_t from = first ? first - 1 : 0;
    const int64_t pageStart = off - inPage;
    uint8_t local[65536 + 16];
    const int span = int((last - from + 1) * 16);
    const int rc = RealRead(f.real, local, span, pageStart + from * 16);
    if (rc != SQLITE_OK) {
        std::memset(buf, 0, amt);
        return rc;
    }
    uint8_t* blocks = local + (first - from) * 16;
    DecipherBlocks(c.readKey, page, size_t(first), local, blocks, size_t(last - first + 1) * 16);
    std::memcpy(buf, blocks + (inPage - first * 16), amt);
    return SQLITE_OK;
}

int MainWrite(CodecFile& f, const uint8_t* buf, int amt, sqlite3_int64 off) {
    CodecState& c = *f.codec;
    const unsigned page = IsPageSize(amt) ? unsigned(off / amt + 1) : 0;
    if (g_writeHook) {
        if (const int rc = g_writeHook(page)) {
            if (c.rekeying) {
                c.RevertWriteKey();
            }
            return rc;
        }
    }
    if (!c.hasWriteKey) {
        return f.real->pMethods->xWrite(f.real, buf, amt, off);
    }
    if (!page || off % amt != 0) {
        return SQLITE_IOERR_WRITE; // never write plain text into an enciphered file
    }
    c.pageSize = amt;
    std::memcpy(c.buffer.data(), buf, amt);
    EncipherPage(c.writeKey, page, c.buffer.data(), amt);
    const int rc = f.real->pMethods->xWrite(f.real, c.buffer.data(), amt, off);
    if (rc != SQLITE_OK && c.rekeying) {
        // SQLite will play the journal back through xWrite: those pages must get the old key.
        c.RevertWriteKey();
    }
    return rc;
}

// ---- journal ------------------------------------------------------------------------------------

// A journal record is a 4-byte page number, the page image and a 4-byte checksum; records start
// at sector-aligned headers and are page size + 8 long, so an image always starts at an offset
// of 4 modulo 8 and headers at 0 modulo 8.
bool IsJournalImage(const CodecFile& f, int amt, sqlite3_int64 off) {
    return f.codec->pageSize && uint32_t(amt) == f.codec->pageSize && off % 8 == 4 &&
           off >= kJournalNumberSize;
}

bool JournalPageNumber(CodecFile& f, sqlite3_int64 imageOff, uint32_t& page) {
    if (f.lastNumberOffset == imageOff - kJournalNumberSize) {
        page = f.lastNumber;
    } else {
        uint8_t b[4];
        if (RealRead(f.real, b, 4, imageOff - kJournalNumberSize) != SQLITE_OK) {
            return false;
        }
        page = Be32(b);
    }
    // The super-journal record carries the lock-byte page's number; no page image does.
    const uint32_t lockPage = uint32_t(0x40000000 / f.codec->pageSize + 1);
    return page != 0 && page != lockPage;
}

int JournalRead(CodecFile& f, uint8_t* buf, int amt, sqlite3_int64 off) {
    const int rc = RealRead(f.real, buf, amt, off);
    CodecState& c = *f.codec;
    uint32_t page;
    if (rc == SQLITE_OK && c.hasReadKey && IsJournalImage(f, amt, off) &&
        JournalPageNumber(f, off, page)) {
        DecipherPage(c.readKey, page, buf, amt);
    }
    return rc;
}

int JournalWrite(CodecFile& f, const uint8_t* buf, int amt, sqlite3_int64 off) {
    CodecState& c = *f.codec;
    if (amt == kJournalNumberSize) {
        f.lastNumberOffset = off;
        f.lastNumber = Be32(buf);
    }
    uint32_t page;
    if (c.hasReadKey && IsJournalImage(f, amt, off) && JournalPageNumber(f, off, page)) {
        // Images hold the content before the transaction: they carry the read key.
        std::vector<uint8_t> copy(buf, buf + amt);
        EncipherPage(c.readKey, page, copy.data(), amt);
        return f.real->pMethods->xWrite(f.real, copy.data(), amt, off);
    }
    return f.real->pMethods->xWrite(f.real, buf, amt, off);
}

// ---- WAL ----------------------------------------------------------------------------------------

uint32_t WalHeaderPageSize(const uint8_t* head) {
    const uint32_t size = Be32(head + 8);
    return size == 1 ? 65536 : IsPageSize(size) ? size : 0;
}

uint32_t WalPageSize(CodecFile& f) {
    if (!f.walPageSize) {
        uint8_t head[12];
        if (RealRead(f.real, head, sizeof head, 0) == SQLITE_OK) {
            f.walPageSize = WalHeaderPageSize(head);
        }
    }
    return f.walPageSize ? f.walPageSize : f.codec->pageSize;
}

// Calls fn(frameDataOffset, pageSize) for every frame whose page data overlaps [off, off + amt).
template <typename Fn> int ForEachFrameData(CodecFile& f, int amt, sqlite3_int64 off, Fn fn) {
    if (off + amt <= kWalHeaderSize + kWalFrameHeaderSize) {
        return SQLITE_OK;
    }
    const uint32_t pageSize = WalPageSize(f);
    if (!pageSize) {
        return SQLITE_OK;
    }
    const int64_t frameSize = pageSize + kWalFrameHeaderSize;
    int64_t frame = off > kWalHeaderSize ? (off - kWalHeaderSize) / frameSize : 0;
    for (;; ++frame) {
        const int64_t data = kWalHeaderSize + frame * frameSize + kWalFrameHeaderSize;
        if (data >= off + amt) {
            break;
        }
        if (data + pageSize <= off) {
            continue;
        }
        if (const int rc = fn(data, pageSize)) {
            return rc;
        }
    }
    return SQLITE_OK;
}

// The frame's page number from the buffer when it holds the frame header, else from the file.
bool WalPageNumber(CodecFile& f, const uint8_t* buf, int amt, sqlite3_int64 off, int64_t data,
                   uint32_t& page) {
    const int64_t header = data - kWalFrameHeaderSize;
    if (header >= off && header + 4 <= off + amt) {
        page = Be32(buf + (header - off));
    } else if (f.lastNumberOffset == header) {
        page = f.lastNumber;
    } else {
        uint8_t b[4];
        if (RealRead(f.real, b, 4, header) != SQLITE_OK) {
            return false;
        }
        page = Be32(b);
    }
    return page != 0;
}

int WalRead(CodecFile& f, uint8_t* buf, int amt, sqlite3_int64 off) {
    const int rc = RealRead(f.real, buf, amt, off);
    CodecState& c = *f.codec;
    if (rc != SQLITE_OK || !c.hasReadKey) {
        return rc;
    }
    return ForEachFrameData(f, amt, off, [&](int64_t data, uint32_t pageSize) {
        uint32_t page;
        if (!WalPageNumber(f, buf, amt, off, data, page)) {
            return SQLITE_OK; // an unwritten frame: its checksum will not match anyway
        }
        if (data >= off && data + pageSize <= off + amt) {
            DecipherPage(c.readKey, page, buf + (data - off), pageSize);
            return SQLITE_OK;
        }
        std::vector<uint8_t> whole(pageSize);
        if (RealRead(f.real, whole.data(), int(pageSize), data) != SQLITE_OK) {
            return SQLITE_OK;
        }
        DecipherPage(c.readKey, page, whole.data(), pageSize);
        const int64_t from = std::max<int64_t>(data, off);
        const int64_t to = std::min<int64_t>(data + pageSize, off + amt);
        std::memcpy(buf + (from - off), whole.data() + (from - data), size_t(to - from));
        return SQLITE_OK;
    });
}

int WalWrite(CodecFile& f, const uint8_t* buf, int amt, sqlite3_int64 off) {
    CodecState& c = *f.codec;
    if (off == 0 && amt >= kWalHeaderSize) {
        f.walPageSize = WalHeaderPageSize(buf);
    }
    if (amt == kWalFrameHeaderSize && off >= kWalHeaderSize) {
        f.lastNumberOffset = off;
        f.lastNumber = Be32(buf);
    }
    if (!c.hasWriteKey) {
        return f.real->pMethods->xWrite(f.real, buf, amt, off);
    }
    std::vector<uint8_t> copy;
    const int rc = ForEachFrameData(f, amt, off, [&](int64_t data, uint32_t pageSize) {
        if (data < off || data + pageSize > off + amt) {
            return SQLITE_IOERR_WRITE; // a part of a page cannot be enciphered alone
        }
        uint32_t page;
        if (!WalPageNumber(f, buf, amt, off, data, page)) {
            return SQLITE_IOERR_WRITE;
        }
        if (copy.empty()) {
            copy.assign(buf, buf + amt);
        }
        EncipherPage(c.writeKey, page, copy.data() + (data - off), pageSize);
        return SQLITE_OK;
    });
    if (rc != SQLITE_OK) {
        return rc;
    }
    return f.real->pMethods->xWrite(f.real, copy.empty() ? buf : copy.data(), amt, off);
}

} // namespace

int CodecRead(CodecFile& f, void* buf, int amt, sqlite3_int64 off) {
    auto* bytes = static_cast<uint8_t*>(buf);
    switch (f.kind) {
    case CodecFileKind::Main:
        return MainRead(f, bytes, amt, off);
    case CodecFileKind::Journal:
        return JournalRead(f, bytes, amt, off);
    case CodecFileKind::Wal:
        return WalRead(f, bytes, amt, off);
    case CodecFileKind::Temp: {
        const int rc = RealRead(f.real, buf, amt, off);
        if (rc == SQLITE_OK) {
            TempCrypt(f, bytes, amt, off);
        } else if (rc == SQLITE_IOERR_SHORT_READ) {
            std::memset(buf, 0, amt);
        }
        return rc;
    }
    default:
        return RealRead(f.real, buf, amt, off);
    }
}

int CodecWrite(CodecFile& f, const void* buf, int amt, sqlite3_int64 off) {
    const auto* bytes = static_cast<const uint8_t*>(buf);
    switch (f.kind) {
    case CodecFileKind::Main:
        return MainWrite(f, bytes, amt, off);
    case CodecFileKind::Journal:
        return JournalWrite(f, bytes, amt, off);
    case CodecFileKind::Wal:
        return WalWrite(f, bytes, amt, off);
    case CodecFileKind::Temp: {
        std::vector<uint8_t> copy(bytes, bytes + amt);
        TempCrypt(f, copy.data(), amt, off);
        return f.real->pMethods->xWrite(f.real, copy.data(), amt, off);
    }
    default:
        return f.real->pMethods->xWrite(f.real, buf, amt, off);
    }
}

void LearnPageSize(CodecFile& main, CodecFile& journal) {
    if (main.codec->pageSize) {
        return;
    }
    uint8_t head[28];
    static constexpr uint8_t magic[8] = {0xd9, 0xd5, 0x05, 0xf9, 0x20, 0xa1, 0x63, 0xd7};
    if (RealRead(journal.real, head, sizeof head, 0) == SQLITE_OK &&
        std::memcmp(head, magic, 8) == 0 && IsPageSize(Be32(head + 24))) {
        main.codec->pageSize = Be32(head + 24);
    } else if (main.codec->hasReadKey) {
        main.codec->pageSize = MainPageSize(main);
    }
}

void SetCodecWriteHookForTesting(std::function<int(unsigned page)> hook) {
    g_writeHook = std::move(hook);
}
