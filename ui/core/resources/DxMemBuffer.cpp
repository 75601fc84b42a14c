/*
 * Reads sequentially from a block of bytes that is either borrowed through Attach or owned through
 * Adopt, with one position shared by Read and Seek.
 */
#include "ui/core/resources/DxMemBuffer.h"

#include <cstring>
#include <utility>

namespace ZeDiruvu {

// Borrowed data must outlive its use here. Any owned block is released.
void CDxMemBuffer::Attach(const BYTE* data, DWORD size) {
    m_owned = std::vector<BYTE>();
    m_data = data;
    m_size = data ? size : 0;
    m_position = 0;
}

void CDxMemBuffer::Adopt(std::vector<BYTE>&& block) {
    m_owned = std::move(block);
    // An empty block is still data (an empty entry), so it gets a valid pointer.
    static const BYTE empty = 0;
    m_data = m_owned.empty() ? &empty : m_owned.data();
    m_size = static_cast<DWORD>(m_owned.size());
    m_position = 0;
}

void CDxMemBuffer::Clear() {
    Attach(nullptr, 0);
}

bool CDxMemBuffer::Read(void* destination, DWORD count, DWORD* read) {
    if (read)
        *read = 0;
    if (!m_data || count == 0 || m_position >= m_size)
        return false;
    // Reads what is left: with size 10 and position 8, asking for 4 copies 2 and still returns
    // true.
    DWORD n = count < m_size - m_position ? count : m_size - m_position;
    std::memcpy(destination, m_data + m_position, n);
    m_position += n;
    if (read)
        *read = n;
    return true;
}

DWORD CDxMemBuffer::Seek(LONG offset, int origin) {
    DWORD base = origin == SeekEnd ? m_size : origin == SeekCurrent ? m_position : 0;
    // Unsigned wrap-around handles negative offsets: -3 from an end of 10 gives 7. Positions past
    // the end stop at the size.
    DWORD position = base + static_cast<DWORD>(offset);
    m_position = position > m_size ? m_size : position;
    return m_position;
}

} // namespace ZeDiruvu
