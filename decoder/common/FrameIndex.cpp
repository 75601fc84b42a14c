/*
 * Holds the key-frame index in memory and gives out file offsets by entry number or by a moving
 * cursor. Load appends to what is already there, so the readers call Clear before loading. An
 * offset of 0 stands for no entry.
 */
#include "decoder/common/FrameIndex.h"

#include "decoder/common/WinFile.h"

#include <algorithm>
#include <cstring>

void CFrameIndex::Load(CWinFile* file, uint32_t offset, uint32_t size) {
    CScopedSectionLock guard(&m_lock);
    if (!file || !file->IsOpen())
        return;
    if (file->Seek(offset, FILE_BEGIN) != offset)
        return;
    // Whole entries: a size that ends inside an entry still takes that entry.
    uint64_t wanted =
        (uint64_t(size) + kMediaIndexEntrySize - 1) / kMediaIndexEntrySize * kMediaIndexEntrySize;
    uint8_t chunk[64 * 1024];
    // The rounding is done in 64 bits, so a size of 20 becomes 24 and one near the 32-bit limit
    // does not wrap. Chunks hold 8192 whole entries, so none is split between two full reads.
    while (wanted > 0 && !file->IsAtEnd()) {
        uint32_t ask = static_cast<uint32_t>(std::min<uint64_t>(wanted, sizeof(chunk)));
        uint32_t got = file->Read(chunk, ask);
        if (got == 0)
            break;
        for (uint32_t at = 0; at < got; at += kMediaIndexEntrySize) {
            MediaIndexEntry entry{}; // a short final entry keeps zeros where nothing was read
            std::memcpy(&entry, chunk + at, std::min(kMediaIndexEntrySize, got - at));
            m_entries.push_back(entry);
        }
        wanted -= got;
        // After a short read the next chunk could start in the middle of an entry and shift all
        // that follow.
        if (got < ask)
            break;
    }
}

BOOL CFrameIndex::HasEntries() {
    CScopedSectionLock guard(&m_lock);
    return m_entries.empty() ? FALSE : TRUE;
}

size_t CFrameIndex::GetCount() {
    CScopedSectionLock guard(&m_lock);
    return m_entries.size();
}

uint32_t CFrameIndex::Lookup(uint32_t i) {
    CScopedSectionLock guard(&m_lock);
    return i < m_entries.size() ? m_entries[i].FileOffset : 0;
}

uint32_t CFrameIndex::Next() {
    // Stopping at the maximum keeps the cursor from wrapping to 0 and starting the index again.
    if (m_cursor != UINT32_MAX)
        ++m_cursor;
    return m_cursor < m_entries.size() ? m_entries[m_cursor].FileOffset : 0;
}

void CFrameIndex::Clear() {
    CScopedSectionLock guard(&m_lock);
    m_entries.clear();
    m_entries.shrink_to_fit();
}
