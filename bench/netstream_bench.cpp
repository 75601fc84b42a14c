// What a caller pays to feed a live network stream: QELNET_Stream_InputData per packet, against
// an empty queue and against a full one (at its bounds, so that every packet makes old frames
// go), for voice alone, for pictures with voice (25 pictures a second, a key picture every
// second, two 20 ms voice frames a picture) and for voice whose timestamps stand still (the queue
// then fills to its byte bound, about 50,000 frames, instead of 10 s). The stream is opened and
// then stopped, so that its threads take nothing and the queue holds what was fed; stopping it
// again empties the queue. Packets are fed in batches of kBatch, timed alone (Time is per packet).
// A last one feeds 100,000 voice packets (2,000 s of voice) to a fresh stream.
#include "decoder/qeldecoder/NetStreamFormat.h"
#include "decoder/qeldecoder/QelDecoder.h"

#include <platform/media/sound.h>

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>
#include <memory>
#include <vector>

namespace {

constexpr int32_t kPort = 3;
constexpr int kBatch = 100;
constexpr size_t kVoiceBytes = 44; // 20 ms of G.726 at 16 kbit/s and its 4-byte header
constexpr size_t kPictureBytes = 3000;
// Fed before a "full" run: past the time bound and the byte bound of any kind of traffic.
constexpr int kFillPackets = 100000;

enum Traffic { kVoice, kPicturesAndVoice, kVoiceStill };

// The packets of a stream, one after another, with their timestamps.
class Source {
public:
    explicit Source(Traffic traffic)
        : m_traffic(traffic), m_voice(Make(kVoiceBytes)), m_picture(Make(kPictureBytes)) {}

    const std::vector<uint8_t>& Next() {
        if (m_traffic != kPicturesAndVoice)
            return Stamp(m_voice, 0x20, false, m_traffic == kVoice ? 20 : 0);
        // A picture, then the voice of its 40 ms.
        const int at = m_count++ % 3;
        if (at == 0)
            return Stamp(m_picture, 0x10, m_count / 3 % 25 == 0, 0);
        return Stamp(m_voice, 0x20, false, 20);
    }

private:
    static std::vector<uint8_t> Make(size_t payload) {
        std::vector<uint8_t> packet(sizeof(NetPacketHeader) + payload, 0x5A);
        NetPacketHeader h{};
        h.FragmentCount = 1;
        h.FragmentNumber = 1;
        h.FragmentLength = uint16_t(payload);
        std::memcpy(packet.data(), &h, sizeof h);
        return packet;
    }
    const std::vector<uint8_t>& Stamp(std::vector<uint8_t>& packet, uint8_t type, bool key,
                                      uint64_t stepMs) {
        NetPacketHeader h;
        std::memcpy(&h, packet.data(), sizeof h);
        h.Type = type;
        h.KeyFrame = key ? 1 : 0;
        h.TimestampLow = uint32_t(m_ms);
        h.TimestampHigh = uint32_t(m_ms >> 32);
        std::memcpy(packet.data(), &h, sizeof h);
        m_ms += stepMs;
        return packet;
    }

    Traffic m_traffic;
    std::vector<uint8_t> m_voice, m_picture;
    uint64_t m_ms = 1700000000000ull;
    int m_count = 0;
};

// An opened stream whose threads are stopped.
class StoppedStream {
public:
    StoppedStream() {
        plat::SetDefaultSoundSink(std::make_shared<plat::ManualSoundSink>());
        QELNET_Decoder_Init();
        const VideoMargins margins{2, 15, 2, 2};
        const NetStreamInfo info{704, 576, 25, 1, {0, 0}};
        m_open = QELNET_Stream_OpenNet(kPort, reinterpret_cast<HWND>(uintptr_t(0xB600)), &margins,
                                       &info, sizeof info);
        QELNET_Stream_Stop(kPort);
    }
    ~StoppedStream() {
        QELNET_Stream_Close(kPort);
        QELNET_Decoder_Cleanup();
        plat::SetDefaultSoundSink(nullptr);
    }
    bool Open() const { return m_open; }
    void Empty() { QELNET_Stream_Stop(kPort); }
    bool Feed(const std::vector<uint8_t>& packet) {
        return QELNET_Stream_InputData(kPort, packet.data(), int32_t(packet.size())) == 1;
    }

private:
    bool m_open = false;
};

// args: traffic (0 voice, 1 pictures and voice, 2 voice with still timestamps), full (0: the
// queue is emptied after every batch)
void BM_InputDataPerPacket(benchmark::State& state) {
    const auto traffic = Traffic(state.range(0));
    const bool full = state.range(1) != 0;
    StoppedStream stream;
    if (!stream.Open()) {
        state.SkipWithError("the stream does not open");
        return;
    }
    Source source(traffic);
    if (full)
        for (int i = 0; i < kFillPackets; ++i)
            stream.Feed(source.Next());
    std::vector<std::vector<uint8_t>> copies(kBatch);
    for (auto _ : state) {
        for (int i = 0; i < kBatch; ++i)
            copies[size_t(i)] = source.Next();
        const auto start = std::chrono::steady_clock::now();
        bool taken = true;
        for (const auto& packet : copies)
            taken &= stream.Feed(packet);
        const std::chrono::duration<double> spent = std::chrono::steady_clock::now() - start;
        state.SetIterationTime(spent.count() / kBatch);
        if (!taken) {
            state.SkipWithError("a packet was refused");
            break;
        }
        if (!full)
            stream.Empty();
    }
    state.SetItemsProcessed(state.iterations());
}

void BM_Feed100000VoicePackets(benchmark::State& state) {
    StoppedStream stream;
    if (!stream.Open()) {
        state.SkipWithError("the stream does not open");
        return;
    }
    for (auto _ : state) {
        Source source(kVoice);
        for (int i = 0; i < 100000; ++i)
            stream.Feed(source.Next());
        state.PauseTiming();
        stream.Empty();
        state.ResumeTiming();
    }
}

BENCHMARK(BM_InputDataPerPacket)
    ->ArgNames({"traffic", "full"})
    ->Args({kVoice, 0})
    ->Args({kVoice, 1})
    ->Args({kPicturesAndVoice, 0})
    ->Args({kPicturesAndVoice, 1})
    ->Args({kVoiceStill, 0})
    ->Args({kVoiceStill, 1})
    ->Unit(benchmark::kNanosecond)
    ->UseManualTime()
    ->Iterations(500)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);
BENCHMARK(BM_Feed100000VoicePackets)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

BENCHMARK_MAIN();
