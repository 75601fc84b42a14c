// Splits the input into packets (a 2-byte little-endian length before each) and feeds them to a
// network stream's InputData; every whole frame it queues must hold exactly the payload its
// header names, and once every frame is taken the queue counts nothing.
#include "decoder/common/MemUnit.h"
#include "decoder/qeldecoder/CxNetStream.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool pool = CMemUnitPool::Init(40, nullptr) != FALSE;
    (void)pool;
    CxNetStream stream(1, nullptr, nullptr);
    size_t at = 0;
    while (at + 2 <= size) {
        const size_t length = size_t(data[at]) | size_t(data[at + 1]) << 8;
        at += 2;
        const size_t take = length < size - at ? length : size - at;
        stream.InputData(data + at, int32_t(take));
        at += take;
    }
    // A packet that claims more than it holds.
    if (size >= 20)
        stream.InputData(data, int32_t(size - 1));
    while (CxMemUnit* unit = stream.PopFrame()) {
        MediaFrameHeader header;
        std::memcpy(&header, unit->GetData(), sizeof header);
        if (!IsFrameHeader(header) ||
            size_t(unit->GetLength()) != sizeof header + header.PayloadLength) {
            std::fprintf(stderr, "unit length %d, payload %u\n", unit->GetLength(),
                         header.PayloadLength);
            std::abort();
        }
        CMemUnitPool::Get()->Release(&unit);
    }
    if (stream.QueuedBytes() != 0 || stream.QueuedMs() != 0) {
        std::fprintf(stderr, "an empty queue counts %zu bytes, %u ms\n", stream.QueuedBytes(),
                     stream.QueuedMs());
        std::abort();
    }
    return 0;
}
