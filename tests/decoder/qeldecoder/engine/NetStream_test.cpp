#include "decoder/qeldecoder/CStreamManager.h"
#include "decoder/qeldecoder/CxNetStream.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

#include <malloc.h>

#if defined(__SANITIZE_ADDRESS__)
// The sanitizer runtime's count (GCC ships no header for it).
extern "C" size_t __sanitizer_get_current_allocated_bytes();
#endif

namespace {

// Bytes the program holds from the allocator (the sanitizer's allocator replaces malloc's).
size_t AllocatedBytes() {
#if defined(__SANITIZE_ADDRESS__)
    return __sanitizer_get_current_allocated_bytes();
#else
    return mallinfo2().uordblks + mallinfo2().hblkhd;
#endif
}

std::vector<uint8_t> Packet(uint8_t count, uint8_t number, uint8_t type, uint8_t key,
                            std::vector<uint8_t> payload, int fragmentLength = -1,
                            uint32_t timestamp = 5000) {
    NetPacketHeader h{};
    h.FragmentCount = count;
    h.FragmentNumber = number;
    h.Type = type;
    h.KeyFrame = key;
    h.FragmentLength = uint16_t(fragmentLength < 0 ? payload.size() : size_t(fragmentLength));
    h.TimestampLow = timestamp;
    h.TimestampHigh = 1;
    std::vector<uint8_t> out(sizeof h + payload.size());
    std::memcpy(out.data(), &h, sizeof h);
    std::copy(payload.begin(), payload.end(), out.begin() + sizeof h);
    return out;
}

std::vector<uint8_t> Bytes(size_t n, uint8_t value) {
    return std::vector<uint8_t>(n, value);
}

class NetStreamInput : public ::testing::Test {
protected:
    void SetUp() override { CMemUnitPool::Init(40, nullptr); }
    int32_t Feed(const std::vector<uint8_t>& p) {
        return stream.InputData(p.data(), int32_t(p.size()));
    }
    // The queued frames: header and payload.
    std::vector<std::pair<MediaFrameHeader, std::vector<uint8_t>>> Drain() {
        std::vector<std::pair<MediaFrameHeader, std::vector<uint8_t>>> out;
        while (CxMemUnit* u = stream.PopFrame()) {
            MediaFrameHeader h;
            std::memcpy(&h, u->GetData(), sizeof h);
            EXPECT_EQ(size_t(u->GetLength()), sizeof h + h.PayloadLength);
            out.emplace_back(
                h, std::vector<uint8_t>(u->GetData() + sizeof h, u->GetData() + u->GetLength()));
            CMemUnitPool::Get()->Release(&u);
        }
        return out;
    }
    CxNetStream stream{1, nullptr, nullptr};
};

TEST_F(NetStreamInput, FragmentsMakeOneFrame) {
    EXPECT_EQ(Feed(Packet(3, 1, 0x10, 1, Bytes(1000, 'a'))), 1);
    EXPECT_EQ(Feed(Packet(3, 2, 0x17, 0, Bytes(1000, 'b'))), 1);
    EXPECT_TRUE(stream.IsAssembling());
    EXPECT_EQ(Feed(Packet(3, 3, 0x10, 1, Bytes(500, 'c'))), 1);
    const auto frames = Drain();
    ASSERT_EQ(frames.size(), 1u);
    const auto& [h, payload] = frames[0];
    EXPECT_TRUE(IsFrameHeader(h));
    EXPECT_EQ(h.PayloadLength, 2500);
    EXPECT_EQ(h.Type, 0x10); // kind kept, channel bits cleared
    EXPECT_EQ(h.KeyFrame, 1);
    EXPECT_EQ(FrameTimestamp(h), (uint64_t(1) << 32) | 5000);
    std::vector<uint8_t> expected = Bytes(1000, 'a');
    for (auto [n, v] : {std::pair{1000, 'b'}, std::pair{500, 'c'}})
        expected.insert(expected.end(), size_t(n), uint8_t(v));
    EXPECT_EQ(payload, expected);
}

TEST_F(NetStreamInput, MalformedPacketsAreRefusedAndDropTheFrameBeingAssembled) {
    struct Row {
        const char* what;
        std::vector<std::vector<uint8_t>> packets;
        std::vector<int32_t> results;
        size_t frames;
    };
    const std::vector<uint8_t> shortPacket(19, 1);
    const Row rows[] = {
        {"kind 5 is dropped on purpose", {Packet(1, 1, 0x50, 0, Bytes(10, 1))}, {1}, 0},
        {"a second fragment without a first", {Packet(2, 2, 0x10, 0, Bytes(10, 1))}, {0}, 0},
        {"shorter than a header", {shortPacket}, {0}, 0},
        {"claims more bytes than it holds", {Packet(1, 1, 0x10, 1, Bytes(10, 1), 11)}, {0}, 0},
        {"a whole frame copies only its own length",
         {Packet(1, 1, 0x10, 1, Bytes(10, 1), 4)},
         {1},
         1},
        {"fragment count 0", {Packet(0, 1, 0x10, 1, Bytes(10, 1))}, {0}, 0},
        {"fragment number above the count", {Packet(2, 3, 0x10, 1, Bytes(10, 1))}, {0}, 0},
        {"a skipped fragment",
         {Packet(3, 1, 0x10, 1, Bytes(10, 1)), Packet(3, 3, 0x10, 1, Bytes(10, 1)),
          Packet(3, 2, 0x10, 1, Bytes(10, 1))},
         {1, 0, 0},
         0},
        {"a changed fragment count",
         {Packet(3, 1, 0x10, 1, Bytes(10, 1)), Packet(2, 2, 0x10, 1, Bytes(10, 1))},
         {1, 0},
         0},
        {"a repeated first fragment starts the frame again",
         {Packet(2, 1, 0x10, 1, Bytes(10, 1)), Packet(2, 1, 0x10, 1, Bytes(7, 2)),
          Packet(2, 2, 0x10, 1, Bytes(3, 3))},
         {1, 1, 1},
         1},
        {"more than 65535 bytes in all",
         {Packet(3, 1, 0x10, 1, Bytes(30000, 1)), Packet(3, 2, 0x10, 1, Bytes(30000, 1)),
          Packet(3, 3, 0x10, 1, Bytes(6000, 1))},
         {1, 1, 0},
         0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        for (size_t i = 0; i < row.packets.size(); ++i)
            EXPECT_EQ(Feed(row.packets[i]), row.results[i]) << "packet " << i;
        EXPECT_FALSE(stream.IsAssembling());
        const auto frames = Drain();
        EXPECT_EQ(frames.size(), row.frames);
        if (!frames.empty()) {
            EXPECT_EQ(frames[0].first.PayloadLength, frames[0].second.size());
            EXPECT_LE(frames[0].second.size(), 10u);
        }
    }
    EXPECT_EQ(stream.InputData(nullptr, 100), 0);
}

// Bursts fed at once into a stream that nothing plays: the queue keeps everything up to its
// bounds (pictures worth kMaxQueuedMs at the frame rate, kMaxQueuedBytes); past them the oldest
// frames go up to a key picture, the newest always stay and every packet is still taken.
TEST_F(NetStreamInput, ABurstIsKeptWholeUpToTheQueueBoundsAndMemoryStaysBounded) {
    struct Row {
        const char* what;
        int seconds; // of stream at 25 pictures and 50 voice frames a second
        size_t pictureBytes;
        bool whole; // everything stays
    };
    const Row rows[] = {
        {"2 s with voice", 2, 3000, true},
        {"6 s with voice", 6, 3000, true},
        {"30 s of small pictures: bounded by time", 30, 3000, false},
        {"30 s of large pictures: bounded by bytes", 30, 60000, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        const size_t before = AllocatedBytes();
        size_t peak = 0;
        size_t fed = 0;
        uint32_t ts = 0;
        for (int picture = 0; picture < row.seconds * 25; ++picture) {
            // A key picture every second, each picture followed by two 20 ms voice frames.
            ASSERT_EQ(Feed(Packet(1, 1, 0x10, picture % 25 == 0,
                                  Bytes(row.pictureBytes, uint8_t(picture)), -1, ts++)),
                      1);
            for (int v = 0; v < 2; ++v)
                ASSERT_EQ(Feed(Packet(1, 1, 0x20, 0, Bytes(84, 7), -1, ts++)), 1);
            fed += 3;
            peak = std::max(peak, AllocatedBytes() > before ? AllocatedBytes() - before : 0);
            ASSERT_LE(stream.QueuedBytes(), CxNetStream::kMaxQueuedBytes);
            ASSERT_LE(stream.QueuedMs(), CxNetStream::kMaxQueuedMs);
        }
        EXPECT_LE(peak, CxNetStream::kMaxQueuedBytes + (size_t(1) << 20))
            << "memory grew by " << peak;
        const auto frames = Drain();
        std::printf("%-42s %zu of %zu frames kept, heap +%zu KB\n", row.what, frames.size(), fed,
                    peak >> 10);
        ASSERT_FALSE(frames.empty());
        if (row.whole) {
            EXPECT_EQ(frames.size(), fed);
        } else {
            EXPECT_LT(frames.size(), fed);
            EXPECT_EQ(frames.front().first.Type, 0x10);
            EXPECT_EQ(frames.front().first.KeyFrame, 1) << "what stays starts at a key picture";
        }
        EXPECT_EQ(frames.back().first.TimestampLow, ts - 1);
        for (size_t i = 1; i < frames.size(); ++i)
            EXPECT_EQ(frames[i].first.TimestampLow, frames[i - 1].first.TimestampLow + 1);
        EXPECT_EQ(stream.QueuedBytes(), 0u);
        EXPECT_EQ(stream.QueuedMs(), 0u);
    }
}

TEST(StreamManager, RefusesShortInfoZeroRateAndAPortInUse) {
    CMemUnitPool::Init(40, nullptr);
    CStreamManager manager;
    const VideoMargins margins{0, 0, 0, 0};
    const HWND pane = reinterpret_cast<HWND>(0x9100);
    NetStreamInfo info{176, 144, 25, 0, {0, 0}};
    EXPECT_FALSE(manager.OpenNet(1, pane, &margins, &info, 7));
    EXPECT_EQ(manager.Find(1), nullptr);
    NetStreamInfo still = info;
    still.FramesPerSecond = 0;
    EXPECT_FALSE(manager.OpenNet(1, pane, &margins, &still, 8));
    EXPECT_EQ(manager.Find(1), nullptr);
    ASSERT_TRUE(manager.OpenNet(1, pane, &margins, &info, 8));
    auto stream = manager.Find(1);
    ASSERT_NE(stream, nullptr);
    EXPECT_TRUE(stream->IsPlaying());
    EXPECT_EQ(stream->FrameIntervalMs(), 40u);
    EXPECT_FALSE(manager.OpenNet(1, pane, &margins, &info, 8));
    EXPECT_FALSE(manager.OpenFile(1, pane, &margins, L"/tmp"));
    EXPECT_EQ(manager.Find(1), stream);
    manager.Close(1);
    EXPECT_FALSE(stream->IsPlaying());
    EXPECT_EQ(manager.Find(1), nullptr);
    // A file stream plays nothing; its sound thread ends by itself and Stop still returns.
    ASSERT_TRUE(manager.OpenFile(2, pane, &margins, L"/tmp"));
    auto file = manager.Find(2);
    EXPECT_TRUE(file->Play());
    file->Stop();
    EXPECT_FALSE(file->IsPlaying());
    // The manager stops what it still holds when it goes.
    ASSERT_TRUE(manager.OpenNet(3, pane, &margins, &info, 8));
}

} // namespace
