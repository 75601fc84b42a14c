// TOSKDecoder's player driven from the callbacks and from a second thread: QEL_Stop from the GPS
// or the audio callback ends playback without waiting for its own thread, and Release on one
// thread while another plays neither crashes nor hangs.
#include "decoder/toskdecoder/TOSKDecoder.h"

#include "decoder/toskdecoder/ToskTestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <thread>

using namespace tosktest;

namespace {

// Runs `call` on a thread of its own: true when it returns within a generous limit. A call that
// hangs is left behind (the test fails instead of hanging).
bool Returns(std::function<void()> call) {
    auto done = std::make_shared<std::atomic<bool>>(false);
    std::thread([call = std::move(call), done] {
        call();
        *done = true;
    }).detach();
    return WaitUntil([&] { return done->load(); });
}

const Fixture& Recording() {
    static TempDir dir("tosk-cbstop");
    static const Fixture f = [] {
        FixtureSpec spec;
        spec.seconds = 4;
        spec.channels = 2;
        spec.audio = true;
        spec.gps = true;
        spec.decode = false;
        return MakeFixture(dir / "cb.rec", spec);
    }();
    return f;
}

std::atomic<int> g_calls{0};

void CALLBACK StopFromGps(const uint8_t*, int32_t, void*) {
    if (g_calls++ == 0)
        QEL_Stop();
}

void CALLBACK CloseFromGps(const uint8_t*, int32_t, void*) {
    if (g_calls++ == 0)
        QEL_CloseFile();
}

void CALLBACK ReleaseFromGps(const uint8_t*, int32_t, void*) {
    if (g_calls++ == 0)
        QEL_ReleaseDecoder();
}

// How many of this process's descriptors refer to `path`.
int OpenCount(const std::filesystem::path& path) {
    const auto target = std::filesystem::canonical(path);
    int n = 0;
    for (const auto& fd : std::filesystem::directory_iterator("/proc/self/fd")) {
        std::error_code error;
        const auto to = std::filesystem::read_symlink(fd.path(), error);
        if (!error && to == target)
            ++n;
    }
    return n;
}

void CALLBACK StopFromAudio(const int16_t*, int32_t, void*) {
    if (g_calls++ == 0)
        QEL_Stop();
}

class ToskCallbackStop : public ::testing::Test {
protected:
    void SetUp() override {
        if (!qeltest::HaveTool("ffmpeg"))
            GTEST_SKIP() << "ffmpeg not installed";
        ASSERT_TRUE(QEL_InitDecoder(nullptr));
        g_calls = 0;
    }
    void TearDown() override {
        QEL_CloseFile();
        QEL_ReleaseDecoder();
    }
    bool Open() {
        return QEL_OpenFile(Wide(Recording().path).c_str(), nullptr, panes[0].hwnd(),
                            panes[1].hwnd(), nullptr, nullptr);
    }
    // Moves the clock on until `done`, 20 ms at a time.
    bool RunUntil(const std::function<bool()>& done) {
        for (int i = 0; i < 400 && !done(); ++i) {
            time.AdvanceMs(20);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return done();
    }
    ManualTime time;
    MessageWindow panes[2];
};

TEST_F(ToskCallbackStop, StopFromTheGpsCallbackDoesNotWaitForItsOwnThread) {
    ASSERT_TRUE(Open());
    QEL_SetGPSDataCallBack(&StopFromGps, nullptr);
    ASSERT_TRUE(QEL_Play());
    ASSERT_TRUE(RunUntil([] { return g_calls > 0; }));
    EXPECT_TRUE(Returns([] { QEL_Stop(); }));
    EXPECT_TRUE(Returns([] { QEL_CloseFile(); }));
    EXPECT_TRUE(Returns([] { QEL_ReleaseDecoder(); }));
}

TEST_F(ToskCallbackStop, StopFromTheAudioCallbackDoesNotWaitForItsOwnThread) {
    ASSERT_TRUE(Open());
    QEL_SetAudioDataCallBack(&StopFromAudio, nullptr);
    ASSERT_TRUE(QEL_Play());
    ASSERT_TRUE(RunUntil([] { return g_calls > 0; }));
    // Playing again after a stop from a callback works.
    EXPECT_TRUE(Returns([] { QEL_Play(); }));
    EXPECT_TRUE(Returns([] { QEL_Stop(); }));
    EXPECT_TRUE(Returns([] { QEL_ReleaseDecoder(); }));
}

TEST_F(ToskCallbackStop, CloseOrReleaseFromTheGpsCallbackClosesTheFile) {
    struct Row {
        const char* name;
        QEL_GPSDataCallBack callback;
    };
    for (const Row& row : {Row{"close", &CloseFromGps}, Row{"release", &ReleaseFromGps}}) {
        SCOPED_TRACE(row.name);
        g_calls = 0;
        ASSERT_TRUE(QEL_InitDecoder(nullptr));
        ASSERT_TRUE(Open());
        ASSERT_GT(OpenCount(Recording().path), 0);
        QEL_SetGPSDataCallBack(row.callback, nullptr);
        ASSERT_TRUE(QEL_Play());
        ASSERT_TRUE(RunUntil([] { return g_calls > 0; }));
        // Finished once the callback has returned, without the clock moving on.
        const auto asked = std::chrono::steady_clock::now();
        EXPECT_TRUE(WaitUntil([] { return OpenCount(Recording().path) == 0; }));
        std::printf("%s from the GPS callback: file closed after %lld ms\n", row.name,
                    static_cast<long long>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                               std::chrono::steady_clock::now() - asked)
                                               .count()));
        EXPECT_TRUE(Returns([] { QEL_CloseFile(); }));
        EXPECT_TRUE(Returns([] { QEL_ReleaseDecoder(); }));
        // The library goes on: the recording opens and plays again.
        ASSERT_TRUE(QEL_InitDecoder(nullptr));
        ASSERT_TRUE(Open());
        ASSERT_TRUE(QEL_Play());
        EXPECT_TRUE(Returns([] {
            QEL_CloseFile();
            QEL_ReleaseDecoder();
        }));
    }
}

TEST_F(ToskCallbackStop, ReleaseOnOneThreadWhileAnotherPlays) {
    for (int round = 0; round < 10; ++round) {
        SCOPED_TRACE(round);
        ASSERT_TRUE(QEL_InitDecoder(nullptr));
        ASSERT_TRUE(Open());
        std::atomic<bool> go{false};
        std::thread player([&] {
            while (!go)
                std::this_thread::yield();
            for (int i = 0; i < 20; ++i) {
                QEL_Play();
                QEL_Stop();
            }
        });
        go = true;
        EXPECT_TRUE(Returns([] { QEL_ReleaseDecoder(); }));
        player.join();
        QEL_ReleaseDecoder();
    }
}

} // namespace
