#include "decoder/common/MemUnit.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <typeinfo>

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

uint32_t CxMemUnit::Append(const void* data, uint32_t length, int32_t position) {
    if (!InsideUnit(length, position) || (!data && length))
        return 0;
    // Bytes already in place (written through GetData) are not moved onto themselves.
    if (length && data != m_data + position)
        std::memmove(m_data + position, data, length);
    m_length = position + static_cast<int32_t>(length);
    m_used = std::max(m_used, static_cast<uint32_t>(m_length));
    return length;
}

uint32_t CxMemUnit::Read(void* destination, uint32_t length, int32_t position) const {
    if (!destination || !InsideUnit(length, position))
        return 0;
    if (length)
        std::memmove(destination, m_data + position, length);
    return length;
}

void CxMemUnit::Reset() {
    m_tag = kTagShow;
    std::memset(m_data, 0, m_used);
    m_length = 0;
    m_used = 0;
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

CxMemUnit* CMemUnitPool::Alloc() {
    CxMemUnit* unit = nullptr;
    {
        std::lock_guard<std::mutex> guard(m_lock);
        if (!m_free.empty()) {
            unit = m_free.back();
            m_free.pop_back();
        }
    }
    if (!unit)
        unit = new (std::nothrow) CxMemUnit();
    if (unit)
        ++m_outstanding;
    return unit;
}

void CMemUnitPool::Release(CxMemUnit** unit) {
    if (!unit || !*unit)
        return;
    CxMemUnit* released = *unit;
    *unit = nullptr;
    --m_outstanding;
    // Only plain units are recycled; a derived unit is destroyed as it is.
    if (typeid(*released) == typeid(CxMemUnit)) {
        released->Reset();
        std::lock_guard<std::mutex> guard(m_lock);
        if (m_free.size() < kMaxKept) {
            m_free.push_back(released);
            return;
        }
    }
    delete released;
}
