#include "decoder/common/SoundMoment.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace {

// After a pause the pictures go on from the sound's last moment by the time it had played before
// the pause, never by the pause itself: at the resume, the time since the moment is that time.
TEST(SoundMoment, APauseIsNotCountedInTheTimeSinceTheSoundReachedItsMoment) {
    struct Case {
        const char* name;
        DWORD reached, paused, resumed;
        DWORD since; // at the resume
    } const cases[] = {
        {"reached before the pause", 1000, 1500, 2000, 500},
        {"reached as the pause began", 1500, 1500, 2000, 0},
        {"noted during the pause (the audio thread late)", 1520, 1500, 2000, 0},
        {"noted late, near the resume", 1980, 1500, 2000, 0},
        {"the tick count wraps during the pause", 0xFFFFFF00u, 0xFFFFFFF0u, 0x100u, 0xF0},
        {"noted during a pause across the wrap", 0x10u, 0xFFFFFFF0u, 0x100u, 0},
    };
    for (const Case& c : cases) {
        const DWORD tick = ReachedTickAfterPause(c.reached, c.paused, c.resumed);
        EXPECT_EQ(DWORD(c.resumed - tick), c.since) << c.name;
    }
}

} // namespace
