// CReadBlock: one block of bytes that CWinFile read from a file at once, shared by reference
// count between the file (its read-ahead) and the frame units that lend their frames from it, so
// that a frame reaches its unit without being copied.
//
// A block is never refilled while a unit holds it. For CxMemUnit::kCapacity bytes past its last
// fill it holds zeros (the block has that much slack at the end), so a unit that lies in it sees,
// past its own frame, the file's following bytes or zeros: never what an earlier fill or another
// file left.
// Released blocks are kept for reuse (a few), so reading touches memory that is already mapped.
#pragma once

#include "decoder/common/MemUnit.h"

#include <atomic>
#include <cstdint>
#include <memory>

class CReadBlock {
public:
    // The block's bytes: one huge page of the processor where the system gives one (reading
    // frames then costs one address translation a fill rather than one every page).
    static constexpr uint32_t kSize = 2048 * 1024;
    // A fill starts this far into the block at most: its bytes lie at the same offset within a
    // cache line as in the file, so that the system copies them line by line.
    static constexpr uint32_t kAlign = 64;
    // Bytes read at most in one fill; zeros after them: a unit's data starting anywhere in a fill
    // stays inside.
    static constexpr uint32_t kFillSize = kSize - CxMemUnit::kCapacity - kAlign;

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
    // Drops one reference as Release does, but on the thread that lends from the block (the one
    // that filled it) without an atomic operation each time: the thread tallies the references it
    // drops, and counts them on the block at once when it drops one of another block, calls
    // SettleReleases or ends. Until then the block counts as held (it is never refilled early).
    void ReleaseLater();
    // Counts on their block the references this thread dropped with ReleaseLater.
    static void SettleReleases();
    // Whether anyone holds the block beyond the caller's `own` references.
    bool IsShared(int32_t own) const { return m_refs.load(std::memory_order_acquire) > own; }

    uint8_t* Data() { return m_data.get(); }
    // Records that a fill made by the calling thread ends at `length` (it starts within the first
    // kAlign bytes), zeroing what an earlier, longer fill left after it within a unit's reach.
    // Only while the block is not shared.
    void SetFilled(uint32_t length);

private:
    CReadBlock();
    ~CReadBlock() = default;
    void Recycle();

    std::atomic<int32_t> m_refs{1};
    // The thread that made the last fill (a number of its own, never reused): only it tallies.
    std::atomic<uint64_t> m_filler{0};
    struct FreeBytes {
        void operator()(uint8_t* bytes) const;
    };
    std::unique_ptr<uint8_t[], FreeBytes> m_data;
    // Bytes from here on are zero (those a fill wrote past a unit's reach may stay).
    uint32_t m_dirty = 0;
};
