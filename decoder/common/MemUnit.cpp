#include "decoder/common/MemUnit.h"

#include "decoder/common/ReadBlock.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace {

// The block [position, position + length) lies inside a unit.
bool InsideUnit(uint32_t length, int32_t position) {
    return position >= 0 && length <= CxMemUnit::kCapacity &&
           static_cast<uint32_t>(position) <= CxMemUnit::kCapacity - length;
}

std::mutex g_poolLock;
std::unique_ptr<CMemUnitPool> g_pool;
// Read without the lock by Get(); written under it.
std::atomic<CMemUnitPool*> g_poolPtr{nullptr};

} // namespace

CxMemUnit::~CxMemUnit() {
    if (m_block)
        m_block->Release();
}

void CxMemUnit::ShareFrame(CReadBlock* block, BYTE* frame, uint32_t length) {
    if (m_block)
        m_block->Release();
    m_block = block;
    m_view = frame;
    m_length = static_cast<int32_t>(length);
}

CReadBlock* CxMemUnit::Unshare() {
    CReadBlock* block = m_block;
    const uint32_t length = static_cast<uint32_t>(m_length);
    std::memcpy(OwnData(), m_view, length);
    if (m_used > length)
        std::memset(m_data + length, 0, m_used - length);
    m_used = length;
    m_view = nullptr;
    m_block = nullptr;
    return block;
}

uint32_t CxMemUnit::Append(const void* data, uint32_t length, int32_t position) {
    if (!InsideUnit(length, position) || (!data && length))
        return 0;
    // `data` may point into the shared frame: the block stays held until the copy is done.
    CReadBlock* shared = m_view ? Unshare() : nullptr;
    // Bytes already in place (written through GetData) are not moved onto themselves.
    BYTE* own = OwnData();
    if (length && data != own + position)
        std::memmove(own + position, data, length);
    m_length = position + static_cast<int32_t>(length);
    m_used = std::max(m_used, static_cast<uint32_t>(m_length));
    if (shared)
        shared->Release();
    return length;
}

uint32_t CxMemUnit::Read(void* destination, uint32_t length, int32_t position) const {
    if (!destination || !InsideUnit(length, position))
        return 0;
    if (!length)
        return length;
    if (!m_view) {
        std::memmove(destination, GetData() + position, length);
        return length;
    }
    // A shared frame reads like one appended to a new unit: zeros after it.
    const uint32_t begin = static_cast<uint32_t>(position);
    const uint32_t held = static_cast<uint32_t>(m_length);
    const uint32_t fromFrame = begin < held ? std::min(length, held - begin) : 0;
    auto* out = static_cast<uint8_t*>(destination);
    std::memmove(out, m_view + begin, fromFrame);
    std::memset(out + fromFrame, 0, length - fromFrame);
    return length;
}

void CxMemUnit::Reset() {
    if (m_block) {
        m_block->ReleaseLater();
        m_block = nullptr;
        m_view = nullptr;
    }
    m_tag = kTagShow;
    if (m_used) {
        std::memset(m_data, 0, m_used);
        m_used = 0;
    }
    m_length = 0;
}

// A thread's own released units, in front of the pool's lock. Only its thread touches the units
// and the counts' values; the pool reads `handedOut` and, when it ends, clears `pool`.
class CMemUnitPool::ThreadCache {
public:
    static constexpr int kSize = 16;
    // Units moved between the cache and the pool at once.
    static constexpr int kBatch = 8;

    // This thread's cache attached to `pool`; nullptr once the thread's cache ended.
    static ThreadCache* For(CMemUnitPool* pool);

    ~ThreadCache();

    void CountOut(long count) {
        handedOut.store(handedOut.load(std::memory_order_relaxed) + count,
                        std::memory_order_relaxed);
    }

    // The pool the units and the count belong to; nullptr when none (or it ended).
    std::atomic<CMemUnitPool*> pool{nullptr};
    // Units taken through this cache less those given back through it.
    std::atomic<long> handedOut{0};
    CxMemUnit* units[kSize];
    int count = 0;

private:
    // Gives the units and the count to the pool the cache belongs to (frees the units when that
    // pool ended), then attaches the cache to `to` (none for nullptr).
    void MoveTo(CMemUnitPool* to);
};

namespace {

// This thread's cache, made on first use; cleared when it ends.
thread_local CMemUnitPool::ThreadCache* t_cache = nullptr;
thread_local bool t_cacheEnded = false;

// Held (before a pool's own lock) while a cache changes pools and while a pool ends. Never
// destroyed: threads may end after the process's statics.
std::mutex& CacheLock() {
    static std::mutex* lock = new std::mutex;
    return *lock;
}

} // namespace

CMemUnitPool::ThreadCache* CMemUnitPool::ThreadCache::For(CMemUnitPool* pool) {
    if (t_cacheEnded)
        return nullptr;
    if (!t_cache) {
        static thread_local ThreadCache cache;
        t_cache = &cache;
    }
    t_cache->MoveTo(pool);
    return t_cache;
}

CMemUnitPool::ThreadCache::~ThreadCache() {
    t_cache = nullptr;
    t_cacheEnded = true;
    MoveTo(nullptr);
}

void CMemUnitPool::ThreadCache::MoveTo(CMemUnitPool* to) {
    std::lock_guard<std::mutex> cacheGuard(CacheLock());
    if (CMemUnitPool* from = pool.load(std::memory_order_relaxed)) {
        std::lock_guard<std::mutex> guard(from->m_lock);
        from->m_outstanding += handedOut.load(std::memory_order_relaxed);
        while (count > 0 && from->m_free.size() < kMaxKept)
            from->m_free.push_back(units[--count]);
        from->m_caches.erase(std::find(from->m_caches.begin(), from->m_caches.end(), this));
    }
    while (count > 0)
        delete units[--count];
    handedOut.store(0, std::memory_order_relaxed);
    pool.store(to, std::memory_order_relaxed);
    if (to) {
        std::lock_guard<std::mutex> guard(to->m_lock);
        to->m_caches.push_back(this);
    }
}

BOOL CMemUnitPool::Init(int count, const wchar_t* path) {
    (void)count;
    (void)path;
    std::lock_guard<std::mutex> guard(g_poolLock);
    if (g_pool)
        return TRUE;
    g_pool.reset(new (std::nothrow) CMemUnitPool());
    if (g_pool)
        g_pool->m_free.reserve(kMaxKept);
    g_poolPtr = g_pool.get();
    return g_pool ? TRUE : FALSE;
}

CMemUnitPool* CMemUnitPool::Get() {
    return g_poolPtr.load();
}

void CMemUnitPool::Cleanup() {
    std::lock_guard<std::mutex> guard(g_poolLock);
    g_poolPtr = nullptr;
    g_pool.reset();
}

CMemUnitPool::~CMemUnitPool() {
    {
        // The threads' caches free their units themselves, the next time they are used.
        std::lock_guard<std::mutex> cacheGuard(CacheLock());
        std::lock_guard<std::mutex> guard(m_lock);
        for (ThreadCache* cache : m_caches)
            cache->pool.store(nullptr, std::memory_order_relaxed);
        m_caches.clear();
    }
    for (CxMemUnit* unit : m_free)
        delete unit;
}

long CMemUnitPool::Outstanding() const {
    std::lock_guard<std::mutex> guard(m_lock);
    long total = m_outstanding;
    for (const ThreadCache* cache : m_caches)
        total += cache->handedOut.load(std::memory_order_relaxed);
    return total;
}

size_t CMemUnitPool::Kept() const {
    std::lock_guard<std::mutex> guard(m_lock);
    return m_free.size();
}

CMemUnitPool::ThreadCache* CMemUnitPool::Cache() {
    ThreadCache* cache = t_cache;
    if (cache && cache->pool.load(std::memory_order_relaxed) == this)
        return cache;
    return ThreadCache::For(this);
}

CxMemUnit* CMemUnitPool::Alloc() {
    ThreadCache* cache = Cache();
    CxMemUnit* unit = nullptr;
    if (cache) {
        if (cache->count == 0) {
            std::lock_guard<std::mutex> guard(m_lock);
            while (cache->count < ThreadCache::kBatch && !m_free.empty()) {
                cache->units[cache->count++] = m_free.back();
                m_free.pop_back();
            }
        }
        if (cache->count > 0)
            unit = cache->units[--cache->count];
    } else {
        std::lock_guard<std::mutex> guard(m_lock);
        if (!m_free.empty()) {
            unit = m_free.back();
            m_free.pop_back();
        }
    }
    if (!unit) {
        unit = new (std::nothrow) CxMemUnit();
        if (!unit)
            return nullptr;
        unit->m_pooled = true;
    }
    if (cache) {
        cache->CountOut(1);
    } else {
        std::lock_guard<std::mutex> guard(m_lock);
        ++m_outstanding;
    }
    return unit;
}

void CMemUnitPool::Release(CxMemUnit** unit) {
    if (!unit || !*unit)
        return;
    CxMemUnit* released = *unit;
    *unit = nullptr;
    // Only the pool's own (plain) units are recycled; any other unit is destroyed as it is.
    const bool keep = released->m_pooled;
    if (keep)
        released->Reset();
    ThreadCache* cache = Cache();
    if (!cache) {
        {
            std::lock_guard<std::mutex> guard(m_lock);
            --m_outstanding;
            if (keep && m_free.size() < kMaxKept) {
                m_free.push_back(released);
                return;
            }
        }
        delete released;
        return;
    }
    cache->CountOut(-1);
    if (!keep) {
        delete released;
        return;
    }
    if (cache->count == ThreadCache::kSize) {
        // A batch to the pool; what it cannot keep is freed once the lock is let go.
        CxMemUnit* excess[ThreadCache::kBatch];
        int excessCount = 0;
        {
            std::lock_guard<std::mutex> guard(m_lock);
            for (int i = 0; i < ThreadCache::kBatch; ++i) {
                CxMemUnit* moved = cache->units[--cache->count];
                if (m_free.size() < kMaxKept)
                    m_free.push_back(moved);
                else
                    excess[excessCount++] = moved;
            }
        }
        for (int i = 0; i < excessCount; ++i)
            delete excess[i];
    }
    cache->units[cache->count++] = released;
}
