// Frame units: every frame travels through the decoder libraries in one CxMemUnit (the 20-byte
// MediaFrameHeader at offset 0, the payload from offset 20), handed out by the library's
// CMemUnitPool.
//
// A unit that a file reader filled usually holds no copy of its frame: its data lies in the
// reader's read block (CReadBlock), which the unit keeps alive until it is released. Such a unit
// reads like one whose frame was appended at offset 0: Read gives zeros past Length, and the first
// Append moves the frame into the unit's own storage before writing. Through GetData, write only
// inside [0, Length): past it lie the file's next frames (or zeros) of the same block.
#pragma once

#include <platform/types.h>

#include <atomic>
#include <cstdint>
#include <cstring>
#include <memory>
#include <mutex>
#include <vector>

class CReadBlock;

class CxMemUnit {
public:
    static constexpr uint32_t kCapacity = 102400;

    enum : int32_t { kTagShow = 0, kTagDecodeOnly = 1 };

    // Provided (not defaulted), so that `new CxMemUnit()` does not zero the 100 KB storage first:
    // it is cleared on first use (OwnData).
    CxMemUnit() {}
    virtual ~CxMemUnit();
    CxMemUnit(const CxMemUnit&) = delete;
    CxMemUnit& operator=(const CxMemUnit&) = delete;

    int32_t GetTag() const { return m_tag; }
    void SetTag(int32_t tag) { m_tag = tag; }

    // Copies `length` bytes to Data + position and sets Length = position + length. A block that
    // would not lie inside the unit (negative position, past the capacity) or a null source with
    // a non-zero length is refused: 0, nothing changes.
    uint32_t Append(const void* data, uint32_t length, int32_t position);
    // Copies `length` bytes from Data + position. 0 for a null destination or a block that does not
    // lie inside the unit.
    uint32_t Read(void* destination, uint32_t length, int32_t position) const;

    int32_t GetLength() const { return m_length; }
    BYTE* GetData() { return m_view ? m_view : OwnData(); }
    const BYTE* GetData() const {
        return m_view ? m_view : const_cast<CxMemUnit*>(this)->OwnData();
    }

    // For readers, on a unit fresh from the pool: the unit's frame becomes the `length` bytes at
    // `frame` inside `block` (no copy; Length = length). The caller's reference to the block
    // passes to the unit.
    void ShareFrame(CReadBlock* block, BYTE* frame, uint32_t length);
    // Whether the frame lies in a read block rather than in the unit's own storage.
    bool IsShared() const { return m_view != nullptr; }

private:
    friend class CMemUnitPool;
    // Back to the state of a new unit: Tag 0, Length 0, every byte it held zeroed.
    void Reset();
    // Copies a shared frame into the unit's own storage and lets go of the block; returns the
    // block, whose reference the caller drops once it no longer reads from it.
    CReadBlock* Unshare();
    // The unit's own storage, zeroed on first use: a unit that only ever lends its frame from a
    // read block never pays for clearing 100 KB.
    BYTE* OwnData() {
        if (!m_cleared) {
            std::memset(m_data, 0, kCapacity);
            m_cleared = true;
        }
        return m_data;
    }

    // The small fields first, in one cache line; the storage last.
    int32_t m_tag = kTagShow;
    int32_t m_length = 0;
    // Highest byte ever written to m_data, so that Reset zeroes only what was used.
    uint32_t m_used = 0;
    bool m_cleared = false;
    // Made by the pool (always a plain unit): goes back to it for reuse.
    bool m_pooled = false;
    // A shared frame: where it starts, and the block holding it (one reference).
    BYTE* m_view = nullptr;
    CReadBlock* m_block = nullptr;
    BYTE m_data[kCapacity]; // meaningful once m_cleared
};

// The library's frame-unit allocator. Released units are kept for reuse (up to a bound) and come
// back zeroed over the bytes they held, so a recycled unit reads like a new one as long as writers
// go through Append.
//
// Each thread keeps a few released units of its own in front of the pool's lock (moved to and
// from the pool a batch at a time): a unit released on one thread and taken on another goes
// through the pool. A thread's units go back to the pool when the thread ends; those of a thread
// that outlives its pool are freed when the thread next uses a pool, or ends.
class CMemUnitPool {
public:
    // Creates the pool once; a second call returns TRUE and changes nothing. The arguments are
    // accepted for the callers' sake and have no effect.
    static BOOL Init(int count, const wchar_t* path);
    // The pool, or nullptr before Init and after Cleanup.
    static CMemUnitPool* Get();
    // Destroys the pool. Units still out must be released with `delete` (or by a later pool).
    // No thread may use the pool meanwhile.
    static void Cleanup();

    // A unit with Tag 0, Length 0 and zeroed data; nullptr when memory runs out.
    CxMemUnit* Alloc();
    // Gives *unit back and sets *unit to nullptr; nothing for a null pointer or a null *unit.
    void Release(CxMemUnit** unit);

    // Units handed out and not yet released (for tests and leak checks).
    long Outstanding() const;
    // Released units kept in the pool itself (not in the threads' caches).
    size_t Kept() const;

    ~CMemUnitPool();

    // A thread's own released units, in front of the lock (defined with the pool).
    class ThreadCache;

private:
    friend class ThreadCache;
    CMemUnitPool() = default;
    static constexpr size_t kMaxKept = 64;

    // This thread's cache, attached to this pool; nullptr while the thread is ending.
    ThreadCache* Cache();

    mutable std::mutex m_lock;
    std::vector<CxMemUnit*> m_free;
    long m_outstanding = 0;             // under m_lock; the caches count their own
    std::vector<ThreadCache*> m_caches; // under m_lock: the threads' caches attached to this pool
};
