// CReadBlock: one block of bytes that CWinFile read from a file at once, shared by reference
// count between the file (its read-ahead) and the frame units that lend their frames from it, so
// that a frame reaches its unit without being copied.
//
// A block is never refilled while a unit holds it. Past the bytes of its last fill it holds zeros
// (with CxMemUnit::kCapacity bytes of slack at the end), so a unit that lies in it sees, past its
// own frame, the file's following bytes or zeros: never what an earlier fill or another file left.
// Released blocks are kept for reuse (a few), so reading touches memory that is already mapped.
#pragma once

#include "decoder/common/MemUnit.h"

#include <atomic>
#include <cstdint>
#include <memory>

class CReadBlock {
public:
    // Bytes read at most in one fill.
    static constexpr uint32_t kFillSize = 512 * 1024;
    // Zeros after the filled bytes: a unit's data starting anywhere in a fill stays inside.
    static constexpr uint32_t kSize = kFillSize + CxMemUnit::kCapacity;

    // A block with one reference (the caller's), its bytes zero; nullptr when memory runs out.
    static CReadBlock* Acquire();

    CReadBlock(const CReadBlock&) = delete;
    CReadBlock& operator=(const CReadBlock&) = delete;

    void AddRefs(int32_t count) { m_refs.fetch_add(count, std::memory_order_relaxed); }
    // Drops `count` references; the last one gives the block back for reuse (or frees it).
    void Release(int32_t count = 1) {
        if (m_refs.fetch_sub(count, std::memory_order_acq_rel) == count)
            Recycle();
    }
    // Whether anyone holds the block beyond the caller's `own` references.
    bool IsShared(int32_t own) const { return m_refs.load(std::memory_order_acquire) > own; }

    uint8_t* Data() { return m_data.get(); }
    // Records that [0, length) now holds a fill, zeroing what an earlier, longer fill left after
    // it. Only while the block is not shared.
    void SetFilled(uint32_t length);

private:
    CReadBlock();
    ~CReadBlock() = default;
    void Recycle();

    std::atomic<int32_t> m_refs{1};
    std::unique_ptr<uint8_t[]> m_data;
    uint32_t m_filled = 0;
};
