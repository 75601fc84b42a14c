#include "foundations/LockSection.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace {

// Whether another thread could take the section right now.
bool FreeForOtherThreads(CLockSection& section) {
    bool free = false;
    std::thread([&] {
        // CLockSection has no try-lock; reach the section it wraps, which is its only member.
        auto* cs = reinterpret_cast<CRITICAL_SECTION*>(&section);
        free = TryEnterCriticalSection(cs) != FALSE;
        if (free)
            LeaveCriticalSection(cs);
    }).join();
    return free;
}

TEST(LockSection, WrapsExactlyOneCriticalSection) {
    EXPECT_EQ(sizeof(CLockSection), sizeof(CRITICAL_SECTION));
}

TEST(LockSection, SameThreadLocksTwiceAndHoldsUntilUnlockedTwice) {
    CLockSection section;
    section.Lock();
    section.Lock();
    section.Unlock();
    EXPECT_FALSE(FreeForOtherThreads(section));
    section.Unlock();
    EXPECT_TRUE(FreeForOtherThreads(section));
}

TEST(LockSection, ScopedLockReleasesAtScopeEnd) {
    CLockSection section;
    {
        CScopedSectionLock lock(&section);
        EXPECT_FALSE(FreeForOtherThreads(section));
    }
    EXPECT_TRUE(FreeForOtherThreads(section));
}

TEST(LockSection, EarlyUnlockDoesNotUnlockAgainAtScopeEnd) {
    CLockSection section;
    section.Lock(); // held once by the test itself
    {
        CScopedSectionLock lock(&section);
        lock.Unlock();
        lock.Unlock(); // no effect
        EXPECT_FALSE(FreeForOtherThreads(section));
    }
    // A second release at scope end would have dropped the test's own hold.
    EXPECT_FALSE(FreeForOtherThreads(section));
    section.Unlock();
    EXPECT_TRUE(FreeForOtherThreads(section));
}

// A guarded object whose methods take the section and call each other.
class Account {
public:
    void Add(int n) {
        CScopedSectionLock lock(&m_section);
        m_value += n;
    }
    void AddTwice(int n) {
        CScopedSectionLock lock(&m_section);
        Add(n); // takes the section again
        Add(n);
    }
    int Value() {
        CScopedSectionLock lock(&m_section);
        return m_value;
    }

private:
    CLockSection m_section;
    int m_value = 0;
};

TEST(LockSection, ExcludesOtherThreadsAndAllowsNestedMethods) {
    Account account;
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&] {
            for (int i = 0; i < 10000; ++i)
                account.AddTwice(1);
        });
    for (auto& t : threads)
        t.join();
    EXPECT_EQ(account.Value(), 80000);
}

} // namespace
