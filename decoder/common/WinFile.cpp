/*
 * Reads, writes, seeks and locks one file handle, translating a compact flag word into the
 * platform's open parameters. The logical position is kept apart from the handle's own pointer,
 * which is moved only when a transfer or a change of length needs it. Reads of a file nobody can
 * change go through a shared block that Fill loads and Read and PeekFill draw on; other reads go
 * straight to the handle. Reference counts on the block decide whether Fill may reuse it or has to
 * leave it to its borrowers.
 */
#include "decoder/common/WinFile.h"

#include <platform/handle.h>

#include <algorithm>
#include <cstring>

namespace {

// Both 0 and the unnamed value 3 end up as read access.
DWORD AccessOf(uint32_t flags) {
    switch (flags & 0x3) {
    case kWinFileWrite:
        return GENERIC_WRITE;
    case kWinFileReadWrite:
        return GENERIC_READ | GENERIC_WRITE;
    default:
        return GENERIC_READ;
    }
}

// The three bits are compared as one value, not tested singly, so an unlisted pattern such as 0x10
// or 0x70 shares nothing.
DWORD ShareOf(uint32_t flags) {
    switch (flags & 0x70) {
    case kWinFileShareRead:
        return FILE_SHARE_READ;
    case kWinFileShareWrite:
        return FILE_SHARE_WRITE;
    case kWinFileShareReadWrite:
        return FILE_SHARE_READ | FILE_SHARE_WRITE;
    default:
        return 0;
    }
}

// kWinFileOpenAlways has no effect without kWinFileCreate. With kWinFileCreate alone an existing
// file is emptied.
DWORD DispositionOf(uint32_t flags) {
    if (!(flags & kWinFileCreate))
        return OPEN_EXISTING;
    return (flags & kWinFileOpenAlways) ? OPEN_ALWAYS : CREATE_ALWAYS;
}

DWORD FlagsOf(uint32_t flags) {
    DWORD result = FILE_ATTRIBUTE_NORMAL;
    if (flags & kWinFileNoBuffering)
        result |= FILE_FLAG_NO_BUFFERING;
    if (flags & kWinFileWriteThrough)
        result |= FILE_FLAG_WRITE_THROUGH;
    if (flags & kWinFileRandomAccess)
        result |= FILE_FLAG_RANDOM_ACCESS;
    if (flags & kWinFileSequentialScan)
        result |= FILE_FLAG_SEQUENTIAL_SCAN;
    return result;
}

} // namespace

// The old file is closed before the path is checked, so even a null path leaves the object closed.
BOOL CWinFile::Open(const wchar_t* path, uint32_t flags) {
    Close();
    if (!path) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    SECURITY_ATTRIBUTES security{sizeof(SECURITY_ATTRIBUTES), nullptr,
                                 (flags & kWinFileNoInherit) ? FALSE : TRUE};
    const DWORD access = AccessOf(flags);
    const DWORD share = ShareOf(flags);
    HANDLE handle =
        CreateFileW(path, access, share, &security, DispositionOf(flags), FlagsOf(flags), nullptr);
    if (handle == INVALID_HANDLE_VALUE || handle == nullptr)
        return FALSE;
    m_handle = handle;
    m_position = 0;
    m_handlePosition = 0;
    m_bufferLength = 0;
    // Both conditions are needed: a writable handle could change the file itself, and shared
    // writing would let others do so, making the cached length and block stale.
    m_stable = access == GENERIC_READ && !(share & FILE_SHARE_WRITE);
    m_length = 0;
    if (m_stable) {
        LARGE_INTEGER size{};
        if (!GetFileSizeEx(m_handle, &size)) {
            Close();
            return FALSE;
        }
        m_length = static_cast<uint64_t>(size.QuadPart);
    }
    return TRUE;
}

void CWinFile::Close() {
    if (m_handle != INVALID_HANDLE_VALUE) {
        CloseHandle(m_handle);
        m_handle = INVALID_HANDLE_VALUE;
    }
    m_position = m_handlePosition = m_length = 0;
    m_bufferStart = m_lentEnd = 0;
    m_bufferLength = 0;
    m_stable = false;
    DropBlock();
}

// Ends the file's claim on the block; borrowers keep theirs, so bytes already lent outlive Close.
void CWinFile::DropBlock() {
    // Units released on this thread may still be tallied on the block.
    CReadBlock::SettleReleases();
    // The file's own reference plus those taken in advance but not lent. Giving back fewer would
    // keep the block from being freed, more would take it from under a borrower.
    if (m_block)
        m_block->Release(1 + m_spareRefs);
    m_block = nullptr;
    m_spareRefs = 0;
    m_bufferLength = 0;
}

// Skips the system call when the pointer is already there. UINT64_MAX marks an unknown pointer and
// matches no real offset, so the next transfer has to seek.
bool CWinFile::MoveHandleTo(uint64_t offset) {
    if (m_handlePosition == offset)
        return true;
    LARGE_INTEGER distance{static_cast<LONGLONG>(offset)};
    LARGE_INTEGER now{};
    if (!SetFilePointerEx(m_handle, distance, &now, FILE_BEGIN))
        return false;
    m_handlePosition = static_cast<uint64_t>(now.QuadPart);
    return true;
}

// Leaves m_position to the caller. Short reads are repeated until the count is met, the file ends
// or a read fails; bytes read before a failure still count.
uint32_t CWinFile::ReadAt(uint64_t offset, void* buffer, uint32_t count) {
    // Nobody can make a stable file longer: no read past its length (a file cut short still
    // ends the reading early).
    if (m_stable)
        count = offset < m_length
                    ? static_cast<uint32_t>(std::min<uint64_t>(count, m_length - offset))
                    : 0;
    if (count == 0 || !MoveHandleTo(offset))
        return 0;
    uint32_t total = 0;
    while (total < count) {
        DWORD got = 0;
        if (!ReadFile(m_handle, static_cast<uint8_t*>(buffer) + total, count - total, &got,
                      nullptr)) {
            // Where the handle's pointer is now is not known.
            m_handlePosition = UINT64_MAX;
            break;
        }
        if (got == 0)
            break;
        total += got;
        m_handlePosition += got;
    }
    return total;
}

// Loads the block so that it starts at m_position, reusing unlent bytes already there. With 1000
// such bytes left, those 1000 move to the front and the handle is read from position + 1000 for
// the remainder.
uint32_t CWinFile::Fill(uint32_t atLeast) {
    // Reading on from the block (or from inside it) fills a whole block; after a seek a little.
    const uint64_t bufferEnd = m_bufferStart + m_bufferLength;
    const bool onward =
        m_bufferLength != 0 && m_position >= m_bufferStart && m_position <= bufferEnd;
    const uint32_t size = std::max(onward ? CReadBlock::kFillSize : kFirstFillSize, atLeast);
    // The block's bytes from the position on, not lent: moved to the front rather than read again.
    const uint32_t keep =
        onward && m_position >= m_lentEnd ? static_cast<uint32_t>(bufferEnd - m_position) : 0;
    // Units of this block released on this thread count before the block is looked at.
    CReadBlock::SettleReleases();
    const BYTE* kept = keep ? m_bufferData + (m_position - m_bufferStart) : nullptr;
    CReadBlock* held = nullptr;
    int32_t heldRefs = 0;
    // More references than the file's own and its spares mean that some unit still uses these
    // bytes, so they must not be overwritten.
    if (m_block && m_block->IsShared(1 + m_spareRefs)) {
        // Left to the units that hold it; reading goes on in another block.
        held = m_block;
        heldRefs = 1 + m_spareRefs;
        m_block = nullptr;
        m_spareRefs = 0;
    }
    // `kept` may point into the held block, so that block is released only after the copy below.
    if (!m_block)
        m_block = CReadBlock::Acquire();
    m_bufferLength = 0;
    if (!m_block) {
        if (held)
            held->Release(heldRefs);
        return 0;
    }
    // The data begins at the file offset modulo kAlign, so places in the block and in the file
    // agree modulo kAlign.
    BYTE* data = m_block->Data() + m_position % CReadBlock::kAlign;
    if (keep)
        std::memmove(data, kept, keep);
    if (held)
        held->Release(heldRefs);
    const uint32_t got = keep + ReadAt(m_position + keep, data + keep, size - keep);
    // The filled size counts from the block's start, so it includes the alignment gap before the
    // data.
    m_block->SetFilled(static_cast<uint32_t>(data - m_block->Data()) + got);
    // Nothing of the new contents is lent yet, so the lent mark returns to the start.
    m_bufferStart = m_lentEnd = m_position;
    m_bufferData = data;
    m_bufferLength = got;
    return got;
}

uint32_t CWinFile::Read(void* buffer, uint32_t count) {
    if (!IsOpen() || count == 0 || !buffer)
        return 0;
    auto* out = static_cast<uint8_t*>(buffer);
    // Others may change this file, so nothing is kept between calls.
    if (!m_stable) {
        uint32_t got = ReadAt(m_position, out, count);
        m_position += got;
        return got;
    }
    uint32_t done = 0;
    while (done < count) {
        if (Buffered()) {
            uint32_t offset = static_cast<uint32_t>(m_position - m_bufferStart);
            uint32_t n = std::min(count - done, m_bufferLength - offset);
            std::memcpy(out + done, m_bufferData + offset, n);
            done += n;
            m_position += n;
            continue;
        }
        uint32_t rest = count - done;
        // A large remainder skips the block and its extra copy. ReadAt already repeats short
        // reads, so there is nothing to retry afterwards.
        if (rest >= CReadBlock::kFillSize) {
            uint32_t got = ReadAt(m_position, out + done, rest);
            done += got;
            m_position += got;
            break;
        }
        if (Fill(0) == 0)
            break;
    }
    return done;
}

// Fill starts the block at the position, hence the plain m_bufferData. After a short fill the
// bytes found stay buffered for a later Read.
const BYTE* CWinFile::PeekFill(uint32_t count) {
    if (!CanLend() || count == 0 || count > CReadBlock::kFillSize || Fill(count) < count)
        return nullptr;
    return m_bufferData;
}

uint32_t CWinFile::Write(const void* buffer, uint32_t count) {
    if (!IsOpen() || count == 0 || !buffer)
        return 0;
    // Bytes buffered before a write must not be served after it.
    DropBuffer();
    if (!MoveHandleTo(m_position))
        return 0;
    DWORD written = 0;
    BOOL ok = WriteFile(m_handle, buffer, count, &written, nullptr);
    // After a failed write the pointer is treated as unknown, while m_position advances by the
    // bytes reported written.
    m_handlePosition = ok ? m_handlePosition + written : UINT64_MAX;
    m_position += written;
    return written;
}

// Changes only m_position; the handle follows at the next transfer. A result of 0 can also be a
// successful move to the start.
uint64_t CWinFile::Seek(int64_t distance, uint32_t method) {
    if (!IsOpen()) {
        SetLastError(ERROR_INVALID_HANDLE);
        return 0;
    }
    int64_t base = 0;
    if (method == FILE_CURRENT)
        base = static_cast<int64_t>(m_position);
    else if (method == FILE_END)
        base = static_cast<int64_t>(GetLength());
    else if (method != FILE_BEGIN) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    // Overflow-safe base + distance, refusing positions before the start.
    if ((distance < 0 && base < -distance) || (distance > 0 && base > INT64_MAX - distance)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    // From base 100, a distance of -100 lands on 0, while -101 was refused above. Positions past
    // the end are accepted, and the block is kept, so a short move back can still be served from
    // it.
    m_position = static_cast<uint64_t>(base + distance);
    return m_position;
}

// A failed query gives 0, the same as an empty file.
uint64_t CWinFile::QueryLength() const {
    if (!IsOpen())
        return 0;
    LARGE_INTEGER size{};
    if (!GetFileSizeEx(m_handle, &size))
        return 0;
    return static_cast<uint64_t>(size.QuadPart);
}

void CWinFile::Flush() {
    if (IsOpen())
        FlushFileBuffers(m_handle);
}

// The offset is split into 32-bit halves: 0x100000002 becomes Offset 2 and OffsetHigh 1. Without a
// fail-immediately flag, the call waits for a range that another holds.
BOOL CWinFile::LockRange(uint64_t offset, uint64_t length) {
    if (!IsOpen())
        return FALSE;
    OVERLAPPED at{};
    at.Offset = static_cast<DWORD>(offset);
    at.OffsetHigh = static_cast<DWORD>(offset >> 32);
    return LockFileEx(m_handle, LOCKFILE_EXCLUSIVE_LOCK, 0, static_cast<DWORD>(length),
                      static_cast<DWORD>(length >> 32), &at);
}

// The range has to be the same one that was locked; part of it cannot be unlocked.
BOOL CWinFile::UnlockRange(uint64_t offset, uint64_t length) {
    if (!IsOpen())
        return FALSE;
    OVERLAPPED at{};
    at.Offset = static_cast<DWORD>(offset);
    at.OffsetHigh = static_cast<DWORD>(offset >> 32);
    return UnlockFileEx(m_handle, 0, static_cast<DWORD>(length), static_cast<DWORD>(length >> 32),
                        &at);
}

// SetEndOfFile cuts or extends at the handle's pointer, not at m_position, so the handle must be
// moved first. Lengths over INT64_MAX do not fit the signed seek distance.
BOOL CWinFile::SetLength(uint64_t length) {
    if (!IsOpen() || length > static_cast<uint64_t>(INT64_MAX))
        return FALSE;
    DropBuffer();
    m_position = length;
    if (!MoveHandleTo(length))
        return FALSE;
    BOOL ok = SetEndOfFile(m_handle);
    if (ok && m_stable)
        m_length = length;
    return ok;
}
