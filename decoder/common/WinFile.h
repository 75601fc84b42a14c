// CWinFile: a thin wrapper of one platform file handle with a 32-bit open-flag word, used by the
// recording readers (and by the duration repair that appends a trailer).
//
// While no one else can change the file (read-only handle, writing not shared), reads are served
// from a read-ahead block (CReadBlock): 64 KB after a seek, ~1.9 MB at a time while reading on;
// large reads go straight into the caller's buffer. Frames can be lent from the block to frame
// units without a copy (Lend); the block is then never refilled under them, and bytes once lent are
// read from the file again rather than from the block. Positions are kept here, so reading, seeking
// and the end test cost no system call when the block holds the bytes.
#pragma once

#include "decoder/common/ReadBlock.h"

#include <platform/files.h>
#include <platform/types.h>

#include <cstdint>

// Open flags.
constexpr uint32_t kWinFileRead = 0x0; // bits 0-1: access
constexpr uint32_t kWinFileWrite = 0x1;
constexpr uint32_t kWinFileReadWrite = 0x2;
constexpr uint32_t kWinFileShareRead = 0x20; // bits 4-6: sharing; anything else: none
constexpr uint32_t kWinFileShareWrite = 0x30;
constexpr uint32_t kWinFileShareReadWrite = 0x40;
constexpr uint32_t kWinFileNoInherit = 0x80;
constexpr uint32_t kWinFileCreate = 0x1000;     // CREATE_ALWAYS, or OPEN_ALWAYS with 0x2000
constexpr uint32_t kWinFileOpenAlways = 0x2000; // with kWinFileCreate
constexpr uint32_t kWinFileNoBuffering = 0x10000;
constexpr uint32_t kWinFileWriteThrough = 0x20000;
constexpr uint32_t kWinFileRandomAccess = 0x40000;
constexpr uint32_t kWinFileSequentialScan = 0x80000;

class CWinFile {
public:
    CWinFile() = default;
    ~CWinFile() { Close(); }
    CWinFile(const CWinFile&) = delete;
    CWinFile& operator=(const CWinFile&) = delete;

    // Opens `path` with the flag word above (an open file is closed first). FALSE on failure, with
    // the platform's last error.
    BOOL Open(const wchar_t* path, uint32_t flags);
    bool IsOpen() const { return m_handle != INVALID_HANDLE_VALUE; }
    // Idempotent.
    void Close();

    // Bytes read; 0 for a count of 0, a closed file or a failed read. Fewer than `count` only at
    // the end of the file.
    uint32_t Read(void* buffer, uint32_t count);
    // Bytes written; 0 likewise.
    uint32_t Write(const void* buffer, uint32_t count);
    // Moves the position (FILE_BEGIN, FILE_CURRENT or FILE_END). The new position, or 0 when the
    // move fails (closed file, a position before the start).
    uint64_t Seek(int64_t distance, uint32_t method);
    uint64_t GetPosition() const { return m_position; }
    uint64_t GetLength() const { return m_stable ? m_length : QueryLength(); }
    bool IsAtEnd() const { return IsOpen() && GetPosition() == GetLength(); }
    void Flush();
    BOOL LockRange(uint64_t offset, uint64_t length);
    BOOL UnlockRange(uint64_t offset, uint64_t length);
    // Seeks to `length` and ends the file there.
    BOOL SetLength(uint64_t length);

    // Whether Peek and Lend can serve this file (open, and nobody can change it).
    bool CanLend() const { return IsOpen() && m_stable; }
    // The `count` bytes at the position, inside the read-ahead block (filled from the position
    // when they are not all in it), valid until the next call on this file; the position stays.
    // nullptr when the file cannot lend, `count` is 0 or over CReadBlock::kFillSize, or fewer than
    // `count` bytes could be read.
    const BYTE* Peek(uint32_t count) {
        return InBlock(count) ? m_bufferData + (m_position - m_bufferStart) : PeekFill(count);
    }
    // As Peek, but the position moves past the bytes and *block receives a reference to the
    // block, which keeps them valid (and never refilled) until it is released. The bytes are the
    // borrower's: the file never serves them again from the block.
    BYTE* Lend(uint32_t count, CReadBlock** block) {
        if (!block || !Peek(count))
            return nullptr;
        BYTE* bytes = m_bufferData + (m_position - m_bufferStart);
        m_position += count;
        m_lentEnd = m_position;
        if (m_spareRefs == 0) {
            m_block->AddRefs(kLendBatch);
            m_spareRefs = kLendBatch;
        }
        --m_spareRefs;
        *block = m_block;
        return bytes;
    }

private:
    // First fill after a seek; reading on fills CReadBlock::kFillSize.
    static constexpr uint32_t kFirstFillSize = 65536;
    // References to the block taken at once for lending (one atomic operation per batch).
    static constexpr int32_t kLendBatch = 4096;

    // The length as the handle sees it (0 when closed).
    uint64_t QueryLength() const;
    // Reads at `offset` straight from the handle.
    uint32_t ReadAt(uint64_t offset, void* buffer, uint32_t count);
    bool MoveHandleTo(uint64_t offset);
    void DropBuffer() { m_bufferLength = 0; }
    // Whether the block holds the byte at the position and it was not lent.
    bool Buffered() const {
        return m_position >= m_bufferStart && m_position >= m_lentEnd &&
               m_position < m_bufferStart + m_bufferLength;
    }
    // Whether the block holds `count` bytes from the position on, none of them lent.
    bool InBlock(uint32_t count) const {
        return Buffered() && m_position - m_bufferStart + count <= m_bufferLength;
    }
    // Peek when the block does not hold the bytes (or the file cannot lend).
    const BYTE* PeekFill(uint32_t count);
    // Fills the block from the position with at least `atLeast` bytes where the file has them
    // (a block still held by units is left to them and another taken). Bytes the block holds
    // from the position on.
    uint32_t Fill(uint32_t atLeast);
    // Lets go of the block and the references kept for lending.
    void DropBlock();

    HANDLE m_handle = INVALID_HANDLE_VALUE;
    bool m_stable = false; // nobody can change the file: length cached, read-ahead allowed
    uint64_t m_position = 0;
    uint64_t m_handlePosition = 0; // where the handle's own pointer is
    uint64_t m_length = 0;         // cached while m_stable
    CReadBlock* m_block = nullptr;
    int32_t m_spareRefs = 0;      // references to m_block beyond the file's own, not lent yet
    uint64_t m_bufferStart = 0;   // file offset of the first byte the block holds
    BYTE* m_bufferData = nullptr; // where that byte is in the block
    uint32_t m_bufferLength = 0;
    uint64_t m_lentEnd = 0; // file offset after the last byte lent from the block
};
