// The GPS callbacks: what they post (35 bytes, zero-filled after a short record), to whom, and
// that a block whose post fails is freed (ASan runs this).

#include "player/panes/GpsCallbacks.h"

#include "platform/user_test_support.h"

#include <platform/stream.h>

#include <gtest/gtest.h>

#include <array>
#include <thread>

namespace {

using usertest::TestWindow;

// Drives the callbacks from a second thread, as a decoder would, and checks the blocks that arrive
// as window messages. The window belongs to the test thread, so the posts wait in that thread's
// queue until Receive pumps it, copies each block and frees it. The decoder thread is joined
// first, so the blocks come out in the order of the calls.
std::array<uint8_t, 50> Record() {
    std::array<uint8_t, 50> r{};
    for (size_t i = 0; i < r.size(); ++i)
        r[i] = uint8_t(i + 1);
    return r;
}

// Delivers what the callbacks posted; the blocks as the main frame would see them.
std::vector<std::vector<uint8_t>> Receive(TestWindow& window, size_t count) {
    std::vector<std::vector<uint8_t>> blocks;
    window.SetHandler([&](HWND, UINT message, WPARAM wParam, LPARAM) -> std::optional<LRESULT> {
        if (message != WM_GPS_DATA)
            return std::nullopt;
        // The message hands over ownership: wParam is both the block's address and its global
        // handle, so the bytes must be copied out before the free below.
        auto* block = reinterpret_cast<uint8_t*>(wParam);
        EXPECT_EQ(GlobalSize(reinterpret_cast<HGLOBAL>(wParam)), kGpsRecordBytes);
        blocks.emplace_back(block, block + kGpsRecordBytes);
        GlobalFree(reinterpret_cast<HGLOBAL>(wParam));
        return 0;
    });
    MSG msg;
    // GetMessageW waits when the queue is empty, so count must not exceed the number of blocks
    // posted.
    while (blocks.size() < count && GetMessageW(&msg, nullptr, 0, 0) > 0)
        DispatchMessageW(&msg);
    return blocks;
}

TEST(GpsCallbacks, PostAFixedSizeCopyFromADecoderThread) {
    TestWindow window;
    const auto record = Record();
    std::thread decoder([&] {
        // Fifty bytes go in, but the block holds 35, so only the values 1 to 35 arrive.
        SyncGroupGpsDataCallBack(0, record.data(), 50, window.hwnd());
        // A short record: values 1 to 10, then 25 zeros.
        FileGpsDataCallBack(record.data(), 10, window.hwnd());
        // No data at all still posts a block, all zeros.
        FileGpsDataCallBack(nullptr, 0, window.hwnd());
    });
    decoder.join();
    const auto blocks = Receive(window, 3);
    ASSERT_EQ(blocks.size(), 3u);
    EXPECT_TRUE(std::equal(blocks[0].begin(), blocks[0].end(), record.begin()));
    EXPECT_TRUE(std::equal(blocks[1].begin(), blocks[1].begin() + 10, record.begin()));
    EXPECT_TRUE(std::all_of(blocks[1].begin() + 10, blocks[1].end(), [](uint8_t b) { return !b; }));
    EXPECT_TRUE(std::all_of(blocks[2].begin(), blocks[2].end(), [](uint8_t b) { return !b; }));
}

TEST(GpsCallbacks, ABlockForAWindowThatIsGoneIsFreed) {
    // Keeps the handle's value past the window's life, so the posts below name a destroyed window.
    HWND gone = nullptr;
    {
        TestWindow window;
        gone = window.hwnd();
    }
    const auto record = Record();
    EXPECT_FALSE(PostGpsRecord(gone, record.data(), 35));
    EXPECT_FALSE(PostGpsRecord(nullptr, record.data(), 35));
    std::thread decoder([&] { SyncGroupGpsDataCallBack(0, record.data(), 35, gone); });
    decoder.join();
    usertest::DrainQueue();
}

} // namespace
