// CFrameIndex: a recording's key-frame index (one MediaIndexEntry per second) with the cursor
// that ties normal play to a later key-frames-only play.
#pragma once

#include "decoder/common/MediaFormat.h"

#include <foundations/LockSection.h>
#include <platform/types.h>

#include <cstdint>
#include <vector>

class CWinFile;

class CFrameIndex {
public:
    CFrameIndex() = default;
    ~CFrameIndex() { Clear(); }
    CFrameIndex(const CFrameIndex&) = delete;
    CFrameIndex& operator=(const CFrameIndex&) = delete;

    // Appends the entries found at `offset`, `size` bytes (rounded up to whole entries), stopping
    // at the end of the file. A short final entry keeps the bytes read and zeroes the rest.
    // Nothing for a null file. Moves the file's position.
    void Load(CWinFile* file, uint32_t offset, uint32_t size);
    BOOL HasEntries();
    size_t GetCount();
    // FileOffset of entry i, or 0 when there is no entry i.
    uint32_t Lookup(uint32_t i);
    // Advances the cursor, then gives the FileOffset of entry Cursor, or 0 past the end. Called
    // only by the thread that reads frames; takes no lock.
    uint32_t Next();
    uint32_t GetCursor() const { return m_cursor; }
    // Moves the cursor (a seek repositions key-frames-only play). Same thread rule as Next.
    void SetCursor(uint32_t cursor) { m_cursor = cursor; }
    // Drops every entry; the cursor keeps its value.
    void Clear();

private:
    CLockSection m_lock;
    uint32_t m_cursor = 0;
    std::vector<MediaIndexEntry> m_entries;
};
