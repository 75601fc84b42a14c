#include "decoder/common/PlayEnd.h"

#include "support/MessageWindow.h"

#include <platform/user.h>

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <thread>
#include <vector>

namespace {

constexpr UINT kEndMessage = WM_APP + 0x41;

// The end messages waiting in the test thread's queue, removed: the windows they were posted to
// (taken from the whole queue, so that one posted to no window, a thread message, is seen too).
std::vector<HWND> TakeEnds() {
    std::vector<HWND> to;
    MSG msg;
    while (PeekMessageW(&msg, nullptr, kEndMessage, kEndMessage, PM_REMOVE))
        to.push_back(msg.hwnd);
    return to;
}

enum class Step {
    kBegin,
    kBeginPaused,
    kPause,
    kResume,
    kStop,
    kSeekPlaysOn, // a seek after the data ended, which plays on
    kSeekEnds,    // the same seek, which does not play on
    kPost,        // the play ended by itself (never while paused: Post would wait)
};

void Apply(PlayEnd& end, Step step) {
    switch (step) {
    case Step::kBegin:
        end.Begin(false);
        break;
    case Step::kBeginPaused:
        end.Begin(true);
        break;
    case Step::kPause:
        end.Pause();
        break;
    case Step::kResume:
        end.Resume();
        break;
    case Step::kStop:
        end.Stop();
        break;
    case Step::kSeekPlaysOn:
        EXPECT_TRUE(end.SeekPlaysOn());
        break;
    case Step::kSeekEnds:
        EXPECT_FALSE(end.SeekPlaysOn());
        break;
    case Step::kPost:
        end.Post();
        break;
    }
}

TEST(PlayEnd, PostsOnePerPlayUnlessStoppedOrASeekPlaysOn) {
    using enum Step;
    struct Case {
        const char* name;
        bool window;
        std::vector<Step> steps;
        size_t posted;
        bool playsOn;
    } const cases[] = {
        {"a play that ends", true, {kBegin, kPost}, 1, false},
        {"before any play", true, {kPost}, 0, false},
        {"after a stop", true, {kBegin, kStop, kPost}, 0, false},
        {"a play asked twice to post", true, {kBegin, kPost, kPost}, 1, false},
        {"Begin starts a play anew", true, {kBegin, kPost, kBegin, kPost}, 2, false},
        {"a play after a stop", true, {kBegin, kStop, kBegin, kPost}, 1, false},
        {"a pause resumed before the end", true, {kBegin, kPause, kResume, kPost}, 1, false},
        {"a play begun paused, resumed", true, {kBeginPaused, kResume, kPost}, 1, false},
        {"a play begun unpaused after a paused one", true, {kBeginPaused, kBegin, kPost}, 1, false},
        {"a seek that plays on", true, {kBegin, kSeekPlaysOn, kPost}, 0, true},
        {"a seek that plays on, paused", true, {kBegin, kPause, kSeekPlaysOn, kPost}, 0, true},
        {"two seeks that play on", true, {kBegin, kSeekPlaysOn, kSeekPlaysOn, kPost}, 0, true},
        {"a stop after a seek that plays on", true, {kBegin, kSeekPlaysOn, kStop, kPost}, 0, true},
        {"the play made anew after a seek", true, {kBegin, kSeekPlaysOn, kBegin, kPost}, 1, false},
        {"a seek after the post", true, {kBegin, kPost, kSeekEnds, kPost}, 1, false},
        {"a seek after a stop", true, {kBegin, kStop, kSeekEnds, kPost}, 0, false},
        {"a seek before any play", true, {kSeekEnds, kBegin, kPost}, 1, false},
        {"no window", false, {kBegin, kPost}, 0, false},
        {"no window, Begin anew", false, {kBegin, kPost, kBegin, kPost}, 0, false},
    };
    testsupport::MessageWindow window;
    for (const Case& c : cases) {
        PlayEnd end;
        end.SetMessage(c.window ? window.hwnd() : nullptr, kEndMessage);
        for (Step step : c.steps)
            Apply(end, step);
        EXPECT_EQ(end.PlaysOn(), c.playsOn) << c.name;
        const std::vector<HWND> to = TakeEnds();
        EXPECT_EQ(to.size(), c.posted) << c.name;
        for (HWND hwnd : to)
            EXPECT_EQ(hwnd, window.hwnd()) << c.name;
    }
}

// The play ends while paused: the thread that asks to post waits until the pause is over, and
// posts at the resume; a stop, or a seek that plays on, lets it go without a post.
TEST(PlayEnd, APauseHoldsThePostUntilTheResumeAStopOrASeekThatPlaysOn) {
    struct Case {
        const char* name;
        bool beginPaused;
        Step release; // kResume, kStop or kSeekPlaysOn
        size_t posted;
    } const cases[] = {
        {"paused, resumed", false, Step::kResume, 1},
        {"begun paused, resumed", true, Step::kResume, 1},
        {"paused, stopped", false, Step::kStop, 0},
        {"begun paused, stopped", true, Step::kStop, 0},
        {"paused, a seek plays on", false, Step::kSeekPlaysOn, 0},
        {"begun paused, a seek plays on", true, Step::kSeekPlaysOn, 0},
    };
    testsupport::MessageWindow window;
    for (const Case& c : cases) {
        PlayEnd end;
        end.SetMessage(window.hwnd(), kEndMessage);
        end.Begin(c.beginPaused);
        if (!c.beginPaused)
            end.Pause();
        std::promise<void> entered;
        std::atomic<bool> returned{false};
        std::thread ending([&] {
            entered.set_value();
            end.Post();
            returned = true;
        });
        entered.get_future().wait();
        EXPECT_FALSE(returned) << c.name;
        EXPECT_TRUE(TakeEnds().empty()) << c.name;
        Apply(end, c.release);
        ending.join();
        EXPECT_EQ(TakeEnds().size(), c.posted) << c.name;
    }
}

} // namespace
