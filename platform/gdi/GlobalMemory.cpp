// GlobalAlloc blocks and streams over them.

#include <platform/stream.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <unordered_map>

namespace {

// Sizes of live blocks, so that a stray handle is refused instead of freed.
struct Blocks {
    std::mutex lock;
    std::unordered_map<void*, SIZE_T> sizes;
};

// Allocated on first use and not deleted, so the table and its mutex still exist if a block is
// freed while statics are being destroyed.
Blocks& AllBlocks() {
    static auto* blocks = new Blocks;
    return *blocks;
}

// A position over one block whose size is looked up in the block table each time. Only the
// reference count is atomic; position and block pointer have no lock, so threads sharing a stream
// must take turns.
class HGlobalStream final : public IStream {
public:
    HGlobalStream(HGLOBAL block, bool owned) : m_block(block), m_owned(owned) {}

    ULONG AddRef() override { return ++m_refs; }
    ULONG Release() override {
        const ULONG left = --m_refs;
        if (left == 0)
            delete this;
        return left;
    }
    HRESULT Read(void* buffer, ULONG bytes, ULONG* read) override {
        const ULONGLONG size = Size();
        // Seek may leave the position past the end, where the subtraction would wrap, so that case
        // reads nothing. With size 10 and position 8, a request for 5 copies 2 bytes and returns
        // S_FALSE.
        const ULONGLONG n = m_position >= size ? 0 : std::min<ULONGLONG>(bytes, size - m_position);
        if (n)
            std::memcpy(buffer, static_cast<const char*>(m_block) + m_position, size_t(n));
        m_position += n;
        if (read)
            *read = ULONG(n);
        return n == bytes ? S_OK : S_FALSE;
    }
    HRESULT Write(const void* buffer, ULONG bytes, ULONG* written) override {
        // Grows to exactly the end of the write. SetSize replaces m_block, so the copy below must
        // use the new pointer. Writing 4 bytes at position 12 of a 10-byte block makes it 16
        // bytes, with bytes 10 and 11 zero.
        if (m_position + bytes > Size() && SetSize(m_position + bytes) != S_OK)
            return E_OUTOFMEMORY;
        std::memcpy(static_cast<char*>(m_block) + m_position, buffer, bytes);
        m_position += bytes;
        if (written)
            *written = bytes;
        return S_OK;
    }
    HRESULT Seek(LARGE_INTEGER move, DWORD origin, ULONGLONG* newPosition) override {
        LONGLONG base = 0;
        switch (origin) {
        case STREAM_SEEK_SET:
            base = 0;
            break;
        case STREAM_SEEK_CUR:
            base = LONGLONG(m_position);
            break;
        case STREAM_SEEK_END:
            base = LONGLONG(Size());
            break;
        default:
            return STG_E_INVALIDFUNCTION;
        }
        const LONGLONG to = base + move.QuadPart;
        // A negative target is refused before m_position changes; a target beyond the end is
        // accepted.
        if (to < 0)
            return STG_E_INVALIDFUNCTION;
        m_position = ULONGLONG(to);
        if (newPosition)
            *newPosition = m_position;
        return S_OK;
    }
    HRESULT SetSize(ULONGLONG size) override {
        HGLOBAL grown = GlobalAlloc(GMEM_ZEROINIT, SIZE_T(size));
        if (!grown)
            return E_OUTOFMEMORY;
        // Size() looks up the old block, so this copy must come before that block is freed or
        // m_block is replaced. A borrowed block is left to its owner, while the stream owns the
        // new one from here on.
        std::memcpy(grown, m_block, size_t(std::min(size, Size())));
        if (m_owned)
            GlobalFree(m_block);
        m_block = grown;
        m_owned = true;
        return S_OK;
    }
    ULONGLONG Size() const override { return GlobalSize(m_block); }

private:
    ~HGlobalStream() override {
        if (m_owned)
            GlobalFree(m_block);
    }

    HGLOBAL m_block;
    bool m_owned;
    std::atomic<ULONG> m_refs{1};
    ULONGLONG m_position = 0;
};

} // namespace

HGLOBAL GlobalAlloc(UINT flags, SIZE_T bytes) {
    // At least one byte is requested, because malloc(0) may return null and would then look like a
    // failure. The table still records the size asked for, 0.
    void* p = std::malloc(std::max<SIZE_T>(bytes, 1));
    if (!p) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    if (flags & GMEM_ZEROINIT)
        std::memset(p, 0, std::max<SIZE_T>(bytes, 1));
    Blocks& b = AllBlocks();
    std::lock_guard lock(b.lock);
    b.sizes[p] = bytes;
    return p;
}

LPVOID GlobalLock(HGLOBAL block) {
    Blocks& b = AllBlocks();
    std::lock_guard lock(b.lock);
    return b.sizes.count(block) ? block : nullptr;
}

BOOL GlobalUnlock(HGLOBAL) {
    return FALSE; // no lock count: the block is unlocked
}

SIZE_T GlobalSize(HGLOBAL block) {
    Blocks& b = AllBlocks();
    std::lock_guard lock(b.lock);
    auto it = b.sizes.find(block);
    return it == b.sizes.end() ? 0 : it->second;
}

HGLOBAL GlobalFree(HGLOBAL block) {
    Blocks& b = AllBlocks();
    std::lock_guard lock(b.lock);
    // The table entry goes before the memory does. An unknown handle comes back unchanged with an
    // error and never reaches std::free.
    if (!b.sizes.erase(block)) {
        SetLastError(ERROR_INVALID_HANDLE);
        return block;
    }
    std::free(block);
    return nullptr;
}

HRESULT CreateStreamOnHGlobal(HGLOBAL block, BOOL deleteOnRelease, IStream** stream) {
    if (!stream)
        return E_INVALIDARG;
    *stream = nullptr;
    // The caller has no handle to an empty block made here, so the stream must own it whatever
    // deleteOnRelease says. For a given block, GlobalLock serves only as a check that it is in the
    // table.
    if (!block) {
        block = GlobalAlloc(GMEM_ZEROINIT, 0);
        deleteOnRelease = TRUE;
    } else if (!GlobalLock(block)) {
        return E_INVALIDARG;
    }
    *stream = new HGlobalStream(block, deleteOnRelease != FALSE);
    return S_OK;
}
