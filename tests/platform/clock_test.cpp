/*
 * Drives the Win32 tick and performance-counter calls from a hand-moved clock that each test keeps
 * on its stack, so SetClock(nullptr) has to run before that clock is destroyed.
 */
#include <platform/clock.h>

#include <gtest/gtest.h>

TEST(Clock, ManualClockDrivesTickCountAndSleep) {
    plat::ManualClock manual(5'000'000);
    plat::SetClock(&manual);
    EXPECT_EQ(GetTickCount(), 5000u);
    Sleep(250); // a manual clock moves instead of sleeping
    EXPECT_EQ(GetTickCount(), 5250u);
    LARGE_INTEGER c{}, f{};
    ASSERT_TRUE(QueryPerformanceCounter(&c));
    ASSERT_TRUE(QueryPerformanceFrequency(&f));
    EXPECT_EQ(c.QuadPart / (f.QuadPart / 1000), 5250);
    plat::SetClock(nullptr);
}

TEST(Clock, TickCountWrapsAt32Bits) {
    // Microseconds, 10 ms short of the 32-bit limit: 20 ms more leaves 9 in the DWORD.
    plat::ManualClock manual((0xFFFFFFFFull - 10) * 1000);
    plat::SetClock(&manual);
    DWORD before = GetTickCount();
    manual.AdvanceMs(20);
    DWORD after = GetTickCount();
    EXPECT_LT(after, before);
    EXPECT_EQ(static_cast<DWORD>(after - before), 20u); // unsigned difference survives the wrap
    EXPECT_EQ(GetTickCount64(), 0xFFFFFFFFull + 10);
    plat::SetClock(nullptr);
}
