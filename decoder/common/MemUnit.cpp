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
        m_block->Release();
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

BOOL CMemUnitPool::Init(int count, const wchar_t* path) {
    (void)count;
    (void)path;
    std::lock_guard<std::mutex> guard(g_poolLock);
    if (g_pool)
        return TRUE;
    g_pool.reset(new (std::nothrow) CMemUnitPool());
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
    for (CxMemUnit* unit : m_free)
        delete unit;
}

long CMemUnitPool::Outstanding() const {
    std::lock_guard<std::mutex> guard(m_lock);
    return m_outstanding;
}

CxMemUnit* CMemUnitPool::Alloc() {
    {
        std::lock_guard<std::mutex> guard(m_lock);
        if (!m_free.empty()) {
            CxMemUnit* unit = m_free.back();
            m_free.pop_back();
            ++m_outstanding;
            return unit;
        }
    }
    CxMemUnit* unit = new (std::nothrow) CxMemUnit();
    if (!unit)
        return nullptr;
    unit->m_pooled = true;
    std::lock_guard<std::mutex> guard(m_lock);
    ++m_outstanding;
    return unit;
}

void CMemUnitPool::Release(CxMemUnit** unit) {
    if (!unit || !*unit)
        return;
    CxMemUnit* released = *unit;
    *unit = nullptr;
    // Only the pool's own (plain) units are recycled; any other unit is destroyed as it is.
    if (released->m_pooled)
        released->Reset();
    {
        std::lock_guard<std::mutex> guard(m_lock);
        --m_outstanding;
        if (released->m_pooled && m_free.size() < kMaxKept) {
            m_free.push_back(released);
            return;
        }
    }
    delete released;
}
