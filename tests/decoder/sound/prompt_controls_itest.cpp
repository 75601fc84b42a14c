// Both decoder libraries, through their exports: no control waits for the sound server. The
// server stands still (SIGSTOP) while the controls are called, and each returns within 2 s (they
// take milliseconds; a control that waited for the server, or for the first voice's wait for its
// pictures, took seconds).
//
// The first test holds the first voice of a Play at its wait for the pictures: the panes are
// shown by a display that never draws them, so the audio thread waits there for the longest
// wait for the screen (kPicturesOnScreenWaitMs) unless a control ends it; meanwhile the server
// stands still. Each control is called then, and the player is closed after it.
//
// The second calls random controls from two threads while the server stops and goes on, for
// QEL_PROMPT_CONTROLS_SECONDS seconds of each library (a long run: minutes); by default a few, for
// CI. TOSKDecoder plays with its four panes, as the player plays it.
#include "decoder/common/PicturesOnScreen.h"
#include "decoder/sound/LibraryPlayback.h"
#include "support/StressRuns.h"

#include <platform/media/video_target.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <iostream>
#include <map>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

using namespace qeltest;
using namespace libraryplayback;

namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

// Well above what a control takes on a loaded machine under the sanitizers, well below a wait for
// the server or for the screen.
constexpr double kPromptMs = 2000;
// Seconds of random controls of each library in CI.
constexpr int kSecondsInCi = 6;

struct Case {
    const char* name;
    Library library;
    uintptr_t panes;
};

void PrintTo(const Case& c, std::ostream* os) {
    *os << c.name;
}

const Case kCases[] = {
    {"QelDecoder", {"QelDecoder", true}, 0x61010},
    {"TOSKDecoder", {"TOSKDecoder", false}, 0x62010},
};

double MsSince(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// A control of either library, by name.
struct Control {
    const char* name;
    std::function<void(Player&)> call;
};

// The stop of a sync group or of TOSKDecoder's threads (the file stays open).
void StopPlaying(Player& playback) {
    if (playback.Group())
        QELNET_SyncGroup_Stop(playback.Group());
    else
        QEL_Stop();
}

// Opens the recording again through the exports alone (no state of the test's player), as a
// change of recording does: the group's files are added anew, TOSKDecoder's file opened anew.
void OpenAgain(Player& playback, const std::vector<std::wstring>& paths, uintptr_t panes) {
    static const VideoMargins margins{0, 0, 0, 0};
    if (playback.Group()) {
        QELNET_SyncGroup_Stop(playback.Group());
        for (size_t n = 0; n < paths.size(); ++n)
            QELNET_SyncGroup_AddFile(playback.Group(), paths[n].c_str(), Pane(panes, int(n)),
                                     &margins, nullptr);
        return;
    }
    QEL_OpenFile(paths[0].c_str(), &margins, Pane(panes, 0), Pane(panes, 1), Pane(panes, 2),
                 Pane(panes, 3));
}

class PromptControls : public WithSoundServer<::testing::TestWithParam<Case>> {
protected:
    PromptControls() : WithSoundServer("prompt-controls") {}
    void SetUp() override {
        WithSoundServer::SetUp();
        if (HasFatalFailure())
            return;
        recwriter::RecordingSpec spec;
        spec.file.width = 176;
        spec.file.height = 144;
        spec.seconds = 6;
        paths = WriteRecording(server.Folder(), spec, GetParam().library.sync);
    }
    void TearDown() override {
        server.Continue();
        for (int n = 0; n < 4; ++n)
            plat::RemoveVideoTarget(Pane(GetParam().panes, n));
        WithSoundServer::TearDown();
    }
    bool Sync() const { return GetParam().library.sync; }

    std::vector<std::wstring> paths;
};

TEST_P(PromptControls, EachControlReturnsPromptlyWhileTheFirstVoiceWaitsForItsPictures) {
    const uintptr_t panes = GetParam().panes;
    const Control controls[] = {
        {"Stop", &StopPlaying},
        {"Close", [](Player& p) { p.Close(); }},
        {"Pause", [](Player& p) { p.Pause(); }},
        {"Seek", [](Player& p) { p.Seek(2); }},
        {"Open", [&](Player& p) { OpenAgain(p, paths, panes); }},
    };
    for (const Control& control : controls) {
        SCOPED_TRACE(control.name);
        // A display shows the panes and never draws them.
        for (int n = 0; n < 4; ++n)
            plat::VideoTargetFor(Pane(panes, n))->SetShownByDisplay(true);
        double controlMs = 0;
        auto closing = Clock::now();
        {
            Player playback(GetParam().library, panes);
            ASSERT_TRUE(playback.Ok());
            ASSERT_TRUE(playback.Open(paths));
            server.Pause();
            ASSERT_TRUE(playback.Play());
            // The first pictures were presented and never put on the screen: the first voice
            // waits for them.
            ASSERT_TRUE(PollUntil([&] {
                auto target = plat::FindVideoTarget(Pane(panes, 0));
                return target && target->PresentCount() > 0;
            }));
            std::this_thread::sleep_for(milliseconds(300));
            ASSERT_EQ(plat::FindVideoTarget(Pane(panes, 0))->ShownCount(), 0u);
            const auto start = Clock::now();
            control.call(playback);
            controlMs = MsSince(start);
            closing = Clock::now();
        }
        const double closeMs = MsSince(closing);
        server.Continue();
        std::cout << "[ figures  ] " << control.name << " " << controlMs
                  << " ms, the close after it " << closeMs << " ms\n";
        EXPECT_LT(controlMs, kPromptMs);
        EXPECT_LT(closeMs, kPromptMs);
    }
}

TEST_P(PromptControls, RandomControlsFromTwoThreadsReturnPromptlyWhileTheServerStops) {
    const int seconds = testsupport::StressRuns("QEL_PROMPT_CONTROLS_SECONDS", kSecondsInCi);
    const uintptr_t panes = GetParam().panes;
    // Called from two threads: through the exports, never through the test player's own state.
    std::vector<Control> controls = {
        {"Open", [&](Player& p) { OpenAgain(p, paths, panes); }},
        {"Play", [](Player& p) { p.Play(); }},
        {"Stop", &StopPlaying},
        {"Close",
         [](Player& p) { p.Group() ? QELNET_SyncGroup_Stop(p.Group()) : QEL_CloseFile(); }},
        {"Pause", [](Player& p) { p.Pause(); }},
        {"Resume", [](Player& p) { p.Resume(); }},
        {"Seek", [](Player& p) { p.Seek(2); }},
        {"SetSpeed", [](Player& p) { p.SetSpeed(1), p.SetSpeed(0); }},
    };
    if (!Sync()) {
        controls.push_back({"StopSound", [](Player&) { QEL_StopSound(); }});
        controls.push_back({"PlaySound", [](Player&) { QEL_PlaySound(); }});
    }
    Player playback(GetParam().library, panes);
    ASSERT_TRUE(playback.Ok());
    ASSERT_TRUE(playback.Open(paths));

    std::mutex lock;
    std::map<std::string, double> slowest;
    int calls = 0;
    const auto end = Clock::now() + std::chrono::seconds(seconds);
    std::atomic<bool> done{false};
    std::thread stalls([&] {
        std::mt19937 random(41);
        while (!done) {
            std::this_thread::sleep_for(milliseconds(100 + random() % 500));
            server.Pause();
            for (int ms = 300 + int(random() % 2500); ms > 0 && !done; ms -= 20)
                std::this_thread::sleep_for(milliseconds(20));
            server.Continue();
        }
    });
    auto caller = [&](unsigned seed) {
        // A fixed sequence for each thread, so that a run that fails can be made again.
        std::mt19937 random(seed);
        while (Clock::now() < end) {
            const Control& control = controls[random() % controls.size()];
            const auto start = Clock::now();
            control.call(playback);
            const double ms = MsSince(start);
            {
                std::lock_guard guard(lock);
                slowest[control.name] = std::max(slowest[control.name], ms);
                ++calls;
            }
            std::this_thread::sleep_for(milliseconds(random() % 60));
        }
    };
    std::thread first(caller, 20240102u), second(caller, 20240103u);
    first.join();
    second.join();
    done = true;
    stalls.join();
    server.Continue();
    std::cout << "[ figures  ] " << calls << " calls in " << seconds << " s; the slowest:";
    for (const auto& [name, ms] : slowest)
        std::cout << " " << name << " " << ms << " ms";
    std::cout << "\n";
    for (const auto& [name, ms] : slowest)
        EXPECT_LT(ms, kPromptMs) << name;
}

INSTANTIATE_TEST_SUITE_P(Libraries, PromptControls, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
