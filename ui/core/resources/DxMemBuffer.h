// A byte block with a read position. It either borrows its bytes (an archive held in memory) or
// owns them (an extracted archive entry).
#pragma once

#include <platform/types.h>

#include <vector>

namespace ZeDiruvu {

class CDxMemBuffer {
public:
    enum { SeekBegin = 0, SeekCurrent = 1, SeekEnd = 2 };

    CDxMemBuffer() = default;
    CDxMemBuffer(const CDxMemBuffer&) = delete;
    CDxMemBuffer& operator=(const CDxMemBuffer&) = delete;

    // Borrows `size` bytes at `data`; they must outlive the buffer or the next Attach/Adopt.
    void Attach(const BYTE* data, DWORD size);
    // Takes ownership of a block.
    void Adopt(std::vector<BYTE>&& block);
    // Forgets the bytes (frees them when owned).
    void Clear();

    // Copies min(count, size - position) bytes and advances; false (nothing copied) when there is
    // no data, count is 0 or the position is at or past the end. `read` (may be NULL) gets the
    // count.
    bool Read(void* destination, DWORD count, DWORD* read = nullptr);
    // origin: SeekBegin, SeekCurrent or SeekEnd. The result is clamped to the size; a position
    // before the start (unsigned wrap) also lands at the end. Returns the new position.
    DWORD Seek(LONG offset, int origin);

    const BYTE* GetData() const { return m_data; }
    DWORD GetSize() const { return m_size; }
    DWORD GetPosition() const { return m_position; }
    bool IsValid() const { return m_data != nullptr; }

private:
    std::vector<BYTE> m_owned;
    const BYTE* m_data = nullptr;
    DWORD m_position = 0;
    DWORD m_size = 0;
};

} // namespace ZeDiruvu
