// The fixture of tests that drive the decoders with a manual clock and a manual sound sink (the
// recordings they play are made with ffmpeg): both are the process's own while a test runs.
#pragma once

#include "platform/media/media_tools.h"

#include <platform/clock.h>
#include <platform/media/sound.h>

#include <gtest/gtest.h>

#include <memory>

namespace realtimetest {

class ManualTimeTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!qeltest::HaveTool("ffmpeg"))
            GTEST_SKIP() << "ffmpeg not installed";
        plat::SetDefaultSoundSink(sink);
        plat::SetClock(&clock);
    }
    void TearDown() override {
        plat::SetDefaultSoundSink(nullptr);
        plat::SetClock(nullptr);
    }

    std::shared_ptr<plat::ManualSoundSink> sink = std::make_shared<plat::ManualSoundSink>();
    plat::ManualClock clock;
};

} // namespace realtimetest
