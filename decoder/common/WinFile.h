// CWinFile: a thin wrapper of one platform file handle with a 32-bit open-flag word, used by the
// recording readers (and by the duration repair that appends a trailer).
//
// Reads are served from a 256 KB read-ahead buffer while no one else can change
// the file (read-only handle, writing not shared); large reads go straight into the caller's
// buffer. Positions are kept here, so reading, seeking and the end test cost no system call when
// the buffer holds the bytes.
#pragma once

#include <platform/files.h>
#include <platform/types.h>

#include <cstdint>
#include <vector>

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
    uint64_t GetLength() const;
    bool IsAtEnd() const { return IsOpen() && GetPosition() == GetLength(); }
    void Flush();
    BOOL LockRange(uint64_t offset, uint64_t length);
    BOOL UnlockRange(uint64_t offset, uint64_t length);
    // Seeks to `length` and ends the file there.
    BOOL SetLength(uint64_t length);

private:
    static constexpr uint32_t kBufferSize = 262144;

    // Reads at `offset` straight from the handle.
    uint32_t ReadAt(uint64_t offset, void* buffer, uint32_t count);
    bool MoveHandleTo(uint64_t offset);
    void DropBuffer() { m_bufferLength = 0; }

    HANDLE m_handle = INVALID_HANDLE_VALUE;
    bool m_stable = false; // nobody can change the file: length cached, read-ahead allowed
    uint64_t m_position = 0;
    uint64_t m_handlePosition = 0; // where the handle's own pointer is
    uint64_t m_length = 0;         // cached while m_stable
    std::vector<uint8_t> m_buffer;
    uint64_t m_bufferStart = 0;
    uint32_t m_bufferLength = 0;
};
