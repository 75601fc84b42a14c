// The semaphore and the event of the library's synchronisation family, through the base class
// operations and the scoped single lock.
#include "decoder/toskdecoder/CxSyncObject.h"

#include <gtest/gtest.h>

namespace {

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
    for (int i = 0; i < 3; ++i)
        EXPECT_TRUE(object.Lock(0)) << i;
    EXPECT_FALSE(object.Lock(0));
    {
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

    tosk::CxEvent manual(TRUE, TRUE);
    EXPECT_TRUE(manual.Lock(0));
    EXPECT_TRUE(manual.Lock(0));
    EXPECT_TRUE(manual.Reset());
    EXPECT_FALSE(manual.Lock(0));
}

} // namespace
