// A live stream played through QelDecoder's exports as a caller feeds it: packets go in with
// QELNET_Stream_InputData and the stream's pacer and audio thread take the frames through the
// channel's decoding into the pane, on the manual clock, with the voice consumed by the manual
// sound sink at its real rate (20 ms of sound for every 20 ms the clock moves). Every picture must
// reach the pane, in order: fed at real time as whole frames or in fragments, with or without
// voice, and fed as a burst of seconds at once (a vehicle's network back after a stall), which
// the sound then drains at real time. A burst longer than the stream queues loses its oldest
// pictures up to a key picture: what plays still decodes, in order, up to the newest. A backlog of
// voice alone keeps its newest part, which the live stream's key pictures do not cut. Voice
// frames that decode to more sound than their time are heard as far as they keep to the stream's
// time, which the stream still takes.
#include "decoder/qeldecoder/QelDecoder.h"

#include "decoder/common/VoiceTimeLine.h"
#include "decoder/qeldecoder/CxNetStream.h"
#include "decoder/qeldecoder/NetStreamFormat.h"
#include "decoder/qeldecoder/QelFixtures.h"
#include "decoder/realtime/ManualTimeTest.h"
#include "decoder/realtime/ThreadsAtRest.h"
#include "support/TonePower.h"

#include <platform/clock.h>
#include <platform/media/sound.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numeric>

namespace {

constexpr int kFps = 25;
constexpr int kPictureMs = 1000 / kFps;
constexpr int kVoiceMs = 20; // two voice frames a picture
constexpr uint64_t kStepMs = 20;
constexpr DWORD kStepBytes = 320;
constexpr uint16_t kWidth = 176;
constexpr uint16_t kHeight = 144;
constexpr int32_t kPort = 7;

struct Row {
    const char* name;
    int seconds;
    int fragments; // packets a picture is split into
    bool voice;
    bool burst;         // everything fed at once before the clock first moves
    int voiceKbps = 16; // above 16 kbit/s a voice frame decodes to more sound than its time
};

const Row kRows[] = {
    {"whole_pictures", 2, 1, false, false},
    {"pictures_in_three_fragments", 2, 3, false, false},
    {"voice_at_real_time", 2, 1, true, false},
    {"voice_and_fragments_at_real_time", 2, 3, true, false},
    {"burst_of_2s_with_voice", 2, 1, true, true},
    {"burst_of_6s_with_voice_in_fragments", 6, 3, true, true},
    {"burst_of_14s_with_voice_past_the_queue", 14, 1, true, true},
    {"voice_at_40kbps_at_real_time", 2, 1, true, false, 40},
};

// A frame of the stream, due at `atMs` after the start.
struct Frame {
    int atMs;
    uint8_t type; // kind in the high nibble
    bool key;
    std::vector<uint8_t> payload;
};

std::vector<uint8_t> Packet(uint8_t count, uint8_t number, const Frame& frame, size_t offset,
                            size_t length) {
    NetPacketHeader h{};
    h.FragmentCount = count;
    h.FragmentNumber = number;
    h.Type = frame.type;
    h.KeyFrame = frame.key ? 1 : 0;
    h.FragmentLength = uint16_t(length);
    const uint64_t ts = qeltest::kStartMs + uint64_t(frame.atMs);
    h.TimestampLow = uint32_t(ts);
    h.TimestampHigh = uint32_t(ts >> 32);
    std::vector<uint8_t> out(sizeof h + length);
    std::memcpy(out.data(), &h, sizeof h);
    std::copy_n(frame.payload.begin() + long(offset), length, out.begin() + sizeof h);
    return out;
}

// The packets of one frame: whole, or in `fragments` parts of about the same size.
std::vector<std::vector<uint8_t>> Packets(const Frame& frame, int fragments) {
    std::vector<std::vector<uint8_t>> out;
    const size_t size = frame.payload.size();
    const size_t part = (size + size_t(fragments) - 1) / size_t(fragments);
    for (int i = 0; i < fragments; ++i) {
        const size_t offset = std::min(size, size_t(i) * part);
        out.push_back(Packet(uint8_t(fragments), uint8_t(i + 1), frame, offset,
                             std::min(part, size - offset)));
    }
    return out;
}

class NetStreamPlay : public realtimetest::ManualTimeTest {
protected:
    // The stream's frames in time order (a picture, then the voice of its 40 ms) and the reference
    // hashes of its pictures.
    std::vector<Frame> MakeStream(const Row& row, const std::filesystem::path& dir,
                                  qeltest::ChannelFile* reference, double voiceHz = 440.0) {
        const int pictures = row.seconds * kFps;
        const auto video = recwriter::EncodeH264({kWidth, kHeight, kFps, kFps, pictures, 3});
        const auto voice = recwriter::EncodeVoiceFrames(row.seconds * 1000 / kVoiceMs, kVoiceMs * 8,
                                                        voiceHz, row.voiceKbps);
        std::vector<Frame> frames;
        std::vector<uint8_t> es;
        for (int p = 0; p < pictures; ++p) {
            frames.push_back({p * kPictureMs, 0x10, video[size_t(p)].key, video[size_t(p)].data});
            es.insert(es.end(), video[size_t(p)].data.begin(), video[size_t(p)].data.end());
            if (row.voice)
                for (int v = 0; v < kPictureMs / kVoiceMs; ++v) {
                    const int at = p * kPictureMs + v * kVoiceMs;
                    frames.push_back({at, 0x20, false, voice[size_t(at / kVoiceMs)]});
                }
        }
        const auto esPath = dir / (std::string(row.name) + ".h264");
        qeltest::WriteFile(esPath, es);
        const auto yuv = qeltest::FfmpegDecodeYuv(esPath, esPath.string() + ".yuv");
        const size_t frameBytes = size_t(kWidth) * kHeight * 3 / 2;
        std::vector<uint8_t> bgr(size_t(kWidth) * kHeight * 3);
        for (size_t i = 0; i + frameBytes <= yuv.size(); i += frameBytes) {
            const uint8_t* y = yuv.data() + i;
            ConvertYuvToBgrBottomUp(y, y + kWidth * kHeight, y + kWidth * kHeight * 5 / 4, kWidth,
                                    kWidth / 2, kWidth, kHeight, bgr.data());
            reference->hashes.push_back(qeltest::HashBgrBottomUp(bgr.data(), bgr.size()));
        }
        return frames;
    }
};

TEST_F(NetStreamPlay, EveryPictureReachesThePane) {
    qeltest::TempDir dir("netstream");
    for (const Row& row : kRows) {
        SCOPED_TRACE(row.name);
        qeltest::ChannelFile reference;
        const std::vector<Frame> frames = MakeStream(row, dir.path, &reference);
        const size_t pictures = size_t(row.seconds * kFps);
        ASSERT_EQ(reference.hashes.size(), pictures);

        const HWND pane = qeltest::FakePane(40);
        auto recorder = std::make_unique<qeltest::PaneRecorder>(pane, reference);
        ASSERT_TRUE(QELNET_Decoder_Init());
        const VideoMargins margins{2, 15, 2, 2};
        const NetStreamInfo info{kWidth, kHeight, kFps, uint8_t(row.voice ? 1 : 0), {0, 0}};
        ASSERT_TRUE(QELNET_Stream_OpenNet(kPort, pane, &margins, &info, sizeof info));

        size_t next = 0; // the next frame to feed
        auto feedUpTo = [&](int ms) {
            for (; next < frames.size() && frames[next].atMs <= ms; ++next)
                for (const auto& packet : Packets(frames[next], row.fragments))
                    ASSERT_EQ(QELNET_Stream_InputData(kPort, packet.data(), int32_t(packet.size())),
                              1);
        };
        if (row.burst)
            feedUpTo(row.seconds * 1000);
        // Steps until the last picture is shown, for at most twice the stream's length.
        int steps = 0, loud = 0;
        const int limit = 2 * row.seconds * 1000 / int(kStepMs) + 50;
        for (; steps < limit && recorder->Last() != int(pictures) - 1; ++steps) {
            feedUpTo(steps * int(kStepMs));
            realtimetest::Settle();
            clock.AdvanceMs(kStepMs);
            if (row.voice) {
                const auto pcm = sink->Pull(kStepBytes);
                loud += std::any_of(pcm.begin(), pcm.end(), [](uint8_t b) { return b != 0; });
            }
        }
        realtimetest::Settle();
        QELNET_Stream_Close(kPort);
        QELNET_Decoder_Cleanup();

        const std::vector<int> shown = recorder->Shown();
        // The stream's time that plays: all of it, or what the queue holds of a longer burst.
        int playedMs = row.seconds * 1000;
        if (playedMs <= int(CxNetStream::kMaxQueuedMs)) {
            std::vector<int> all(pictures);
            std::iota(all.begin(), all.end(), 0);
            EXPECT_EQ(shown, all) << "in order, none left out, none twice";
        } else {
            // The first picture may have been taken before the burst had all come in.
            ASSERT_FALSE(shown.empty());
            EXPECT_EQ(shown.back(), int(pictures) - 1);
            for (size_t i = 1; i < shown.size(); ++i) {
                EXPECT_GT(shown[i], shown[i - 1]) << "at " << i;
                if (shown[i] != shown[i - 1] + 1) {
                    EXPECT_EQ(shown[i] % kFps, 0) << "a gap ends at a key picture: " << shown[i];
                }
            }
            playedMs = int(CxNetStream::kMaxQueuedMs) - 1000; // a second's pictures may go
            EXPECT_GE(int(shown.size()) * kPictureMs, playedMs);
        }
        // The sound sets the pace: the pictures take the stream's time, and the voice is heard.
        if (row.voice) {
            EXPECT_GE(steps * int(kStepMs), playedMs - 2 * kPictureMs);
            EXPECT_GE(loud, playedMs / int(kStepMs) * 9 / 10);
        }
        // Voice frames with more sound than their time (20 ms frames of 50 ms) are heard as far
        // as they keep to the stream's time: the stream still takes its own time.
        if (row.voiceKbps > 16) {
            EXPECT_LE(steps * int(kStepMs),
                      playedMs + int(VoiceTimeLine::kMostBehindMs) + 2 * kPictureMs);
        }
        std::printf("%-40s %zu pictures in %d ms, sound in %d steps\n", row.name, recorder->Count(),
                    steps * int(kStepMs), loud);
    }
}

// The strongest of `tones` in a block of 16-bit samples (Goertzel), or -1 when it is silent.
int StrongestTone(const std::vector<uint8_t>& pcm, const std::vector<double>& tones) {
    std::vector<int16_t> samples(pcm.size() / 2);
    std::memcpy(samples.data(), pcm.data(), samples.size() * 2);
    int best = -1;
    double bestPower = 0;
    for (size_t t = 0; t < tones.size(); ++t) {
        const double power = tonetest::TonePower(samples.data(), samples.size(), tones[t], 8000) /
                             double(samples.size());
        if (power > bestPower) {
            bestPower = power;
            best = int(t);
        }
    }
    // A tone of amplitude 8000 gives about 160 x 8000^2 / 4 here; silence nothing.
    return bestPower > 1e8 ? best : -1;
}

// A burst of 30 s of voice alone at once (a stall: its older 20 s at one tone, its newest 10 s at
// another), then the live stream fed at real time: pictures and voice of a third tone. The queue
// keeps the newest of the burst up to its bound, voice counting like pictures, and the first live
// key picture does not cut it: the newest 10 s of the burst plays, then the live voice, that late,
// and the live pictures with it.
TEST_F(NetStreamPlay, ABacklogOfVoicePlaysItsNewestTenSecondsThenTheLiveStreamThatLate) {
    constexpr int kBurstMs = 30000;
    constexpr int kNewestMs = int(CxNetStream::kMaxQueuedMs);
    const std::vector<double> tones = {250.0, 500.0, 1000.0}; // older burst, newest burst, live
    std::vector<double> burstHz(kBurstMs / kVoiceMs, tones[0]);
    std::fill(burstHz.end() - kNewestMs / kVoiceMs, burstHz.end(), tones[1]);
    const auto burst = recwriter::EncodeVoiceFrames(burstHz, kVoiceMs * 8);
    // Listen for the bound and a little more of the live stream.
    constexpr int kListenMs = kNewestMs + 600;
    const Row liveRow{"live", kListenMs / 1000 + 1, 1, true, false};
    qeltest::TempDir dir("netstream-backlog");
    qeltest::ChannelFile reference;
    const std::vector<Frame> live = MakeStream(liveRow, dir.path, &reference, tones[2]);

    const HWND pane = qeltest::FakePane(41);
    auto recorder = std::make_unique<qeltest::PaneRecorder>(pane, reference);
    ASSERT_TRUE(QELNET_Decoder_Init());
    const VideoMargins margins{2, 15, 2, 2};
    const NetStreamInfo info{kWidth, kHeight, kFps, 1, {0, 0}};
    ASSERT_TRUE(QELNET_Stream_OpenNet(kPort, pane, &margins, &info, sizeof info));
    auto feed = [&](const Frame& frame) {
        const auto packet = Packet(1, 1, frame, 0, frame.payload.size());
        ASSERT_EQ(QELNET_Stream_InputData(kPort, packet.data(), int32_t(packet.size())), 1);
    };
    for (size_t i = 0; i < burst.size(); ++i)
        feed({int(i) * kVoiceMs, 0x20, false, burst[i]});

    // Per 20 ms heard: the tone, and the pictures the pane has shown.
    std::vector<int> heard;
    std::vector<size_t> shown;
    size_t next = 0;
    for (int ms = 0; ms < kListenMs; ms += int(kStepMs)) {
        for (; next < live.size() && live[next].atMs <= ms; ++next) {
            Frame frame = live[next];
            frame.atMs += kBurstMs;
            feed(frame);
        }
        realtimetest::Settle();
        clock.AdvanceMs(kStepMs);
        heard.push_back(StrongestTone(sink->Pull(kStepBytes), tones));
        shown.push_back(recorder->Count());
    }
    realtimetest::Settle();
    QELNET_Stream_Close(kPort);
    QELNET_Decoder_Cleanup();

    // The live voice is heard at the first of two blocks of its tone in a row.
    int liveMs = -1, olderMs = 0, newestMs = 0, firstPictureMs = -1;
    for (size_t i = 0; i < heard.size(); ++i) {
        olderMs += heard[i] == 0 ? int(kStepMs) : 0;
        newestMs += heard[i] == 1 && liveMs < 0 ? int(kStepMs) : 0;
        if (liveMs < 0 && i > 0 && heard[i - 1] == 2 && heard[i] == 2)
            liveMs = int(i - 1) * int(kStepMs);
        if (firstPictureMs < 0 && shown[i] > 0)
            firstPictureMs = int(i) * int(kStepMs);
    }
    const std::vector<int> order = recorder->Shown();
    std::printf("the burst's older part heard %d ms, its newest %d ms; the live voice heard "
                "%d ms after it was fed, its first picture %d ms, %zu pictures\n",
                olderMs, newestMs, liveMs, firstPictureMs, order.size());
    recorder.reset();
    EXPECT_LE(olderMs, 200) << "the oldest of the burst goes";
    EXPECT_GE(newestMs, kNewestMs - 400) << "the newest of the burst plays";
    ASSERT_GE(liveMs, 0) << "the live voice not heard within " << kListenMs << " ms";
    EXPECT_GE(liveMs, kNewestMs - 400);
    EXPECT_LE(liveMs, kNewestMs + 200);
    // The live pictures come with their voice, that late, every one in order.
    EXPECT_GE(firstPictureMs, liveMs - 200);
    EXPECT_LE(firstPictureMs, liveMs + 200);
    ASSERT_FALSE(order.empty());
    EXPECT_GE(int(order.size()), (kListenMs - liveMs) / kPictureMs - 5);
    for (size_t i = 0; i < order.size(); ++i)
        ASSERT_EQ(order[i], int(i)) << "in order, none left out, none twice";
}

} // namespace
