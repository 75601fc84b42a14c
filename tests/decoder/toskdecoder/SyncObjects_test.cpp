// The semaphore and the event of the library's synchronisation family, through the base class
// operations and the scoped single lock.
#include "decoder/toskdecoder/CxSyncObject.h"

#include <platform/user.h>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

// Each step starts from the count the one before left: 1, 0, 2, 3, then three waits down to 0.
// Reordering or dropping a call changes what the later ones must return.
TEST(CxSemaphore, CountsAndRefusesToPassItsMaximum) {
    tosk::CxSemaphore semaphore(1, 3);
    tosk::CxSyncObject& object = semaphore;
    ASSERT_NE(object.Handle(), nullptr);
    EXPECT_TRUE(object.Lock(0));
    EXPECT_FALSE(object.Lock(0)); // count 0
    int32_t previous = -1;
    EXPECT_TRUE(object.Unlock(2, &previous));
    EXPECT_EQ(previous, 0);
    EXPECT_FALSE(object.Unlock(2, &previous)); // 2 + 2 passes 3
    EXPECT_TRUE(object.Unlock());              // 3
    EXPECT_FALSE(object.Unlock());
    // Exactly three waits pass, so neither refused release added a part of its count.
    for (int i = 0; i < 3; ++i)
        EXPECT_TRUE(object.Lock(0)) << i;
    EXPECT_FALSE(object.Lock(0));
    {
        // Built without taking the semaphore: the count is 0 here, and the first Lock below has to
        // be the one that fails.
        tosk::CxSingleLock lock(&semaphore, FALSE);
        EXPECT_FALSE(lock.Lock(0));
        EXPECT_TRUE(semaphore.Unlock());
        EXPECT_TRUE(lock.Lock(0));
        EXPECT_TRUE(lock.Unlock()); // gives the count back
    }
    EXPECT_TRUE(object.Lock(0));
}

TEST(CxEvent, AutoResetAndManualReset) {
    tosk::CxEvent automatic;
    EXPECT_FALSE(automatic.Lock(0));
    EXPECT_TRUE(automatic.Set());
    EXPECT_TRUE(automatic.Lock(0));
    EXPECT_FALSE(automatic.Lock(0)); // the wait consumed the signal
    EXPECT_TRUE(automatic.Unlock()); // no effect
    EXPECT_FALSE(automatic.Lock(0));

    // A wait leaves a manual-reset event set, so Lock passes twice and fails only after Reset.
    tosk::CxEvent manual(TRUE, TRUE);
    EXPECT_TRUE(manual.Lock(0));
    EXPECT_TRUE(manual.Lock(0));
    EXPECT_TRUE(manual.Reset());
    EXPECT_FALSE(manual.Lock(0));
}

} // namespace

namespace {

// The order of the array matters: a wait for any one object answers WAIT_OBJECT_0 plus the index
// of the object that ended it.
TEST(CxMultiLock, TakesAllOrTheFirstAndGivesBackWhatItHolds) {
    tosk::CxSemaphore semaphore(0, 1);
    tosk::CxEvent event(TRUE, TRUE); // manual reset, set
    tosk::CxMutex mutex;
    tosk::CxSyncObject* objects[] = {&semaphore, &event, &mutex};
    {
        tosk::CxMultiLock lock(objects, 3);
        EXPECT_EQ(lock.Lock(0, TRUE), WAIT_TIMEOUT); // the semaphore is empty: nothing taken
        EXPECT_FALSE(lock.IsLocked(1));
        // The event (1) and the mutex (2) are both free; the lowest index wins.
        EXPECT_EQ(lock.Lock(0, FALSE), WAIT_OBJECT_0 + 1);
        EXPECT_TRUE(lock.IsLocked(1));
        EXPECT_FALSE(lock.IsLocked(0));
        EXPECT_TRUE(semaphore.Unlock());
        // The event is still held from the wait before, but being manual-reset it stays set, so
        // waiting for all three succeeds without an Unlock in between.
        EXPECT_EQ(lock.Lock(0, TRUE), WAIT_OBJECT_0);
        for (uint32_t i = 0; i < 3; ++i)
            EXPECT_TRUE(lock.IsLocked(i)) << i;
        EXPECT_FALSE(semaphore.Lock(0)); // held by the lock
        EXPECT_TRUE(lock.Unlock());
        EXPECT_FALSE(lock.IsLocked(0));
    }
    EXPECT_TRUE(semaphore.Lock(0)); // given back
}

TEST(CxMultiLock, ManyObjectsAMessageAndObjectsWithoutAHandle) {
    std::vector<std::unique_ptr<tosk::CxEvent>> events;
    std::vector<tosk::CxSyncObject*> objects;
    for (int i = 0; i < 12; ++i) {
        // Manual reset and not set, so the event set below, index 10, is the only one that can end
        // the wait.
        events.push_back(std::make_unique<tosk::CxEvent>(FALSE, TRUE));
        objects.push_back(events.back().get());
    }
    events[10]->Set();
    tosk::CxMultiLock many(objects.data(), 12);
    EXPECT_EQ(many.Lock(0, FALSE), WAIT_OBJECT_0 + 10);
    EXPECT_TRUE(many.IsLocked(10));
    // One past the last index answers false.
    EXPECT_FALSE(many.IsLocked(12));

    MSG msg;
    // Empties the thread's queue, so that only the message posted next can wake the wait.
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
    }
    PostThreadMessageW(GetCurrentThreadId(), WM_USER, 0, 0);
    tosk::CxMultiLock withMessages(objects.data(), 2);
    // Events 0 and 1 are not set, so only the message can end this endless wait; it is reported as
    // the index after the last object, 2.
    EXPECT_EQ(withMessages.Lock(INFINITE, FALSE, QS_ALLINPUT), WAIT_OBJECT_0 + 2);
    // The wait left the message in the queue.
    EXPECT_TRUE(PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE));

    tosk::CxCriticalSection section;
    // A critical section has no handle to wait on, so the lock fails at once instead of timing
    // out, as does one with no objects.
    tosk::CxSyncObject* noHandle[] = {&section};
    tosk::CxMultiLock refused(noHandle, 1);
    EXPECT_EQ(refused.Lock(0), WAIT_FAILED);
    tosk::CxMultiLock empty(nullptr, 0);
    EXPECT_EQ(empty.Lock(0), WAIT_FAILED);
}

} // namespace
