// Frame units: every frame travels through the decoder libraries in one CxMemUnit (the 20-byte
// MediaFrameHeader at offset 0, the payload from offset 20), handed out by the library's
// CMemUnitPool.
#pragma once

#include <platform/types.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

class CxMemUnit {
public:
    static constexpr uint32_t kCapacity = 102400;

    enum : int32_t { kTagShow = 0, kTagDecodeOnly = 1 };

    CxMemUnit() = default;
    virtual ~CxMemUnit() = default;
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
    BYTE* GetData() { return m_data; }
    const BYTE* GetData() const { return m_data; }

private:
    friend class CMemUnitPool;
    // Back to the state of a new unit: Tag 0, Length 0, every byte it held zeroed.
    void Reset();

    int32_t m_tag = kTagShow;
    BYTE m_data[kCapacity] = {};
    int32_t m_length = 0;
    // Highest byte ever written through Append, so that Reset zeroes only what was used.
    uint32_t m_used = 0;
};

// The library's frame-unit allocator. Released units are kept for reuse (up to a bound) and come
// back zeroed over the bytes they held, so a recycled unit reads like a new one as long as writers
// go through Append.
class CMemUnitPool {
public:
    // Creates the pool once; a second call returns TRUE and changes nothing. The arguments are
    // accepted for the callers' sake and have no effect.
    static BOOL Init(int count, const wchar_t* path);
    // The pool, or nullptr before Init and after Cleanup.
    static CMemUnitPool* Get();
    // Destroys the pool. Units still out must be released with `delete` (or by a later pool).
    static void Cleanup();

    // A unit with Tag 0, Length 0 and zeroed data; nullptr when memory runs out.
    CxMemUnit* Alloc();
    // Gives *unit back and sets *unit to nullptr; nothing for a null pointer or a null *unit.
    void Release(CxMemUnit** unit);

    // Units handed out and not yet released (for tests and leak checks).
    long Outstanding() const { return m_outstanding.load(); }

    ~CMemUnitPool();

private:
    CMemUnitPool() = default;
    static constexpr size_t kMaxKept = 64;

    std::mutex m_lock;
    std::vector<CxMemUnit*> m_free;
    std::atomic<long> m_outstanding{0};
};
