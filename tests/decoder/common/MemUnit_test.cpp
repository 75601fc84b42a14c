#include "decoder/common/MemUnit.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <condition_variable>
#include <cstring>
#include <functional>
#include <memory>
#include <mutex>
#include <new>
#include <thread>
#include <utility>
#include <vector>

namespace {

TEST(MemUnit, NewUnitIsZeroedAndShows) {
    auto unit = std::make_unique<CxMemUnit>();
    EXPECT_EQ(unit->GetTag(), CxMemUnit::kTagShow);
    EXPECT_EQ(unit->GetLength(), 0);
    for (uint32_t i = 0; i < CxMemUnit::kCapacity; i += 997)
        ASSERT_EQ(unit->GetData()[i], 0);
}

// The unit's storage is cleared when first used, not when made: a unit made over dirty memory
// still reads as zeros through every way in.
TEST(MemUnit, AUnitMadeOverDirtyMemoryReadsZerosEveryWay) {
    struct Dirty {
        alignas(CxMemUnit) unsigned char bytes[sizeof(CxMemUnit)];
        CxMemUnit* Make() {
            std::memset(bytes, 0xAA, sizeof bytes);
            // The compiler may drop stores to memory an object is about to be made in: these
            // bytes must really be there.
            asm volatile("" : : "r"(bytes) : "memory");
            CxMemUnit* unit = new (bytes) CxMemUnit();
            asm volatile("" : : "r"(bytes) : "memory");
            return unit;
        }
    };
    auto dirty = std::make_unique<Dirty>();
    const uint8_t payload[4] = {1, 2, 3, 4};
    struct Way {
        const char* name;
        uint8_t (*first)(CxMemUnit&);
    } const ways[] = {
        {"GetData", [](CxMemUnit& u) { return u.GetData()[CxMemUnit::kCapacity - 1]; }},
        {"const GetData",
         [](CxMemUnit& u) { return static_cast<const CxMemUnit&>(u).GetData()[5000]; }},
        {"Read",
         [](CxMemUnit& u) {
             uint8_t b = 0xFF;
             u.Read(&b, 1, 60000);
             return b;
         }},
    };
    {
        // Making a unit (value-initialised, as the pool makes them) leaves its storage alone.
        CxMemUnit* unit = dirty->Make();
        EXPECT_GE(std::count(dirty->bytes, dirty->bytes + sizeof dirty->bytes, 0xAA),
                  std::ptrdiff_t(CxMemUnit::kCapacity));
        unit->~CxMemUnit();
    }
    for (const Way& way : ways) {
        SCOPED_TRACE(way.name);
        CxMemUnit* unit = dirty->Make();
        EXPECT_EQ(way.first(*unit), 0);
        unit->~CxMemUnit();
    }
    CxMemUnit* unit = dirty->Make();
    ASSERT_EQ(unit->Append(payload, 4, 100), 4u);
    for (uint32_t i = 0; i < CxMemUnit::kCapacity; ++i)
        if (i < 100 || i >= 104)
            ASSERT_EQ(unit->GetData()[i], 0) << i;
    unit->~CxMemUnit();
}

TEST(MemUnit, AppendSetsLengthToTheEndOfTheBlock) {
    auto unit = std::make_unique<CxMemUnit>();
    const uint8_t header[20] = {1, 2, 3};
    const uint8_t payload[5] = {9, 8, 7, 6, 5};
    EXPECT_EQ(unit->Append(header, 20, 0), 20u);
    EXPECT_EQ(unit->Append(payload, 5, 20), 5u);
    EXPECT_EQ(unit->GetLength(), 25);
    uint8_t back[5] = {};
    EXPECT_EQ(unit->Read(back, 5, 20), 5u);
    EXPECT_EQ(std::memcmp(back, payload, 5), 0);
}

struct BlockCase {
    uint32_t length;
    int32_t position;
    bool accepted;
};

class MemUnitBounds : public ::testing::TestWithParam<BlockCase> {};

// Neither Append nor Read may touch a byte outside the unit's data.
TEST_P(MemUnitBounds, OnlyBlocksInsideTheUnitAreCopied) {
    const BlockCase& c = GetParam();
    auto unit = std::make_unique<CxMemUnit>();
    ASSERT_EQ(unit->Append("abc", 3, 0), 3u);
    std::vector<uint8_t> data(c.length + 1, 0x5A);
    EXPECT_EQ(unit->Append(data.data(), c.length, c.position), c.accepted ? c.length : 0u);
    EXPECT_EQ(unit->GetLength(), c.accepted ? c.position + int32_t(c.length) : 3);
    EXPECT_EQ(unit->Read(data.data(), c.length, c.position), c.accepted ? c.length : 0u);
}

INSTANTIATE_TEST_SUITE_P(Table, MemUnitBounds,
                         ::testing::Values(BlockCase{102400, 0, true},    // exactly full
                                           BlockCase{102401, 0, false},   // longer than the unit
                                           BlockCase{100, 102300, true},  // ends at the last byte
                                           BlockCase{101, 102300, false}, // one byte past
                                           BlockCase{1, 102400, false},   // starts past the end
                                           BlockCase{0, 102400, true},    // empty, at the end
                                           BlockCase{10, -1, false},      // negative position
                                           BlockCase{4000, 0x7FFFFFF0, false})); // wraps

TEST(MemUnit, ReadIntoNullIsRefused) {
    auto unit = std::make_unique<CxMemUnit>();
    EXPECT_EQ(unit->Read(nullptr, 20, 0), 0u);
    EXPECT_EQ(unit->Append(nullptr, 20, 0), 0u);
    EXPECT_EQ(unit->GetLength(), 0);
}

class MemUnitPoolTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(CMemUnitPool::Init(40, L"ignored")); }
    void TearDown() override { CMemUnitPool::Cleanup(); }
};

TEST_F(MemUnitPoolTest, InitOnceGetAndCleanup) {
    CMemUnitPool* pool = CMemUnitPool::Get();
    ASSERT_NE(pool, nullptr);
    EXPECT_TRUE(CMemUnitPool::Init(1, nullptr));
    EXPECT_EQ(CMemUnitPool::Get(), pool);
    CMemUnitPool::Cleanup();
    EXPECT_EQ(CMemUnitPool::Get(), nullptr);
    CMemUnitPool::Cleanup();
}

TEST_F(MemUnitPoolTest, ReleaseClearsThePointerAndToleratesNull) {
    CMemUnitPool* pool = CMemUnitPool::Get();
    CxMemUnit* unit = pool->Alloc();
    ASSERT_NE(unit, nullptr);
    EXPECT_EQ(pool->Outstanding(), 1);
    pool->Release(&unit);
    EXPECT_EQ(unit, nullptr);
    EXPECT_EQ(pool->Outstanding(), 0);
    pool->Release(&unit); // *unit is NULL
    pool->Release(nullptr);
    EXPECT_EQ(pool->Outstanding(), 0);
}

// A recycled unit must not show what its previous frame held (a short GPS payload would read it).
TEST_F(MemUnitPoolTest, RecycledUnitsReadLikeNewOnes) {
    CMemUnitPool* pool = CMemUnitPool::Get();
    std::vector<CxMemUnit*> units;
    for (int i = 0; i < 8; ++i) {
        CxMemUnit* unit = pool->Alloc();
        std::vector<uint8_t> junk(60000 + i, static_cast<uint8_t>(0xA0 + i));
        unit->Append(junk.data(), static_cast<uint32_t>(junk.size()), 20);
        unit->SetTag(CxMemUnit::kTagDecodeOnly);
        units.push_back(unit);
    }
    for (CxMemUnit*& unit : units)
        pool->Release(&unit);
    for (int i = 0; i < 8; ++i) {
        CxMemUnit* unit = pool->Alloc();
        EXPECT_EQ(unit->GetTag(), CxMemUnit::kTagShow);
        EXPECT_EQ(unit->GetLength(), 0);
        for (uint32_t b = 0; b < CxMemUnit::kCapacity; ++b)
            if (unit->GetData()[b] != 0) {
                ADD_FAILURE() << "stale byte at " << b;
                break;
            }
        units[i] = unit;
    }
    for (CxMemUnit*& unit : units)
        pool->Release(&unit);
}

// Runs jobs on a thread of its own, one at a time, until destroyed (the thread then ends).
class Worker {
public:
    Worker() : m_thread([this] { Loop(); }) {}
    ~Worker() {
        Run({});
        m_thread.join();
    }
    // Runs `job` on the worker and waits for it; an empty job ends the worker.
    void Run(std::function<void()> job) {
        std::unique_lock<std::mutex> lock(m_lock);
        m_stop = !job;
        m_job = std::move(job);
        m_pending = true;
        m_changed.notify_all();
        m_changed.wait(lock, [this] { return !m_pending; });
    }

private:
    void Loop() {
        for (;;) {
            std::unique_lock<std::mutex> lock(m_lock);
            m_changed.wait(lock, [this] { return m_pending; });
            if (m_stop) {
                m_pending = false;
                m_changed.notify_all();
                return;
            }
            m_job();
            m_pending = false;
            m_changed.notify_all();
        }
    }

    std::mutex m_lock;
    std::condition_variable m_changed;
    std::function<void()> m_job;
    bool m_pending = false;
    bool m_stop = false;
    std::thread m_thread;
};

// A thread's released units wait in its own cache; when the thread ends they go to the pool and
// the count stays right.
TEST_F(MemUnitPoolTest, AThreadsCachedUnitsGoBackWhenItEnds) {
    CMemUnitPool* pool = CMemUnitPool::Get();
    const size_t keptBefore = pool->Kept();
    std::vector<CxMemUnit*> units(5);
    {
        Worker worker;
        worker.Run([&] {
            for (CxMemUnit*& unit : units)
                unit = pool->Alloc();
        });
        EXPECT_EQ(pool->Outstanding(), 5);
        worker.Run([&] {
            for (CxMemUnit*& unit : units)
                pool->Release(&unit);
        });
        EXPECT_EQ(pool->Outstanding(), 0);
        EXPECT_EQ(pool->Kept(), keptBefore); // in the worker's cache
    }
    EXPECT_EQ(pool->Kept(), keptBefore + 5);
    EXPECT_EQ(pool->Outstanding(), 0);
}

// Units taken on one thread and released on another (past what a cache keeps, so that batches
// move through the pool) are counted once and come back like new.
TEST_F(MemUnitPoolTest, UnitsReleasedOnAnotherThread) {
    CMemUnitPool* pool = CMemUnitPool::Get();
    std::vector<CxMemUnit*> units(100);
    for (CxMemUnit*& unit : units) {
        unit = pool->Alloc();
        ASSERT_NE(unit, nullptr);
        unit->SetTag(CxMemUnit::kTagDecodeOnly);
        const uint8_t junk[3] = {7, 8, 9};
        unit->Append(junk, 3, 50);
    }
    EXPECT_EQ(pool->Outstanding(), 100);
    Worker worker;
    worker.Run([&] {
        for (CxMemUnit*& unit : units)
            pool->Release(&unit);
        EXPECT_EQ(pool->Outstanding(), 0);
    });
    EXPECT_EQ(pool->Outstanding(), 0);
    for (CxMemUnit*& unit : units) {
        unit = pool->Alloc();
        EXPECT_EQ(unit->GetTag(), CxMemUnit::kTagShow);
        EXPECT_EQ(unit->GetLength(), 0);
        EXPECT_EQ(unit->GetData()[51], 0);
    }
    EXPECT_EQ(pool->Outstanding(), 100);
    worker.Run([&] {
        for (CxMemUnit*& unit : units)
            pool->Release(&unit);
    });
    EXPECT_EQ(pool->Outstanding(), 0);
}

// A pool destroyed while a living thread caches some of its units: the thread frees them when it
// next uses a pool (or ends), and counts only the new pool's units there.
TEST_F(MemUnitPoolTest, APoolDestroyedWhileAThreadCachesItsUnits) {
    for (bool endFirst : {false, true}) {
        SCOPED_TRACE(endFirst ? "the thread ends first" : "the thread uses a new pool");
        auto worker = std::make_unique<Worker>();
        worker->Run([] {
            CMemUnitPool* pool = CMemUnitPool::Get();
            std::vector<CxMemUnit*> units(6);
            for (CxMemUnit*& unit : units)
                unit = pool->Alloc();
            for (CxMemUnit*& unit : units)
                pool->Release(&unit);
        });
        CMemUnitPool::Cleanup();
        ASSERT_TRUE(CMemUnitPool::Init(40, nullptr));
        CMemUnitPool* pool = CMemUnitPool::Get();
        if (endFirst) {
            worker.reset();
            EXPECT_EQ(pool->Outstanding(), 0);
            continue;
        }
        CxMemUnit* unit = nullptr;
        worker->Run([&] { unit = pool->Alloc(); });
        ASSERT_NE(unit, nullptr);
        EXPECT_EQ(pool->Outstanding(), 1);
        pool->Release(&unit);
        EXPECT_EQ(pool->Outstanding(), 0);
        worker.reset();
        EXPECT_EQ(pool->Outstanding(), 0);
    }
}

} // namespace
