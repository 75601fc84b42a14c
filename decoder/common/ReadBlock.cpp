#include "decoder/common/ReadBlock.h"

#include <cstring>
#include <mutex>
#include <new>
#include <vector>

// Released blocks kept for reuse. Never destroyed: units released late in a process's exit may
// still give their block back.
class CReadBlockCache {
public:
    static CReadBlockCache& Get() {
        static CReadBlockCache* cache = new CReadBlockCache();
        return *cache;
    }

    CReadBlock* Take() {
        std::lock_guard<std::mutex> guard(m_lock);
        if (m_blocks.empty())
            return nullptr;
        CReadBlock* block = m_blocks.back();
        m_blocks.pop_back();
        return block;
    }

    // False when enough blocks are kept already.
    bool Keep(CReadBlock* block) {
        std::lock_guard<std::mutex> guard(m_lock);
        if (m_blocks.size() >= kMaxKept)
            return false;
        m_blocks.push_back(block);
        return true;
    }

private:
    static constexpr size_t kMaxKept = 4;

    std::mutex m_lock;
    std::vector<CReadBlock*> m_blocks;
};

CReadBlock::CReadBlock() : m_data(new (std::nothrow) uint8_t[kSize]()) {}

CReadBlock* CReadBlock::Acquire() {
    if (CReadBlock* block = CReadBlockCache::Get().Take()) {
        block->m_refs.store(1, std::memory_order_relaxed);
        return block;
    }
    CReadBlock* block = new (std::nothrow) CReadBlock();
    if (block && !block->m_data) {
        delete block;
        return nullptr;
    }
    return block;
}

void CReadBlock::Recycle() {
    if (!CReadBlockCache::Get().Keep(this))
        delete this;
}

void CReadBlock::SetFilled(uint32_t length) {
    if (length < m_filled)
        std::memset(m_data.get() + length, 0, m_filled - length);
    m_filled = length;
}
