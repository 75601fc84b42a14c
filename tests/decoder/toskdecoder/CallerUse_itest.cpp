// TOSKDecoder used as the player uses it, with the things users do: a recording cut off in the
// middle of a frame, a seek past the end while playing, switching the sound between panes and
// changing the speed while the sound drives. Each plays on to exactly one end message, and the
// file closes promptly afterwards.
#include "decoder/toskdecoder/TOSKDecoder.h"

#include "decoder/toskdecoder/ToskTestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <thread>

using namespace tosktest;

namespace {

constexpr UINT kFileEnd = 0x8401;

class ToskCallerUse : public ::testing::Test {
protected:
    void SetUp() override {
        if (!qeltest::HaveTool("ffmpeg"))
            GTEST_SKIP() << "ffmpeg not installed";
        ASSERT_TRUE(QEL_InitDecoder(nullptr));
    }
    void TearDown() override {
        QEL_CloseFile();
        QEL_ReleaseDecoder();
    }
    // Moves the clock on 20 ms at a time until the end message; the messages taken.
    int RunToEnd() {
        int ends = 0;
        for (int i = 0; i < 2000 && ends == 0; ++i) {
            time.AdvanceMs(20);
            std::this_thread::sleep_for(std::chrono::microseconds(300));
            ends = end.Take(kFileEnd);
        }
        // Nothing more comes.
        for (int i = 0; i < 20; ++i)
            time.AdvanceMs(20);
        Settle();
        return ends + end.Take(kFileEnd);
    }

    ManualTime time;
    MessageWindow panes[4];
    MessageWindow end;
};

TEST_F(ToskCallerUse, EachPlaysOnToOneEndMessage) {
    TempDir dir("tosk-users");
    FixtureSpec spec;
    spec.seconds = 3;
    spec.channels = 2;
    spec.audio = true;
    spec.gps = true;
    spec.decode = false;
    const Fixture whole = MakeFixture(dir / "whole.rec", spec);
    spec.trailer = false;
    const Fixture cut = MakeFixture(dir / "cut.rec", spec);
    std::filesystem::resize_file(cut.path, std::filesystem::file_size(cut.path) * 6 / 10 + 7);

    struct Row {
        const char* name;
        const Fixture* file;
        std::function<void(ManualTime&)> during;
    };
    const Row rows[] = {
        {"cut off", &cut, [](ManualTime&) {}},
        {"seek past the end", &whole, [](ManualTime&) { QEL_SetPlayPos(100); }},
        {"sound switched between panes", &whole,
         [](ManualTime& t) {
             for (int port : {2, 1, 2}) {
                 QEL_SetActivePort(port);
                 for (int i = 0; i < 10; ++i)
                     t.AdvanceMs(20);
             }
         }},
        {"speed changed while the sound drives", &whole,
         [](ManualTime& t) {
             for (int level : {2, -2, 0}) {
                 QEL_SetPlaySpeed(level);
                 for (int i = 0; i < 10; ++i)
                     t.AdvanceMs(20);
             }
         }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        ASSERT_TRUE(QEL_OpenFile(Wide(row.file->path).c_str(), nullptr, panes[0].hwnd(),
                                 panes[1].hwnd(), nullptr, nullptr));
        ASSERT_TRUE(QEL_SetFileEndMsg(end.hwnd(), kFileEnd));
        ASSERT_TRUE(QEL_Play());
        for (int i = 0; i < 5; ++i)
            time.AdvanceMs(20);
        row.during(time);
        EXPECT_EQ(RunToEnd(), 1);
        QEL_CloseFile();
    }
}

TEST_F(ToskCallerUse, StopOnTheEndMessageLeavesTheLastPictures) {
    // The player stops and closes as soon as the end message comes. The clock runs far ahead of the
    // decoding threads here, at the fastest level: every pane must already show its channel's
    // last picture.
    TempDir dir("tosk-end");
    FixtureSpec spec;
    spec.channels = 4;
    const Fixture f = MakeFixture(dir / "end.rec", spec);
    const size_t last = f.pictures.at(1).size() - 1;
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        ASSERT_TRUE(QEL_OpenFile(Wide(f.path).c_str(), nullptr, panes[0].hwnd(), panes[1].hwnd(),
                                 panes[2].hwnd(), panes[3].hwnd()));
        ASSERT_TRUE(QEL_SetFileEndMsg(end.hwnd(), kFileEnd));
        QEL_SetPlaySpeed(4);
        ASSERT_TRUE(QEL_Play());
        int ends = 0;
        for (int i = 0; i < 200000 && ends == 0; ++i) {
            time.AdvanceMs(40);
            std::this_thread::yield();
            ends = end.Take(kFileEnd);
        }
        ASSERT_EQ(ends, 1);
        // Closing stops the decoding threads: a picture still queued would be lost.
        QEL_Stop();
        QEL_CloseFile();
        for (int c = 1; c <= 4; ++c) {
            SCOPED_TRACE("channel " + std::to_string(c));
            EXPECT_TRUE(TargetPicture(panes[c - 1].hwnd()) == f.Picture(c, last));
        }
    }
}

} // namespace
