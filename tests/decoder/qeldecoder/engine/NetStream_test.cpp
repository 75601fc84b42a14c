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

// A malformed packet is refused (0); a sound fragment that does not continue the frame being
// assembled is taken (1) and dropped with that frame: an incomplete frame is never queued.
TEST_F(NetStreamInput, BadPacketsDropTheFrameBeingAssembled) {
    struct Row {
        const char* what;
        std::vector<std::vector<uint8_t>> packets;
        std::vector<int32_t> results;
        size_t frames;
    };
    const std::vector<uint8_t> shortPacket(19, 1);
    const Row rows[] = {
        {"kind 5 is dropped on purpose", {Packet(1, 1, 0x50, 0, Bytes(10, 1))}, {1}, 0},
        {"a second fragment without a first", {Packet(2, 2, 0x10, 0, Bytes(10, 1))}, {1}, 0},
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
         {1, 1, 1},
         0},
        {"a changed fragment count",
         {Packet(3, 1, 0x10, 1, Bytes(10, 1)), Packet(2, 2, 0x10, 1, Bytes(10, 1))},
         {1, 1},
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
// bounds (kMaxQueuedMs of the stream's time, whatever kind of frame carries it, and
// kMaxQueuedBytes); past them the oldest frames go, the newest always stay and every packet is
// still taken. Pictures go up to a key picture, the voice between them stays: the voice kept is
// the newest fed, and a key picture arriving behind a backlog of voice does not cut it.
TEST_F(NetStreamInput, ABurstIsKeptWholeUpToTheQueueBoundsAndMemoryStaysBounded) {
    enum Bound { kWhole, kTime, kBytes };
    struct Row {
        const char* what;
        int seconds;         // of stream: 25 pictures and 50 voice frames a second
        size_t pictureBytes; // 0: voice alone
        uint32_t stepMs;     // timestamp step of 20 ms of stream (0: the timestamps stand still)
        int jumpAt;          // the second from which the timestamps are an hour later (-1: none)
        Bound bound;
        int picturesFrom = 0; // the second from which pictures come (voice alone before it)
    };
    const Row rows[] = {
        {"2 s with voice", 2, 3000, 20, -1, kWhole},
        {"6 s with voice", 6, 3000, 20, -1, kWhole},
        {"6 s with voice, the timestamps an hour on after 3 s", 6, 3000, 20, 3, kWhole},
        {"30 s of small pictures: bounded by time", 30, 3000, 20, -1, kTime},
        {"30 s of large pictures: bounded by bytes", 30, 60000, 20, -1, kBytes},
        {"30 s of voice alone: bounded by time", 30, 0, 20, -1, kTime},
        {"30 s of pictures, timestamps standing still: bounded by the frame rate", 30, 3000, 0, -1,
         kTime},
        {"30 s of voice alone, then 2 s with pictures: bounded by time", 32, 3000, 20, -1, kTime,
         30},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        const size_t before = AllocatedBytes();
        size_t peak = 0;
        struct Fed {
            uint8_t type;
            bool key;
        };
        std::vector<Fed> fed; // in order; each payload starts with its place here
        auto payload = [&](size_t bytes, uint8_t fill) {
            std::vector<uint8_t> out = Bytes(bytes, fill);
            const uint32_t serial = uint32_t(fed.size());
            std::memcpy(out.data(), &serial, sizeof serial);
            return out;
        };
        for (int tick = 0; tick < row.seconds * 50; ++tick) {
            uint32_t ts = uint32_t(tick) * row.stepMs;
            if (row.jumpAt >= 0 && tick >= row.jumpAt * 50)
                ts += 3600 * 1000;
            // A picture every 40 ms (a key picture every second), a voice frame every 20 ms.
            if (row.pictureBytes && tick >= row.picturesFrom * 50 && tick % 2 == 0) {
                const bool key = tick % 50 == 0;
                ASSERT_EQ(
                    Feed(Packet(1, 1, 0x10, key, payload(row.pictureBytes, uint8_t(tick)), -1, ts)),
                    1);
                fed.push_back({0x10, key});
            }
            ASSERT_EQ(Feed(Packet(1, 1, 0x20, 0, payload(84, 7), -1, ts)), 1);
            fed.push_back({0x20, false});
            peak = std::max(peak, AllocatedBytes() > before ? AllocatedBytes() - before : 0);
            ASSERT_LE(stream.QueuedBytes(), CxNetStream::kMaxQueuedBytes);
            ASSERT_LE(stream.QueuedMs(), CxNetStream::kMaxQueuedMs);
        }
        EXPECT_LE(peak, CxNetStream::kMaxQueuedBytes + (size_t(1) << 20))
            << "memory grew by " << peak;
        const uint32_t keptMs = stream.QueuedMs();
        const size_t queued = stream.QueuedFrames();
        const auto frames = Drain();
        EXPECT_EQ(frames.size(), queued);
        std::printf("%-72s %zu of %zu frames kept (%u ms), heap +%zu KB\n", row.what, frames.size(),
                    fed.size(), keptMs, peak >> 10);
        ASSERT_FALSE(frames.empty());
        if (row.bound == kWhole) {
            EXPECT_EQ(frames.size(), fed.size());
        } else {
            EXPECT_LT(frames.size(), fed.size());
        }
        if (row.bound == kTime) {
            EXPECT_GE(keptMs, CxNetStream::kMaxQueuedMs - 1000) << "a second at most goes at once";
        }
        // What stays is in order as fed; the voice is the newest fed; a picture kept after one
        // that went is a key picture.
        std::vector<size_t> kept;
        for (const auto& [header, bytes] : frames) {
            uint32_t serial = 0;
            ASSERT_GE(bytes.size(), sizeof serial);
            std::memcpy(&serial, bytes.data(), sizeof serial);
            ASSERT_LT(serial, fed.size());
            ASSERT_EQ(header.Type, fed[serial].type) << "frame " << serial;
            ASSERT_TRUE(kept.empty() || serial > kept.back()) << "frame " << serial;
            kept.push_back(serial);
        }
        size_t voiceFed = 0, voiceKept = 0, picturesKept = 0;
        std::vector<bool> isKept(fed.size());
        for (size_t serial : kept)
            isKept[serial] = true;
        bool pictureLost = false, voiceKeptBefore = false;
        for (size_t i = 0; i < fed.size(); ++i) {
            if (fed[i].type == 0x20) {
                ++voiceFed;
                voiceKept += isKept[i];
                EXPECT_TRUE(isKept[i] || !voiceKeptBefore) << "voice frame " << i << " lost";
                voiceKeptBefore = isKept[i];
                continue;
            }
            if (!isKept[i]) {
                pictureLost = true;
                continue;
            }
            ++picturesKept;
            EXPECT_TRUE(!pictureLost || fed[i].key) << "picture " << i << " kept after one lost";
            pictureLost = false;
        }
        EXPECT_TRUE(isKept.back()) << "the newest frame stays";
        if (row.bound == kTime && row.stepMs != 0) {
            EXPECT_GE(voiceKept * 20, CxNetStream::kMaxQueuedMs - 1000)
                << "of " << voiceFed << " voice frames";
        }
        if (row.picturesFrom > 0) {
            EXPECT_EQ(picturesKept, size_t(row.seconds - row.picturesFrom) * 25);
        }
        EXPECT_EQ(stream.QueuedBytes(), 0u);
        EXPECT_EQ(stream.QueuedMs(), 0u);
        EXPECT_EQ(stream.QueuedFrames(), 0u);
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
