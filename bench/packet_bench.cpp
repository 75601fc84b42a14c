// Packet reassembly throughput (bytes/s): a stream of packets cut by CPacketReassembler, fed from
// memory in read-sized chunks, and read from a socket pair that a writer thread fills.
#include "sdk/client/CPacketManager.h"
#include "sdk/client/CPacketReassembler.h"

#include <platform/winsock.h>

#include <benchmark/benchmark.h>

#include <cstring>
#include <thread>
#include <vector>

namespace {

// Appends whole header-and-body packets until the size is reached, so the stream may run past
// totalBytes but ends on a packet boundary, leaving no partial packet at the end of a pass.
std::vector<char> MakeStream(size_t bodySize, size_t totalBytes) {
    std::vector<char> stream;
    std::vector<char> body(bodySize, 'b');
    while (stream.size() < totalBytes) {
        PacketHeader h{PACKET_MAGIC, static_cast<uint32_t>(bodySize), 0x3016, 0};
        const char* hp = reinterpret_cast<const char*>(&h);
        stream.insert(stream.end(), hp, hp + sizeof(h));
        stream.insert(stream.end(), body.begin(), body.end());
    }
    return stream;
}

// Pops until the reassembler returns null and gives each packet back to the manager, so the
// singleton must exist whenever this runs.
size_t Drain(CPacketReassembler& r) {
    size_t n = 0;
    while (CPacket* p = r.Pop()) {
        benchmark::DoNotOptimize(p->GetBody());
        CPacketManager::GetInstance()->Free(p);
        ++n;
    }
    return n;
}

// args: body size, read size
void BM_ReassembleFromMemory(benchmark::State& state) {
    CPacketManager::CreateInstance();
    const size_t body = static_cast<size_t>(state.range(0));
    const size_t chunk = static_cast<size_t>(state.range(1));
    std::vector<char> stream = MakeStream(body, 32u << 20);
    for (auto _ : state) {
        CPacketReassembler r;
        for (size_t pos = 0; pos < stream.size(); pos += chunk) {
            // The last chunk is cut to what remains, since the stream's length need not be a
            // multiple of the read size.
            size_t n = std::min(chunk, stream.size() - pos);
            r.Feed(stream.data() + pos, n);
            // Draining after each chunk keeps finished packets from piling up: a 500000-byte body
            // spans about eight 65536-byte chunks, while one such chunk holds dozens of 1024-byte
            // bodies.
            Drain(r);
        }
    }
    // Counts the real stream length, headers and overshoot included, not the nominal 32 MiB.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * stream.size()));
    CPacketManager::DestroyInstance();
}
BENCHMARK(BM_ReassembleFromMemory)
    ->Args({1024, 65536})
    ->Args({65536, 65536})
    ->Args({500000, 65536})
    ->Args({500000, 262144})
    ->Unit(benchmark::kMillisecond);

// Over a socket pair: the reader does what the connection does per receive notification (a
// direct receive into a large body, else a read into the connection buffer and a cut).
void BM_ReassembleFromSocketPair(benchmark::State& state) {
    CPacketManager::CreateInstance();
    const size_t body = static_cast<size_t>(state.range(0));
    const size_t chunk = static_cast<size_t>(state.range(1));
    std::vector<char> stream = MakeStream(body, 32u << 20);
    std::vector<char> buffer(chunk);
    for (auto _ : state) {
        SOCKET pair[2];
        if (!plat::CreateSocketPair(pair)) {
            state.SkipWithError("socketpair");
            // Leaves by break, not return, so that DestroyInstance below still runs.
            break;
        }
        // Sending needs its own thread: a blocking send of the whole stream would stall once the
        // socket buffer filled with nobody reading.
        std::thread writer([&] {
            size_t pos = 0;
            while (pos < stream.size()) {
                int n = send(pair[0], stream.data() + pos,
                             static_cast<int>(std::min<size_t>(stream.size() - pos, 1 << 20)), 0);
                if (n <= 0)
                    break;
                // send may take fewer bytes than offered, so the position moves by what it
                // accepted.
                pos += static_cast<size_t>(n);
            }
            // Closing this end makes recv return 0 once the buffered bytes are read, which ends
            // the reader's loop.
            closesocket(pair[0]);
        });
        CPacketReassembler r;
        for (;;) {
            size_t room = 0;
            int n;
            if (char* direct = r.DirectBodySpace(65536, &room)) {
                n = recv(pair[1], direct, static_cast<int>(room), 0);
                if (n <= 0)
                    break;
                // recv may fill only part of the room, so the count received is what gets
                // committed.
                r.CommitDirect(static_cast<size_t>(n));
            } else {
                n = recv(pair[1], buffer.data(), static_cast<int>(buffer.size()), 0);
                if (n <= 0)
                    break;
                r.Feed(buffer.data(), static_cast<size_t>(n));
            }
            Drain(r);
        }
        // The thread uses pair and stream by reference and must be joined before it is destroyed,
        // or std::thread terminates the program.
        writer.join();
        closesocket(pair[1]);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * stream.size()));
    CPacketManager::DestroyInstance();
}
// Wall time sets the rate, because the default CPU time would leave out the writer thread and the
// waits in recv.
BENCHMARK(BM_ReassembleFromSocketPair)
    ->Args({1024, 65536})
    ->Args({65536, 65536})
    ->Args({500000, 262144})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

} // namespace

BENCHMARK_MAIN();
