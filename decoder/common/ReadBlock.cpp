#include "decoder/common/ReadBlock.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <new>
#include <sys/mman.h>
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

namespace {

// A number for this thread, given on first use; 0 before.
thread_local uint64_t t_thread = 0;
// References this thread dropped with ReleaseLater and has not counted on their block yet.
thread_local CReadBlock* t_tallied = nullptr;
thread_local int32_t t_tally = 0;
// Set once the thread's end has counted its tally: later drops count at once.
thread_local bool t_ended = false;

uint64_t ThisThread() {
    if (t_thread == 0) {
        static std::atomic<uint64_t> next{1};
        t_thread = next.fetch_add(1, std::memory_order_relaxed);
    }
    return t_thread;
}

// Counts the tally when the thread ends.
struct TallyAtThreadEnd {
    ~TallyAtThreadEnd() {
        t_ended = true;
        CReadBlock::SettleReleases();
    }
};

} // namespace

void CReadBlock::ReleaseLater() {
    if (t_tallied == this) {
        ++t_tally;
        return;
    }
    if (t_ended || m_filler.load(std::memory_order_relaxed) != ThisThread()) {
        Release();
        return;
    }
    static thread_local TallyAtThreadEnd atEnd;
    (void)&atEnd;
    SettleReleases();
    t_tallied = this;
    t_tally = 1;
}

void CReadBlock::SettleReleases() {
    if (CReadBlock* block = t_tallied) {
        const int32_t count = t_tally;
        t_tallied = nullptr;
        t_tally = 0;
        block->Release(count);
    }
}

CReadBlock::CReadBlock() {
    // A fresh mapping, aligned to its size: memory the heap had already used would keep its small
    // pages.
    void* mapped =
        mmap(nullptr, 2 * kSize, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mapped == MAP_FAILED)
        return;
    auto* bytes = static_cast<uint8_t*>(mapped);
    const uintptr_t skip = (kSize - reinterpret_cast<uintptr_t>(bytes) % kSize) % kSize;
    if (skip)
        munmap(bytes, skip);
    munmap(bytes + skip + kSize, kSize - skip);
    bytes += skip;
    // A hint: without huge pages the block works the same. The mapping reads as zeros.
    madvise(bytes, kSize, MADV_HUGEPAGE);
    m_data.reset(bytes);
}

void CReadBlock::FreeBytes::operator()(uint8_t* bytes) const {
    munmap(bytes, kSize);
}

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
    // A unit starting inside the fill sees at most CxMemUnit::kCapacity bytes past its end.
    const uint32_t seen = std::min(m_dirty, length + CxMemUnit::kCapacity);
    if (length < seen)
        std::memset(m_data.get() + length, 0, seen - length);
    m_dirty = std::max(m_dirty, length);
    m_filler.store(ThisThread(), std::memory_order_relaxed);
}
